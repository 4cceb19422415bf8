// The system's colour scheme, which a key colour may name instead of a value.
// Windows answers from its own settings; elsewhere a fixed table of the
// classic defaults stands in. Implemented per platform under src/platform/.
#pragma once

#include <cstdint>

namespace veldra {

// The value (0x00BBGGRR) of system colour number index; 0 for an unknown number.
uint32_t SystemColorValue(int32_t index);

}  // namespace veldra
