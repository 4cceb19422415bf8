// The package appended to a player: finding it, copying its entries out, and
// the full unpacking of a scene into its package folder.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace veldra {

class TProject;

inline constexpr size_t kPackageChunk = 1001;
inline constexpr size_t kPackageMarkerLength = 13;
inline constexpr char kHeaderFileName[] = "QVHeader.dat";
// Caps on what a header may name and on the header text read.
inline constexpr int32_t kMaxPackageEntries = 4096;
inline constexpr size_t kMaxHeaderBytes = size_t{1} << 20;

// The marker as stored: each character of the marker text plus one. Computed
// at run time so the stored bytes never appear in the program itself.
std::array<uint8_t, kPackageMarkerLength> PackageMarker();

struct TPackageLocation {
  int64_t CountOffset = 0;  // file offset of the entry count, the byte after the marker
  int32_t EntryCount = 0;
};

// Scans the file for the first complete marker. No value when there is none
// (or the count after it cannot be read).
std::optional<TPackageLocation> LocatePackage(const std::string& programPath);

// Writes entry i to targets[i] for i < min(targets, entries); an empty target
// passes its bytes over. Returns which targets were created by this call.
std::vector<bool> ExtractEntries(const std::string& programPath, const std::vector<std::string>& targets);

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
  // missing or not a safe bare name (nothing is written for it).
  std::vector<std::string> WrittenPaths;
  // Files this run created, in the order written; only these are ever deleted.
  std::vector<std::string> CreatedFiles;
  std::string ProjectFile;
  bool ProjectLoaded = false;  // the load's result, which the players do not look at
  bool MusicFlag = false;
  std::string MusicPath;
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

// Deletes the files the unpacking created, then the package folder when it is
// empty. False when the folder remains.
bool RemoveExtractedFiles(const TExtractResult& result);

}  // namespace veldra
