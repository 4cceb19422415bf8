#include "frontend/sdl/uPosixFolderClaim.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/uPaths.h"
#include "core/uReport.h"

namespace veldra {

namespace {

// A claim being made: created under this name, locked, then linked under its
// real name, so that a claim is never seen unlocked while its maker lives.
constexpr char kNewClaimPrefix[] = ".claim-new.";

std::string WithoutSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Opens and locks the file when no live process holds it, and it is still the
// file at path (not one made anew after another start removed it meanwhile).
int LockAbandoned(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat held {
  }, now{};
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &held) != 0 || ::lstat(path.c_str(), &now) != 0 ||
      held.st_dev != now.st_dev || held.st_ino != now.st_ino || !S_ISREG(held.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Removes a folder the player made and everything a player put in it: files
// and links are unlinked (a link is never followed); a subfolder, which no
// player makes, keeps the folder. True when the folder is gone.
bool RemovePlayerFolder(const std::string& folder) {
  const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dirFd < 0) return errno == ENOENT;
  if (DIR* dir = ::fdopendir(dirFd)) {
    while (const dirent* e = ::readdir(dir)) {
      const std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      ::unlinkat(dirFd, name.c_str(), 0);  // fails on a folder, which stays
    }
    ::closedir(dir);  // closes dirFd
  } else {
    ::close(dirFd);
  }
  return ::rmdir(folder.c_str()) == 0 || errno == ENOENT;
}

}  // namespace

std::vector<std::string> RemoveAbandonedFolders(const std::string& tempFolder) {
  std::vector<std::string> removed;
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(tempFolder.c_str())) {
    while (const dirent* e = ::readdir(dir)) names.emplace_back(e->d_name);
    ::closedir(dir);
  }
  for (const std::string& name : names) {
    const std::string claim = tempFolder + name;
    if (name.starts_with(kNewClaimPrefix)) {
      // A claim its maker did not finish: there is no folder to it yet.
      const int fd = LockAbandoned(claim);
      if (fd >= 0) {
        ::unlink(claim.c_str());
        ::close(fd);
      }
      continue;
    }
    if (!name.starts_with(kClaimPrefix)) continue;
    const std::string folderName = name.substr(std::char_traits<char>::length(kClaimPrefix));
    // The claim file's own name part never names anything outside the folder.
    if (!IsSafeBareName(folderName)) continue;
    const int fd = LockAbandoned(claim);
    if (fd < 0) continue;
    const std::string folder = tempFolder + folderName;
    if (RemovePlayerFolder(folder)) {
      ::unlink(claim.c_str());
      removed.push_back(folder + "/");
    }
    ::close(fd);
  }
  return removed;
}

TFolderClaim::TFolderClaim(const std::string& tempFolder, const std::string& folder) {
  const std::string folderName = ExtractFileName(WithoutSlash(folder));
  if (!IsSafeBareName(folderName) || WithoutSlash(folder) != tempFolder + folderName) return;
  const std::string path = tempFolder + kClaimPrefix + folderName;
  const std::string fresh = tempFolder + kNewClaimPrefix + std::to_string(::getpid());
  for (int attempt = 0; attempt < 2 && FFile < 0; ++attempt) {
    for (const std::string& gone : RemoveAbandonedFolders(tempFolder))
      ReportFailure("start-up", "removed " + gone + ", left by a player that did not end cleanly");
    // Only a folder this process is about to make is claimed: whatever
    // exists already may hold what nobody gave us to remove.
    struct stat st {};
    if (::lstat(WithoutSlash(folder).c_str(), &st) == 0) return;
    ::unlink(fresh.c_str());  // left by a killed process of the same number
    const int fd = ::open(fresh.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::link(fresh.c_str(), path.c_str()) == 0) {
      FFile = fd;
      FPath = path;
    } else {
      // Claimed already: by a live process (it keeps its folder), or by one
      // that died since the sweep, which the second round removes.
      ::close(fd);
    }
    ::unlink(fresh.c_str());
  }
}

TFolderClaim::~TFolderClaim() {
  if (FFile < 0) return;
  ::unlink(FPath.c_str());
  ::close(FFile);
}

}  // namespace veldra
