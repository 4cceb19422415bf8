#include "frontend/sdl/uMixerLibrary.h"

#include <dlfcn.h>

namespace veldra {

std::optional<std::string> TMixerLibrary::Load(const char* soname) {
  // The handle stays open for the process's life, whatever follows: the
  // libraries it brought in may keep threads and handlers of their own.
  void* library = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    // The loader's own text names the library and why it would not load.
    const char* why = ::dlerror();
    return std::string("Cannot load the mixer library: ") + (why ? why : soname);
  }
#define VELDRA_MIXER_RESOLVE(name)                                         \
  name = reinterpret_cast<decltype(name)>(::dlsym(library, "Mix_" #name)); \
  if (name == nullptr) {                                                   \
    *this = TMixerLibrary{};                                               \
    return std::string(soname) + " has no function Mix_" #name;            \
  }
  VELDRA_MIXER_FUNCTIONS(VELDRA_MIXER_RESOLVE)
#undef VELDRA_MIXER_RESOLVE
  return std::nullopt;
}

}  // namespace veldra
