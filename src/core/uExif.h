// The orientation a camera records in a JPEG's EXIF block (how the stored
// rows must be turned to stand upright), and turning a picture by it.
#pragma once

#include <cstdint>
#include <span>

#include "core/uBitmap32.h"

namespace veldra {

// EXIF orientations 1..8; 1 is the picture as stored.
inline constexpr int kExifUpright = 1;

// The orientation in IFD0 (tag 0x0112) of the first "Exif" APP1 segment before
// the picture data, in either byte order, stored as any TIFF integer type. Data that is not a JPEG, has no such
// tag, or is damaged anywhere on the way gives kExifUpright: reading never fails.
int ReadJpegOrientation(std::span<const uint8_t> jpeg);

// The picture turned upright by an orientation: 2 mirrors it left to right,
// 3 turns it half round, 4 mirrors it top to bottom, 5 mirrors it along the
// diagonal from the top left, 6 turns it a quarter clockwise, 7 mirrors it
// along the other diagonal, 8 turns it a quarter anticlockwise. Orientations
// 5 to 8 swap width and height; 1 and values out of range copy it as it is.
TBitmap32 ApplyOrientation(const TBitmap32& picture, int orientation);

}  // namespace veldra
