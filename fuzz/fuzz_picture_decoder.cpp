// The still-picture decoders: the first byte picks the bitmap, icon or GIF
// first-frame decoder, the rest is the file. A picture returned must be within
// the bitmap caps and hold exactly its pixels.
#include <span>

#include "fuzz_common.h"
#include "fuzz_picture_caps.h"
#include "objects/uBmpDecoder.h"
#include "objects/uGifFirstFrame.h"
#include "objects/uIconDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace veldra;
  if (size < 1 || size > kFuzzMaxInput) return 0;
  const std::span<const uint8_t> bytes(data + 1, size - 1);
  const bool small = data[0] % 3 == 0   ? FuzzBmpWithinCaps(bytes)
                     : data[0] % 3 == 1 ? FuzzIconWithinCaps(bytes)
                                        : FuzzGifWithinCaps(bytes);
  if (!small) return 0;
  try {
    TBitmap32 b;
    switch (data[0] % 3) {
      case 0:
        b = DecodeBmp(bytes);
        break;
      case 1:
        b = DecodeIcon(bytes);
        break;
      default:
        b = DecodeGifFirstFrame(bytes);
        break;
    }
    if (!BitmapSizeAllowed(b.Width(), b.Height()) || b.Empty()) __builtin_trap();
    if (b.PixelCount() != static_cast<size_t>(b.Width()) * static_cast<size_t>(b.Height())) __builtin_trap();
    if (data[0] % 3 == 2)
      for (size_t i = 0; i < b.PixelCount(); ++i)
        if ((b.Bits()[i] >> 24) != 0xFF) __builtin_trap();  // GIF pictures are opaque
  } catch (const EPictureDecodeError&) {
  }
  return 0;
}
