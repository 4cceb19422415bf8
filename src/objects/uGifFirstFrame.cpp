#include "objects/uGifFirstFrame.h"

#include <algorithm>
#include <vector>

#include "objects/uGifImage.h"

namespace veldra {

namespace {

uint32_t GifColor(const std::vector<TGifColor>& colors, uint32_t index) {
  constexpr uint32_t kBlack = 0xFF000000u;
  if (index >= colors.size()) return kBlack;
  return kBlack | colors[index].Rgb();
}

}  // namespace

TBitmap32 DecodeGifFirstFrame(std::span<const uint8_t> bytes) {
  TGifImage gif;
  try {
    gif = DecodeGif(bytes);
  } catch (const EGifDecodeError& e) {
    // The decoder's callers take one kind of error.
    throw EPictureDecodeError(e.what());
  }
  TBitmap32 out = NewPictureBitmap(gif.ScreenWidth, gif.ScreenHeight);
  out.Clear(GifColor(gif.GlobalColors, gif.BackgroundIndex));
  const TGifFrame& frame = gif.Frames.front();
  const auto& colors = frame.ActiveColors(gif.GlobalColors);
  // When several graphic controls precede the frame, the last one applies.
  const bool transparent = !frame.Controls.empty() && frame.Controls.back().TransparentFlag;
  const uint8_t transparentIndex = transparent ? frame.Controls.back().TransparentIndex : 0;
  // Frames are kept as stored, so the part outside the logical screen is cut here.
  const int32_t rows = std::clamp(gif.ScreenHeight - frame.Top, 0, frame.Height);
  const int32_t cols = std::clamp(gif.ScreenWidth - frame.Left, 0, frame.Width);
  for (int32_t y = 0; y < rows; ++y) {
    const uint8_t* src = frame.Pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(frame.Width);
    uint32_t* dst = out.Row(frame.Top + y) + frame.Left;
    for (int32_t x = 0; x < cols; ++x)
      if (!transparent || src[x] != transparentIndex) dst[x] = GifColor(colors, src[x]);
  }
  return out;
}

}  // namespace veldra
