#include "package/uProjectExtractor.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/uIniText.h"
#include "core/uPaths.h"
#include "package/uCommonConst.h"
#include "package/uQVProject.h"
#include "platform/uFileSys.h"

namespace veldra {
namespace {

// The marker is held only as its plain text. Reading it through a volatile
// pointer keeps the compiler from folding the shifted bytes into a constant.
const char kPlainMarker[kPackageMarkerLength + 1] = "{QVRESROURCE}";

uint8_t MarkerByte(size_t i) {
  const volatile char* text = kPlainMarker;
  return static_cast<uint8_t>(static_cast<uint8_t>(text[i]) + 1);
}

struct TFileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using TFilePtr = std::unique_ptr<std::FILE, TFileCloser>;

bool ReadInt32(std::FILE* f, int32_t& value) {
  uint8_t b[4];
  if (std::fread(b, 1, 4, f) != 4) return false;
  value = ReadLE32(b);
  return true;
}

}  // namespace

std::array<uint8_t, kPackageMarkerLength> PackageMarker() {
  std::array<uint8_t, kPackageMarkerLength> m{};
  for (size_t i = 0; i < m.size(); ++i) m[i] = MarkerByte(i);
  return m;
}

std::optional<TPackageLocation> LocatePackage(const std::string& programPath) {
  TFilePtr f(std::fopen(programPath.c_str(), "rb"));
  if (!f) return std::nullopt;
  const auto marker = PackageMarker();
  uint8_t chunk[kPackageChunk];
  int64_t base = 0;  // bytes looked at before this chunk
  size_t matched = 0;
  for (;;) {
    const size_t got = std::fread(chunk, 1, sizeof chunk, f.get());
    if (got == 0) return std::nullopt;
    for (size_t i = 0; i < got; ++i) {
      if (matched == 0) {
        // Between candidates only the first marker byte matters: skip to it.
        const void* next = std::memchr(chunk + i, marker[0], got - i);
        if (!next) break;
        i = static_cast<size_t>(static_cast<const uint8_t*>(next) - chunk);
      }
      if (chunk[i] == marker[matched]) {
        if (++matched == marker.size()) {
          TPackageLocation loc;
          loc.CountOffset = base + static_cast<int64_t>(i) + 1;
          if (std::fseek(f.get(), static_cast<long>(loc.CountOffset), SEEK_SET) != 0 ||
              !ReadInt32(f.get(), loc.EntryCount))
            return std::nullopt;
          return loc;
        }
      } else {
        // The first marker byte occurs nowhere else in the marker, so a
        // restart that re-tests this byte finds the first occurrence.
        matched = chunk[i] == marker[0] ? 1 : 0;
      }
    }
    base += static_cast<int64_t>(got);
  }
}

std::vector<bool> ExtractEntries(const std::string& programPath, const std::vector<std::string>& targets) {
  std::vector<bool> created(targets.size(), false);
  const auto loc = LocatePackage(programPath);
  if (!loc) return created;
  TFilePtr f(std::fopen(programPath.c_str(), "rb"));
  int32_t count = 0;
  if (!f || std::fseek(f.get(), static_cast<long>(loc->CountOffset), SEEK_SET) != 0 || !ReadInt32(f.get(), count))
    return created;
  uint8_t chunk[kPackageChunk];
  bool atEnd = false;  // a package cut short (or a negative length) leaves later targets empty
  for (int64_t k = 0; k < count && k < static_cast<int64_t>(targets.size()); ++k) {
    int32_t length = 0;
    if (!atEnd && (!ReadInt32(f.get(), length) || length < 0)) atEnd = true;
    if (atEnd) length = 0;
    const std::string& target = targets[static_cast<size_t>(k)];
    if (target.empty()) {
      if (length > 0 && std::fseek(f.get(), length, SEEK_CUR) != 0) atEnd = true;
      continue;
    }
    TWriteFile out = CreateFileForWrite(target);
    created[static_cast<size_t>(k)] = out.IsOpen();
    int64_t left = length;
    while (left > 0) {
      const size_t want = left < static_cast<int64_t>(sizeof chunk) ? static_cast<size_t>(left) : sizeof chunk;
      const size_t got = std::fread(chunk, 1, want, f.get());
      if (got == 0) {
        atEnd = true;
        break;
      }
      out.Write(chunk, got);
      left -= static_cast<int64_t>(got);
    }
    out.Close();
  }
  return created;
}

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

std::string CommonFolder() {
  const char* env = std::getenv("VELDRA_COMMON");
  if (env && *env) return IncludeTrailingDelimiter(env);
  return ProgramFilesFolder() + "veldra/common/";
}
#endif

std::string PackageFolderFor(const std::string& programPath, const std::string& folderOverride) {
  if (!folderOverride.empty()) return IncludeTrailingDelimiter(folderOverride);
  const std::string name = ExtractFileName(programPath);
  if (!IsSafeBareName(name)) throw std::runtime_error("Cannot make a package folder for " + programPath);
  return TempFolder() + name + PathDelim;
}

TExtractResult ExtractPackage(const std::string& programPath, TProject& project, bool withMusic,
                              const std::string& folderOverride) {
  TExtractResult r;
  r.PackageFolder = PackageFolderFor(programPath, folderOverride);
  ForcePrivateFolder(r.PackageFolder);

  const std::string headerPath = r.PackageFolder + kHeaderFileName;
  const bool headerWritten = ExtractEntries(programPath, {headerPath})[0];
  if (headerWritten) r.CreatedFiles.push_back(headerPath);

  // Only a header this run wrote counts: one left by an earlier run that ended
  // without cleaning up must not name entries of a package that is not there.
  TIniText header;
  if (auto text = headerWritten ? ReadWholeFile(headerPath, kMaxHeaderBytes) : std::nullopt)
    header.Parse(std::string_view(reinterpret_cast<const char*>(text->data()), text->size()),
                 TQuoteRule::StripOuterPair);
  int32_t resCount = header.ReadInteger("Header", "ResCount", 0);
  if (resCount < 0) resCount = 0;
  if (resCount > kMaxPackageEntries) resCount = kMaxPackageEntries;
  for (int32_t k = 0; k < resCount; ++k) {
    // Header names are outside input: only a bare name is written, so no entry
    // lands outside the package folder.
    const std::string name = header.ReadString("Header", "Res" + std::to_string(k), "");
    r.WrittenPaths.push_back(IsSafeBareName(name) ? r.PackageFolder + name : std::string());
  }
  const auto created = ExtractEntries(programPath, r.WrittenPaths);
  for (size_t k = 0; k < created.size(); ++k)
    if (created[k] && r.WrittenPaths[k] != headerPath) r.CreatedFiles.push_back(r.WrittenPaths[k]);

  if (withMusic) {
    r.MusicFlag = header.ReadBool("Header", "Music", false);
    r.MusicPath = r.PackageFolder + "music" + ExtractFileExt(header.ReadString("Header", "MusicFile", ""));
  }

  if (r.WrittenPaths.size() >= 2) r.ProjectFile = r.WrittenPaths[1];
  if (!r.ProjectFile.empty()) r.ProjectLoaded = project.LoadFromFile(r.ProjectFile);

  for (int i = 0; i < project.SoundCount(); ++i) {
    TSoundEntry& s = project.Sounds[i];
    s.FileName =
        (r.PackageFolder + "sound" + std::to_string(i) + ExtractFileExt(s.FileName)).substr(0, kMaxSoundFileName);
  }
  for (int i = 0; i < project.Objects->Count(); ++i)
    project.Objects->SetObjectFileName(
        i, r.PackageFolder + "obj" + std::to_string(i) + ExtractFileExt(project.Objects->ObjectFileName(i)));
  return r;
}

bool RemoveExtractedFiles(const TExtractResult& result) {
  for (const auto& path : result.CreatedFiles) DeleteFileAt(path);
  return RemoveEmptyFolder(result.PackageFolder);
}

}  // namespace veldra
