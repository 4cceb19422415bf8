/*
 * Builds the in-memory scenes used by the engine tests: a project whose picture pixels record
 * their own coordinates, painting of area codes over half-open rectangles, a still wave record,
 * and an engine bound to a manual clock.
 */
#include "engine/engine_fixtures.h"

#include "core/uRandom.h"
#include "package/uFileLoader.h"

namespace veldra {

std::unique_ptr<TProject> MakeProject(int32_t w, int32_t h) {
  auto project = std::make_unique<TProject>();
  project->Picture->SetSize(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) project->Picture->SetPixel(x, y, Px(x, y));
  project->AreaMap->SetSize(w, h);
  project->PictureWidth = w;
  project->PictureHeight = h;
  return project;
}

// The bounds are half-open, so x1 <= x0 or y1 <= y0 paints nothing.
void PaintArea(TProject& project, int code, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  for (int32_t y = y0; y < y1; ++y)
    for (int32_t x = x0; x < x1; ++x) project.AreaMap->SetPixel(x, y, AreaCodePixel(code));
}

TWaveParam QuietWave() {
  TWaveParam w;
  w.Period = 360;
  return w;
}

// The seed is captured by value, so every reseed the engine triggers uses the same seed.
TEngineRig::TEngineRig(TProject& project, uint64_t seed) : Engine(Clock, [seed] { RandSeed(seed); }) {
  Engine.SetProject(project);
}

}  // namespace veldra
