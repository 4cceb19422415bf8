// Wave and weather records straight from the input, as a scene file could hold
// them, over a small area map: the engine must neither crash nor hang, and its
// prepared wave pass must give exactly the pixels of the plain reference pass.
// The project and the engine are kept from input to input, as the players keep
// theirs when a scene is prepared again; Prepare rebuilds every table.
#include <algorithm>
#include <array>
#include <span>

#include "core/uRandom.h"
#include "engine/uAnimEngine.h"
#include "engine/uWaveReference.h"
#include "fuzz_common.h"
#include "package/uFileLoader.h"
#include "package/uProject.h"

using namespace veldra;

// Input: width, height, 8 wave records, 1 weather record, 3 frame times, then
// one byte per map pixel (its low 3 bits: area code 0..6, or 7 for a stray word).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t kHead = 2 + kWaveCount * kWaveRecordSize + kWeatherRecordSize + 3;
  if (size < kHead || size > kFuzzMaxInput) return 0;
  // A map of up to 16 by 16 pixels has every edge case of a large one: shifts,
  // jitters and reflections reach past its edges just the same.
  const int32_t w = 1 + data[0] % 16, h = 1 + data[1] % 16;
  static TProject project;
  const uint8_t* p = data + 2;
  for (int i = 0; i < kWaveCount; ++i, p += kWaveRecordSize)
    *project.Waves[i] = TWaveParam::FromBytes(std::span<const uint8_t, kWaveRecordSize>(p, kWaveRecordSize));
  *project.Weather = TWeatherParam::FromBytes(std::span<const uint8_t, kWeatherRecordSize>(p, kWeatherRecordSize));
  // A few dozen flakes or drops reach every path the full thousand do.
  project.Weather->Count = std::clamp(project.Weather->Count, -1, 16);
  p += kWeatherRecordSize;
  const uint8_t* times = p;
  p += 3;

  project.Picture->SetSize(w, h);
  project.AreaMap->SetSize(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      project.Picture->SetPixel(x, y, 0xFF000000u | static_cast<uint32_t>(y << 8 | x));
      const size_t k = static_cast<size_t>(y * w + x);
      const int code = p + k < data + size ? p[k] & 7 : 0;
      project.AreaMap->SetPixel(x, y, code == 7 ? 0xFF0000FFu : AreaCodePixel(code));
    }

  static TManualClock clock;
  clock = TManualClock(0xFFFFFF00u);  // the counter wraps during the run
  static TAnimEngine engine(clock, [] { RandSeed(1); });
  engine.SetProject(project);
  engine.Prepare();
  engine.SetWeather(true);

  TWaveSet waves;
  for (int i = 0; i < kWaveCount; ++i) waves[i] = *project.Waves[i];
  static TBitmap32 source, expected;
  source = engine.HasReflection() ? ReferenceReflection(*project.Picture, *project.AreaMap, waves) : *project.Picture;
  expected = engine.WaveFrame();
  for (int frame = 0; frame < 3; ++frame) {
    const auto phase = engine.Phase();
    clock.Advance(times[frame] * 4u);
    engine.RenderFrame();
    ReferenceWavePass(source, *project.AreaMap, waves, phase, engine.JitterTable(), expected);
    if (!(engine.WaveFrame() == expected)) __builtin_trap();
  }
  return 0;
}
