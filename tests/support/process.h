// Child processes for the end-to-end tests: start one with its standard
// streams where the test wants them, and wait for its end with a deadline.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace veldra::testsupport {

inline constexpr int kInherit = -1;  // the stream stays the test's own
inline constexpr int kDiscard = -2;  // the stream goes to /dev/null

struct TStdio {
  int In = kInherit;
  int Out = kInherit;
  int Err = kInherit;
};

// Starts argv (searched on the PATH) with each stream an open descriptor,
// kInherit or kDiscard. A program that cannot be run ends with status 127.
inline pid_t SpawnProcess(const std::vector<std::string>& argv, TStdio io = {}) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    const auto route = [null](int fd, int stream) {
      if (fd == kDiscard) fd = null;
      if (fd >= 0) ::dup2(fd, stream);
    };
    route(io.In, 0);
    route(io.Out, 1);
    route(io.Err, 2);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  return pid;
}

// The exit status once the process has ended within the time (128 + the
// signal for one killed); no value when it is still running.
inline std::optional<int> WaitExit(pid_t pid, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid)
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (std::chrono::steady_clock::now() > end) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace veldra::testsupport
