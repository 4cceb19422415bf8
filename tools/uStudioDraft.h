// The studio's draft: a private copy of a scene folder's top-level files that
// the page edits freely, and that Save copies back into the scene folder. It
// lives inside the scene folder as .studio-draft/ and is removed with the draft.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace veldra {

inline constexpr char kStudioDraftFolderName[] = ".studio-draft";

// A name the page may read, write or delete: one plain file name of 1..100
// characters of A-Z a-z 0-9 . _ - and space, not starting with a dot and
// holding no "..".
bool IsStudioFileName(const std::string& name);

class TStudioDraft {
 public:
  struct TFile {
    std::string Name;
    uint64_t Size = 0;
  };

  // Makes the draft folder (owner-only; an old one from a killed run is
  // replaced) and copies into it the scene folder's top-level regular files
  // that are not hidden and not larger than maxFileBytes, which the packer
  // would refuse anyway. Throws std::runtime_error naming the path.
  TStudioDraft(const std::string& sceneFolder, uint64_t maxFileBytes);
  ~TStudioDraft();
  TStudioDraft(const TStudioDraft&) = delete;
  TStudioDraft& operator=(const TStudioDraft&) = delete;

  const std::string& SceneFolder() const { return FSceneFolder; }
  const std::string& Folder() const { return FFolder; }

  // The draft's top-level regular files, by name.
  std::vector<TFile> Files() const;
  // No value when the name is not a studio file name, the file is absent, or
  // it is a link that leads out of the draft.
  std::optional<std::vector<uint8_t>> Read(const std::string& name) const;
  bool Write(const std::string& name, const std::vector<uint8_t>& bytes);
  // True when the file is gone, whether or not it was there.
  bool Remove(const std::string& name);

  // Copies every draft file whose bytes differ from the scene folder's into
  // it, each replaced whole; returns the names written. Files the draft lacks
  // stay in the scene folder. Throws std::runtime_error naming a file that
  // cannot be written.
  std::vector<std::string> Save();

 private:
  std::string FSceneFolder;
  std::string FFolder;
  uint64_t FMaxFileBytes;
};

}  // namespace veldra
