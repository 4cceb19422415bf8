// The rain layer: placing the drops, moving them along the wind's slant each
// frame, and drawing each as a faint tail and a stronger head, two blended
// lines clipped to the target.
#include "engine/uRain.h"

#include <algorithm>
#include <cmath>

#include "core/uBlend.h"
#include "core/uMath.h"
#include "core/uRandom.h"

namespace veldra {
namespace {

// Streak ends are limited to this distance from the origin. The longest streak
// spans 4 x 4 x 2^31 / 10 pixels (under 2^32), so a streak that starts further
// out can reach no target, and limiting it changes no pixel.
constexpr int64_t kFarAway = int64_t{1} << 40;
// Lines longer than this along either axis are refused so that the step
// arithmetic below stays within 64 bits; no caller can ask for one.
constexpr uint64_t kMaxLineDelta = (uint64_t{1} << 32) - 1;

// An alpha kept to 8 bits (the value modulo 256, negatives included).
uint32_t LowByte(int64_t value) { return static_cast<uint32_t>(static_cast<uint64_t>(value) & 0xFFu); }

// A Bresenham line from (x0, y0) up to but not including (x1, y1), each pixel
// blended over the target. Step i along the major axis moves the minor axis by
// the nearest integer to i * minor / major, a half staying back toward the
// start (the textbook choice). Only the steps whose pixel can lie inside the
// target are walked, starting from the first of them with the error term
// computed directly: a streak far outside costs nothing and one that crosses
// the target costs about the target's size, however long it is.
void BlendLineClipped(const TPixelView& target, int64_t x0, int64_t y0, int64_t x1, int64_t y1, uint32_t color,
                      uint32_t alpha) {
  const int64_t dx = x1 - x0, dy = y1 - y0;
  const uint64_t adx = static_cast<uint64_t>(dx < 0 ? -dx : dx), ady = static_cast<uint64_t>(dy < 0 ? -dy : dy);
  if ((adx == 0 && ady == 0) || adx > kMaxLineDelta || ady > kMaxLineDelta) return;
  if (target.Empty()) return;

  const bool xMajor = adx >= ady;
  const int64_t a0 = xMajor ? x0 : y0, b0 = xMajor ? y0 : x0;
  const int64_t aStep = (xMajor ? dx : dy) < 0 ? -1 : 1, bStep = (xMajor ? dy : dx) < 0 ? -1 : 1;
  const uint64_t major = xMajor ? adx : ady, minor = xMajor ? ady : adx;
  const int64_t aSize = xMajor ? target.Width : target.Height;
  const int64_t bSize = xMajor ? target.Height : target.Width;

  // Steps whose major coordinate lies inside the target.
  int64_t first = aStep > 0 ? -a0 : a0 - (aSize - 1);
  int64_t last = aStep > 0 ? aSize - 1 - a0 : a0;
  first = std::max<int64_t>(first, 0);
  last = std::min<int64_t>(last, static_cast<int64_t>(major) - 1);

  // Minor offsets that lie inside the target.
  int64_t offsetLow = bStep > 0 ? -b0 : b0 - (bSize - 1);
  const int64_t offsetHigh = bStep > 0 ? bSize - 1 - b0 : b0;
  if (offsetHigh < 0) return;
  offsetLow = std::max<int64_t>(offsetLow, 0);
  if (minor == 0) {
    if (offsetLow > 0) return;  // the line runs along one row or column outside
  } else {
    // The offset at step i is within 1/2 of i * minor / major, which bounds the
    // steps that can reach those offsets. The bound is only an estimate in
    // double, widened by two steps; every pixel is still checked below.
    const double ratio = static_cast<double>(major) / static_cast<double>(minor);
    const double low = (static_cast<double>(offsetLow) - 0.5) * ratio - 2;
    const double high = (static_cast<double>(offsetHigh) + 0.5) * ratio + 2;
    if (low > static_cast<double>(first))
      first = low > static_cast<double>(last) ? last + 1 : static_cast<int64_t>(low);
    if (high < static_cast<double>(last))
      last = high < static_cast<double>(first) ? first - 1 : static_cast<int64_t>(high);
  }
  if (first > last) return;

  // Offset q and remainder r at step `first`: 2 * first * minor + major - 1 =
  // q * 2 * major + r with 0 <= r < 2 * major. first * minor is below 2^64
  // because both are below 2^32.
  const uint64_t product = static_cast<uint64_t>(first) * minor;
  uint64_t q = product / major;
  uint64_t r = 2 * (product % major) + major - 1;
  if (r >= 2 * major) {
    r -= 2 * major;
    ++q;
  }
  for (int64_t i = first; i <= last; ++i) {
    const int64_t b = b0 + bStep * static_cast<int64_t>(q);
    if (b >= 0 && b < bSize) {
      const int64_t a = a0 + aStep * i;
      const int32_t x = static_cast<int32_t>(xMajor ? a : b), y = static_cast<int32_t>(xMajor ? b : a);
      uint32_t* pixel = target.Row(y) + x;
      *pixel = BlendOver(color, alpha, *pixel);
    }
    r += 2 * minor;
    if (r >= 2 * major) {
      r -= 2 * major;
      ++q;
    }
  }
}

// One streak: its upper end, the joint of tail and head, its lower end, its
// shade and the alphas of tail and head.
struct TStreak {
  int64_t X0, Y0, XM, YM, X1, Y1;
  uint32_t Color, TailAlpha, HeadAlpha;
};

// The streak whose upper end is (x0, y0), with the drop angle's cosine given.
TStreak StreakOf(int64_t x0, int64_t y0, int32_t size, int32_t lengthFactor, int32_t length, int32_t opacity,
                 double cosine) {
  // Size and length factor come from Init and stay in 2..4 and 1..4; values
  // set from outside are limited to those ranges (size 5 would divide by 0).
  const int64_t s = std::clamp(size, 2, 4), n = std::clamp(lengthFactor, 1, 4);
  x0 = std::clamp(x0, -kFarAway, kFarAway);
  y0 = std::clamp(y0, -kFarAway, kFarAway);

  // n * s * length fits easily in 64 bits; only the division by 10 is real.
  const int64_t y1 = RoundHalfEven(static_cast<double>(y0) + static_cast<double>(n * s * length) / 10);
  const int64_t x1 = RoundHalfEven(static_cast<double>(x0) + cosine * static_cast<double>(y1 - y0));
  const int64_t xm = RoundHalfEven(static_cast<double>(x0) + static_cast<double>((x1 - x0) * 6) / 8);
  const int64_t ym = RoundHalfEven(static_cast<double>(y0) + static_cast<double>((y1 - y0) * 6) / 8);

  const uint32_t grey = static_cast<uint32_t>(200 + 55 / (5 - s));
  const uint32_t tailAlpha =
      LowByte(RoundHalfEven(static_cast<double>((150 - (5 - s) * 20) * int64_t{opacity} * 10) / 100));
  const uint32_t headAlpha =
      LowByte(RoundHalfEven(static_cast<double>((255 - (5 - s) * 20) * int64_t{opacity} * 10) / 100));
  return TStreak{x0, y0, xm, ym, x1, y1, grey * 0x010101u, tailAlpha, headAlpha};
}

void DrawStreak(const TPixelView& target, const TStreak& s) {
  BlendLineClipped(target, s.X0, s.Y0, s.XM, s.YM, s.Color, s.TailAlpha);
  BlendLineClipped(target, s.XM, s.YM, s.X1, s.Y1, s.Color, s.HeadAlpha);
}

}  // namespace

void TRain::Init() {
  SpawnAll([](TDrop& drop) {
    drop.Size = 2 + Random(3);
    drop.LengthFactor = 1 + Random(4);
  });
}

void TRain::Step() {
  // A speed index outside the table takes its nearest end.
  const double v = StepSpeed(50);
  const double cosine = CosDegrees(DropAngle);
  auto move = [v, cosine](TDrop& drop, int32_t width, int32_t height) {
    const double oldY = drop.Y;
    drop.Y += drop.Size * v * 3;
    drop.X += cosine * (drop.Y - oldY);
    // As with the snow, the second check sees the result of the first.
    if (drop.X < -20) drop.X = width + Random(100);
    if (drop.X > width + 20) drop.X = -Random(100);
    if (drop.Y > height + 20) drop.Y = -Random(100);
  };
  auto draw = [this, cosine](const TPixelView& target, const TDrop& drop) {
    const TStreak s =
        StreakOf(RoundHalfEven(drop.X), RoundHalfEven(drop.Y), drop.Size, drop.LengthFactor, Length, Opacity, cosine);
    DrawStreak(target, s);
    // Both lines lie within the box of their three points.
    if (s.X1 != s.X0 || s.Y1 != s.Y0)
      ReportCovered(std::min({s.X0, s.XM, s.X1}), std::min({s.Y0, s.YM, s.Y1}), std::max({s.X0, s.XM, s.X1}) + 1,
                    std::max({s.Y0, s.YM, s.Y1}) + 1);
  };
  StepAll(move, draw);
}

void TRain::DrawDrop(const TPixelView& target, int32_t x0, int32_t y0, int32_t size, int32_t lengthFactor,
                     int32_t length, int32_t opacity, int32_t dropAngle) {
  DrawStreak(target, StreakOf(x0, y0, size, lengthFactor, length, opacity, CosDegrees(dropAngle)));
}

void TRain::BlendLine(const TPixelView& target, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t color,
                      uint32_t alpha) {
  BlendLineClipped(target, x0, y0, x1, y1, color, alpha);
}

}  // namespace veldra
