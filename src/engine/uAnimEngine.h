// The scene engine: composes every frame off screen from the background moved
// by the water waves, the animated objects and the snow or rain. It never
// paints and never sleeps; its callers pace it and show OutputBitmap.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/uBitmap32.h"
#include "core/uClock.h"
#include "core/uPixelView.h"
#include "engine/uAreaIndex.h"
#include "engine/uChangedArea.h"
#include "engine/uFrameComposer.h"
#include "engine/uSceneObjects.h"
#include "engine/uWavePass.h"
#include "package/uSceneRecords.h"

namespace veldra {

class TParticleFieldBase;
class TProject;
class TRain;
class TSnow;

// Whether a scene starts with its snow or rain: as the project says (the
// players), or forced on or off (the render tool's --weather).
enum class TWeatherChoice { AsScene, On, Off };

// Where finished frames go: the engine's own Composite, or rows the caller
// lends for each frame (a front end's window image, through RenderFrameTo).
enum class TFrameOutput { Composite, LentTarget };

class TAnimEngine {
 public:
  // Create. The engine reads time only through clock. reseed runs at every
  // Prepare before the jitter tables are drawn: the players reseed from the
  // clock, a render that must be reproducible passes its own.
  explicit TAnimEngine(TTickClock& clock, std::function<void()> reseed = {});
  ~TAnimEngine();
  TAnimEngine(const TAnimEngine&) = delete;
  TAnimEngine& operator=(const TAnimEngine&) = delete;

  // Borrows the project's picture, area map, wave records and objects and copies
  // its Speed. Call it again after fitting the picture or changing the speed.
  void SetProject(TProject& project);
  // Sizes the bitmaps, builds every table, starts the objects and runs one
  // frame that moves everything on but composes nothing: WaveFrame is the
  // plain picture after it.
  void Prepare();
  // Creates the snow or rain for the weather Kind, or removes it.
  void SetWeather(bool on);
  // How a scene starts, in the players and the render tool alike: SetProject,
  // Prepare, then the weather as chosen; AsScene turns it on exactly when the
  // project has snow or rain.
  void StartScene(TProject& project, TWeatherChoice weather = TWeatherChoice::AsScene);
  // Composes the next frame from the time passed since the previous one.
  void RenderFrame();
  // Composite when the weather is on or objects exist, else WaveFrame.
  TBitmap32& OutputBitmap();

  // Scaled: the area map spans the whole picture whatever its size and is
  // read by nearest neighbour, exactly as FitPicture scales it (for a picture
  // fitted with TMapFit::Keep). Otherwise a smaller map covers the picture's
  // top-left part only. Takes effect at the next Prepare.
  void SetAreaMapScaled(bool scaled) { FAreaMapScaled = scaled; }

  // Taken: Prepare moves the project's picture into WaveFrame rather than
  // copying it, and the project's picture is empty after it; for a caller that
  // never prepares again (the full-screen player). A picture that is not the
  // project's is always copied.
  void SetTakePicture(bool take) { FTakePicture = take; }

  // With LentTarget, set before Prepare, Prepare sizes no Composite: the
  // frames go to the caller's rows through RenderFrameTo. A RenderFrame in
  // between still works; it sizes the Composite then.
  void SetFrameOutput(TFrameOutput output);
  // RenderFrame, with the finished frame (what OutputBitmap would show)
  // composed into target, which is Width x Height. While generation and the
  // rows stay those of the previous call, the target is taken to hold the
  // frame composed into it then, and only what changed since is rewritten;
  // a new generation or other rows are composed whole.
  void RenderFrameTo(const TPixelView& target, uint64_t generation);
  // What the last RenderFrameTo changed in its target, in the target's
  // coordinates: the whole frame, or the rectangles the waves, objects and
  // particles changed, so that a window shows only those.
  const TChangedArea& Changed() const { return FChanged; }

  // What the engine holds, for the tests and the tools to read.
  int32_t Width() const { return FWidth; }
  int32_t Height() const { return FHeight; }
  // The project's picture as SetProject found it; null before SetProject.
  const TBitmap32* Picture() const { return FPicture; }
  const TProject* Project() const { return FProject; }
  int32_t SpeedPercent() const { return FSpeedPercent; }
  // The picture moved by the waves: the frame itself when nothing is drawn over it.
  const TBitmap32& WaveFrame() const { return FWaveFrame; }
  // The frame with objects and particles over it (empty until it is needed).
  const TBitmap32& Composite() const { return FComposite; }
  const std::array<int32_t, kWaveCount>& Phase() const { return FWavePass.Phase(); }
  const TJitterTables& JitterTable() const { return FWavePass.JitterTables(); }
  bool HasReflection() const { return FWavePass.HasReflection(); }
  // The rows SourceTop .. SourceTop + height - 1 of the wave source: every
  // row the wave pass may write, with the reflecting areas' mirror painted in.
  // The pass reads its other rows from WaveFrame, where they stay the picture,
  // so after Prepare (and SetJitterTable) no pixel of Picture is read and its
  // owner may free it.
  const TBitmap32& SourceCopy() const { return FWavePass.SourceCopy(); }
  int32_t SourceTop() const { return FWavePass.SourceTop(); }
  // The whole picture the wave pass reads, as one bitmap: Picture with the
  // reflection painted in. Built on request, for the tests and the tools.
  TBitmap32 WaveSourcePicture() const { return FWavePass.SourcePicture(); }
  // Height rows of Width values: each pixel's wave record, -1 outside every area.
  const std::vector<int8_t>& AreaIndex() const { return FAreas.Values(); }
  int AreaAt(int32_t x, int32_t y) const { return FAreas.At(x, y); }
  // Each record's first and last row (FirstRow > LastRow: no area).
  const std::array<int32_t, kWaveCount>& FirstRow() const { return FAreas.FirstRow(); }
  const std::array<int32_t, kWaveCount>& LastRow() const { return FAreas.LastRow(); }
  bool WeatherOn() const { return FWeatherOn; }
  // The snow or rain SetWeather made; null while there is none of that kind.
  const TSnow* Snow() const { return FSnow.get(); }
  const TRain* Rain() const { return FRain.get(); }

  // The wave pass on its own, as a frame runs it, for the tests and benchmarks.
  void WavePass();
  // Narrow setters for tests and benchmarks that need chosen values. A
  // record's phase; one record's jitter table (it must hold Width values
  // >= 0; it reads the picture again: not after a Prepare that took it); and
  // one pixel of the wave frame, so a test can see which the pass leaves.
  void SetPhase(int record, int32_t phase) { FWavePass.SetPhase(record, phase); }
  void SetJitterTable(int record, std::vector<int32_t> offsets);
  void SetWaveFramePixel(int32_t x, int32_t y, uint32_t pixel);

 private:
  bool HasObjects() const;
  int32_t WeatherKind() const;
  // Composite is shown (and so composed) rather than WaveFrame.
  bool ComposesFrame() const { return FWeatherOn || HasObjects(); }
  // The frame's work after the clock is read: the pass (unless wavePass is
  // false), the phases, and the frame composed into out (none: WaveFrame is
  // the frame).
  void RenderInto(const TPixelView* out, uint64_t generation, uint32_t elapsed, bool wavePass = true);
  // Changed for a frame composed in sync (or not) with what out held.
  void GatherChanged(bool inSync);
  void StartObjects();
  void StepWeather(uint32_t elapsed, const TPixelView& out);
  void SizeComposite();
  // Points particles at what they keep between frames: the Composite, or a
  // view of the frame's size without pixels while frames go to lent rows.
  void KeepParticleTarget(TParticleFieldBase& particles);

  TTickClock& FClock;
  std::function<void()> FReseed;
  TFrameOutput FOutput = TFrameOutput::Composite;
  bool FAreaMapScaled = false;
  bool FTakePicture = false;

  TProject* FProject = nullptr;
  const TBitmap32* FPicture = nullptr;
  const TBitmap32* FAreaMap = nullptr;
  TSceneObjects* FObjects = nullptr;  // null when the project's objects cannot be drawn
  int32_t FSpeedPercent = 100;
  int32_t FWidth = 0;
  int32_t FHeight = 0;
  uint32_t FLastTick = 0;

  TBitmap32 FWaveFrame;
  TBitmap32 FComposite;
  TAreaIndex FAreas;
  TWavePass FWavePass;
  TFrameComposer FComposer;
  TChangedArea FChanged;
  bool FFrameInSync = false;  // the last frame was composed into rows that held the one before
  bool FWeatherOn = false;
  std::unique_ptr<TSnow> FSnow;
  std::unique_ptr<TRain> FRain;
};

}  // namespace veldra
