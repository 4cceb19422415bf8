// The wave-area run list decoder over arbitrary integers, into one map kept
// from input to input as the engine keeps its own.
#include "fuzz_common.h"
#include "package/uFileLoader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace veldra;
  if (size > kFuzzMaxInput) return 0;
  TDynIntArray runs(size / 4);
  for (size_t i = 0; i < runs.size(); ++i) runs[i] = ReadLE32(data + 4 * i);
  // Large maps find nothing small ones do not, and cost milliseconds to clear.
  if (runs.size() >= 2 && !FuzzSizeAllowed(runs[0], runs[1])) return 0;
  static TBitmap32 map;
  try {
    DecodeAreaMap(runs, map);
  } catch (const std::exception&) {
    return 0;
  }
  // A decoded map holds only the pixels of area codes; runs never reach past it.
  for (size_t i = 0; i < map.PixelCount(); ++i) {
    const uint32_t p = map.Bits()[i];
    if (p != 0 && p != 0x0000FF && p != 0xFF00FF && p != 0xFF0000 && p != 0xFFFF00 && p != 0x00FF00 && p != 0x00FFFF)
      __builtin_trap();
  }
  return 0;
}
