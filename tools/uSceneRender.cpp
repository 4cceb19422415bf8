#include "uSceneRender.h"

#include <stdexcept>

#include "core/uClock.h"
#include "core/uPaths.h"
#include "core/uRandom.h"
#include "engine/uAnimEngine.h"
#include "objects/uAnimObjects.h"
#include "objects/uObject.h"
#include "objects/uObjectThread.h"
#include "objects/uSceneSession.h"
#include "package/uPackageReader.h"
#include "package/uProject.h"
#include "uSceneInfo.h"

namespace veldra {

void RenderScene(const std::string& scenePath, const TRenderOptions& options,
                 const std::function<void(int32_t frame, const TBitmap32& bitmap)>& onFrame) {
  TPackageReader package(scenePath);
  if (!package.Found()) throw std::runtime_error(scenePath + ": no scene package found");

  // The player's own start-up (objects/uSceneSession.h): unpack and load,
  // fit, speed, then the engine's scene start. Objects are stepped by hand on
  // the render's own clock, so a render with objects is reproducible. With a
  // seed, object start-up keeps drawing from the seeded sequence instead of
  // reseeding from the clock.
  TManualClock clock(0);
  TSceneSessionOptions sessionOptions;
  sessionOptions.FolderOverride = MakeScratchFolder();
  sessionOptions.Objects.Clock = &clock;
  sessionOptions.Objects.Threaded = false;
  sessionOptions.Clock = &clock;
  if (options.Seed) {
    sessionOptions.Objects.Reseed = [] {};
    sessionOptions.Reseed = [seed = *options.Seed] { RandSeed(seed); };
  }
  TSceneSession scene(package, std::move(sessionOptions));
  // The player would show an empty scene; there is no frame to render.
  if (!scene.Files().ProjectLoaded)
    throw std::runtime_error(scenePath + ": the scene did not load (the player would show an empty scene)");

  if (options.FitWidth > 0 && options.FitHeight > 0)
    scene.Fit(options.Proportional, options.FitWidth, options.FitHeight);
  scene.SetSpeed(options.SpeedPercent);
  if (options.Seed) RandSeed(*options.Seed);
  try {
    scene.StartScene(options.Weather);
  } catch (const EObjectError& e) {
    // The path is in the scratch folder, gone by the time the message is read:
    // the entry's own name tells which file of the package it is.
    throw std::runtime_error(scenePath + ": the scene does not start: object [" + e.ObjectName + "], picture " +
                             ExtractFileName(e.FileName) + ": " + e.Reason);
  }
  TAnimEngine& engine = *scene.Engine();

  if (options.Frames <= 0) {
    // The plain picture Prepare leaves; the composite would still hold the
    // waves of the frame rendered inside Prepare.
    onFrame(0, engine.WaveFrame);
    return;
  }
  auto* objects = dynamic_cast<TAnimObjects*>(scene.Project()->Objects.get());
  for (int32_t frame = 1; frame <= options.Frames; ++frame) {
    // The clock moves in object steps, every object stepping once after
    // each, as their workers would; the remainder comes last.
    for (uint32_t step = 0; step < options.StepMs / kObjectStepMs; ++step) {
      clock.Advance(kObjectStepMs);
      if (objects != nullptr) objects->StepObjects();
    }
    clock.Advance(options.StepMs % kObjectStepMs);
    engine.RenderFrame();
    onFrame(frame, engine.OutputBitmap());
  }
}

}  // namespace veldra
