#include "frontend/sdl/uPosixInstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace veldra {

TPosixInstanceLock::~TPosixInstanceLock() {
  if (FFd < 0) return;
  // Removed while still locked: a player starting now either fails to lock
  // this file or finds, once it has, that the name no longer leads to it.
  ::unlink(FPath.c_str());
  ::close(FFd);
}

TInstanceGuard TPosixInstanceLock::Acquire(const std::string& path) {
  if (FFd >= 0) return TInstanceGuard::Acquired;
  // A few tries: each lost one means a player ending just then took the file away.
  for (int attempt = 0; attempt < 8; ++attempt) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return TInstanceGuard::Unavailable;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      ::close(fd);
      return error == EWOULDBLOCK ? TInstanceGuard::AlreadyRunning : TInstanceGuard::Unavailable;
    }
    struct stat held {
    }, named{};
    if (::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino) {
      FFd = fd;
      FPath = path;
      return TInstanceGuard::Acquired;
    }
    ::close(fd);
  }
  return TInstanceGuard::Unavailable;
}

}  // namespace veldra
