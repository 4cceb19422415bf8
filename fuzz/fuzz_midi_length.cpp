// The MIDI length reader the Linux music device times its loop by: any bytes
// give a length or nothing, within the cap, and never a read out of bounds.
#include <span>

#include "core/uMidiLength.h"
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace veldra;
  if (size > kFuzzMaxInput) return 0;
  const auto ms = MidiPieceMs(std::span<const uint8_t>(data, size));
  if (ms && *ms > 24u * 3600 * 1000) __builtin_trap();
  return 0;
}
