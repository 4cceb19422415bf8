// Picture fitting: scales a project's picture and area map to the saver's
// client area before the engine is prepared, and the waves' pixel sizes with them.
#pragma once

#include <cstdint>

#include "core/uBitmap32.h"

namespace veldra {

class TProject;

// Scales Picture (bilinear, 15-bit fixed point) and AreaMap (nearest neighbour)
// to width x height, or to fit inside it keeping the aspect ratio when
// proportional, and scales every wave's Amplitude and Jitter to match.
// PictureWidth and PictureHeight keep the size the project was loaded with.
// An empty picture or an empty target leaves the project as it was.
void FitPicture(bool proportional, TProject& project, int32_t width, int32_t height);

// The bilinear resample on its own: the result has alpha 0 in every pixel.
TBitmap32 ResampleBilinear(const TBitmap32& picture, int32_t width, int32_t height);

// Nearest neighbour: every result pixel is one pixel of the source, unchanged.
TBitmap32 ResampleNearest(const TBitmap32& source, int32_t width, int32_t height);

}  // namespace veldra
