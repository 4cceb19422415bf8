// Turning a built scene (a package, or a saver carrying one) back into a
// scene folder: scene.ini and the files it names, chosen so that packing the
// folder gives the package's own bytes again. What a folder cannot say (a
// value the packer would write otherwise) is named in the notes.
#pragma once

#include <string>
#include <vector>

namespace veldra {

struct TSceneUnpack {
  std::vector<std::string> Written;  // file names written into the folder, scene.ini last
  std::vector<std::string> Notes;    // one line per thing the folder does not keep as the package had it
};

// Makes folder (it must not exist yet) and writes the scene into it; then packs
// it and compares, adding a note when the bytes differ. Throws std::runtime_error
// when the file holds no package, its project does not read, or a file cannot be written.
TSceneUnpack UnpackSceneToFolder(const std::string& scenePath, const std::string& folder);

}  // namespace veldra
