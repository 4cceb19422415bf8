// Rows of 32-bit pixels that someone else owns: a bitmap, or a front end's
// window image lent for one frame. Drawing code takes a view so that it can
// draw into either without a copy in between.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/uBitmap32.h"

namespace veldra {

struct TPixelView {
  uint32_t* Pixels = nullptr;  // the top-left pixel
  int32_t Pitch = 0;           // pixels from the start of one row to the next
  int32_t Width = 0;
  int32_t Height = 0;

  TPixelView() = default;
  TPixelView(uint32_t* pixels, int32_t pitch, int32_t width, int32_t height)
      : Pixels(pixels), Pitch(pitch), Width(width), Height(height) {}
  // A whole bitmap; the view is valid until the bitmap is resized.
  TPixelView(TBitmap32& bitmap)  // NOLINT: a bitmap is drawn into through a view
      : Pixels(bitmap.Bits()), Pitch(bitmap.Width()), Width(bitmap.Width()), Height(bitmap.Height()) {}

  bool Empty() const { return Width <= 0 || Height <= 0 || Pixels == nullptr; }
  uint32_t* Row(int32_t y) const { return Pixels + static_cast<ptrdiff_t>(y) * Pitch; }
  bool operator==(const TPixelView&) const = default;
};

}  // namespace veldra
