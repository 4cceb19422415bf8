// PNG pictures for the tools: scene folders hold PNG pictures and area maps,
// read through the players' own PNG reader, and renders are written as PNG.
#pragma once

#include <string>

#include "core/uBitmap32.h"

namespace veldra {

// Reads any PNG (palette, grey, 16-bit and alpha are converted) into 0xAARRGGBB
// pixels (DecodePng). Throws std::runtime_error naming the file and the
// problem; a size beyond the bitmap caps is refused, with the size and the
// limit, before any pixel is allocated.
TBitmap32 ReadPng(const std::string& path);

// Writes the colour channels as an 8-bit RGB PNG (the alpha byte is dropped).
// Throws std::runtime_error when the file cannot be written.
void WritePng(const std::string& path, const TBitmap32& bitmap);

}  // namespace veldra
