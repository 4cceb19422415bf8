// The memory file layer: every function of platform/uFileSys.h that the
// system layer implements, over one map of paths to bytes. Because these are
// defined here, the linker never takes the system layer's own definitions
// from the platform library; should it need any of them, it stops with a
// duplicate definition instead of mixing the two.
#include "uMemoryFiles.h"

#include <stdexcept>

#include "platform/uFileSys.h"

namespace veldra {
namespace {

// The one folder that ResetMemoryFiles keeps and TempFolder recreates; all paths here are plain
// strings with '/' separators.
constexpr char kTempFolder[] = "/mem/tmp";

// A lone "/" is kept as the root, while "/a//" becomes "/a".
std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// A path with no slash, or with only a leading one, has the root as its parent: "/x" gives "/",
// and "/a/b" gives "/a".
std::string ParentFolder(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The root and /mem count as existing without being in the set, so folders can be made directly
// under them.
bool FolderExists(const std::string& folder) {
  return folder == "/" || folder == "/mem" || MemoryFiles().Folders.count(folder) != 0;
}

}  // namespace

// A function-local static, so there is one shared file system, built on first use.
TMemoryFileSystem& MemoryFiles() {
  static TMemoryFileSystem fs;
  return fs;
}

// Drops every file and every folder except the temp folder, so each input starts from the same
// state.
void ResetMemoryFiles() {
  MemoryFiles().Files.clear();
  MemoryFiles().Folders = {kTempFolder};
}

void PutMemoryFile(const std::string& path, std::span<const uint8_t> data) {
  MemoryFiles().Files[path].assign(data.begin(), data.end());
}

std::string TempFolder() {
  MemoryFiles().Folders.insert(kTempFolder);
  return std::string(kTempFolder) + "/";
}

// Fails if a file already has that name or the parent is missing; an existing folder passes again,
// since inserting into the set ignores duplicates.
void ForcePrivateFolder(const std::string& rawPath) {
  const std::string path = WithoutTrailingSlash(rawPath);
  if (MemoryFiles().Files.count(path) != 0 || !FolderExists(ParentFolder(path)))
    throw std::runtime_error("Cannot create folder " + path);
  MemoryFiles().Folders.insert(path);
}

// A missing parent or a folder at the path gives an empty handle; otherwise the file is created or
// emptied, and the handle refers to its bytes in the map.
TWriteFile CreateFileForWrite(const std::string& path) {
  if (!FolderExists(ParentFolder(path)) || MemoryFiles().Folders.count(path) != 0) return {};
  std::vector<uint8_t>& file = MemoryFiles().Files[path];
  file.clear();
  return TWriteFile(&file);
}

bool ReplaceFileAtomically(const std::string& path, std::span<const uint8_t> data) {
  if (!FolderExists(ParentFolder(path)) || MemoryFiles().Folders.count(path) != 0) return false;
  PutMemoryFile(path, data);
  return true;
}

TReadFile OpenFileForRead(const std::string& path) {
  const auto it = MemoryFiles().Files.find(path);
  if (it == MemoryFiles().Files.end()) return {};
  return TReadFile(std::span<const uint8_t>(it->second));
}

bool FileExists(const std::string& path) { return MemoryFiles().Files.count(path) != 0; }

bool DeleteFileAt(const std::string& path) { return MemoryFiles().Files.erase(path) != 0; }

// Both sets are ordered, so lower_bound of "path/" lands on the first entry inside the folder if
// there is one. For example, "/mem/tmp/a" keeps "/mem/tmp" from being removed.
bool RemoveEmptyFolder(const std::string& rawPath) {
  const std::string path = WithoutTrailingSlash(rawPath);
  const std::string inside = path + "/";
  const auto& files = MemoryFiles().Files;
  const auto after = files.lower_bound(inside);
  if (after != files.end() && after->first.compare(0, inside.size(), inside) == 0) return false;
  const auto& folders = MemoryFiles().Folders;
  const auto sub = folders.lower_bound(inside);
  if (sub != folders.end() && sub->compare(0, inside.size(), inside) == 0) return false;
  return MemoryFiles().Folders.erase(path) != 0;
}

// A missing file and one larger than maxBytes both give nullopt; otherwise the caller gets its own
// copy of the bytes.
std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string& path, size_t maxBytes) {
  const auto it = MemoryFiles().Files.find(path);
  if (it == MemoryFiles().Files.end() || it->second.size() > maxBytes) return std::nullopt;
  return it->second;
}

// The program path is fixed under /mem, registry lookups always find nothing, and messages are
// dropped.
std::string ProgramFilePath() { return "/mem/veldra-player"; }

std::optional<std::string> ReadMachineRegistryString(const std::string&, const std::string&) { return std::nullopt; }

void ShowMessage(const std::string&) {}

}  // namespace veldra
