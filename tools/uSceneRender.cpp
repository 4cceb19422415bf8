#include "uSceneRender.h"

#include <stdexcept>

#include "core/uClock.h"
#include "core/uPaths.h"
#include "core/uRandom.h"
#include "engine/uAnimEngine.h"
#include "engine/uResizer.h"
#include "objects/uAnimObjects.h"
#include "objects/uObject.h"
#include "objects/uObjectThread.h"
#include "package/uPackageReader.h"
#include "package/uProject.h"
#include "package/uProjectExtractor.h"
#include "uSceneInfo.h"

namespace veldra {

void RenderScene(const std::string& scenePath, const TRenderOptions& options,
                 const std::function<void(int32_t frame, const TBitmap32& bitmap)>& onFrame) {
  TPackageReader package(scenePath);
  if (!package.Found()) throw std::runtime_error(scenePath + ": no scene package found");

  // Objects are stepped by hand on the render's own clock, so a render with
  // objects is reproducible. With a seed, object start-up keeps drawing from
  // the seeded sequence instead of reseeding from the clock.
  TManualClock clock(0);
  TObjectEnvironment objectEnvironment;
  objectEnvironment.Clock = &clock;
  objectEnvironment.Threaded = false;
  if (options.Seed) objectEnvironment.Reseed = [] {};

  // The player's own start-up order: unpack and load, fit, speed, then the
  // engine's scene start.
  TProject project(AnimObjectsFactory(objectEnvironment));
  const TExtractResult extracted = ExtractPackage(package, project, false, MakeScratchFolder());
  struct TCleanup {
    const TExtractResult& Files;
    ~TCleanup() { RemoveExtractedFiles(Files); }
  } cleanup{extracted};
  // The player would show an empty scene; there is no frame to render.
  if (!extracted.ProjectLoaded)
    throw std::runtime_error(scenePath + ": the scene did not load (the player would show an empty scene)");

  if (options.FitWidth > 0 && options.FitHeight > 0)
    FitPicture(options.Proportional, project, options.FitWidth, options.FitHeight);
  project.SetSpeed(options.SpeedPercent);

  std::function<void()> reseed;
  if (options.Seed) {
    const uint64_t seed = *options.Seed;
    RandSeed(seed);
    reseed = [seed] { RandSeed(seed); };
  }
  TAnimEngine engine(clock, reseed);
  try {
    engine.StartScene(project, options.Weather);
  } catch (const EObjectError& e) {
    // The path is in the scratch folder, gone by the time the message is read:
    // the entry's own name tells which file of the package it is.
    throw std::runtime_error(scenePath + ": the scene does not start: object [" + e.ObjectName + "], picture " +
                             ExtractFileName(e.FileName) + ": " + e.Reason);
  }

  if (options.Frames <= 0) {
    // The plain picture Prepare leaves; the composite would still hold the
    // waves of the frame rendered inside Prepare.
    onFrame(0, engine.WaveFrame());
    return;
  }
  auto* objects = dynamic_cast<TAnimObjects*>(project.Objects.get());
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
