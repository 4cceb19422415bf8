// The snow layer: up to 1000 soft white flakes that fall over the finished
// frame, each a blot of 3, 9 or 12 pixels blended over what lies below.
#pragma once

#include <cstdint>

#include "core/uPixelView.h"
#include "engine/uParticleField.h"

namespace veldra {

struct TSnowFlake {
  double X = 0;
  double Y = 0;
  int32_t Size = 2;   // 2 to 4: fall speed and shape
  int32_t Drift = 0;  // -1, 0 or 1: sideways direction
};

// Opacity is in tenths; a flake's alphas are multiples of it, kept to 8 bits.
class TSnow : public TParticleField<TSnowFlake> {
 public:
  using TFlake = TSnowFlake;

  // Places Count flakes at random over the target's current size.
  void Init();
  // Moves every flake by the inputs, then draws every flake. Allocates nothing.
  void Step();

  // Draws one flake of size s at (x, y) with opacity k, clipped to the target.
  static void DrawFlake(const TPixelView& target, int32_t x, int32_t y, int32_t s, int32_t k);
};

}  // namespace veldra
