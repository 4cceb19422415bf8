// The rectangles that objects, flakes and drops were drawn over in a frame, so
// that the next frame puts back only those from the wave frame instead of
// copying the whole frame. Recording never allocates: past its capacity, or
// once the rectangles add up to more than the frame, the list stands for the
// whole frame.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/uSceneObjects.h"  // TRect

namespace veldra {

class TDirtyRects {
 public:
  // Room for n rectangles, and the frame they are clipped to.
  void Reset(size_t capacity, int32_t width, int32_t height) {
    if (FRects.size() < capacity) FRects.resize(capacity);
    FWidth = width;
    FHeight = height;
    Clear();
  }
  void Clear() {
    FCount = 0;
    FArea = 0;
    FAll = false;
  }
  // Columns left..right-1 and rows top..bottom-1, clipped to the frame.
  void Add(int64_t left, int64_t top, int64_t right, int64_t bottom) {
    if (FAll) return;
    left = std::max<int64_t>(left, 0);
    top = std::max<int64_t>(top, 0);
    right = std::min<int64_t>(right, FWidth);
    bottom = std::min<int64_t>(bottom, FHeight);
    if (left >= right || top >= bottom) return;
    FArea += (right - left) * (bottom - top);
    if (FCount == FRects.size() || FArea >= int64_t{FWidth} * FHeight) {
      FAll = true;
      return;
    }
    FRects[FCount++] = TRect{static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right),
                             static_cast<int32_t>(bottom)};
  }
  // True when the list stands for the whole frame.
  bool All() const { return FAll; }
  const TRect* begin() const { return FRects.data(); }
  const TRect* end() const { return FRects.data() + FCount; }
  size_t Count() const { return FCount; }

 private:
  std::vector<TRect> FRects;
  size_t FCount = 0;
  int64_t FArea = 0;
  int32_t FWidth = 0;
  int32_t FHeight = 0;
  bool FAll = false;
};

}  // namespace veldra
