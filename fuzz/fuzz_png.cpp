// The PNG reader that scene folders go through.
#include <span>

#include "fuzz_common.h"
#include "uPngData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace veldra;
  if (size > kFuzzMaxInput) return 0;
  try {
    const TBitmap32 b = DecodePngData(std::span<const uint8_t>(data, size), "fuzz.png");
    // The width and height are widened to size_t before multiplying, so a large image compares
    // without int overflow; any mismatch traps.
    if (b.PixelCount() != static_cast<size_t>(b.Width()) * static_cast<size_t>(b.Height())) __builtin_trap();
  } catch (const std::exception&) {
  }
  return 0;
}
