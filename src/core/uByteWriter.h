// Little-endian numbers appended to a byte vector: the writing side of
// TByteReader, for the code that writes file headers of its own (pictures,
// icons, sounds) in tests and tools.
#pragma once

#include <cstdint>
#include <vector>

namespace veldra {

inline void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

inline void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

}  // namespace veldra
