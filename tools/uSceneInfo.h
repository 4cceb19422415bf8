// Opening, describing and unpacking a built scene for the `veldra` tool,
// through the player's own scene session, package and project code.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/uIniText.h"
#include "objects/uSceneSession.h"

namespace veldra {

// A private folder of the tool's own inside the temporary folder, so that the
// tool never touches the package folder of a player that is running a scene.
std::string MakeScratchFolder();

// A built scene opened as the player opens it and never started (its objects
// would be stepped by hand): the package's entries and header, where the
// package begins in the file, and the session that unpacked it into a scratch
// folder, which goes with it. Throws std::runtime_error when the file holds no
// package; a project that does not load is Session->Files().ProjectLoaded.
struct TLoadedScene {
  struct TEntry {
    int32_t Index = 0;
    std::string Name;  // as the header names it (Windows-1252)
    int64_t Size = 0;  // bytes actually present
  };
  std::vector<TEntry> Entries;
  TIniText Header;
  int64_t PackageStart = 0;  // the file offset of the package's marker
  std::unique_ptr<TSceneSession> Session;
};
TLoadedScene LoadScene(const std::string& scenePath);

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
