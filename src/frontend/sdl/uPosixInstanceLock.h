// The single-instance lock of the Linux player: a file in the user's private
// temporary folder, locked with flock for the process's life. The system
// drops the lock however the process ends; a player that ends normally also
// takes the file away, so nothing of it is left behind.
#pragma once

#include <string>

#include "platform/uPlatform.h"

namespace veldra {

class TPosixInstanceLock {
 public:
  TPosixInstanceLock() = default;
  ~TPosixInstanceLock();
  TPosixInstanceLock(const TPosixInstanceLock&) = delete;
  TPosixInstanceLock& operator=(const TPosixInstanceLock&) = delete;

  // Locks the file at path, made when missing; once held, again is Acquired.
  TInstanceGuard Acquire(const std::string& path);

 private:
  int FFd = -1;
  std::string FPath;
};

}  // namespace veldra
