/*
 * Unpacks a scene into its package folder. It first makes the folder private, then copies entry 0
 * (the header), then copies every entry the header names under that name. It loads the project
 * from entry 1 and finally points the project's sounds and objects at the unpacked copies. The
 * order matters: names are trusted only from a header this run wrote, and repointing reads the
 * loaded project. CreatedFiles records what was written, so RemoveExtractedFiles deletes exactly
 * that. The file also holds the rules for the Program Files and common folders.
 */
#include "package/uProjectExtractor.h"

#include <algorithm>
#include <cstdlib>

#include "core/uIniText.h"
#include "core/uPaths.h"
#include "core/uReport.h"
#include "package/uProject.h"
#include "package/uSceneRecords.h"
#include "platform/uFileSys.h"

namespace veldra {

// A non-empty registry value wins and gets a trailing backslash. Otherwise the first
// case-insensitive "VeldraStudio\" is cut from the program's folder, so
// "C:\Apps\VeldraStudio\bin\" becomes "C:\Apps\bin\". Only this fallback is shown to the user.
std::string ProgramFilesFolderRule(const std::optional<std::string>& registryValue, const std::string& programPath,
                                   const std::function<void(const std::string&)>& showMessage) {
  if (registryValue && !registryValue->empty()) {
    std::string s = *registryValue;
    if (s.back() != '\\') s.push_back('\\');
    return s;
  }
  std::string folder = ExtractFilePath(programPath);
  static constexpr std::string_view kStudio = "VeldraStudio\\";
  for (size_t i = 0; i + kStudio.size() <= folder.size(); ++i) {
    if (SameTextIgnoringCase(std::string_view(folder).substr(i, kStudio.size()), kStudio)) {
      folder.erase(i, kStudio.size());
      break;
    }
  }
  if (showMessage) showMessage(folder);
  return folder;
}

#ifdef _WIN32
std::string ProgramFilesFolder() {
  return ProgramFilesFolderRule(
      ReadMachineRegistryString("SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir"), ProgramFilePath(),
      ShowMessage);
}

std::string CommonFolder() { return ProgramFilesFolder() + "Orvane\\Common\\"; }
#else
// Without a registry, shared program data lives under /usr/share; the common
// folder can be moved with $VELDRA_COMMON.
std::string ProgramFilesFolder() { return "/usr/share/"; }

// A non-empty $VELDRA_COMMON wins and gets a trailing delimiter; otherwise the folder under
// /usr/share is used.
std::string CommonFolder() {
  const char* env = std::getenv("VELDRA_COMMON");
  if (env && *env) return IncludeTrailingDelimiter(env);
  return ProgramFilesFolder() + "veldra/common/";
}
#endif

// An override is used as given. Otherwise the program's file name must be a safe bare name or this
// throws; "/opt/x/player" gives TempFolder() + "player" + PathDelim.
std::string PackageFolderFor(const std::string& programPath, const std::string& folderOverride) {
  if (!folderOverride.empty()) return IncludeTrailingDelimiter(folderOverride);
  const std::string name = ExtractFileName(programPath);
  if (!IsSafeBareName(name)) throw std::runtime_error("Cannot make a package folder for " + programPath);
  return TempFolder() + name + PathDelim;
}

TExtractResult ExtractPackage(const std::string& programPath, TProject& project, bool withMusic,
                              const std::string& folderOverride) {
  TPackageReader package(programPath);
  return ExtractPackage(package, project, withMusic, folderOverride);
}

TExtractResult ExtractPackage(TPackageReader& package, TProject& project, bool withMusic,
                              const std::string& folderOverride) {
  TExtractResult r;
  r.PackageFolder = PackageFolderFor(package.Path(), folderOverride);
  // The folder is made private before any entry is written into it.
  ForcePrivateFolder(r.PackageFolder);

  // An entry that cannot be written is passed over; the run goes on without it.
  auto copy = [&](int32_t k, const std::string& path) {
    const TCopyResult c = package.CopyEntry(k, path);
    if (!c.Written()) {
      r.Failures.push_back(path + ": " + c.Error);
      ReportFailure("unpacking the scene", r.Failures.back());
    }
    return c.Written();
  };

  const std::string headerPath = r.PackageFolder + kHeaderFileName;
  // With no entries, the && stops before copy, so no header is written and every name below comes
  // from the empty header.
  const bool headerWritten = package.EntryCount() > 0 && copy(0, headerPath);
  if (headerWritten) r.CreatedFiles.push_back(headerPath);

  // Only a header this run wrote counts, so the names and the files written
  // under them always agree.
  static const TIniText kNoHeader;
  const TIniText& header = headerWritten ? package.Header() : kNoHeader;
  // ResCount is clamped to 0 up to kMaxPackageEntries. WrittenPaths gets one slot per header
  // entry, even past the entries the package declares.
  int32_t resCount = header.ReadInteger(kHeaderSection, kHeaderResCountKey, 0);
  if (resCount < 0) resCount = 0;
  if (resCount > kMaxPackageEntries) resCount = kMaxPackageEntries;
  for (int32_t k = 0; k < resCount; ++k) {
    // Header names are outside input: only a bare name is written, so no entry
    // lands outside the package folder.
    const std::string name = header.ReadString(kHeaderSection, HeaderEntryKey(k), "");
    r.WrittenPaths.push_back(IsSafeBareName(name) ? r.PackageFolder + name : std::string());
  }
  // Only entries both named by the header and declared by the package are copied.
  const int32_t copied = std::min(resCount, package.EntryCount());
  for (int32_t k = 0; k < copied; ++k) {
    std::string& path = r.WrittenPaths[static_cast<size_t>(k)];
    if (path.empty()) continue;
    // A failed copy clears its slot. A header entry that names the same path as headerPath is
    // written again but listed in CreatedFiles only once.
    if (!copy(k, path))
      path.clear();
    else if (path != headerPath)
      r.CreatedFiles.push_back(path);
  }

  if (withMusic) {
    r.MusicFlag = header.ReadBool(kHeaderSection, kHeaderMusicKey, false);
    // MusicPath is set whenever music is asked for, even when MusicFlag is false.
    r.MusicPath = r.PackageFolder + MusicEntryName(header.ReadString(kHeaderSection, kHeaderMusicFileKey, ""));
  }

  // Entry 1 is the project file. An empty or unsafe name leaves ProjectFile empty, and the load is
  // skipped.
  if (r.WrittenPaths.size() >= 2) r.ProjectFile = r.WrittenPaths[1];
  if (!r.ProjectFile.empty()) r.ProjectLoaded = project.LoadFromFile(r.ProjectFile);

  // Runs even after a failed or skipped load; the counts then come from the project's current
  // parts. Each sound name becomes SoundEntryName inside the folder, cut to kMaxSoundFileName.
  for (int i = 0; i < project.SoundCount(); ++i) {
    TSoundEntry& s = project.Sounds[i];
    s.FileName = (r.PackageFolder + SoundEntryName(i, s.FileName)).substr(0, kMaxSoundFileName);
  }
  for (int i = 0; i < project.Objects->Count(); ++i)
    project.Objects->SetObjectFileName(i, r.PackageFolder + ObjectEntryName(i, project.Objects->ObjectFileName(i)));
  return r;
}

// Only files this run created are deleted, and the folder is removed only when nothing else is
// left in it.
bool RemoveExtractedFiles(const TExtractResult& result) {
  for (const auto& path : result.CreatedFiles) DeleteFileAt(path);
  return RemoveEmptyFolder(result.PackageFolder);
}

}  // namespace veldra
