// Tiny scenes for the engine tests, built in memory: a picture whose every
// pixel says where it came from, an area map painted with area codes, and the
// wave records set by the test.
#pragma once

#include <cstdint>
#include <memory>

#include "core/uBitmap32.h"
#include "core/uClock.h"
#include "engine/uAnimEngine.h"
#include "package/uProject.h"

namespace veldra {

// The picture pixel of column x, row y: opaque, with x and y readable in hex.
inline uint32_t Px(int32_t x, int32_t y) {
  return 0xFF000000u | (static_cast<uint32_t>(y) << 12) | static_cast<uint32_t>(x);
}

// A project of w x h pixels: picture Px(x, y), map without areas, all waves
// zero (Period 0), weather none, Speed 100.
std::unique_ptr<TProject> MakeProject(int32_t w, int32_t h);

// Paints area code (1..6; 0 clears) over columns x0..x1-1 and rows y0..y1-1 of the map.
void PaintArea(TProject& project, int code, int32_t x0, int32_t y0, int32_t x1, int32_t y1);

// A wave that, unless the test says otherwise, moves nothing: Period 360,
// Amplitude 0, no flags, no jitter.
TWaveParam QuietWave();

// An engine on a manual clock whose reseed is fixed, so jitter tables repeat.
struct TEngineRig {
  explicit TEngineRig(TProject& project, uint64_t seed = 1);
  TManualClock Clock{1000};
  TAnimEngine Engine;
};

}  // namespace veldra
