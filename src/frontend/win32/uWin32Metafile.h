// Windows and enhanced metafiles drawn by the system into a 32-bit picture at
// the size the file states, for the still-picture objects' decoder hook.
#pragma once

#include <cstdint>
#include <span>

#include "core/uBitmap32.h"

namespace veldra {

// The stated size, at 96 pixels per inch: a placeable Windows metafile's
// bounding box in its own units per inch; a plain one's window extent, one
// pixel a unit; an enhanced metafile's frame. Pixels the metafile does not
// draw have alpha 0 (and colour 0), all others alpha 255. Throws
// std::runtime_error for data the system does not take or a size out of range.
TBitmap32 DecodeMetafile(std::span<const uint8_t> bytes, bool enhanced);

}  // namespace veldra
