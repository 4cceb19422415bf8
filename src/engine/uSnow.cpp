// The snow layer: placing the flakes, moving them each frame by the time that
// passed, and drawing each as a small white blot blended over the target.
#include "engine/uSnow.h"

#include <algorithm>

#include "core/uBlend.h"
#include "core/uMath.h"
#include "core/uRandom.h"

namespace veldra {
namespace {

constexpr uint32_t kWhite = 0xFFFFFFu;

// A multiple of the opacity kept to 8 bits. The product is taken in unsigned
// arithmetic, whose low byte equals that of the true product for any opacity,
// negative ones included, so an opacity from a file can never overflow here.
uint32_t FlakeAlpha(int32_t opacity, uint32_t multiple) { return (static_cast<uint32_t>(opacity) * multiple) & 0xFFu; }

// Blends one white pixel over the target; a pixel outside it is skipped.
void BlendWhite(const TPixelView& target, int64_t x, int64_t y, uint32_t alpha) {
  if (x < 0 || y < 0 || x >= target.Width || y >= target.Height) return;
  uint32_t* pixel = target.Row(static_cast<int32_t>(y)) + x;
  *pixel = BlendOver(kWhite, alpha, *pixel);
}

}  // namespace

void TSnow::Init() {
  SpawnAll([](TFlake& flake) {
    flake.Drift = 1 - Random(3);
    flake.Size = 2 + Random(3);
  });
}

void TSnow::Step() {
  // A speed index outside the table takes its nearest end.
  const double v = StepSpeed(70);
  auto move = [v](TFlake& flake, int32_t width, int32_t height) {
    flake.Y += flake.Size * v;
    flake.X += flake.Drift * v;
    // The size is changed in 64 bits: a size set from outside may lie anywhere
    // before it is limited below.
    int64_t size = flake.Size;
    if (Random(20) == 0) size += Random(3) - 1;
    // The second check sees the result of the first: a flake that left at the
    // left is usually thrown straight back beyond the left edge.
    if (flake.X < 0) flake.X = width + Random(50);
    if (flake.X > width) flake.X = -Random(50);
    flake.Size = static_cast<int32_t>(std::clamp<int64_t>(size, 2, 4));
    if (flake.Y > height - 1) flake.Y = -Random(100);
  };
  // A flake reaches at most two pixels from its centre, so a centre limited to
  // the 32-bit range is clipped exactly as the true one would be.
  auto draw = [this](const TPixelView& target, const TFlake& flake) {
    const int32_t x = ClampToInt32(RoundHalfEven(flake.X)), y = ClampToInt32(RoundHalfEven(flake.Y));
    DrawFlake(target, x, y, flake.Size, Opacity);
    ReportCovered(int64_t{x} - 1, int64_t{y} - 1, int64_t{x} + 3, int64_t{y} + 3);
  };
  StepAll(move, draw);
}

void TSnow::DrawFlake(const TPixelView& target, int32_t x, int32_t y, int32_t s, int32_t k) {
  // Neighbours are addressed in 64 bits so a centre at the end of the 32-bit
  // range cannot overflow. A size outside 2..4 draws nothing.
  const int64_t cx = x, cy = y;
  switch (s) {
    case 2: {
      const uint32_t centre = FlakeAlpha(k, 16), side = FlakeAlpha(k, 6);
      BlendWhite(target, cx, cy, centre);
      BlendWhite(target, cx + 1, cy, side);
      BlendWhite(target, cx, cy + 1, side);
      break;
    }
    case 3: {
      const uint32_t centre = FlakeAlpha(k, 20), side = FlakeAlpha(k, 16), corner = FlakeAlpha(k, 6);
      for (int64_t dy = -1; dy <= 1; ++dy)
        for (int64_t dx = -1; dx <= 1; ++dx) {
          const uint32_t alpha = (dx == 0 && dy == 0) ? centre : ((dx == 0 || dy == 0) ? side : corner);
          BlendWhite(target, cx + dx, cy + dy, alpha);
        }
      break;
    }
    case 4: {
      const uint32_t alpha = FlakeAlpha(k, 24);
      for (int64_t dy = -1; dy <= 2; ++dy)
        for (int64_t dx = -1; dx <= 2; ++dx) {
          const bool corner = (dx == -1 || dx == 2) && (dy == -1 || dy == 2);
          if (!corner) BlendWhite(target, cx + dx, cy + dy, alpha);
        }
      break;
    }
    default:
      break;
  }
}

}  // namespace veldra
