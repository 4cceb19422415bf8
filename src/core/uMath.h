// Rounding and the speed table shared by the engine, the dialog and the weather.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>

namespace veldra {

// Nearest integer, ties to the even one: 0.5 -> 0, 1.5 -> 2, 2.5 -> 2, -0.5 -> 0.
inline int64_t RoundHalfEven(double value) {
  double r = std::round(value);  // ties away from zero
  if (std::fabs(value - std::trunc(value)) == 0.5) r = 2.0 * std::round(value / 2.0);
  return static_cast<int64_t>(r);
}

// Speed percentages offered by the speed slider; weather speeds index into it.
inline constexpr std::array<int32_t, 21> SpeedTable = {10,  20,  30,  45,  50,  60,  70,  75,  80,  90, 100,
                                                       120, 140, 160, 180, 200, 220, 240, 360, 480, 500};
inline constexpr int32_t kNormalSpeedIndex = 10;

}  // namespace veldra
