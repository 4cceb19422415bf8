// The snow layer: up to 1000 soft white flakes that fall over the finished
// frame, each a blot of 3, 9 or 12 pixels blended over what lies below.
#pragma once

#include <cstdint>
#include <vector>

#include "core/uBitmap32.h"
#include "core/uPixelView.h"
#include "package/uPackageNames.h"  // kMaxWeatherParticles, shared with the packer

namespace veldra {

class TDirtyRects;

class TSnow {
 public:
  struct TFlake {
    double X = 0;
    double Y = 0;
    int32_t Size = 2;   // 2 to 4: fall speed and shape
    int32_t Drift = 0;  // -1, 0 or 1: sideways direction
  };

  TSnow() = default;

  // The bitmap the flakes fall over (the engine's composite); borrowed. Its
  // size is read at every Init and Step, so it may be resized in between.
  void SetTarget(TBitmap32* target) {
    FTarget = target;
    FView = {};
  }
  // Or rows lent for the next Step (a front end's window image).
  void SetTarget(const TPixelView& view) {
    FTarget = nullptr;
    FView = view;
  }
  // Count = n, at most 1000 (a negative n gives no flakes).
  void SetCount(int32_t n);
  // Places Count flakes at random over the target's current size.
  void Init();
  // Moves every flake by the inputs below, then draws every flake. Allocates nothing.
  void Step();

  // Inputs the engine sets before every Step.
  int32_t SpeedIndex = 2;  // index into the speed table; outside 0..20 it takes the nearest end
  int32_t SpeedPercent = 100;
  int32_t Elapsed = 0;  // milliseconds since the previous frame
  int32_t Opacity = 0;  // in tenths; alphas are multiples of it, kept to 8 bits
  // When set, Step adds the rectangle of every flake it draws.
  TDirtyRects* Dirty = nullptr;

  int32_t Count = 0;
  std::vector<TFlake> Flakes;

  // Draws one flake of size s at (x, y) with opacity k, clipped to the target.
  static void DrawFlake(const TPixelView& target, int32_t x, int32_t y, int32_t s, int32_t k);

 private:
  TPixelView Target() const { return FTarget != nullptr ? TPixelView(*FTarget) : FView; }

  TBitmap32* FTarget = nullptr;
  TPixelView FView;
};

}  // namespace veldra
