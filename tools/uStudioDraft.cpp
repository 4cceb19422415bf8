/*
 * Keeps a working copy of a scene folder's top-level files in a hidden subfolder, which the studio
 * page reads and writes by bare file name and which Save copies back. The constructor deletes any
 * earlier copy and refills it from the scene folder, and the destructor deletes it, so the draft
 * exists for the object's life. Each name coming from the page must pass IsStudioFileName before
 * it is joined to the draft folder. Links are passed over when copying in, when reading, and when
 * comparing a save target.
 */
#include "uStudioDraft.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "core/uPaths.h"
#include "platform/uFileSys.h"
#include "platform/uFsPath.h"

namespace veldra {

namespace fs = std::filesystem;

namespace {

// A plain file that is not a link: a link planted in the draft could make a
// read or a save reach a file outside the scene folder.
bool IsPlainFile(const fs::path& path) {
  std::error_code error;
  // symlink_status looks at a link itself, not its target. An entry whose status cannot be read
  // counts as not plain.
  return fs::is_regular_file(fs::symlink_status(path, error));
}

std::string JoinName(const std::string& folder, const std::string& name) {
  return IncludeTrailingDelimiter(folder) + name;
}

std::string FileNameOf(const fs::path& path) {
  const std::u8string name = path.filename().u8string();
  return std::string(name.begin(), name.end());
}

std::string WithoutTrailingDelimiter(std::string folder) {
  while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
  return folder;
}

}  // namespace

bool IsStudioFileName(const std::string& name) {
  // Refusing a leading dot keeps the page away from hidden files, the draft folder's own name
  // included. The ".." test also refuses names such as "a..b".
  if (name.empty() || name.size() > 100 || name[0] == '.' || name.find("..") != std::string::npos) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-' || c == ' ';
  });
}

TStudioDraft::TStudioDraft(const std::string& sceneFolder, uint64_t maxFileBytes)
    : FSceneFolder(WithoutTrailingDelimiter(sceneFolder)),
      FFolder(JoinName(FSceneFolder, kStudioDraftFolderName)),
      FMaxFileBytes(maxFileBytes) {
  std::error_code error;
  // A draft left by an earlier run is removed before the fresh copy; a missing folder is not an
  // error.
  fs::remove_all(Utf8Path(FFolder), error);
  if (error) throw std::runtime_error("cannot remove the old draft " + FFolder + ": " + error.message());
  ForcePrivateFolder(FFolder);
  for (const fs::directory_entry& entry : fs::directory_iterator(Utf8Path(FSceneFolder), error)) {
    const std::string name = FileNameOf(entry.path());
    // The draft folder's name starts with a dot, so it is skipped here and never copied into
    // itself.
    if (name.empty() || name[0] == '.' || !IsPlainFile(entry.path())) continue;
    // A file that is too large, or whose size cannot be read, is left out without failing the
    // draft.
    if (entry.file_size(error) > FMaxFileBytes || error) continue;
    const auto bytes = ReadWholeFile(JoinName(FSceneFolder, name), FMaxFileBytes);
    if (!bytes || !ReplaceFileAtomically(JoinName(FFolder, name), *bytes))
      throw std::runtime_error("cannot copy " + name + " into the draft " + FFolder);
  }
  if (error) throw std::runtime_error("cannot read the folder " + FSceneFolder + ": " + error.message());
}

TStudioDraft::~TStudioDraft() {
  std::error_code error;
  // Errors are ignored here, as a destructor must not throw.
  fs::remove_all(Utf8Path(FFolder), error);
}

std::vector<TStudioDraft::TFile> TStudioDraft::Files() const {
  std::vector<TFile> files;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(Utf8Path(FFolder), error)) {
    if (!IsPlainFile(entry.path())) continue;
    const uint64_t size = entry.file_size(error);
    if (!error) files.push_back({FileNameOf(entry.path()), size});
  }
  // Sorted by byte value, so upper-case names come before lower-case ones.
  std::sort(files.begin(), files.end(), [](const TFile& a, const TFile& b) { return a.Name < b.Name; });
  return files;
}

std::optional<std::vector<uint8_t>> TStudioDraft::Read(const std::string& name) const {
  if (!IsStudioFileName(name) || !IsPlainFile(Utf8Path(JoinName(FFolder, name)))) return std::nullopt;
  return ReadWholeFile(JoinName(FFolder, name), FMaxFileBytes);
}

bool TStudioDraft::Write(const std::string& name, const std::vector<uint8_t>& bytes) {
  // Content over the cap is refused before anything is written, so the draft never holds a file
  // the constructor would have left out.
  return IsStudioFileName(name) && bytes.size() <= FMaxFileBytes &&
         ReplaceFileAtomically(JoinName(FFolder, name), bytes);
}

bool TStudioDraft::Remove(const std::string& name) {
  std::error_code error;
  if (!IsStudioFileName(name)) return false;
  fs::remove(Utf8Path(JoinName(FFolder, name)), error);
  // std::filesystem::remove returns false without an error when the file is absent, so only error
  // decides the result.
  return !error;
}

std::vector<std::string> TStudioDraft::Save() {
  std::vector<std::string> written;
  for (const TFile& file : Files()) {
    const auto bytes = ReadWholeFile(JoinName(FFolder, file.Name), FMaxFileBytes);
    if (!bytes) throw std::runtime_error("cannot read " + file.Name + " in the draft");
    const std::string target = JoinName(FSceneFolder, file.Name);
    // Unchanged files are skipped, so written lists only the files that changed. A target that is
    // a link is not compared, so its draft file is written.
    if (IsPlainFile(Utf8Path(target)) && ReadWholeFile(target, FMaxFileBytes) == bytes) continue;
    if (!ReplaceFileAtomically(target, *bytes)) throw std::runtime_error("cannot write " + target);
    written.push_back(file.Name);
  }
  return written;
}

}  // namespace veldra
