// Turning a sound effect the players cannot play into one they can: what
// libsndfile reads (WAV in any of its codings, Ogg Vorbis, FLAC, MP3) becomes
// 16-bit PCM, mono or stereo, at a rate the players take.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/uBadInput.h"

namespace veldra {

class ESoundConversion : public EBadInput {
 public:
  using EBadInput::EBadInput;
};

// The most channels a converted sound may have, and the most frames it may
// hold (a little over six minutes at 44100 Hz): a packed sound stays within
// what the players read.
inline constexpr int kMaxConvertedChannels = 64;
inline constexpr int64_t kMaxConvertedFrames = int64_t{1} << 24;

struct TConvertedSound {
  std::vector<uint8_t> Wave;  // a 16-bit PCM WAVE file
  std::string From;           // "WAV (Microsoft), Signed 24 bit PCM, 6 channels at 48000 Hz"
  std::string To;             // "16-bit PCM, stereo at 48000 Hz"
};

// Whether this build converts sounds: the Linux tool reads them through
// libsndfile; the Windows tool is built without it.
bool SoundConversionAvailable();

// Decodes the bytes and writes them anew: one or two channels kept as they
// are, more mixed down to stereo (the first two are left and right, each
// further channel goes half to either side, scaled so the sum cannot clip);
// a rate below 100 Hz or above 100000 Hz taken to the nearer of the two by
// linear interpolation. Throws ESoundConversion naming why it cannot.
TConvertedSound ConvertSound(std::span<const uint8_t> bytes);

}  // namespace veldra
