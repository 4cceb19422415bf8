// The sound converter, which hands the packer's untrusted sound files to
// libsndfile through our own memory file and mixes, resamples and writes what
// it decodes: whatever it returns must be a WAV the players' own reader
// takes, and only its own error may escape.
#include <span>

#include "fuzz_common.h"
#include "saver/uWaveFile.h"
#include "uSoundConverter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace veldra;
  if (size > kFuzzMaxInput) return 0;
  try {
    const TConvertedSound sound = ConvertSound(std::span<const uint8_t>(data, size));
    try {
      const TWaveData wave = ParsePlayableWave(sound.Wave);
      if (wave.Format.BitsPerSample != 16 || wave.Format.Channels > 2) __builtin_trap();
    } catch (const EWaveFile&) {
      __builtin_trap();  // the converter wrote what the players refuse
    }
    if (sound.From.empty() || sound.To.empty()) __builtin_trap();
  } catch (const ESoundConversion&) {
  }
  return 0;
}
