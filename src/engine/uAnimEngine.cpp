// The engine's frame: the scene borrowed from the project, Prepare's order,
// the wave pass, the objects and the weather composed into the frame shown.
#include "engine/uAnimEngine.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "core/uRandom.h"
#include "engine/uRain.h"
#include "engine/uSnow.h"
#include "package/uProject.h"

namespace veldra {

TAnimEngine::TAnimEngine(TTickClock& clock, std::function<void()> reseed) : FClock(clock), FReseed(std::move(reseed)) {}

TAnimEngine::~TAnimEngine() = default;

void TAnimEngine::SetProject(TProject& project) {
  FProject = &project;
  FPicture = project.Picture.get();
  FAreaMap = project.AreaMap.get();
  for (int i = 0; i < kWaveCount; ++i) FWavePass.SetWave(i, project.Waves[i].get());
  FSpeedPercent = project.Speed;
  // Only a collection that can draw its objects takes part in the frame; the
  // plain section list of a project without the object classes does not.
  FObjects = dynamic_cast<TSceneObjects*>(project.Objects.get());
}

bool TAnimEngine::HasObjects() const { return FObjects != nullptr && FObjects->SceneObjectCount() > 0; }

int32_t TAnimEngine::WeatherKind() const {
  return FProject != nullptr && FProject->Weather ? FProject->Weather->Kind : kWeatherNone;
}

void TAnimEngine::Prepare() {
  FLastTick = FClock.GetTickCount();

  const bool hasPicture = FPicture != nullptr && !FPicture->Empty();
  FWidth = hasPicture ? FPicture->Width() : 0;
  FHeight = hasPicture ? FPicture->Height() : 0;
  const bool take = FTakePicture && hasPicture && FProject != nullptr && FProject->Picture.get() == FPicture;
  // The frame is not cleared: Prepare overwrites it with the picture below.
  if (!take && (FWaveFrame.Width() != FWidth || FWaveFrame.Height() != FHeight))
    FWaveFrame.SetSizeNoClear(FWidth, FHeight);
  if ((WeatherKind() > 0 || HasObjects()) && FOutput == TFrameOutput::Composite) SizeComposite();
  FComposer.Invalidate();

  if (FReseed)
    FReseed();
  else
    Randomize();

  FAreas.Build(FAreaMap, FWidth, FHeight, FAreaMapScaled);
  FWavePass.Prepare(FAreas);
  // Rows the pass never writes are read from WaveFrame, which holds the picture.
  if (take)
    FWaveFrame = std::exchange(*FProject->Picture, TBitmap32());
  else if (hasPicture)
    std::memcpy(FWaveFrame.Bits(), FPicture->Bits(), FPicture->PixelCount() * sizeof(uint32_t));
  FWavePass.BuildSourceCopy(FWaveFrame, FWaveFrame);

  // Room for every rectangle a frame can cover: each flake or drop and each
  // object once, so that recording them never allocates.
  const size_t objects = FObjects != nullptr ? static_cast<size_t>(FObjects->SceneObjectCount()) : 0;
  FComposer.Reset(static_cast<size_t>(kMaxWeatherParticles) + objects + 1, FWidth, FHeight);
  FChanged.Reset(FWidth, FHeight);
  StartObjects();

  // The frame inside Prepare is never shown: it moves the phases, objects and
  // particles on as any frame does, but it composes no pixels and runs no wave
  // pass, so WaveFrame stays the picture (and a Composite what it held).
  const uint32_t elapsed = TicksSince(FLastTick, FClock.GetTickCount());
  FLastTick = FClock.GetTickCount();
  const TPixelView none(nullptr, FWidth, FWidth, FHeight);
  RenderInto(ComposesFrame() ? &none : nullptr, 0, elapsed, false);
  FComposer.Invalidate();
}

void TAnimEngine::StartObjects() {
  if (FObjects == nullptr) return;
  for (int i = 0; i < FObjects->SceneObjectCount(); ++i) {
    TSceneObject& object = FObjects->SceneObject(i);
    object.SetDisplayRect(TRect{0, 0, FWidth, FHeight});
    object.SetPictureSize(FProject->PictureWidth, FProject->PictureHeight);
    object.Start();
  }
}

void TAnimEngine::SizeComposite() {
  if (FComposite.Width() == FWidth && FComposite.Height() == FHeight) return;
  FComposite.SetSize(FWidth, FHeight);
  FComposer.Invalidate();
}

void TAnimEngine::SetFrameOutput(TFrameOutput output) {
  FOutput = output;
  FComposer.Invalidate();
}

void TAnimEngine::WavePass() { FWavePass.Run(FWaveFrame, nullptr); }

void TAnimEngine::SetJitterTable(int record, std::vector<int32_t> offsets) {
  FWavePass.SetJitterTable(record, std::move(offsets), *FPicture, FWaveFrame);
  FComposer.Invalidate();
}

void TAnimEngine::SetWaveFramePixel(int32_t x, int32_t y, uint32_t pixel) {
  FWaveFrame.SetPixel(x, y, pixel);
  FComposer.Invalidate();
}

void TAnimEngine::StartScene(TProject& project, TWeatherChoice weather) {
  SetProject(project);
  Prepare();
  SetWeather(weather == TWeatherChoice::AsScene ? WeatherKind() > 0 : weather == TWeatherChoice::On);
}

void TAnimEngine::KeepParticleTarget(TParticleFieldBase& particles) {
  // Particles are placed over the frame's size. Lent rows are known only
  // frame by frame, so until then the particles see a view of that size
  // without pixels, which nothing is drawn into.
  if (FOutput == TFrameOutput::Composite)
    particles.SetTarget(&FComposite);
  else
    particles.SetTarget(TPixelView(nullptr, FWidth, FWidth, FHeight));
}

void TAnimEngine::SetWeather(bool on) {
  FWeatherOn = on;
  FSnow.reset();
  FRain.reset();
  if (!on) return;
  // The composite is shown from now on. Prepare sized it only for a weather
  // Kind above 0 or for objects; switched on for any other project it would
  // stay empty and every frame would be blank, so it takes the frame's size.
  if (FOutput == TFrameOutput::Composite && (FComposite.Width() != FWidth || FComposite.Height() != FHeight)) {
    SizeComposite();
    const TPixelView composite(FComposite);
    for (int32_t y = 0; y < FHeight; ++y)
      std::memcpy(composite.Row(y), FWaveFrame.Row(y), static_cast<size_t>(FWidth) * sizeof(uint32_t));
  }
  auto start = [&](auto& particles) {
    KeepParticleTarget(particles);
    particles.SetCount(FProject->Weather->Count);
    particles.Init();
  };
  const int32_t kind = WeatherKind();
  if (kind == kWeatherSnow) {
    FSnow = std::make_unique<TSnow>();
    start(*FSnow);
  } else if (kind == kWeatherRain) {
    FRain = std::make_unique<TRain>();
    start(*FRain);
  }
}

void TAnimEngine::RenderFrame() {
  const uint32_t elapsed = TicksSince(FLastTick, FClock.GetTickCount());
  FLastTick = FClock.GetTickCount();
  if (!ComposesFrame()) {
    RenderInto(nullptr, 0, elapsed);
    return;
  }
  // With lent rows the Composite is sized only when a frame is asked of it. In
  // the other case, one sized for an earlier picture is composed over what
  // both share.
  if (FOutput == TFrameOutput::LentTarget) SizeComposite();
  const TPixelView composite(FComposite);
  RenderInto(&composite, 0, elapsed);
}

void TAnimEngine::RenderFrameTo(const TPixelView& target, uint64_t generation) {
  const uint32_t elapsed = TicksSince(FLastTick, FClock.GetTickCount());
  FLastTick = FClock.GetTickCount();
  RenderInto(&target, generation, elapsed);
  // Only a window's lent rows are sent on in part; the Composite never is.
  GatherChanged(FFrameInSync);
}

void TAnimEngine::RenderInto(const TPixelView* out, uint64_t generation, uint32_t elapsed, bool wavePass) {
  // out still holds the last frame composed into it unless anything else
  // changed it or WaveFrame since: then only the rows the wave pass may
  // change and what objects and particles covered need composing again.
  const bool inSync = FComposer.BeginFrame(out, generation);
  if (wavePass) FWavePass.Run(FWaveFrame, inSync ? out : nullptr);
  FWavePass.AdvancePhases(elapsed, FSpeedPercent);
  if (out == nullptr) return;  // WaveFrame is the frame
  FComposer.PutBack(*out, FWaveFrame, inSync);
  FComposer.DrawObjects(*out, FObjects);
  if (FWeatherOn) StepWeather(elapsed, *out);
  FComposer.EndFrame(*out, generation);
  FFrameInSync = inSync && wavePass;
}

void TAnimEngine::GatherChanged(bool inSync) {
  // In sync, out changed only where the pass may write, where the last
  // frame's objects and particles were put back and where this frame's lie.
  if (!inSync || FComposer.Drawn().All() || FComposer.PutBackRects().All()) {
    FChanged.SetWhole();
    return;
  }
  FChanged.Clear();
  for (const TRect& r : FWavePass.WriteBands()) FChanged.Add(r);
  for (const TRect& r : FComposer.PutBackRects()) FChanged.Add(r);
  for (const TRect& r : FComposer.Drawn()) FChanged.Add(r);
  FChanged.Finish();
}

void TAnimEngine::StepWeather(uint32_t elapsed, const TPixelView& out) {
  const TWeatherParam& weather = *FProject->Weather;
  // Particles keep the Composite as their target; rows lent by the caller are
  // theirs for this step only, and then only the frame's size stays.
  const bool lent = out.Pixels == nullptr || out.Pixels != FComposite.Bits();
  auto step = [&](auto& particles) {
    particles.Elapsed = static_cast<int32_t>(std::min<uint32_t>(elapsed, INT32_MAX));
    particles.SpeedPercent = FSpeedPercent;
    particles.SpeedIndex = weather.Speed;
    particles.Opacity = weather.Opacity;
    particles.Dirty = &FComposer.Covered();
    if (lent) particles.SetTarget(out);
    particles.Step();
    if (lent) KeepParticleTarget(particles);
    particles.Dirty = nullptr;
  };
  if (weather.Kind == kWeatherSnow && FSnow) {
    step(*FSnow);
  } else if (weather.Kind == kWeatherRain && FRain) {
    FRain->Length = weather.Length;
    // Only the cosine of the angle is used, so the angle is kept within a turn.
    FRain->DropAngle = static_cast<int32_t>((180 - static_cast<int64_t>(weather.Angle)) % 360);
    step(*FRain);
  }
}

TBitmap32& TAnimEngine::OutputBitmap() { return ComposesFrame() ? FComposite : FWaveFrame; }

}  // namespace veldra
