// The one bitmap layout GDI is handed here: 32-bit words 0xAARRGGBB from the
// top row down, which is how TBitmap32 holds its pixels, so no copy is needed.
#pragma once

#include <windows.h>

#include <cstdint>

namespace veldra {

inline BITMAPINFO TopDownDibInfo(int32_t width, int32_t height) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // negative: the top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  return info;
}

}  // namespace veldra
