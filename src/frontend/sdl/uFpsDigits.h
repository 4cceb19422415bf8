// The frame-rate digits the player can draw over its frames: "123.4" in a
// 3 x 5 pixel font scaled up, yellow on black, as 0xAARRGGBB words.
#pragma once

#include <cstdint>
#include <vector>

namespace veldra {

inline constexpr int kFpsScale = 3;
inline constexpr int kFpsGlyphs = 5;  // "999.9"
inline constexpr int kFpsWidth = (kFpsGlyphs * 4 + 1) * kFpsScale;
inline constexpr int kFpsHeight = 7 * kFpsScale;

// kFpsWidth x kFpsHeight words, row by row, for a rate in tenths of a frame a
// second; rates above 999.9 show as 999.9.
std::vector<uint32_t> DrawFpsDigits(int32_t tenths);

}  // namespace veldra
