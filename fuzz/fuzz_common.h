// Shared by the fuzz entries: inputs are capped so that one run stays quick.
#pragma once

#include <cstddef>
#include <cstdint>

namespace veldra {
inline constexpr size_t kFuzzMaxInput = size_t{1} << 20;
}
