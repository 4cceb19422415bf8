// Windows icons (".ico"): bitmap entries with their mask, and PNG entries.
#pragma once

#include <cstdint>
#include <span>

#include "core/uBitmap32.h"
#include "objects/uPictureDecodeError.h"

namespace veldra {

// The icon's entry with the largest area, then the most bits per pixel, then
// the first; when that entry cannot be decoded, the next in that order. Bitmap
// entries take their transparency from the mask, PNG entries from their alpha;
// a transparent pixel is the word 0 (see uPictureDecoder.h). Throws
// EPictureDecodeError, with the first entry's fault when none decodes.
TBitmap32 DecodeIcon(std::span<const uint8_t> bytes);

}  // namespace veldra
