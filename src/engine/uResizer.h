// Picture fitting: scales a project's picture and area map to the saver's
// client area before the engine is prepared, and the waves' pixel sizes with them.
#pragma once

#include <cstdint>
#include <vector>

#include "core/uBitmap32.h"

namespace veldra {

class TProject;

// Scales Picture (bilinear, 15-bit fixed point) and AreaMap (nearest neighbour)
// to width x height, or to fit inside it keeping the aspect ratio when
// proportional, and scales every wave's Amplitude and Jitter to match.
// PictureWidth and PictureHeight keep the size the project was loaded with.
// Bad input: an empty or missing picture, a target width or height below 1,
// or a fitted size that rounds to below 1 leaves the project completely as it
// was (picture, map and waves). A missing or empty map becomes an empty map.
// Wave sizes saturate at the ends of the 32-bit range. A fitted size beyond
// the bitmap caps throws EBitmapSize, and the project is then unchanged too.
// With TMapFit::Keep the map keeps its own size (a missing one still becomes
// empty), for an engine that reads it scaled (TAnimEngine::SetAreaMapScaled),
// so no full-size 32-bit copy of it is ever made. Returns whether the picture
// was fitted.
enum class TMapFit { Scale, Keep };
bool FitPicture(bool proportional, TProject& project, int32_t width, int32_t height, TMapFit mapFit = TMapFit::Scale);

// The bilinear resample on its own: the result has alpha 0 in every pixel.
// A picture 1 pixel wide is scaled by nearest neighbour, a picture of the
// requested size is copied. A width or height below 1, or an empty picture,
// gives an empty bitmap.
TBitmap32 ResampleBilinear(const TBitmap32& picture, int32_t width, int32_t height);

// The source index along one axis of each destination index of the nearest
// neighbour scaling: d * sourceSize / destSize.
std::vector<int32_t> NearestIndexes(int32_t sourceSize, int32_t destSize);

// Nearest neighbour: every result pixel is one pixel of the source, unchanged;
// destination (x, y) takes source (x * W / width, y * H / height). A width or
// height below 1, or an empty source, gives an empty bitmap.
TBitmap32 ResampleNearest(const TBitmap32& source, int32_t width, int32_t height);

// The same sampling into a bitmap that already has its size, for a frame
// scaled onto a window every turn: the column and row tables are kept and
// rebuilt only when a size changes, so a frame allocates nothing. An empty
// source or target leaves the target as it is.
class TNearestScaler {
 public:
  void Scale(const TBitmap32& source, TBitmap32& target);

 private:
  int32_t FSourceWidth = 0, FSourceHeight = 0, FTargetWidth = 0, FTargetHeight = 0;
  std::vector<int32_t> FColumns, FRows;
};

}  // namespace veldra
