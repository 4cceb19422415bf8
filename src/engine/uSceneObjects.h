// What the engine needs of the animated objects, and nothing more: start them
// with the frame they live in, and once per frame read what to draw where.
// The object collection implements it; tests use a plain fake.
#pragma once

#include <cstdint>
#include <memory>

#include "core/uBitmap32.h"
#include "core/uPixelView.h"

namespace veldra {

struct TRect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;
  bool operator==(const TRect&) const = default;
};

// How a picture drawn at another size picks its pixels.
enum class TResampleFilter {
  Nearest,  // frame pixel i takes picture column trunc(i * picture width / drawn width); rows alike
  // Drawn no larger than the picture on both axes: each frame pixel averages
  // its block of picture pixels. Larger on either axis: bilinear between the
  // four nearest picture pixels (details at DrawSceneObject).
  Draft,
};

// One object's drawing state for one frame, read whole from the object.
struct TObjectDrawState {
  bool Visible = false;
  TRect FrameRect;  // Left, Top inclusive; Right, Bottom exclusive; may lie outside the frame
  // The picture as drawn (its left-to-right mirror when the object faces the
  // other way). Holding it keeps it alive while a worker swaps in a new one.
  std::shared_ptr<const TBitmap32> Picture;
  bool KeyApplies = false;  // a picture pixel equal to KeyColor in all 32 bits is not drawn
  uint32_t KeyColor = 0;
  uint32_t MasterAlpha = 255;  // CombinePixel's m
  TResampleFilter Filter = TResampleFilter::Nearest;
};

class TSceneObject {
 public:
  virtual ~TSceneObject() = default;
  // At scene start, in this order, on the render thread.
  virtual void SetDisplayRect(const TRect& rect) = 0;
  virtual void SetPictureSize(int32_t width, int32_t height) = 0;
  virtual void Start() = 0;
  // Once per frame on the render thread.
  virtual void GetDrawState(TObjectDrawState& state) = 0;
};

class TSceneObjects {
 public:
  virtual ~TSceneObjects() = default;
  virtual int SceneObjectCount() const = 0;
  virtual TSceneObject& SceneObject(int index) = 0;
};

// Draws one object's state into the frame: clipped, resampled when the frame
// rectangle differs in size from the picture, every pixel through CombinePixel.
// The colour key is tested on the resampled colour. Sampling positions count
// from the rectangle's own left and top, so clipping never shifts them.
//
// Draft, drawn smaller (dw <= pw and dh <= ph): frame column k covers picture
// columns floor(k * pw / dw) .. floor((k + 1) * pw / dw) - 1, rows alike; each
// channel, alpha included, is (sum * (16777216 div count)) >> 24.
// Draft, drawn larger on either axis: the source position of frame column k is
// (k + 0.5) * pw / dw - 0.5 taken in 1/256 pixel (floored) and clamped to
// 0 .. pw - 1, rows alike; its integer part and the next column (the last
// column repeats at the edge) are weighted 256 - f and f, and each channel is
// (sum of the four colour * weightX * weightY + 32768) >> 16. The weights sum
// to 65536, so four equal neighbours give exactly their colour, and a picture
// one pixel wide or high is interpolated along the other axis only.
void DrawSceneObject(const TPixelView& frame, const TObjectDrawState& state);

}  // namespace veldra
