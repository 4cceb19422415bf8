// The GIF decoder behind GIF objects: every frame it returns must hold exactly
// the pixels its size names, and the frames' total must stay within the cap.
#include <span>

#include "fuzz_common.h"
#include "fuzz_picture_caps.h"
#include "objects/uGifImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace veldra;
  if (size > kFuzzMaxInput || !FuzzGifWithinCaps(std::span<const uint8_t>(data, size))) return 0;
  try {
    const TGifImage gif = DecodeGif(std::span<const uint8_t>(data, size));
    if (gif.Frames.empty() || gif.ScreenWidth <= 0 || gif.ScreenHeight <= 0) __builtin_trap();
    int64_t total = 0;
    uint32_t sum = 0;
    for (const TGifFrame& f : gif.Frames) {
      if (f.Pixels.size() != static_cast<size_t>(f.Width) * static_cast<size_t>(f.Height)) __builtin_trap();
      if (f.LocalColors.size() > 256) __builtin_trap();
      total += static_cast<int64_t>(f.Pixels.size());
      // Touch every pixel so that reads of unset memory would show.
      for (uint8_t p : f.Pixels) sum += p;
      for (const TGifGraphicControl& c : f.Controls)
        if (c.Disposal > 7) __builtin_trap();
    }
    if (total > kMaxGifTotalFramePixels || sum == 0xFFFFFFFFu) __builtin_trap();
  } catch (const EGifDecodeError&) {
  }
  return 0;
}
