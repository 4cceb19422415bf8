#include "engine/uSceneObjects.h"

#include <algorithm>

#include "core/uBlend.h"

namespace veldra {

void DrawSceneObject(TBitmap32& frame, const TObjectDrawState& state) {
  const TBitmap32* picture = state.Picture.get();
  if (picture == nullptr || picture->Empty()) return;
  const int64_t left = state.FrameRect.Left, top = state.FrameRect.Top;
  const int64_t drawnW = static_cast<int64_t>(state.FrameRect.Right) - left;
  const int64_t drawnH = static_cast<int64_t>(state.FrameRect.Bottom) - top;
  if (drawnW <= 0 || drawnH <= 0) return;

  // Clip once; then walk frame rows and columns inside the frame only.
  const int64_t x0 = std::max<int64_t>(left, 0), x1 = std::min<int64_t>(left + drawnW, frame.Width());
  const int64_t y0 = std::max<int64_t>(top, 0), y1 = std::min<int64_t>(top + drawnH, frame.Height());
  if (x0 >= x1 || y0 >= y1) return;

  const int64_t picW = picture->Width(), picH = picture->Height();
  const bool sameSize = drawnW == picW && drawnH == picH;
  const uint32_t m = state.MasterAlpha & 0xFFu;
  for (int64_t y = y0; y < y1; ++y) {
    const int64_t i = y - top;  // row within the drawn rectangle
    const uint32_t* src = picture->Row(static_cast<int32_t>(sameSize ? i : i * picH / drawnH));
    uint32_t* dst = frame.Row(static_cast<int32_t>(y));
    for (int64_t x = x0; x < x1; ++x) {
      const int64_t k = x - left;
      const uint32_t f = src[sameSize ? k : k * picW / drawnW];
      if (state.KeyApplies && f == state.KeyColor) continue;
      dst[x] = CombinePixel(f, dst[x], m);
    }
  }
}

}  // namespace veldra
