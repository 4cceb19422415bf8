// The rain layer: up to 1000 drops, each a thin grey streak of two blended
// line segments (a faint tail and a stronger head) slanting with the wind.
#pragma once

#include <cstdint>

#include "core/uPixelView.h"
#include "engine/uParticleField.h"

namespace veldra {

struct TRainDrop {
  double X = 0;  // upper end of the streak
  double Y = 0;
  int32_t Size = 2;          // 2 to 4: fall speed, shade, length and opacity
  int32_t LengthFactor = 1;  // 1 to 4: a further length multiplier
};

class TRain : public TParticleField<TRainDrop> {
 public:
  using TDrop = TRainDrop;

  // Places Count drops at random over the target's current size.
  void Init();
  // Moves every drop, then draws every drop. Allocates nothing.
  void Step();

  // Inputs the engine sets before every Step, besides the shared ones.
  int32_t DropAngle = 90;  // degrees; 180 - the weather record's Angle
  int32_t Length = 0;      // streak length factor in tenths

  // Draws one streak whose upper end is (x0, y0), clipped to the target.
  static void DrawDrop(const TPixelView& target, int32_t x0, int32_t y0, int32_t size, int32_t lengthFactor,
                       int32_t length, int32_t opacity, int32_t dropAngle);
  // A one-pixel Bresenham line from (x0, y0) up to but not including (x1, y1),
  // every pixel blended over the target; nothing when the points coincide.
  static void BlendLine(const TPixelView& target, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t color,
                        uint32_t alpha);
};

}  // namespace veldra
