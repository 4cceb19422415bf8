// Describing and unpacking a built scene for the `veldra` tool, through the
// player's own package and project code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace veldra {

struct TPackageEntryInfo {
  int32_t Index = 0;
  std::string Name;  // as the header names it (Windows-1252)
  int64_t Size = 0;  // bytes actually present
};

// A private folder of the tool's own inside the temporary folder, so that the
// tool never touches the package folder of a player that is running a scene.
std::string MakeScratchFolder();

// The entries of the package in a file, named from its header. Throws
// std::runtime_error when the file holds no package.
std::vector<TPackageEntryInfo> ListPackageEntries(const std::string& scenePath);

// What a scene holds, as one JSON object or as text for people.
std::string SceneInfoJson(const std::string& scenePath);
std::string SceneInfoText(const std::string& scenePath);

// Writes every entry into dir under its header name made safe (the bare file
// name, or "entry" + index when nothing safe is left); returns the written paths.
std::vector<std::string> ExtractSceneTo(const std::string& scenePath, const std::string& dir);

}  // namespace veldra
