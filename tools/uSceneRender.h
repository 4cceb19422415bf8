// Headless rendering for the `veldra render` tool: runs the saver window on the
// headless back end with a clock driven by hand, so the frames are the ones
// the saver shows and a seeded render always gives the same frames.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/uBitmap32.h"
#include "engine/uAnimEngine.h"

namespace veldra {

struct TRenderOptions {
  int32_t Frames = 1;    // RenderFrame calls; 0 gives the frame Prepare leaves
  uint32_t StepMs = 32;  // clock advance before each frame
  std::optional<uint64_t> Seed;
  int32_t FitWidth = 0;  // fit the picture when both are above 0
  int32_t FitHeight = 0;
  bool Proportional = false;
  int32_t SpeedPercent = 100;
  TWeatherChoice Weather = TWeatherChoice::AsScene;
};

// Calls onFrame with the frame number (1..Frames, or 0 when Frames is 0) and the
// engine's OutputBitmap after each frame. Throws std::runtime_error when the
// file holds no package, when its project does not load (the player would
// show an empty scene) and when the scene does not start (an object picture
// that cannot be decoded, named with its object and its packed file).
void RenderScene(const std::string& scenePath, const TRenderOptions& options,
                 const std::function<void(int32_t frame, const TBitmap32& bitmap)>& onFrame);

}  // namespace veldra
