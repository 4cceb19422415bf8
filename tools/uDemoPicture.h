// The demo's picture painter: a lake at dusk below a clouded sky, its far
// shore mirrored in the water, pines on the near ridge, a pond on the bank;
// and its area map, the lake in red and the pond in fuchsia.
#pragma once

#include "core/uBitmap32.h"

namespace veldra::demo {

inline constexpr int kPictureWidth = 640;
inline constexpr int kPictureHeight = 480;

// Paints the picture and its area map, both kPictureWidth x kPictureHeight.
void PaintDemoPicture(TBitmap32& picture, TBitmap32& areaMap);

}  // namespace veldra::demo
