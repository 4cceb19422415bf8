// The full unpacking of a scene into its package folder, through the package
// reader, and the folders the player reads from.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "package/uPackageNames.h"
#include "package/uPackageReader.h"

namespace veldra {

class TProject;

// The Program Files folder (ending in a separator): the registry's value, or
// the program's folder with "VeldraStudio\" taken out, shown to the user.
std::string ProgramFilesFolderRule(const std::optional<std::string>& registryValue, const std::string& programPath,
                                   const std::function<void(const std::string&)>& showMessage);
std::string ProgramFilesFolder();
// Where object pictures missing from a package are looked for (in "images").
std::string CommonFolder();

struct TExtractResult {
  std::string PackageFolder;
  // Per header entry k: package folder + "Res" + k, or empty when the name is
  // missing or not a safe bare name, or when writing the entry failed (nothing
  // is written for it, and nothing is left of it).
  std::vector<std::string> WrittenPaths;
  // Files this run created, in the order written; only these are ever deleted.
  std::vector<std::string> CreatedFiles;
  std::string ProjectFile;
  bool ProjectLoaded = false;  // the load's result, which the players do not look at
  bool MusicFlag = false;
  std::string MusicPath;
  // One line per entry that could not be written: the path and the system's
  // reason. Each is reported as well (core/uReport.h).
  std::vector<std::string> Failures;
};

// The package folder of a program: the temporary folder + the program's file name + a separator;
// with a folder override, that folder with a separator.
std::string PackageFolderFor(const std::string& programPath, const std::string& folderOverride = {});

// Unpacks every entry into the package folder, loads the project from entry 1
// and points its sound entries and objects at the unpacked copies. Throws when
// the package folder cannot be made. A tool that must not disturb a running
// player passes a folder of its own (made private the same way).
TExtractResult ExtractPackage(const std::string& programPath, TProject& project, bool withMusic,
                              const std::string& folderOverride = {});
// The same through a reader already open on the program's file.
TExtractResult ExtractPackage(TPackageReader& package, TProject& project, bool withMusic,
                              const std::string& folderOverride = {});

// Deletes the files the unpacking created, then the package folder when it is
// empty. False when the folder remains.
bool RemoveExtractedFiles(const TExtractResult& result);

}  // namespace veldra
