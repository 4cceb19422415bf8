// The engine for a web page: a scene opened from a package the page wrote into
// the module's memory file system, stepped on a manual clock exactly as the
// render tool steps it (objects unthreaded, one step after each 5 ms), and each
// frame handed to the page as RGBA bytes for a canvas.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/uClock.h"
#include "core/uRandom.h"
#include "core/uReport.h"
#include "engine/uAnimEngine.h"
#include "objects/uAnimObjects.h"
#include "objects/uObject.h"
#include "objects/uObjectThread.h"
#include "objects/uSceneSession.h"
#include "package/uProject.h"
#include "package/uSceneRecords.h"

namespace veldra {
namespace {

// One open scene; the page shows one at a time.
class TWebScene {
 public:
  TWebScene(const std::string& packagePath, const std::string& scratchFolder, std::optional<uint64_t> seed)
      : FScene(packagePath, Options(scratchFolder, seed)) {
    if (!FScene.Files().ProjectLoaded) throw std::runtime_error("the scene did not load");
    if (seed) RandSeed(*seed);
    FScene.StartScene();
    FObjects = dynamic_cast<TAnimObjects*>(FScene.Project()->Objects.get());
    Publish(FScene.Engine()->WaveFrame());
  }

  // The clock moves in object steps, every object stepping once after each,
  // as their workers would; the remainder comes last.
  void Frame(uint32_t stepMs) {
    for (uint32_t step = 0; step < stepMs / kObjectStepMs; ++step) {
      FClock.Advance(kObjectStepMs);
      if (FObjects != nullptr) FObjects->StepObjects();
    }
    FClock.Advance(stepMs % kObjectStepMs);
    FScene.Engine()->RenderFrame();
    Publish(FScene.Engine()->OutputBitmap());
  }

  // The keys the wave pass reads afresh each frame, set on the running scene
  // so a slider moves the water without a restart. Jitter and Reflection are
  // drawn into tables when the scene starts, so they take a new package.
  bool SetWave(int record, const TWaveParam& keys) {
    if (record < 0 || record >= kWaveCount || keys.Period == 0) return false;
    auto& wave = FScene.Project()->Waves[static_cast<size_t>(record)];
    if (!wave) return false;
    wave->Amplitude = keys.Amplitude;
    wave->WaveCount = keys.WaveCount;
    wave->Speed = keys.Speed;
    wave->Direction = keys.Direction;
    wave->Horizontal = keys.Horizontal;
    wave->Vertical = keys.Vertical;
    wave->Perspective = keys.Perspective;
    wave->Period = keys.Period;
    return true;
  }

  int32_t Width() const { return FWidth; }
  int32_t Height() const { return FHeight; }
  const uint8_t* Rgba() const { return FRgba.data(); }

 private:
  // Objects step by hand on the page's clock; with a seed, object start-up
  // keeps drawing from the seeded sequence, as in a seeded render.
  TSceneSessionOptions Options(const std::string& scratchFolder, std::optional<uint64_t> seed) {
    TSceneSessionOptions options;
    options.FolderOverride = scratchFolder;
    options.Objects.Clock = &FClock;
    options.Objects.Threaded = false;
    options.Clock = &FClock;
    if (seed) {
      options.Objects.Reseed = [] {};
      options.Reseed = [s = *seed] { RandSeed(s); };
    }
    return options;
  }

  // A canvas takes red, green, blue and alpha bytes; the frame is 0xAARRGGBB words.
  void Publish(const TBitmap32& frame) {
    FWidth = frame.Width();
    FHeight = frame.Height();
    FRgba.resize(frame.PixelCount() * 4);
    const uint32_t* pixel = frame.Bits();
    for (size_t i = 0; i < frame.PixelCount(); ++i) {
      FRgba[i * 4 + 0] = static_cast<uint8_t>(pixel[i] >> 16);
      FRgba[i * 4 + 1] = static_cast<uint8_t>(pixel[i] >> 8);
      FRgba[i * 4 + 2] = static_cast<uint8_t>(pixel[i]);
      FRgba[i * 4 + 3] = 255;
    }
  }

  TManualClock FClock{0};  // first: the session's objects and engine keep its address
  TSceneSession FScene;
  TAnimObjects* FObjects = nullptr;
  int32_t FWidth = 0;
  int32_t FHeight = 0;
  std::vector<uint8_t> FRgba;
};

std::unique_ptr<TWebScene> gScene;
std::string gLastError;

}  // namespace
}  // namespace veldra

using veldra::gLastError;
using veldra::gScene;

extern "C" {

// Opens the package at path (written by the page into the module's files),
// unpacking into scratchFolder. A negative seed reseeds from the clock as the
// players do. Returns 1, or 0 with the reason in veldra_error().
EMSCRIPTEN_KEEPALIVE int veldra_open(const char* path, const char* scratchFolder, double seed) {
  gScene.reset();
  try {
    std::optional<uint64_t> seeded;
    if (seed >= 0) seeded = static_cast<uint64_t>(seed);
    gScene = std::make_unique<veldra::TWebScene>(path, scratchFolder, seeded);
    gLastError.clear();
    return 1;
  } catch (const std::exception& e) {
    gLastError = e.what();
    return 0;
  }
}

EMSCRIPTEN_KEEPALIVE void veldra_close() { gScene.reset(); }

// Renders the next frame after stepMs of the clock. Returns 1, or 0 when no
// scene is open or the frame failed (the reason in veldra_error()).
EMSCRIPTEN_KEEPALIVE int veldra_frame(int stepMs) {
  if (!gScene || stepMs < 0) return 0;
  try {
    gScene->Frame(static_cast<uint32_t>(stepMs));
    return 1;
  } catch (const std::exception& e) {
    gLastError = e.what();
    return 0;
  }
}

// Sets wave record `record` of the open scene from the next frame on: the
// on/off keys as 0 or 1. Returns 1, or 0 when no scene is open, the record
// is not stored or the period is 0 (the page then repacks instead).
EMSCRIPTEN_KEEPALIVE int veldra_set_wave(int record, int amplitude, int waveCount, int speed, int direction,
                                         int horizontal, int vertical, int perspective, int period) {
  if (!gScene) return 0;
  veldra::TWaveParam keys;
  keys.Amplitude = amplitude;
  keys.WaveCount = waveCount;
  keys.Speed = speed;
  keys.Direction = direction;
  keys.Horizontal = static_cast<uint8_t>(horizontal != 0);
  keys.Vertical = static_cast<uint8_t>(vertical != 0);
  keys.Perspective = static_cast<uint8_t>(perspective != 0);
  keys.Period = period;
  return gScene->SetWave(record, keys) ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE int veldra_width() { return gScene ? gScene->Width() : 0; }
EMSCRIPTEN_KEEPALIVE int veldra_height() { return gScene ? gScene->Height() : 0; }
EMSCRIPTEN_KEEPALIVE const uint8_t* veldra_rgba() { return gScene ? gScene->Rgba() : nullptr; }
EMSCRIPTEN_KEEPALIVE const char* veldra_error() { return gLastError.c_str(); }

}  // extern "C"
