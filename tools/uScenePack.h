// Packing a scene folder (docs/scene-format.md) into a package: the project
// file is built by the project-file writer, resources are named as the player
// derives them, and the package writer lays everything out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace veldra {

// Builds the whole package for the scene folder. Throws std::runtime_error
// with a message naming the file, section or key at fault. What the packer
// changed or could not check on the way (a photo turned upright, a metafile
// only the Windows player draws) is added to notes, one line each.
std::vector<uint8_t> PackSceneFolder(const std::string& sceneDir, std::vector<std::string>* notes = nullptr);

}  // namespace veldra
