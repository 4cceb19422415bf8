// The demo's picture: every pixel from fixed shapes and hash noise.
#include "uDemoPicture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "uDemoNoise.h"

namespace veldra::demo {
namespace {

constexpr int kWidth = kPictureWidth;
constexpr int kHeight = kPictureHeight;
// The lake's first row: the engine mirrors the rows above it into the lake.
constexpr int kShore = 300;
constexpr double kSunX = 455, kSunY = 222, kSunRadius = 19;

enum TArea : uint8_t { kNoArea, kLake, kPond };

// Sky colours from the top of the picture down to the horizon.
TRgb SkyGradient(double t) {
  static const TRgb kStops[] = {{0.09, 0.10, 0.25}, {0.25, 0.18, 0.40}, {0.62, 0.33, 0.45},
                                {0.93, 0.52, 0.40}, {0.99, 0.70, 0.42}, {1.00, 0.82, 0.56}};
  const double pos = Clamp01(t) * 5;
  const int i = std::min(4, static_cast<int>(pos));
  return Mix(kStops[i], kStops[i + 1], pos - i);
}

double SunDistance(double x, double y) { return std::hypot(x - kSunX, y - kSunY); }

TRgb Sky(int x, int y) {
  const double t = static_cast<double>(y) / kShore;
  TRgb c = SkyGradient(std::pow(t, 1.25));
  const double d = SunDistance(x, y);
  c = c + TRgb{1.0, 0.62, 0.30} * (0.55 * std::exp(-d / 45) + 0.22 * std::exp(-d / 170));
  // Stars fade in toward the top.
  if (Unit(x, y, 7) < 0.0015) c = c + TRgb{0.7, 0.7, 0.8} * (SmoothStep(0.45, 0.05, t) * Unit(y, x, 8));
  // Clouds: stretched noise in a band across the middle of the sky, lit from
  // below by the low sun and darker on top.
  const auto density = [](double px, double py) { return Fbm(px / 210, py / 38, 21, 5); };
  const double band = SmoothStep(40, 110, y) * SmoothStep(245, 170, y);
  const double cover = SmoothStep(0.50, 0.70, density(x, y)) * band;
  if (cover > 0) {
    const double lit = Clamp01(0.45 + 7 * (density(x, y - 5) - density(x, y + 5)));
    const TRgb glow = Mix(TRgb{0.96, 0.50, 0.50}, TRgb{1.0, 0.80, 0.52}, std::exp(-d / 220));
    const TRgb cloud = Mix(TRgb{0.28, 0.19, 0.33}, glow, lit * (0.55 + 0.45 * t));
    c = Mix(c, cloud, cover * 0.9);
  }
  if (d < kSunRadius + 1.5) c = Mix(c, TRgb{1.0, 0.95, 0.82}, SmoothStep(kSunRadius + 1.5, kSunRadius - 1.0, d));
  return c;
}

// Far hills, the near shore's ridge, and the pines standing on it.
double FarHillTop(int x) { return 250 - 62 * Fbm(x / 130.0, 0.5, 31, 5) + 8 * std::sin(x / 83.0); }
double NearRidgeTop(int x) { return 292 - 30 * Fbm(x / 60.0, 2.5, 41, 4); }

bool InPine(int x, int y) {
  // Candidate trees every 7 pixels, kept where slow noise says a wood grows.
  for (int slot = (x - 20) / 7 - 1; slot <= (x + 20) / 7 + 1; ++slot) {
    if (Noise(slot / 9.0, 4.5, 51) < 0.35 || Unit(slot, 0, 52) < 0.2) continue;
    const double cx = slot * 7 + Unit(slot, 1, 53) * 6;
    const double height = 16 + 30 * Unit(slot, 2, 54) * Noise(slot / 9.0, 4.5, 51);
    const double base = kShore - 2, top = base - height;
    if (y < top || y > base) continue;
    const double along = (y - top) / height;
    const double tiers = 0.72 + 0.28 * std::fabs(std::fmod((y - top) / 4.5, 2.0) - 1.0);
    if (std::fabs(x - cx) < 0.5 + height * 0.27 * along * tiers) return true;
  }
  return false;
}

double BankTop(int x) {
  return 473 - 80 * std::exp(-std::pow((x - 30) / 230.0, 2)) - 30 * std::exp(-std::pow((x - 640) / 90.0, 2)) +
         5 * (Noise(x / 22.0, 9.5, 61) - 0.5);
}

double PondDistance(int x, int y) { return std::hypot((x - 118) / 58.0, (y - 449) / 11.0); }

void Paint(std::vector<TRgb>& img, std::vector<uint8_t>& area) {
  auto at = [&](int x, int y) -> TRgb& { return img[static_cast<size_t>(y) * kWidth + x]; };
  for (int y = 0; y < kShore; ++y)
    for (int x = 0; x < kWidth; ++x) {
      TRgb c = Sky(x, y);
      const TRgb haze = SkyGradient(0.93);
      if (y >= FarHillTop(x)) c = Mix(TRgb{0.20, 0.15, 0.28}, haze, 0.10 + 0.32 * SmoothStep(285, 195, y));
      if (y >= NearRidgeTop(x)) c = Mix(TRgb{0.12, 0.11, 0.18}, haze, 0.08 * Noise(x / 9.0, y / 9.0, 71));
      if (InPine(x, y)) c = TRgb{0.05, 0.07, 0.10} + TRgb{0.10, 0.05, 0.02} * Unit(x, y, 72);
      at(x, y) = c;
    }
  const TRgb deep{0.04, 0.06, 0.14};
  for (int y = kShore; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const double depth = static_cast<double>(y - kShore) / (kHeight - kShore);
      const double top = BankTop(x);
      // Grass blades stand over the water's edge; they are not water.
      const bool blade = y < top && y >= top - 3 - 6 * Unit(x, 3, 81) && Unit(x, 4, 82) < 0.3;
      if (y < top && !blade) {
        // The lake shows the shore mirrored, darkening toward the viewer.
        TRgb c = at(x, 2 * kShore - 1 - y) * 0.78;
        c = Mix(c, deep, 0.20 + 0.50 * depth);
        c = c * (0.94 + 0.12 * Noise(x / 70.0, y / 1.7, 83));
        const double path = std::exp(-std::pow((x - kSunX) / (10 + 70 * depth), 2));
        if (Noise(x / 5.0, y / 1.4, 84) > 0.66) c = c + TRgb{0.55, 0.38, 0.20} * (path * (0.9 - 0.5 * depth));
        if (y == kShore) c = Mix(c, SkyGradient(0.95), 0.2);
        at(x, y) = c;
        area[static_cast<size_t>(y) * kWidth + x] = kLake;
        continue;
      }
      const double pond = PondDistance(x, y);
      if (pond < 1.0) {
        TRgb c = Mix(TRgb{0.34, 0.24, 0.42}, TRgb{0.10, 0.10, 0.22}, (y - 438.0) / 22);
        c = c * (0.9 + 0.2 * Noise(x / 25.0, y / 1.5, 91));
        at(x, y) = Mix(c, TRgb{0.06, 0.05, 0.07}, SmoothStep(0.8, 1.0, pond));
        area[static_cast<size_t>(y) * kWidth + x] = kPond;
        continue;
      }
      // The bank: dark earth, its edge caught by the last light, a dusting of snow.
      TRgb c = TRgb{0.08, 0.07, 0.08} + TRgb{0.06, 0.06, 0.04} * Fbm(x / 12.0, y / 12.0, 92, 3);
      c = c + TRgb{0.45, 0.28, 0.18} * std::exp(-std::max(0.0, y - top) / 2.0) * (blade ? 0.4 : 1.0);
      if (Unit(x, y, 93) < 0.03 * SmoothStep(0.4, 0.8, Noise(x / 30.0, y / 8.0, 94)))
        c = Mix(c, TRgb{0.85, 0.80, 0.88}, 0.7);
      at(x, y) = c;
    }
}

uint32_t ToPixel(TRgb c, int x, int y) {
  const double dither = Unit(x, y, 99) - 0.5;  // keeps the sky's gradient free of bands
  auto channel = [&](double v) { return static_cast<uint32_t>(std::clamp(v * 255 + dither + 0.5, 0.0, 255.0)); };
  return 0xFF000000u | channel(c.R) << 16 | channel(c.G) << 8 | channel(c.B);
}

}  // namespace

void PaintDemoPicture(TBitmap32& picture, TBitmap32& areaMap) {
  std::vector<TRgb> img(static_cast<size_t>(kWidth) * kHeight);
  std::vector<uint8_t> area(img.size(), kNoArea);
  Paint(img, area);
  picture = TBitmap32(kWidth, kHeight);
  areaMap = TBitmap32(kWidth, kHeight);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const size_t i = static_cast<size_t>(y) * kWidth + x;
      picture.SetPixel(x, y, ToPixel(img[i], x, y));
      areaMap.SetPixel(x, y, area[i] == kLake ? 0xFFFF0000u : area[i] == kPond ? 0xFFFF00FFu : 0xFF000000u);
    }
}

}  // namespace veldra::demo
