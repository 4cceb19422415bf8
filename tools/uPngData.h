// PNG decoding from bytes already in memory, for callers that read and cap
// the file themselves (the scene packer checks its own resource limits). It
// is the objects' DecodePng with the name put in front of its messages.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "core/uBitmap32.h"

namespace veldra {

// Largest PNG file ReadPng accepts; the pixel caps of the bitmap apply as well.
inline constexpr size_t kMaxPngFileBytes = size_t{256} << 20;

// As ReadPng, with name used in the messages only.
TBitmap32 DecodePngData(std::span<const uint8_t> data, const std::string& name);

}  // namespace veldra
