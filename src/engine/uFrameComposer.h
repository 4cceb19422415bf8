// Composing a finished frame from the wave frame only where it changes. The
// rows a frame was composed into (the engine's Composite, or rows a window
// lends) are remembered; while the next frame goes to the same rows with the
// same generation, only what objects and particles covered last time and
// what the waves may change (done by the wave pass as it goes) are put back
// before the objects and particles are drawn again.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/uBitmap32.h"
#include "core/uPixelView.h"
#include "engine/uDirtyRects.h"
#include "engine/uSceneObjects.h"

namespace veldra {

class TFrameComposer {
 public:
  // Room for capacity rectangles a frame (width x height) may cover, so that
  // recording them never allocates; also forgets the last frame.
  void Reset(size_t capacity, int32_t width, int32_t height);
  // The rows no longer hold the last frame composed into them (the wave
  // frame or the rows changed otherwise).
  void Invalidate() { FValid = false; }

  // Starts a frame into out (none: the wave frame is the frame). Returns
  // whether out still holds the last frame composed into it; either way it
  // counts as changed until EndFrame.
  bool BeginFrame(const TPixelView* out, uint64_t generation);
  // Puts back into out what the last frame's objects and particles covered
  // (inSync), or the whole of frame (otherwise); rows without pixels take
  // nothing. Starts this frame's record of covered rectangles.
  void PutBack(const TPixelView& out, const TBitmap32& frame, bool inSync);
  // Draws every visible object into out in order and records where.
  void DrawObjects(const TPixelView& out, TSceneObjects* objects);
  // Where particles record what they cover in this frame.
  TDirtyRects& Covered() { return FDirtyNext; }
  // out holds the frame composed for generation.
  void EndFrame(const TPixelView& out, uint64_t generation);
  // After EndFrame, for a frame composed in sync: what objects and particles
  // covered in it, and what was put back of the frame before.
  const TDirtyRects& Drawn() const { return FDirtyLast; }
  const TDirtyRects& PutBackRects() const { return FDirtyNext; }

 private:
  // An opaque copy of r from frame into out, clipped to both.
  static void CopyRect(const TPixelView& out, const TBitmap32& frame, const TRect& r);

  // The rows the last frame was composed into, and whether they still hold it.
  TPixelView FView;
  uint64_t FGeneration = 0;
  bool FValid = false;
  // What objects and particles covered in the last frame, and in this one.
  TDirtyRects FDirtyLast;
  TDirtyRects FDirtyNext;
  TObjectDrawState FDrawState;  // reused every frame, so drawing allocates nothing
};

}  // namespace veldra
