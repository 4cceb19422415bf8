// Windows bitmaps (".bmp", ".dib"): every depth of 1 to 32 bits, colour masks,
// and 4- and 8-bit run-length rows.
#pragma once

#include <cstdint>
#include <span>

#include "core/uBitmap32.h"
#include "objects/uPictureDecodeError.h"

namespace veldra {

// A 32-bit bitmap keeps its own alpha bytes (see uPictureDecoder.h), every
// other depth gives alpha 255. Throws EPictureDecodeError naming the fault.
TBitmap32 DecodeBmp(std::span<const uint8_t> bytes);

}  // namespace veldra
