#include "frontend/sdl/uAlsaMessages.h"

#include <dlfcn.h>

#include <atomic>

namespace veldra {

namespace {

// The library's error handler type, as its header declares it.
using TAlsaErrorHandler = void (*)(const char* file, int line, const char* function, int err, const char* fmt, ...);
using TSetHandler = int (*)(TAlsaErrorHandler);

void Discard(const char*, int, const char*, int, const char*, ...) {}

std::atomic<bool> gSilenceAsked{false};

}  // namespace

void SilenceAlsaMessages() { gSilenceAsked = true; }

void ApplyAlsaSilence() {
  if (!gSilenceAsked.exchange(false)) return;
  // Loaded by name, as SDL loads it, so that the player needs no link to it;
  // the handle stays open for the process's life.
  void* library = ::dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return;
  if (auto set = reinterpret_cast<TSetHandler>(::dlsym(library, "snd_lib_error_set_handler"))) set(&Discard);
}

}  // namespace veldra
