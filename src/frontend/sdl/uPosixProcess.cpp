#include "frontend/sdl/uPosixProcess.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace veldra {

namespace {

std::atomic<int> gCloseSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");

// Unset until KeepGivenPriority ran.
std::atomic<int> gGivenNice{INT_MIN};

void OnCloseSignal(int number) { gCloseSignal = number; }

}  // namespace

void InstallCloseSignals() {
  struct sigaction action {};
  action.sa_handler = &OnCloseSignal;
  sigemptyset(&action.sa_mask);
  // Interrupted calls go on; the flag is looked at by the message pump.
  action.sa_flags = SA_RESTART;
  for (const int number : {SIGHUP, SIGINT, SIGTERM}) {
    // A signal the starter chose to ignore (nohup, a background job) stays ignored.
    struct sigaction old {};
    if (::sigaction(number, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    ::sigaction(number, &action, nullptr);
  }
}

int CloseSignalReceived() { return gCloseSignal.load(); }

void KeepGivenPriority() {
  errno = 0;
  const int nice = ::getpriority(PRIO_PROCESS, 0);
  if (errno == 0) gGivenNice = nice;
}

void PreventSessionBusLaunch() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address && *address) return;
  // The per-user bus of a systemd session, which the bus library finds by itself.
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
    struct stat st {};
    if (::stat((std::string(runtime) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) return;
  }
  // No bus: an address of no known kind makes every connection attempt fail
  // at once, where an unset one would start a bus.
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
}

void PopulatePages(void* start, size_t bytes) {
#ifdef MADV_POPULATE_WRITE
  const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  const uintptr_t first = reinterpret_cast<uintptr_t>(start) / page * page;
  const uintptr_t end = reinterpret_cast<uintptr_t>(start) + bytes;
  ::madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
#else
  (void)start;
  (void)bytes;
#endif
}

}  // namespace veldra

// The sound library's mixing thread asks for the highest priority it can get
// through this call (and, when refused, through a system service reached over
// the system bus). Defined here it replaces the C library's for the whole
// program: a request for a higher priority than the process was given is
// held at the given one and reported as done, so neither path raises it.
extern "C" int setpriority(int which, id_t who, int prio) noexcept {
  const int given = veldra::gGivenNice.load();
  if (given != INT_MIN && prio < given) prio = given;
  return static_cast<int>(::syscall(SYS_setpriority, which, who, prio));
}
