// The wave pass written the plain way, pixel by pixel straight from its rules,
// with no prepared tables: the engine's fast pass (uWavePass, its kernels in
// uWaveKernels) must give exactly its pixels. Not part of the engine library:
// the tests, the benchmarks and the wave fuzzer link it (veldra_wave_reference).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/uBitmap32.h"
#include "package/uSceneRecords.h"

namespace veldra {

using TWaveSet = std::array<TWaveParam, kWaveCount>;
using TJitterSet = std::array<std::vector<int32_t>, kWaveCount>;

// The area code 1..6 of an area-map pixel (all 32 bits compared), else 0.
int ReferenceAreaCode(uint32_t pixel);

// The picture with the mirror images painted into the reflecting areas.
TBitmap32 ReferenceReflection(const TBitmap32& picture, const TBitmap32& areaMap, const TWaveSet& waves);

// One wave pass from source into frame, with the given phases and jitter tables.
void ReferenceWavePass(const TBitmap32& source, const TBitmap32& areaMap, const TWaveSet& waves,
                       const std::array<int32_t, kWaveCount>& phase, const TJitterSet& jitter, TBitmap32& frame);

}  // namespace veldra
