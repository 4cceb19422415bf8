// SDL2_mixer's functions, taken from the library at run time: the library
// pulls in some sixty more (synthesisers, sound servers, decoders) whose
// loading would hold up the first frame, and the mixer is needed only when a
// sound or a piece of music first plays. The header gives the types only.
#pragma once

#include <SDL_mixer.h>

#include <optional>
#include <string>

namespace veldra {

// The library's name as the system's loader knows it.
inline constexpr const char* kMixerSoname = "libSDL2_mixer-2.0.so.0";

// Every mixer function the sound unit calls, by its name without "Mix_".
// clang-format off
#define VELDRA_MIXER_FUNCTIONS(X) \
  X(AllocateChannels) \
  X(CloseAudio) \
  X(FreeChunk) \
  X(FreeMusic) \
  X(GetMusicPosition) \
  X(GetMusicType) \
  X(HaltChannel) \
  X(HaltMusic) \
  X(HookMusicFinished) \
  X(Init) \
  X(LoadMUS) \
  X(LoadWAV) \
  X(LoadWAV_RW) \
  X(MusicDuration) \
  X(OpenAudio) \
  X(PlayChannel) \
  X(PlayMusic) \
  X(Playing) \
  X(Quit) \
  X(SetSoundFonts) \
  X(Volume)
// clang-format on

// One pointer for each function, with the signature the header declares.
struct TMixerLibrary {
#define VELDRA_MIXER_FIELD(name) decltype(&::Mix_##name) name = nullptr;
  VELDRA_MIXER_FUNCTIONS(VELDRA_MIXER_FIELD)
#undef VELDRA_MIXER_FIELD

  // Opens the library and takes every function from it. The problem (the
  // library that would not open, or the first function it lacks), or
  // nothing when the table is whole; the table is left empty on a problem.
  std::optional<std::string> Load(const char* soname);
};

}  // namespace veldra
