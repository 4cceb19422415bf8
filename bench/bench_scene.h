// The benchmark scene of the engine: a picture of noise with two wave areas
// over 60% of it (one Vertical only without jitter, one Horizontal and
// Vertical with Perspective and Jitter 3) and 1000 snowflakes. Shared by the
// benchmark and the fixed-work driver that instruction counts are taken on.
#pragma once

#include <cmath>
#include <memory>

#include "core/uClock.h"
#include "core/uRandom.h"
#include "engine/uAnimEngine.h"
#include "package/uFileLoader.h"
#include "package/uProject.h"

namespace veldra {

struct TBenchScene {
  TProject Project;
  TManualClock Clock{0};
  std::unique_ptr<TAnimEngine> Engine;
};

// The picture, area map, waves and snow of the scene, w x h pixels.
inline void MakeSceneProject(TBenchScene& scene, int32_t w, int32_t h) {
  TProject& p = scene.Project;
  p.Picture->SetSize(w, h);
  p.AreaMap->SetSize(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      p.Picture->SetPixel(x, y, 0xFF000000u | static_cast<uint32_t>((x * 7 + y * 13) * 2654435761u >> 8));
      // Area 1: a band from 40% to 70% of the height with an island in it;
      // area 2: below it, its upper edge rolling across the picture.
      const double fy = static_cast<double>(y) / h, fx = static_cast<double>(x) / w;
      const double edge = 0.70 + 0.02 * std::sin(fx * 40.0);
      const bool island = (fx - 0.5) * (fx - 0.5) * 16 + (fy - 0.55) * (fy - 0.55) * 400 < 1.0;
      int code = 0;
      if (fy >= edge)
        code = 2;
      else if (fy >= 0.40 && !island)
        code = 1;
      p.AreaMap->SetPixel(x, y, AreaCodePixel(code));
    }
  TWaveParam calm = TWaveParam::ReaderDefaults();
  calm.Perspective = 0;
  calm.Vertical = 1;
  calm.Horizontal = 0;
  calm.Jitter = 0;
  TWaveParam rough = TWaveParam::ReaderDefaults();
  rough.Horizontal = rough.Vertical = rough.Perspective = 1;
  rough.Jitter = 3;
  *p.Waves[0] = calm;
  *p.Waves[1] = rough;
  *p.Weather = TWeatherParam{1, 1000, 10, 90, 10, 9};
}

// The scene started on an engine that composes into its own Composite.
inline std::unique_ptr<TBenchScene> MakeScene(int32_t w, int32_t h) {
  auto scene = std::make_unique<TBenchScene>();
  MakeSceneProject(*scene, w, h);
  TProject& p = scene->Project;
  scene->Engine = std::make_unique<TAnimEngine>(scene->Clock, [] { RandSeed(5); });
  scene->Engine->SetProject(p);
  scene->Engine->Prepare();
  scene->Engine->SetWeather(true);
  return scene;
}

}  // namespace veldra
