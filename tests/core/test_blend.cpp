// The two pixel blends checked against their defining formulas over every
// channel value, background value and alpha, with the three channels given
// different values so that a channel mixed up with another shows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <sstream>

#include "core/uBlend.h"

namespace veldra {
namespace {

// Channel values for the green and blue positions, derived from the red one so
// that the three differ from each other in almost every case.
uint32_t Scramble1(uint32_t v) { return (v * 7u + 3u) & 0xFFu; }
uint32_t Scramble2(uint32_t v) { return (v ^ 0xA5u); }

uint32_t Channel(uint32_t pixel, int shift) { return (pixel >> shift) & 0xFFu; }

// Source over, from the definition: round((F a + B (255 - a)) / 255) in double.
uint32_t RefOver(uint32_t f, uint32_t b, uint32_t a) {
  return static_cast<uint32_t>(std::floor((f * a + b * (255.0 - a)) / 255.0 + 0.5));
}
// The object rule: (F m + B (255 - m)) div 255.
uint32_t RefCombine(uint32_t f, uint32_t b, uint32_t m) { return (f * m + b * (255u - m)) / 255u; }

TEST(Blend, BlendOverMatchesTheRoundedFormulaForEveryInput) {
  // Red runs over every (F, B, a); green and blue get scrambled values of F
  // and B, so they too see a wide spread. The target's alpha byte must stay.
  uint64_t mismatches = 0;
  std::ostringstream first;
  for (uint32_t a = 0; a < 256; ++a)
    for (uint32_t f = 0; f < 256; ++f) {
      const uint32_t fg = Scramble1(f), fb = Scramble2(f);
      const uint32_t color = (f << 16) | (fg << 8) | fb;
      for (uint32_t b = 0; b < 256; ++b) {
        const uint32_t bg = Scramble2(b), bb = Scramble1(b), alphaByte = (a + b) & 0xFFu;
        const uint32_t background = (alphaByte << 24) | (b << 16) | (bg << 8) | bb;
        const uint32_t out = BlendOver(color, a, background);
        const bool ok = Channel(out, 24) == alphaByte && Channel(out, 16) == RefOver(f, b, a) &&
                        Channel(out, 8) == RefOver(fg, bg, a) && Channel(out, 0) == RefOver(fb, bb, a);
        if (!ok && mismatches++ == 0)
          first << std::hex << "color " << color << " background " << background << " alpha " << a << " gave " << out;
      }
    }
  EXPECT_EQ(mismatches, 0u) << "first: " << first.str();
}

TEST(Blend, CombinePixelMatchesTheTruncatedFormulaForEveryInput) {
  // The alpha byte of the result is the master alpha m.
  uint64_t mismatches = 0;
  std::ostringstream first;
  for (uint32_t m = 0; m < 256; ++m)
    for (uint32_t f = 0; f < 256; ++f) {
      const uint32_t fg = Scramble2(f), fb = Scramble1(f);
      const uint32_t front = (((f * 3u) & 0xFFu) << 24) | (f << 16) | (fg << 8) | fb;
      for (uint32_t b = 0; b < 256; ++b) {
        const uint32_t bg = Scramble1(b), bb = Scramble2(b);
        const uint32_t back = (((b * 5u) & 0xFFu) << 24) | (b << 16) | (bg << 8) | bb;
        const uint32_t out = CombinePixel(front, back, m);
        const bool ok = Channel(out, 24) == m && Channel(out, 16) == RefCombine(f, b, m) &&
                        Channel(out, 8) == RefCombine(fg, bg, m) && Channel(out, 0) == RefCombine(fb, bb, m);
        if (!ok && mismatches++ == 0)
          first << std::hex << "front " << front << " back " << back << " m " << m << " gave " << out;
      }
    }
  EXPECT_EQ(mismatches, 0u) << "first: " << first.str();
}

TEST(Blend, WorkedExamplesAndAlphaBitsAboveTheLowByte) {
  // Red: (200 x 128 + 100 x 127) div 255 = 38300 div 255 = 150.
  // Green: (0 x 128 + 255 x 127) div 255 = 127. Blue: (255 x 128 + 0) div 255 = 128.
  EXPECT_EQ(CombinePixel(0x00C800FFu, 0xFF64FF00u, 128), 0x80967F80u);
  // Only the low byte of the master alpha counts: 384 acts as 128.
  EXPECT_EQ(CombinePixel(0x00C800FFu, 0xFF64FF00u, 384), 0x80967F80u);

  // Source over, red 200 on 100 at alpha 128: (25600 + 12700) / 255 = 150.196 -> 150;
  // green 0 on 255: 32385 / 255 = 127 exactly; blue 255 on 0: 32640 / 255 = 128 exactly.
  EXPECT_EQ(BlendOver(0x00C800FFu, 128, 0x3364FF00u), 0x33967F80u);
  // Alpha 255 + 256: only the low byte counts, so the colour covers the pixel.
  EXPECT_EQ(BlendOver(0x00123456u, 511, 0x7F000000u), 0x7F123456u);
}

}  // namespace
}  // namespace veldra
