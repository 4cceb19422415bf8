/*
 * Turns a rate in tenths into glyph indices, then stamps each set bit of each glyph's 3 x 5 rows
 * as a kFpsScale square of yellow.
 */
#include "frontend/sdl/uFpsDigits.h"

#include <algorithm>
#include <array>
#include <string>

namespace veldra {
namespace {

// The digits and the decimal point, one row a byte, bit 2 the left column.
constexpr std::array<std::array<uint8_t, 5>, 11> kDigitFont = {{
    {7, 5, 5, 5, 7},  // 0
    {2, 6, 2, 2, 7},  // 1
    {7, 1, 7, 4, 7},  // 2
    {7, 1, 7, 1, 7},  // 3
    {5, 5, 7, 1, 1},  // 4
    {7, 4, 7, 1, 7},  // 5
    {7, 4, 7, 5, 7},  // 6
    {7, 1, 1, 1, 1},  // 7
    {7, 5, 7, 5, 7},  // 8
    {7, 5, 7, 1, 7},  // 9
    {0, 0, 0, 0, 2},  // .
}};

}  // namespace

std::vector<uint32_t> DrawFpsDigits(int32_t tenths) {
  // Up to three whole digits, a point and the tenth.
  tenths = std::clamp(tenths, 0, 9999);
  // Glyphs 0 to 9 are digits and 10 is the point: 1234 gives 1, 2, 3, 10, 4, five slots at most.
  std::array<int, kFpsGlyphs> glyphs{};
  int count = 0;
  const std::string whole = std::to_string(tenths / 10);
  for (char ch : whole) glyphs[static_cast<size_t>(count++)] = ch - '0';
  glyphs[static_cast<size_t>(count++)] = 10;
  glyphs[static_cast<size_t>(count++)] = tenths % 10;

  std::vector<uint32_t> pixels(static_cast<size_t>(kFpsWidth) * kFpsHeight, 0);  // black background
  for (int g = 0; g < count; ++g)
    for (int row = 0; row < 5; ++row)
      for (int col = 0; col < 3; ++col) {
        // Bit 2 - col is tested, so column 0 reads bit 2, the glyph's left column.
        if (!((kDigitFont[static_cast<size_t>(glyphs[static_cast<size_t>(g)])][static_cast<size_t>(row)] >> (2 - col)) &
              1))
          continue;
        // Each glyph takes 4 units (3 for the font and 1 for the gap) after a 1-unit border. Glyph
        // 1, column 0 starts at (1 + 4) * 3 = 15, and the last glyph's right column ends at unit
        // 20 of 21.
        const int left = (1 + g * 4 + col) * kFpsScale, top = (1 + row) * kFpsScale;
        for (int dy = 0; dy < kFpsScale; ++dy)
          for (int dx = 0; dx < kFpsScale; ++dx)
            pixels[static_cast<size_t>((top + dy) * kFpsWidth + left + dx)] = 0xFFFFFF00u;  // yellow
      }
  return pixels;
}

}  // namespace veldra
