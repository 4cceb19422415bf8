/*
 * Builds the whole-degree cosine table once, on its first use, and returns the same table to every
 * later caller.
 */
#include "core/uMath.h"

namespace veldra {

const std::array<double, 361>& CosDegreeTable() {
  static const std::array<double, 361> table = [] {
    std::array<double, 361> t{};
    const long double pi = 3.141592653589793238462643383279502884L;
    for (int i = 0; i <= 360; ++i) t[static_cast<size_t>(i)] = static_cast<double>(std::cos(i * pi / 180.0L));
    return t;
  }();
  return table;
}

}  // namespace veldra
