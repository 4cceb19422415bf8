// The frame put back from the wave frame where it changed, the objects drawn
// over it, and the record of what they covered.
#include "engine/uFrameComposer.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace veldra {

void TFrameComposer::Reset(size_t capacity, int32_t width, int32_t height) {
  FDirtyLast.Reset(capacity, width, height);
  FDirtyNext.Reset(capacity, width, height);
  FValid = false;
}

bool TFrameComposer::BeginFrame(const TPixelView* out, uint64_t generation) {
  // out still holds the last frame composed into it unless anything else
  // changed it or the wave frame since: then only the rows the wave pass may
  // change and what objects and particles covered need composing again.
  const bool inSync = out != nullptr && !out->Empty() && FValid && *out == FView && generation == FGeneration;
  FValid = false;
  return inSync;
}

void TFrameComposer::PutBack(const TPixelView& out, const TBitmap32& frame, bool inSync) {
  // An opaque copy at (0, 0), clipped to what out and the frame share (a
  // Prepare for a new picture may follow a SetWeather of an old one).
  const TRect all{0, 0, std::min(out.Width, frame.Width()), std::min(out.Height, frame.Height())};
  if (out.Empty()) {
    // Rows without pixels (the frame inside Prepare, for lent rows): the
    // objects are still asked and the particles still move.
  } else if (!inSync || FDirtyLast.All()) {
    CopyRect(out, frame, all);
  } else {
    for (const TRect& r : FDirtyLast) CopyRect(out, frame, r);
  }
  FDirtyNext.Clear();
}

void TFrameComposer::CopyRect(const TPixelView& out, const TBitmap32& frame, const TRect& r) {
  const int32_t right = std::min({r.Right, out.Width, frame.Width()});
  const int32_t bottom = std::min({r.Bottom, out.Height, frame.Height()});
  if (r.Left >= right) return;
  const size_t n = static_cast<size_t>(right - r.Left);
  for (int32_t y = r.Top; y < bottom; ++y) {
    const uint32_t* from = frame.Row(y) + r.Left;
    uint32_t* to = out.Row(y) + r.Left;
    // Flakes and drops are a few pixels wide: a plain loop beats a call.
    if (n <= 8)
      for (size_t i = 0; i < n; ++i) to[i] = from[i];
    else
      std::memcpy(to, from, n * sizeof(uint32_t));
  }
}

void TFrameComposer::DrawObjects(const TPixelView& out, TSceneObjects* objects) {
  if (objects == nullptr) return;
  for (int i = 0; i < objects->SceneObjectCount(); ++i) {
    objects->SceneObject(i).GetDrawState(FDrawState);
    if (FDrawState.Visible && !out.Empty()) {
      DrawSceneObject(out, FDrawState);
      const TRect& r = FDrawState.FrameRect;
      FDirtyNext.Add(r.Left, r.Top, r.Right, r.Bottom);
    }
    FDrawState.Picture.reset();
  }
}

void TFrameComposer::EndFrame(const TPixelView& out, uint64_t generation) {
  std::swap(FDirtyLast, FDirtyNext);
  FView = out;
  FGeneration = generation;
  FValid = true;
}

}  // namespace veldra
