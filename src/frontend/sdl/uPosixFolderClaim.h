// Package folders that outlive their player. A player unpacks its scene into
// a folder of the private temporary folder and removes it on every way out it
// sees, but a process killed outright (SIGKILL, a crash, power loss) cannot.
// So before it makes the folder it takes a claim on it: a file beside the
// folder, locked for as long as the process lives (the system drops the lock
// when the process ends, however it ends). A later start removes the folders
// whose claims nobody holds any more; a folder without a claim, or one that
// existed before its claim was taken, is never touched.
#pragma once

#include <string>
#include <vector>

namespace veldra {

// The claim file of a folder of tempFolder: ".claim." + the folder's name.
inline constexpr char kClaimPrefix[] = ".claim.";

// Removes every folder of tempFolder (which ends in "/") whose claim no live
// process holds, with its claim; gives the folders removed. A folder that
// cannot be removed keeps its claim, so the next start tries again.
std::vector<std::string> RemoveAbandonedFolders(const std::string& tempFolder);

class TFolderClaim {
 public:
  // Removes abandoned folders, then claims folder (a path in tempFolder,
  // ending in "/") for this process unless it already exists or another live
  // process claims it. Never throws: a claim that cannot be taken only means
  // the folder is not cleaned up after a kill.
  TFolderClaim(const std::string& tempFolder, const std::string& folder);
  // Gives the claim up; the owner has removed the folder by then.
  ~TFolderClaim();
  TFolderClaim(const TFolderClaim&) = delete;
  TFolderClaim& operator=(const TFolderClaim&) = delete;

  bool Held() const { return FFile >= 0; }

 private:
  std::string FPath;
  int FFile = -1;
};

}  // namespace veldra
