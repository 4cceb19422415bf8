// A small scene rendered the same way on every platform: waves of every kind,
// a reflection and snow or rain, on a manual clock with a fixed seed. Its frame
// hash is checked on Linux and, in the Windows build, under Wine, so both
// players show the same pixels.
#pragma once

#include <cstdint>

#include "core/uClock.h"
#include "core/uRandom.h"
#include "engine/uAnimEngine.h"
#include "package/uFileLoader.h"
#include "package/uProject.h"

namespace veldra {

// FNV-1a over every 32-bit word of the frame after `frames` frames of 32 ms.
inline uint64_t CheckSceneHash(int32_t weatherKind, int frames) {
  TProject project;
  const int32_t w = 64, h = 48;
  project.Picture->SetSize(w, h);
  project.AreaMap->SetSize(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      project.Picture->SetPixel(x, y, 0xFF000000u | static_cast<uint32_t>((x * 37 + y * 101) * 2654435761u >> 8));
      const int code = y < 16 ? 0 : (y < 32 ? 1 : (x < 40 ? 2 : 3));
      project.AreaMap->SetPixel(x, y, AreaCodePixel(code));
    }
  TWaveParam calm = TWaveParam::ReaderDefaults();
  calm.Reflection = 1;
  TWaveParam rough = TWaveParam::ReaderDefaults();
  rough.Horizontal = 1;
  rough.Jitter = 3;
  rough.Period = 180;
  TWaveParam sway = TWaveParam::ReaderDefaults();
  sway.WaveCount = 0;
  sway.Horizontal = 1;
  sway.Vertical = 0;
  sway.Direction = 0;
  *project.Waves[0] = calm;
  *project.Waves[1] = rough;
  *project.Waves[2] = sway;
  *project.Weather = TWeatherParam{weatherKind, 80, 12, 70, 10, weatherKind == 1 ? 9 : 6};

  TManualClock clock(0xFFFFFF80u);
  TAnimEngine engine(clock, [] { RandSeed(20261214); });
  engine.SetProject(project);
  engine.Prepare();
  engine.SetWeather(weatherKind > 0);
  for (int i = 0; i < frames; ++i) {
    clock.Advance(32);
    engine.RenderFrame();
  }
  const TBitmap32& out = engine.OutputBitmap();
  uint64_t hash = 1469598103934665603ull;
  for (size_t i = 0; i < out.PixelCount(); ++i) hash = (hash ^ out.Bits()[i]) * 1099511628211ull;
  return hash;
}

// The hashes of the scene with snow and with rain after 9 frames.
inline constexpr uint64_t kCheckSceneSnowHash = 12466839511777668750ull;
inline constexpr uint64_t kCheckSceneRainHash = 17435391084949059320ull;

}  // namespace veldra
