#include "uSceneRender.h"

#include <stdexcept>

#include "core/uPaths.h"
#include "core/uRandom.h"
#include "frontend/null/uNullPlatform.h"
#include "objects/uAnimObjects.h"
#include "objects/uObject.h"
#include "objects/uObjectThread.h"
#include "package/uPackageReader.h"
#include "package/uProject.h"
#include "saver/FStndAlneScr.h"
#include "saver/uApplication.h"
#include "saver/uSaverRun.h"
#include "uSceneInfo.h"

namespace veldra {
namespace {

// Without --fit the saver keeps the picture's own size (Stretch off) and the
// screen only places it; the frame is taken as painted, wherever it lies.
constexpr int32_t kUnfittedScreenWidth = 1024;
constexpr int32_t kUnfittedScreenHeight = 768;

// The saver window's start-up as the render asks for it: full screen on a
// screen of the fitted size, the settings file overruled, no sound, objects
// stepped by hand on the render's clock, and a failed start passed on.
TSaverOptions RenderSaverOptions(const TRenderOptions& options, TNullClock& clock) {
  const bool fit = options.FitWidth > 0 && options.FitHeight > 0;
  TSaverOptions saver;
  saver.ExeMode = false;
  saver.PackageFolderOverride = MakeScratchFolder();
  saver.SoundAllowed = false;
  saver.MusicAllowed = false;
  saver.Settings.Speed = options.SpeedPercent;
  saver.Settings.Stretch = fit;
  saver.Settings.Proportional = options.Proportional;
  saver.Objects.Clock = &clock;
  saver.Objects.Threaded = false;
  saver.Weather = options.Weather;
  saver.StartFailure = TStartFailure::Throw;
  if (options.Seed) {
    // Object start-up keeps drawing from the seeded sequence instead of
    // reseeding from the clock; each scene start begins it anew.
    const uint64_t seed = *options.Seed;
    saver.Objects.Reseed = [] {};
    saver.Reseed = [seed] { RandSeed(seed); };
  }
  return saver;
}

// The clock moves in object steps, every object stepping once after each, as
// their workers would; the remainder comes last.
void AdvanceClock(TNullClock& clock, uint32_t stepMs, TfmStndAlneScr& form) {
  auto* objects = form.Project() ? dynamic_cast<TAnimObjects*>(form.Project()->Objects.get()) : nullptr;
  for (uint32_t step = 0; step < stepMs / kObjectStepMs; ++step) {
    clock.Advance(kObjectStepMs);
    if (objects != nullptr) objects->StepObjects();
  }
  clock.Advance(stepMs % kObjectStepMs);
}

}  // namespace

void RenderScene(const std::string& scenePath, const TRenderOptions& options,
                 const std::function<void(int32_t frame, const TBitmap32& bitmap)>& onFrame) {
  if (!TPackageReader(scenePath).Found()) throw std::runtime_error(scenePath + ": no scene package found");

  const bool fit = options.FitWidth > 0 && options.FitHeight > 0;
  TNullPlatform platform(fit ? options.FitWidth : kUnfittedScreenWidth,
                         fit ? options.FitHeight : kUnfittedScreenHeight);
  TNullWindow& window = platform.NullWindow();
  TApplication application(window);
  TSaverRun run(platform, application, scenePath, RenderSaverOptions(options, platform.NullClock()));
  TfmStndAlneScr& form = run.Form();

  // Each turn paints a frame; the next turn's time passes before it, and after
  // the last frame the window closes as a user would close it.
  int32_t painted = 0;
  auto nextTurn = [&] {
    if (painted >= options.Frames)
      window.PostClose();
    else
      window.Post([&] { AdvanceClock(platform.NullClock(), options.StepMs, form); });
  };
  window.SetPaintSink([&](const TBitmap32& frame, int32_t, int32_t) {
    onFrame(++painted, frame);
    nextTurn();
  });

  try {
    run.Start();
  } catch (const EObjectError& e) {
    // The path is in the scratch folder, gone by the time the message is read:
    // the entry's own name tells which file of the package it is.
    throw std::runtime_error(scenePath + ": the scene does not start: object [" + e.ObjectName + "], picture " +
                             ExtractFileName(e.FileName) + ": " + e.Reason);
  }
  // The player would show an empty scene; there is no frame to render.
  if (!form.ProjectLoaded())
    throw std::runtime_error(scenePath + ": the scene did not load (the player would show an empty scene)");
  // The plain picture Prepare leaves; the composite would still hold the
  // waves of the frame rendered inside Prepare.
  if (options.Frames <= 0) onFrame(0, form.Engine()->WaveFrame());

  nextTurn();
  run.Run();
  run.Finish();
}

}  // namespace veldra
