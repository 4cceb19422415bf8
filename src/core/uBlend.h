// Per-channel pixel blending on 0xAARRGGBB words: the object rule, which writes
// the master alpha into the result, and the weather's source-over blend.
#pragma once

#include <cstdint>

namespace veldra {

// Each of red, green and blue becomes (F * m + B * (255 - m)) div 255 and the
// alpha byte becomes m (the low 8 bits of the master alpha).
inline uint32_t CombinePixel(uint32_t f, uint32_t b, uint32_t m) {
  m &= 0xFFu;
  const uint32_t n = 255u - m;
  uint32_t out = m << 24;
  for (int shift = 0; shift <= 16; shift += 8) {
    const uint32_t fc = (f >> shift) & 0xFFu, bc = (b >> shift) & 0xFFu;
    out |= ((fc * m + bc * n) / 255u) << shift;
  }
  return out;
}

// Source over: each colour channel moves from its old value toward the colour's
// by alpha / 255 of the distance, rounded to the nearest integer (the exact value
// is never a half). The target's alpha byte is kept; frames never show it.
inline uint32_t BlendOver(uint32_t color, uint32_t alpha, uint32_t b) {
  alpha &= 0xFFu;
  const uint32_t n = 255u - alpha;
  uint32_t out = b & 0xFF000000u;
  for (int shift = 0; shift <= 16; shift += 8) {
    const uint32_t fc = (color >> shift) & 0xFFu, bc = (b >> shift) & 0xFFu;
    out |= ((fc * alpha + bc * n + 127u) / 255u) << shift;
  }
  return out;
}

}  // namespace veldra
