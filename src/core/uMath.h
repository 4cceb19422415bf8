// Rounding, whole-degree cosines and the speed table shared by the engine,
// the dialog and the weather.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>

namespace veldra {

// Nearest integer, ties to the even one: 0.5 -> 0, 1.5 -> 2, 2.5 -> 2, -0.5 -> 0.
// Values beyond the 64-bit range saturate and NaN gives 0, so numbers that come
// from a scene file can never make the conversion undefined.
inline int64_t RoundHalfEven(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 9.2233720368547758e18) return INT64_MAX;
  if (value <= -9.2233720368547758e18) return INT64_MIN;
  double r = std::round(value);  // ties away from zero
  if (std::fabs(value - std::trunc(value)) == 0.5) r = 2.0 * std::round(value / 2.0);
  return static_cast<int64_t>(r);
}

// A 64-bit value limited to the 32-bit range.
inline int32_t ClampToInt32(int64_t v) {
  return static_cast<int32_t>(v < INT32_MIN ? INT32_MIN : (v > INT32_MAX ? INT32_MAX : v));
}

// cos(i degrees) for i = 0 .. 360, computed in extended precision and rounded to
// double once, so that 60 and 120 degrees give exactly 0.5 and -0.5.
const std::array<double, 361>& CosDegreeTable();

// The cosine of a whole number of degrees, any sign or size.
inline double CosDegrees(int64_t degrees) {
  int64_t k = degrees % 360;
  return CosDegreeTable()[static_cast<size_t>(k < 0 ? -k : k)];
}

// Speed percentages offered by the speed slider; weather speeds index into it.
inline constexpr std::array<int32_t, 21> SpeedTable = {10,  20,  30,  45,  50,  60,  70,  75,  80,  90, 100,
                                                       120, 140, 160, 180, 200, 220, 240, 360, 480, 500};
inline constexpr int32_t kNormalSpeedIndex = 10;

// The speed table's value at an index from a scene file; indexes outside the
// table take its nearest end.
inline int32_t SpeedTableValue(int32_t index) {
  return SpeedTable[static_cast<size_t>(index < 0 ? 0 : (index > 20 ? 20 : index))];
}

}  // namespace veldra
