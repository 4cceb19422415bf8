// Describing and unpacking a built scene for the `veldra` tool, through the
// player's own package and project code.
#pragma once

#include <string>
#include <vector>

namespace veldra {

// A private folder of the tool's own inside the temporary folder, so that the
// tool never touches the package folder of a player that is running a scene.
std::string MakeScratchFolder();

// What a scene holds, as one JSON object or as text for people.
std::string SceneInfoJson(const std::string& scenePath);
std::string SceneInfoText(const std::string& scenePath);

struct TSceneExtract {
  std::vector<std::string> Written;   // the paths written whole, in entry order
  std::vector<std::string> Failures;  // "path: reason" for each entry that could not be written
};

// Writes every entry into dir under its header name made safe (the bare file
// name, or "entry" + index when nothing safe is left). An entry that cannot be
// written leaves nothing behind and is named among the failures. Throws
// std::runtime_error when the file holds no package.
TSceneExtract ExtractSceneTo(const std::string& scenePath, const std::string& dir);

}  // namespace veldra
