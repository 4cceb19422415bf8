// A private folder of a test's own below the temporary folder, removed with
// everything in it when the object goes: the one scratch folder every suite uses.
#pragma once

#include <filesystem>
#include <string>

namespace veldra::testsupport {

class TTempFolder {
 public:
  // A new folder named prefix plus a random suffix, open to its owner alone,
  // below parent, or below the system's temporary folder (TMPDIR) when none is given.
  explicit TTempFolder(const std::string& prefix = "veldra-test-", const std::filesystem::path& parent = {});
  ~TTempFolder();
  TTempFolder(const TTempFolder&) = delete;
  TTempFolder& operator=(const TTempFolder&) = delete;

  const std::string& Path() const { return FPath; }
  // Path + "/" + name.
  std::string File(const std::string& name) const { return FPath + "/" + name; }
  std::string operator/(const std::string& name) const { return File(name); }
  // Leaves the folder behind, for a failed case's files to be looked at.
  void Keep() { FKeep = true; }

 private:
  std::string FPath;
  bool FKeep = false;
};

}  // namespace veldra::testsupport
