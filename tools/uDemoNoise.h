// The demo's colours and noise: a colour of three channels in 0..1, their
// mixing, and fixed hash noise, so each run of veldra-demo paints and sounds
// the same. Only the demo generator includes this.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace veldra::demo {

struct TRgb {
  double R, G, B;
  TRgb operator+(TRgb o) const { return {R + o.R, G + o.G, B + o.B}; }
  TRgb operator*(double k) const { return {R * k, G * k, B * k}; }
};

inline TRgb Mix(TRgb a, TRgb b, double t) { return a * (1 - t) + b * t; }
inline double Clamp01(double v) { return std::clamp(v, 0.0, 1.0); }
inline double SmoothStep(double lo, double hi, double v) {
  const double t = Clamp01((v - lo) / (hi - lo));
  return t * t * (3 - 2 * t);
}

inline uint32_t Hash(int32_t x, int32_t y, uint32_t seed) {
  uint32_t h = static_cast<uint32_t>(x) * 0x8DA6B343u ^ static_cast<uint32_t>(y) * 0xD8163841u ^ seed * 0xCB1AB31Fu;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  h ^= h >> 15;
  return h;
}
inline double Unit(int32_t x, int32_t y, uint32_t seed) { return Hash(x, y, seed) / 4294967296.0; }

// Smooth value noise in 0..1 and its sum over octaves.
inline double Noise(double x, double y, uint32_t seed) {
  const double fx = std::floor(x), fy = std::floor(y);
  const int32_t ix = static_cast<int32_t>(fx), iy = static_cast<int32_t>(fy);
  const double tx = SmoothStep(0, 1, x - fx), ty = SmoothStep(0, 1, y - fy);
  const double top = Unit(ix, iy, seed) * (1 - tx) + Unit(ix + 1, iy, seed) * tx;
  const double bottom = Unit(ix, iy + 1, seed) * (1 - tx) + Unit(ix + 1, iy + 1, seed) * tx;
  return top * (1 - ty) + bottom * ty;
}
inline double Fbm(double x, double y, uint32_t seed, int octaves) {
  double sum = 0, amp = 0.5, norm = 0;
  for (int i = 0; i < octaves; ++i, amp *= 0.5, x *= 2, y *= 2) {
    sum += Noise(x, y, seed + static_cast<uint32_t>(i)) * amp;
    norm += amp;
  }
  return sum / norm;
}

}  // namespace veldra::demo
