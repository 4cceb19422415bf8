// The WAV reader behind the sound-effect channels: whatever it accepts must
// carry a format a buffer can be made from, samples taken from the input, and
// format bytes that say truly how many follow. Only its own error may escape.
#include <span>

#include "fuzz_common.h"
#include "saver/uWaveFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace veldra;
  if (size > kFuzzMaxInput) return 0;
  try {
    const TWaveData w = ParseWave(std::span<const uint8_t>(data, size));
    const TWaveFormat& f = w.Format;
    if (f.Channels == 0 || f.BlockAlign == 0 || f.SamplesPerSec == 0) __builtin_trap();
    if (w.Samples.empty() || w.Samples.size() > size) __builtin_trap();
    if (f.Extra.size() == 1) __builtin_trap();
    if (f.Extra.size() >= 2 && f.Extra.size() != 2u + (f.Extra[0] | (f.Extra[1] << 8))) __builtin_trap();
    // Touch every sample so that reads of unset memory would show.
    uint32_t sum = 0;
    for (uint8_t s : w.Samples) sum += s;
    if (sum == 0xFFFFFFFFu) __builtin_trap();
  } catch (const EWaveFile&) {
  }
  return 0;
}
