// Shared by the fuzz entries: inputs are capped so that one run stays quick,
// and so are the pictures and maps an input may ask for, since clearing and
// filling a large bitmap costs milliseconds that find nothing new.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/uBitmap32.h"

namespace veldra {

inline constexpr size_t kFuzzMaxInput = size_t{1} << 20;

// The most pixels one input may make a reader allocate and fill. Small enough
// that a picture of this size costs microseconds, large enough for every
// branch of the readers (edges, rows, strides) to be reached.
inline constexpr int64_t kFuzzMaxPixels = int64_t{1} << 12;

// Whether an input stating this size is cheap to run: a small picture, or a
// size the readers refuse before allocating (those checks are fuzzed too).
inline bool FuzzSizeAllowed(int64_t width, int64_t height) {
  return !BitmapSizeAllowed(width, height) || width * height <= kFuzzMaxPixels;
}

}  // namespace veldra
