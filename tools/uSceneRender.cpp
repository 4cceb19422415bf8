#include "uSceneRender.h"

#include <stdexcept>

#include "core/uClock.h"
#include "core/uRandom.h"
#include "engine/uAnimEngine.h"
#include "engine/uResizer.h"
#include "package/uProjectExtractor.h"
#include "package/uQVProject.h"
#include "uSceneInfo.h"

namespace veldra {

void RenderScene(const std::string& scenePath, const TRenderOptions& options,
                 const std::function<void(int32_t frame, const TBitmap32& bitmap)>& onFrame) {
  if (!LocatePackage(scenePath)) throw std::runtime_error(scenePath + ": no scene package found");

  // The player's own start-up order: unpack and load, fit, speed, then the
  // engine's SetProject, Prepare and SetWeather.
  TProject project;
  const TExtractResult extracted = ExtractPackage(scenePath, project, false, MakeScratchFolder());
  struct TCleanup {
    const TExtractResult& Files;
    ~TCleanup() { RemoveExtractedFiles(Files); }
  } cleanup{extracted};

  if (options.FitWidth > 0 && options.FitHeight > 0)
    FitPicture(options.Proportional, project, options.FitWidth, options.FitHeight);
  project.SetSpeed(options.SpeedPercent);

  TManualClock clock(0);
  std::function<void()> reseed;
  if (options.Seed) {
    const uint64_t seed = *options.Seed;
    RandSeed(seed);
    reseed = [seed] { RandSeed(seed); };
  }
  TAnimEngine engine(clock, reseed);
  engine.SetProject(project);
  engine.Prepare();
  const bool weather =
      options.Weather == TWeatherChoice::AsScene ? project.Weather->Kind > 0 : options.Weather == TWeatherChoice::On;
  engine.SetWeather(weather);

  if (options.Frames <= 0) {
    // The plain picture Prepare leaves; the composite would still hold the
    // waves of the frame rendered inside Prepare.
    onFrame(0, engine.WaveFrame);
    return;
  }
  for (int32_t frame = 1; frame <= options.Frames; ++frame) {
    clock.Advance(options.StepMs);
    engine.RenderFrame();
    onFrame(frame, engine.OutputBitmap());
  }
}

}  // namespace veldra
