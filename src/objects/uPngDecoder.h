// PNG through libpng: the reader behind icon entries (uIconDecoder) and the
// tools' PNG files. PNG is not an object picture format of its own.
#pragma once

#include <cstdint>
#include <span>

#include "core/uBitmap32.h"
#include "objects/uPictureDecodeError.h"

namespace veldra {

// Any PNG (palette, grey, 16 bits, transparency and interlacing converted),
// with its own alpha; alpha 255 where it has none. Throws EPictureDecodeError
// naming the fault, a size beyond the caps, or data too short for the rows.
TBitmap32 DecodePng(std::span<const uint8_t> bytes);

// Whether the bytes begin with the PNG signature.
bool IsPng(std::span<const uint8_t> bytes);

}  // namespace veldra
