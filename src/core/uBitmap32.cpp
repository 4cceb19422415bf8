#include "core/uBitmap32.h"

#include <algorithm>
#include <string>

namespace veldra {

bool BitmapSizeAllowed(int64_t width, int64_t height) {
  return width >= 0 && height >= 0 && width <= kMaxBitmapDimension && height <= kMaxBitmapDimension &&
         width * height <= kMaxBitmapPixels;
}

void TBitmap32::SetSize(int32_t width, int32_t height) {
  if (!BitmapSizeAllowed(width, height))
    throw EBitmapSize("bitmap size out of range (" + std::to_string(width) + "x" + std::to_string(height) + ")");
  FBits.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0u);
  FWidth = width;
  FHeight = height;
}

void TBitmap32::Clear(uint32_t color) { std::fill(FBits.begin(), FBits.end(), color); }

}  // namespace veldra
