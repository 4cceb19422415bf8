/*
 * Computes the wave pass the plain way, straight from the area map: ReferenceAreaCode turns a map
 * pixel into an area code, ReferenceReflection paints each reflecting area's mirror into a copy of
 * the picture, and ReferenceWavePass moves each area pixel by its record's cosine shifts and
 * jitter. The pass first scans the whole map for each record's first and last rows. It then walks
 * the rows top to bottom, carrying each record's amplitude and frequency from row to row, so the
 * rows must be taken in order.
 */
#include "engine/uWaveReference.h"

#include <algorithm>
#include <cmath>

#include "core/uMath.h"

namespace veldra {
namespace {

// Area codes 1 to 6 as the map stores them (alpha 0).
constexpr uint32_t kAreaPixels[6] = {0x000000FFu, 0x00FF00FFu, 0x00FF0000u, 0x00FFFF00u, 0x0000FF00u, 0x0000FFFFu};

// Coordinates at or past the map's width or height count as area 0, so nothing there moves.
int AreaAt(const TBitmap32& map, int64_t x, int64_t y) {
  if (x >= map.Width() || y >= map.Height()) return 0;
  return ReferenceAreaCode(map.Pixel(static_cast<int32_t>(x), static_cast<int32_t>(y)));
}

int64_t Clamp(int64_t v, int64_t lo, int64_t hi) { return std::min(std::max(v, lo), hi); }

// cos(k degrees) worked out in extended precision, then stored as a double.
double Cosine(int64_t k) {
  const long double pi = 3.141592653589793238462643383279502884L;
  return static_cast<double>(std::cos(static_cast<long double>(k) * pi / 180.0L));
}

// A divisor of -1 gives 0 directly: the smallest int64 value % -1 overflows, and any remainder by
// -1 is 0 anyway.
int64_t Mod(int64_t a, int64_t b) { return b == -1 ? 0 : a % b; }

}  // namespace

int ReferenceAreaCode(uint32_t pixel) {
  for (int k = 0; k < 6; ++k)
    if (kAreaPixels[k] == pixel) return k + 1;
  return 0;
}

TBitmap32 ReferenceReflection(const TBitmap32& picture, const TBitmap32& areaMap, const TWaveSet& waves) {
  TBitmap32 copy = picture;
  // top[k] is the first row where area k + 1 is met, found in the same top-down scan that uses it.
  // With top 10, row 12 shows row 20 - 12 - 1 = 7. With top 3, row 7 gives m = -2 and keeps its
  // pixel.
  int32_t top[6] = {-1, -1, -1, -1, -1, -1};
  for (int32_t y = 0; y < picture.Height(); ++y)
    for (int32_t x = 0; x < picture.Width(); ++x) {
      const int r = AreaAt(areaMap, x, y);
      if (r == 0 || !waves[r - 1].Reflection) continue;
      if (top[r - 1] == -1) top[r - 1] = y;
      const int32_t m = 2 * top[r - 1] - y - 1;
      // Reads from picture, not from copy, so a pixel that was already mirrored is never mirrored
      // again.
      if (m >= 0) copy.SetPixel(x, y, picture.Pixel(x, m));
    }
  return copy;
}

void ReferenceWavePass(const TBitmap32& source, const TBitmap32& areaMap, const TWaveSet& waves,
                       const std::array<int32_t, kWaveCount>& phase, const TJitterSet& jitter, TBitmap32& frame) {
  const int32_t width = source.Width(), height = source.Height();
  int32_t firstRow[8], lastRow[8];
  std::fill(firstRow, firstRow + 8, 50000);
  // Each pixel found lowers firstRow and raises lastRow; a record that is never met keeps both
  // start values.
  std::fill(lastRow, lastRow + 8, 0);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      if (int r = AreaAt(areaMap, x, y); r > 0) {
        firstRow[r - 1] = std::min(firstRow[r - 1], y);
        lastRow[r - 1] = std::max(lastRow[r - 1], y);
      }

  double a[8], f[8], aStep[8] = {}, fStep[8] = {};
  for (int i = 0; i < 8; ++i) {
    const TWaveParam& w = waves[i];
    a[i] = w.Amplitude;
    // The frequency is WaveCount * Period / 360: WaveCount 2 with Period 90 gives 0.5.
    const double big = w.Period == 0 ? 0.0 : w.WaveCount / (360.0 / w.Period);
    f[i] = big;
    if (w.Perspective) {
      a[i] = 0;
      // The state steps before the row is used, so with Amplitude 10 over rows 100 .. 110, a is 1
      // on row 100 and 11 on row 110.
      const int32_t d = lastRow[i] - firstRow[i];
      aStep[i] = d != 0 ? static_cast<double>(w.Amplitude) / d : w.Amplitude;
      fStep[i] = d != 0 ? big / d : big;
    }
  }

  for (int32_t y = 0; y < height; ++y) {
    int64_t v[8] = {}, h[8] = {};
    for (int i = 0; i < 8; ++i) {
      if (y < firstRow[i] || y > lastRow[i]) continue;
      const TWaveParam& w = waves[i];
      if (w.Perspective) {
        a[i] += aStep[i];
        f[i] -= 0.8 * fStep[i];
      }
      if (w.Period == 0) continue;  // a still area
      // With height 100, y 50, f 0.5 and phase 0, the angle is 50 * 0.5 * 360 / 100 = 90.
      const int64_t angle = RoundHalfEven(static_cast<double>(height - y) * f[i] * 360 / height + phase[i]);
      v[i] = RoundHalfEven(a[i] * Cosine(std::llabs(Mod(Mod(angle, w.Period), 360))));
      h[i] = RoundHalfEven(a[i] * Cosine(Mod(angle, 360)));
    }
    for (int32_t x = 0; x < width; ++x) {
      const int r = AreaAt(areaMap, x, y);
      if (r == 0) continue;
      const int i = r - 1;
      const TWaveParam& w = waves[i];
      const int64_t j = jitter[i][x];
      // A jittered pixel lands on a row above y; it is written only if the area map holds this
      // area at column c in both its destination and source rows.
      const int64_t d = Clamp(y - j, 0, height - 1);
      const int64_t s = w.Vertical ? Clamp(y - j + v[i], 0, height - 1) : d;
      const int64_t c = w.Horizontal ? Clamp(x + h[i], 0, width - 1) : x;
      if (AreaAt(areaMap, c, d) == r && AreaAt(areaMap, c, s) == r)
        frame.SetPixel(x, static_cast<int32_t>(d), source.Pixel(static_cast<int32_t>(c), static_cast<int32_t>(s)));
    }
  }
}

}  // namespace veldra
