// The demo's sound and music synthesis: a bird's call, water lapping at the
// shore in a seamless loop, and a calm tune for General MIDI.
#pragma once

#include <cstdint>
#include <vector>

#include "uAudioWriter.h"

namespace veldra::demo {

inline constexpr uint32_t kSoundRate = 22050;

// Mono 16-bit samples at kSoundRate.
std::vector<int16_t> SynthChirp();
std::vector<int16_t> SynthLapping();

TMidiPiece CalmPiece();

}  // namespace veldra::demo
