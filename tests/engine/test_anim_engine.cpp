// The engine around the wave pass: phases and elapsed time, the order of
// Prepare, which bitmap is shown, the object pass, the weather hand-over, and
// that a frame allocates nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "core/uBlend.h"
#include "core/uMath.h"
#include "engine/engine_check_scene.h"
#include "engine/engine_fixtures.h"
#include "engine/uRain.h"
#include "engine/uResizer.h"
#include "engine/uSceneObjects.h"
#include "engine/uSnow.h"
#include "package/uObjectCollection.h"

// Every allocation of this test program is counted, so a test can show that a
// stretch of code allocates nothing. Every plain form of new and delete is
// replaced, so that each pair meets (the sanitizers check that they do).
static std::atomic<long> gAllocations{0};
// GCC takes the free inside a replaced delete for a mismatch with new; here
// the pair is ours on both sides.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
static void* CountedAlloc(std::size_t n) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(n != 0 ? n : 1);
}
void* operator new(std::size_t n) {
  if (void* p = CountedAlloc(n)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
  if (void* p = CountedAlloc(n)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return CountedAlloc(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return CountedAlloc(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace veldra {
namespace {

// A clock that moves on by a fixed step every time it is read.
class TSteppingClock : public TTickClock {
 public:
  explicit TSteppingClock(uint32_t step) : FStep(step) {}
  uint32_t GetTickCount() override { return FTick += FStep; }
  void Sleep(uint32_t ms) override { FTick += ms; }

 private:
  uint32_t FStep;
  uint32_t FTick = 0;
};

TEST(AnimEngine, PhaseStepIsRoundedPerFrame) {
  // d = round(Speed * elapsed / 50 * SpeedPercent / 100), ties to even.
  struct TCase {
    int32_t Speed, Percent, Elapsed, Direction, Expected;
  };
  const TCase cases[] = {
      {1, 100, 25, 1, 0},     // 0.5 -> 0
      {1, 100, 26, 1, 1},     // 0.52
      {1, 100, 74, 1, 1},     // 1.48
      {1, 100, 75, 1, 2},     // 1.5 -> 2
      {15, 100, 32, 1, 10},   // 9.6
      {15, 50, 32, 1, 5},     // 4.8
      {15, 100, 32, 0, -10},  // Direction 0 turns the other way
      {15, 0, 32, 1, 0},      // speed 0 stands still
      {-3, 100, 50, 1, -3},
  };
  for (const auto& c : cases) {
    auto project = MakeProject(2, 2);
    project->Speed = c.Percent;
    for (int i = 0; i < kWaveCount; ++i) {  // records without an area advance too
      project->WaveParam(i) = QuietWave();
      project->WaveParam(i).Speed = c.Speed;
      project->WaveParam(i).Direction = c.Direction;
    }
    TEngineRig rig(*project);
    rig.Engine.Prepare();
    rig.Clock.Advance(static_cast<uint32_t>(c.Elapsed));
    rig.Engine.RenderFrame();
    for (int i = 0; i < kWaveCount; ++i)
      EXPECT_EQ(rig.Engine.Phase()[i], c.Expected) << "speed " << c.Speed << " elapsed " << c.Elapsed;
  }
}

TEST(AnimEngine, ElapsedRunsFromTheFrameInsidePrepareAndSurvivesTheWrap) {
  auto project = MakeProject(2, 2);
  project->WaveParam(0) = QuietWave();
  project->WaveParam(0).Speed = 5;
  project->WaveParam(0).Direction = 1;
  // Every read moves the clock 10 ms: Prepare reads at 10, its frame at 20 and
  // 30 (phase +1), the next frame at 40 and 50: 10 ms from the last read, +1.
  TSteppingClock clock(10);
  TAnimEngine engine(clock, [] {});
  engine.SetProject(*project);
  engine.Prepare();
  EXPECT_EQ(engine.Phase()[0], 1);
  engine.RenderFrame();
  EXPECT_EQ(engine.Phase()[0], 2);

  // 32 ms across the counter's wrap are 32 ms.
  TManualClock wrapping(0xFFFFFFF0u);
  TAnimEngine other(wrapping, [] {});
  project->WaveParam(0).Speed = 50;  // 50 * 32 / 50 = 32 degrees
  other.SetProject(*project);
  other.Prepare();
  wrapping.Advance(32);
  other.RenderFrame();
  EXPECT_EQ(other.Phase()[0], 32);
}

TEST(AnimEngine, PhasesWrapInThirtyTwoBits) {
  auto project = MakeProject(1, 1);
  project->WaveParam(0) = QuietWave();
  project->WaveParam(0).Speed = 50;
  project->WaveParam(0).Direction = 1;
  TEngineRig rig(*project);
  rig.Engine.Prepare();
  rig.Engine.SetPhase(0, INT32_MAX);
  rig.Clock.Advance(1);  // +1 degree
  rig.Engine.RenderFrame();
  EXPECT_EQ(rig.Engine.Phase()[0], INT32_MIN);
}

TEST(AnimEngine, PrepareTwiceStartsAgainFromThePlainPicture) {
  auto project = MakeProject(3, 3);
  PaintArea(*project, 1, 0, 0, 3, 3);
  TWaveParam& w = project->WaveParam(0);
  w = QuietWave();
  w.Amplitude = 1;
  w.WaveCount = 2;
  w.Speed = 15;
  w.Direction = 1;
  w.Horizontal = w.Vertical = 1;
  TEngineRig rig(*project);
  rig.Engine.Prepare();
  EXPECT_EQ(rig.Engine.WaveFrame(), *project->Picture);
  for (int k = 0; k < 5; ++k) {
    rig.Clock.Advance(32);
    rig.Engine.RenderFrame();
  }
  ASSERT_NE(rig.Engine.Phase()[0], 0);
  ASSERT_NE(rig.Engine.WaveFrame(), *project->Picture);
  rig.Engine.Prepare();
  EXPECT_EQ(rig.Engine.Phase()[0], 0);  // the frame inside Prepare had 0 ms
  EXPECT_EQ(rig.Engine.WaveFrame(), *project->Picture);
}

// Weather switched on before any scene is set has no kind to start: it
// starts nothing, where it once read the missing project's particle count.
TEST(AnimEngine, WeatherWithoutAProjectStartsNothing) {
  TManualClock clock(0);
  TAnimEngine engine(clock);
  engine.SetWeather(true);
  EXPECT_TRUE(engine.WeatherOn());
  EXPECT_EQ(engine.Snow(), nullptr);
  EXPECT_EQ(engine.Rain(), nullptr);
  engine.SetWeather(false);
  EXPECT_FALSE(engine.WeatherOn());
}

TEST(AnimEngine, OutputBitmapIsTheCompositeOnlyWithWeatherOrObjects) {
  struct TCase {
    int32_t Kind;
    bool On;
    bool Composite;      // OutputBitmap is Composite
    int32_t CompositeW;  // its width after Prepare
  };
  const TCase cases[] = {
      {0, false, false, 0},  // nothing over the waves: WaveFrame, Composite never sized
      {1, true, true, 4},    // snow
      {2, true, true, 4},    // rain
      {3, true, true, 4},    // an unknown kind: the composite without particles
      {1, false, false, 4},  // weather off, but Prepare sized the composite
      {0, true, true, 4},    // on for Kind 0: the composite takes the frame's size, not left blank
  };
  for (const auto& c : cases) {
    auto project = MakeProject(4, 3);
    project->Weather->Kind = c.Kind;
    project->Weather->Count = 10;
    project->Weather->Opacity = 9;
    project->Weather->Length = 10;
    TEngineRig rig(*project);
    rig.Engine.Prepare();
    rig.Engine.SetWeather(c.On);
    rig.Clock.Advance(32);
    rig.Engine.RenderFrame();
    const TBitmap32& out = rig.Engine.OutputBitmap();
    EXPECT_EQ(&out == &rig.Engine.Composite(), c.Composite) << "kind " << c.Kind;
    EXPECT_EQ(rig.Engine.Composite().Width(), c.CompositeW) << "kind " << c.Kind;
    EXPECT_EQ(rig.Engine.Snow() != nullptr, c.On && c.Kind == 1);
    EXPECT_EQ(rig.Engine.Rain() != nullptr, c.On && c.Kind == 2);
    if (c.On && c.Kind != 1 && c.Kind != 2) {
      EXPECT_EQ(rig.Engine.Composite(), rig.Engine.WaveFrame());
    }
  }
}

TEST(AnimEngine, StartSceneTakesTheWeatherAsChosen) {
  struct TCase {
    int32_t Kind;
    TWeatherChoice Choice;
    bool On;
  };
  const TCase cases[] = {
      {1, TWeatherChoice::AsScene, true}, {0, TWeatherChoice::AsScene, false}, {2, TWeatherChoice::Off, false},
      {0, TWeatherChoice::On, true},      {2, TWeatherChoice::On, true},
  };
  for (const TCase& c : cases) {
    auto project = MakeProject(6, 4);
    project->Weather->Kind = c.Kind;
    project->Weather->Count = 10;
    TEngineRig rig(*project);
    rig.Engine.StartScene(*project, c.Choice);
    EXPECT_EQ(rig.Engine.Project(), project.get());
    EXPECT_EQ(rig.Engine.WaveFrame().Width(), 6);  // prepared
    EXPECT_EQ(rig.Engine.WeatherOn(), c.On) << "kind " << c.Kind;
    EXPECT_EQ(rig.Engine.Snow() != nullptr, c.On && c.Kind == 1);
    EXPECT_EQ(rig.Engine.Rain() != nullptr, c.On && c.Kind == 2);
  }
}

TEST(AnimEngine, WeatherGetsItsInputsFromTheRecord) {
  auto project = MakeProject(8, 8);
  project->Speed = 140;
  *project->Weather = TWeatherParam{2, 5, 12, 60, 7, 6};  // rain, Angle 60
  TEngineRig rig(*project);
  rig.Engine.Prepare();
  rig.Engine.SetWeather(true);
  ASSERT_NE(rig.Engine.Rain(), nullptr);
  EXPECT_EQ(rig.Engine.Rain()->Count, 5);
  rig.Clock.Advance(40);
  rig.Engine.RenderFrame();
  const TRain& rain = *rig.Engine.Rain();
  EXPECT_EQ(rain.DropAngle, 120);
  EXPECT_EQ(rain.Elapsed, 40);
  EXPECT_EQ(rain.SpeedPercent, 140);
  EXPECT_EQ(rain.SpeedIndex, 12);
  EXPECT_EQ(rain.Length, 7);
  EXPECT_EQ(rain.Opacity, 6);

  *project->Weather = TWeatherParam{1, 1500, 3, 0, 0, 9};  // snow, clamped count
  rig.Engine.SetWeather(true);
  ASSERT_NE(rig.Engine.Snow(), nullptr);
  EXPECT_EQ(rig.Engine.Rain(), nullptr);
  EXPECT_EQ(rig.Engine.Snow()->Count, 1000);
  rig.Clock.Advance(32);
  rig.Engine.RenderFrame();
  EXPECT_EQ(rig.Engine.Snow()->SpeedIndex, 3);
  EXPECT_EQ(rig.Engine.Snow()->Opacity, 9);
  rig.Engine.SetWeather(false);
  EXPECT_EQ(rig.Engine.Snow(), nullptr);
}

TEST(AnimEngine, SpeedZeroFreezesWavesAndWeather) {
  auto project = MakeProject(30, 20);
  PaintArea(*project, 1, 0, 5, 30, 20);
  TWaveParam& w = project->WaveParam(0);
  w = QuietWave();
  w.Amplitude = 3;
  w.WaveCount = 4;
  w.Speed = 15;
  w.Direction = 1;
  w.Vertical = 1;
  project->Speed = 0;
  *project->Weather = TWeatherParam{1, 50, 10, 0, 0, 9};
  TEngineRig rig(*project);
  rig.Engine.Prepare();
  rig.Engine.SetWeather(true);
  rig.Clock.Advance(32);
  rig.Engine.RenderFrame();
  const TBitmap32 first = rig.Engine.OutputBitmap();
  std::vector<std::pair<double, double>> flakes;
  for (const auto& f : rig.Engine.Snow()->Particles) flakes.emplace_back(f.X, f.Y);
  for (int k = 0; k < 10; ++k) {
    rig.Clock.Advance(32);
    rig.Engine.RenderFrame();
  }
  EXPECT_EQ(rig.Engine.Phase()[0], 0);
  for (size_t i = 0; i < flakes.size(); ++i) {
    EXPECT_EQ(rig.Engine.Snow()->Particles[i].X, flakes[i].first);
    EXPECT_EQ(rig.Engine.Snow()->Particles[i].Y, flakes[i].second);
  }
}

TEST(AnimEngine, AnEmptyPictureGivesEmptyFrames) {
  auto project = MakeProject(0, 0);
  for (int i = 0; i < kWaveCount; ++i) project->WaveParam(i) = QuietWave();
  project->WaveParam(0).Reflection = 1;
  *project->Weather = TWeatherParam{1, 100, 10, 0, 0, 9};
  TEngineRig rig(*project);
  rig.Engine.Prepare();
  rig.Engine.SetWeather(true);
  rig.Clock.Advance(32);
  rig.Engine.RenderFrame();
  EXPECT_TRUE(rig.Engine.OutputBitmap().Empty());

  TProject failed;  // a project that failed to load: all records zero
  TEngineRig rig2(failed);
  rig2.Engine.Prepare();
  rig2.Engine.RenderFrame();
  EXPECT_TRUE(rig2.Engine.OutputBitmap().Empty());
}

// --- Objects ----------------------------------------------------------------

struct TFakeObject : TSceneObject {
  void SetDisplayRect(const TRect& r) override {
    Log += "rect " + std::to_string(r.Right) + "x" + std::to_string(r.Bottom) + ";";
  }
  void SetPictureSize(int32_t w, int32_t h) override {
    Log += "size " + std::to_string(w) + "x" + std::to_string(h) + ";";
  }
  void Start() override { Log += "start;"; }
  void GetDrawState(TObjectDrawState& s) override {
    s = State;
    ++Draws;
  }
  TObjectDrawState State;
  std::string Log;
  int Draws = 0;
};

class TFakeObjects : public TObjectCollection, public TSceneObjects {
 public:
  void LoadFromText(std::string_view) override {}
  void Clear() override { Items.clear(); }
  int Count() const override { return static_cast<int>(Items.size()); }
  std::string ObjectFileName(int) const override { return {}; }
  void SetObjectFileName(int, const std::string&) override {}
  std::string ObjectClassName(int) const override { return "TImgObject"; }
  int SceneObjectCount() const override { return static_cast<int>(Items.size()); }
  TSceneObject& SceneObject(int i) override { return *Items[static_cast<size_t>(i)]; }
  std::vector<std::unique_ptr<TFakeObject>> Items;
};

struct TObjectScene {
  TObjectScene(int objects) : Project([] { return std::make_unique<TFakeObjects>(); }) {
    Project.Picture->SetSize(6, 4);
    Project.Picture->Clear(0xFF000000u);
    Project.AreaMap->SetSize(6, 4);
    Project.PictureWidth = 12;  // the size at load time, before any fitting
    Project.PictureHeight = 8;
    for (int i = 0; i < kWaveCount; ++i) Project.WaveParam(i) = QuietWave();
    for (int i = 0; i < objects; ++i) Fakes().Items.push_back(std::make_unique<TFakeObject>());
  }
  TFakeObjects& Fakes() { return dynamic_cast<TFakeObjects&>(*Project.Objects); }
  TFakeObject& Object(int i) { return *Fakes().Items[static_cast<size_t>(i)]; }
  TProject Project;
};

std::shared_ptr<const TBitmap32> Picture(int32_t w, int32_t h, uint32_t base) {
  auto b = std::make_shared<TBitmap32>(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) b->SetPixel(x, y, base + static_cast<uint32_t>(y * 16 + x));
  return b;
}

TEST(ObjectPass, PrepareStartsEveryObjectWithTheFrameAndTheLoadedSize) {
  TObjectScene scene(2);
  TEngineRig rig(scene.Project);
  rig.Engine.Prepare();
  for (int i = 0; i < 2; ++i) EXPECT_EQ(scene.Object(i).Log, "rect 6x4;size 12x8;start;");
  EXPECT_EQ(scene.Object(0).Draws, 1);  // the frame inside Prepare
  EXPECT_EQ(&rig.Engine.OutputBitmap(), &rig.Engine.Composite());
  EXPECT_EQ(rig.Engine.Composite().Width(), 6);
}

TEST(ObjectPass, ObjectsAreDrawnInOrderClippedThroughCombinePixel) {
  TObjectScene scene(3);
  // Object 0: 2 x 2 opaque at (-1, -1), clipped to its last pixel at (0, 0).
  scene.Object(0).State = {true, {-1, -1, 1, 1}, Picture(2, 2, 0x00100000u), false, 0, 255, TResampleFilter::Nearest};
  // Object 1: hidden, would cover everything.
  scene.Object(1).State = {false, {0, 0, 6, 4}, Picture(6, 4, 0x00200000u), false, 0, 255, TResampleFilter::Nearest};
  // Object 2: 2 x 1 picture drawn 4 x 2 at (0, 0) with master alpha 128; its
  // pixel 1 (base + 1) is the key colour and is not drawn.
  scene.Object(2).State = {true,        {0, 0, 4, 2}, Picture(2, 1, 0x00C86400u), true,
                           0x00C86401u, 128,          TResampleFilter::Nearest};
  TEngineRig rig(scene.Project);
  rig.Engine.Prepare();
  rig.Engine.RenderFrame();
  const TBitmap32& out = rig.Engine.OutputBitmap();
  const uint32_t black = 0xFF000000u;
  // (0, 0): object 0's pixel (1, 1) = 0x00100011 with m 255 gives alpha 255;
  // then object 2 blends 0x00C86400 over it with m 128.
  const uint32_t under = CombinePixel(0x00100011u, black, 255);
  EXPECT_EQ(under, 0xFF100011u);
  EXPECT_EQ(out.Pixel(0, 0), CombinePixel(0x00C86400u, under, 128));
  // Red 200 over 0 at m 128: 200 * 128 / 255 = 100.
  EXPECT_EQ(out.Pixel(1, 1), 0x80643200u);
  // Columns 2, 3 of the drawn rectangle take picture column 1, the key colour.
  EXPECT_EQ(out.Pixel(2, 0), black);
  EXPECT_EQ(out.Pixel(3, 1), black);
  EXPECT_EQ(out.Pixel(0, 2), black);    // below the rectangle
  EXPECT_EQ(scene.Object(1).Draws, 2);  // asked, not drawn
}

TEST(ObjectPass, EmptyAndOffFrameObjectsDrawNothing) {
  TObjectScene scene(3);
  scene.Object(0).State = {true, {10, 10, 14, 12}, Picture(4, 2, 0x00FFFFFFu)};
  scene.Object(1).State = {true, {0, 0, 0, 0}, Picture(4, 2, 0x00FFFFFFu)};
  scene.Object(2).State = {true, {0, 0, 3, 3}, nullptr};
  TEngineRig rig(scene.Project);
  rig.Engine.Prepare();
  rig.Engine.RenderFrame();
  EXPECT_EQ(rig.Engine.OutputBitmap(), rig.Engine.WaveFrame());
}

TEST(AnimEngine, RenderFrameAllocatesNothing) {
  TObjectScene scene(1);
  scene.Object(0).State = {true, {1, 1, 4, 3}, Picture(2, 2, 0x00336699u)};
  PaintArea(scene.Project, 1, 0, 0, 6, 2);
  PaintArea(scene.Project, 2, 0, 2, 6, 4);
  TWaveParam& w = scene.Project.WaveParam(0);
  w.Amplitude = 2;
  w.WaveCount = 3;
  w.Speed = 15;
  w.Horizontal = w.Vertical = w.Perspective = 1;
  w.Jitter = 3;
  w.Reflection = 1;
  scene.Project.WaveParam(1) = w;
  scene.Project.WaveParam(1).Jitter = 0;
  for (int kind : {1, 2}) {
    *scene.Project.Weather = TWeatherParam{kind, 200, 10, 60, 10, 9};
    TEngineRig rig(scene.Project);
    rig.Engine.Prepare();
    rig.Engine.SetWeather(true);
    const long before = gAllocations.load();
    for (int k = 0; k < 20; ++k) {
      rig.Clock.Advance(32);
      rig.Engine.RenderFrame();
    }
    EXPECT_EQ(gAllocations.load(), before) << "weather kind " << kind;
  }
}

TEST(AnimEngine, TwoEnginesDoNotDisturbEachOther) {
  // The dialog runs a second engine beside the saver's: interleaved frames
  // must equal frames rendered alone.
  auto makeScene = [](int32_t amplitude) {
    auto project = MakeProject(16, 12);
    PaintArea(*project, 1, 0, 4, 16, 12);
    TWaveParam& w = project->WaveParam(0);
    w = QuietWave();
    w.Amplitude = amplitude;
    w.WaveCount = 3;
    w.Speed = 15;
    w.Direction = 1;
    w.Horizontal = w.Vertical = 1;
    return project;
  };
  auto alone = [&](int32_t amplitude) {
    auto project = makeScene(amplitude);
    TEngineRig rig(*project);
    rig.Engine.Prepare();
    for (int k = 0; k < 7; ++k) {
      rig.Clock.Advance(32);
      rig.Engine.RenderFrame();
    }
    TBitmap32 out = rig.Engine.OutputBitmap();
    return out;
  };
  auto a = makeScene(2), b = makeScene(5);
  TEngineRig ra(*a), rb(*b);
  ra.Engine.Prepare();
  rb.Engine.Prepare();
  for (int k = 0; k < 7; ++k) {
    ra.Clock.Advance(32);
    ra.Engine.RenderFrame();
    rb.Clock.Advance(32);
    rb.Engine.RenderFrame();
  }
  EXPECT_EQ(ra.Engine.OutputBitmap(), alone(2));
  EXPECT_EQ(rb.Engine.OutputBitmap(), alone(5));
}

// --- Frames composed only where they change, and into lent rows -------------

// A scene of waves (one area jittered, both shifts on), three fake objects and
// the weather given, 40 x 30 pixels.
struct TComposeScene {
  explicit TComposeScene(int32_t weatherKind) : Project([] { return std::make_unique<TFakeObjects>(); }) {
    Project.Picture->SetSize(40, 30);
    for (int32_t y = 0; y < 30; ++y)
      for (int32_t x = 0; x < 40; ++x) Project.Picture->SetPixel(x, y, Px(x, y));
    Project.AreaMap->SetSize(40, 30);
    Project.PictureWidth = 40;
    Project.PictureHeight = 30;
    PaintArea(Project, 1, 0, 12, 40, 30);
    PaintArea(Project, 2, 25, 3, 38, 10);
    for (int i = 0; i < kWaveCount; ++i) Project.WaveParam(i) = QuietWave();
    TWaveParam& w = Project.WaveParam(0);
    w.Amplitude = 3;
    w.WaveCount = 4;
    w.Speed = 15;
    w.Direction = 1;
    w.Horizontal = w.Vertical = w.Perspective = 1;
    w.Jitter = 3;
    Project.WaveParam(1) = w;
    Project.WaveParam(1).Jitter = 0;
    Project.WaveParam(1).Perspective = 0;
    *Project.Weather = TWeatherParam{weatherKind, 60, 10, 60, 30, 9};
    for (int i = 0; i < 3; ++i) Fakes().Items.push_back(std::make_unique<TFakeObject>());
  }
  TFakeObjects& Fakes() { return dynamic_cast<TFakeObjects&>(*Project.Objects); }
  // Moves the objects for frame k: one half transparent (drawn twice over the
  // same place it would show), one blinking, one leaving the frame.
  void Move(int k) {
    Fakes().Items[0]->State = {true, {2 + k, 8 + k / 2, 8 + k, 13 + k / 2}, Picture(6, 5, 0x00402000u), false, 0, 128};
    Fakes().Items[1]->State = {k % 3 != 0, {20, 14, 29, 20}, Picture(3, 2, 0x00104000u), true, 0x00104001u, 255};
    Fakes().Items[2]->State = {true, {30 + 2 * k, 20, 36 + 2 * k, 26}, Picture(6, 6, 0x00600000u), false, 0, 200};
  }
  TProject Project;
};

// The frame as the rules give it, drawn afresh: WaveFrame, every visible
// object in order, then every particle where it now is.
TBitmap32 FreshFrame(TAnimEngine& engine, TFakeObjects& objects) {
  TBitmap32 out = engine.WaveFrame();
  for (const auto& o : objects.Items)
    if (o->State.Visible) DrawSceneObject(out, o->State);
  if (engine.Snow())
    for (const TSnow::TFlake& f : engine.Snow()->Particles)
      TSnow::DrawFlake(out, ClampToInt32(RoundHalfEven(f.X)), ClampToInt32(RoundHalfEven(f.Y)), f.Size,
                       engine.Snow()->Opacity);
  if (engine.Rain())
    for (const TRain::TDrop& d : engine.Rain()->Particles)
      TRain::DrawDrop(out, ClampToInt32(RoundHalfEven(d.X)), ClampToInt32(RoundHalfEven(d.Y)), d.Size, d.LengthFactor,
                      engine.Rain()->Length, engine.Rain()->Opacity, engine.Rain()->DropAngle);
  return out;
}

TBitmap32 ViewPixels(const TPixelView& v) {
  TBitmap32 out(v.Width, v.Height);
  for (int32_t y = 0; y < v.Height; ++y)
    for (int32_t x = 0; x < v.Width; ++x) out.SetPixel(x, y, v.Row(y)[x]);
  return out;
}

TEST(Compose, EveryFrameEqualsOneDrawnAfresh) {
  // Only what objects and particles covered last frame and what the waves can
  // change is composed again; the frame must still be the whole rule's.
  for (int32_t kind : {0, 1, 2}) {
    TComposeScene scene(kind);
    TEngineRig rig(scene.Project);
    scene.Move(0);
    rig.Engine.Prepare();
    rig.Engine.SetWeather(kind > 0);
    for (int k = 1; k <= 12; ++k) {
      scene.Move(k);
      rig.Clock.Advance(32);
      rig.Engine.RenderFrame();
      ASSERT_EQ(rig.Engine.OutputBitmap(), FreshFrame(rig.Engine, scene.Fakes())) << "kind " << kind << " frame " << k;
    }
  }
}

TEST(Compose, LentRowsShowTheFramesOfTheComposite) {
  // The same scene rendered into the engine's composite, and into rows lent
  // inside a larger image at (3, 2): kept from frame to frame, handed out
  // afresh (scribbled over) at every frame, or afresh every fourth frame.
  enum class TLend { Kept, Fresh, Sometimes };
  for (int32_t kind : {0, 1, 2}) {
    std::vector<TBitmap32> shown;
    {
      TComposeScene scene(kind);
      TEngineRig rig(scene.Project);
      scene.Move(0);
      rig.Engine.StartScene(scene.Project);
      for (int k = 1; k <= 10; ++k) {
        scene.Move(k);
        rig.Clock.Advance(32);
        rig.Engine.RenderFrame();
        shown.push_back(rig.Engine.OutputBitmap());
      }
    }
    for (TLend lend : {TLend::Kept, TLend::Fresh, TLend::Sometimes}) {
      TComposeScene scene(kind);
      TEngineRig rig(scene.Project);
      rig.Engine.SetFrameOutput(TFrameOutput::LentTarget);
      scene.Move(0);
      rig.Engine.StartScene(scene.Project);
      EXPECT_TRUE(rig.Engine.Composite().Empty());
      const uint32_t outside = 0x12345678u;
      TBitmap32 image(45, 34);
      image.Clear(outside);
      const TPixelView view(image.Row(2) + 3, image.Width(), 40, 30);
      // What a window shows that sends its screen only what Changed names.
      TBitmap32 screen(40, 30);
      uint64_t generation = 7;
      for (int k = 1; k <= 10; ++k) {
        scene.Move(k);
        if (lend == TLend::Fresh || (lend == TLend::Sometimes && k % 4 == 0)) {
          ++generation;
          for (int32_t y = 0; y < view.Height; ++y) std::fill(view.Row(y), view.Row(y) + view.Width, 0xFFFFFFFFu);
        }
        rig.Clock.Advance(32);
        rig.Engine.RenderFrameTo(view, generation);
        ASSERT_EQ(ViewPixels(view), shown[static_cast<size_t>(k - 1)])
            << "kind " << kind << " lend " << static_cast<int>(lend) << " frame " << k;
        const TChangedArea& changed = rig.Engine.Changed();
        if (changed.Whole()) screen = ViewPixels(view);
        for (const TRect& r : changed.Rects())
          for (int32_t y = r.Top; y < r.Bottom; ++y)
            for (int32_t x = r.Left; x < r.Right; ++x) screen.SetPixel(x, y, view.Row(y)[x]);
        ASSERT_EQ(screen, shown[static_cast<size_t>(k - 1)])
            << "changed area, kind " << kind << " lend " << static_cast<int>(lend) << " frame " << k;
        // Kept rows are in sync after the first frame: only a part is sent
        // (rain's long drops add up to more than this small frame).
        if (lend == TLend::Kept && k > 1 && kind != 2) {
          EXPECT_FALSE(changed.Whole()) << "kind " << kind << " frame " << k;
        }
      }
      EXPECT_TRUE(rig.Engine.Composite().Empty());
      for (int32_t y = 0; y < image.Height(); ++y)
        for (int32_t x = 0; x < image.Width(); ++x)
          if (x < 3 || x >= 43 || y < 2 || y >= 32) {
            ASSERT_EQ(image.Pixel(x, y), outside) << x << "," << y;
          }
    }
  }
}

TEST(ChangedArea, RectanglesCoverWhatWasAddedInFewDisjointPieces) {
  // Each case: rectangles added to a 100 x 70 frame, and how many rectangles
  // may stand for them (tiles are 16 x 16; runs over the same columns join).
  struct TCase {
    std::vector<TRect> Added;
    size_t MostRects;
  };
  const TCase cases[] = {
      {{}, 0},
      {{{0, 0, 100, 70}}, 1},                    // the whole frame, cut at no tile
      {{{0, 20, 100, 70}, {3, 3, 5, 5}}, 2},     // water below, a flake above
      {{{15, 15, 17, 17}}, 1},                   // four tiles, one piece
      {{{-5, -5, 2, 2}, {98, 68, 120, 90}}, 2},  // clipped to the frame
      {{{10, 10, 10, 20}, {50, 5, 40, 9}}, 0},   // empty
      {{{0, 0, 40, 40}, {60, 0, 100, 40}, {0, 40, 100, 70}}, 3},
  };
  for (const TCase& c : cases) {
    TChangedArea area;
    area.Reset(100, 70);
    EXPECT_TRUE(area.Whole());
    area.Clear();
    for (const TRect& r : c.Added) area.Add(r);
    area.Finish();
    ASSERT_FALSE(area.Whole());
    std::vector<int> cover(100 * 70, 0);
    for (const TRect& r : area.Rects()) {
      ASSERT_TRUE(r.Left >= 0 && r.Top >= 0 && r.Right <= 100 && r.Bottom <= 70 && r.Left < r.Right &&
                  r.Top < r.Bottom);
      for (int32_t y = r.Top; y < r.Bottom; ++y)
        for (int32_t x = r.Left; x < r.Right; ++x) ++cover[static_cast<size_t>(y * 100 + x)];
    }
    for (const TRect& r : c.Added)
      for (int32_t y = std::max(r.Top, 0); y < std::min(r.Bottom, 70); ++y)
        for (int32_t x = std::max(r.Left, 0); x < std::min(r.Right, 100); ++x)
          ASSERT_GE(cover[static_cast<size_t>(y * 100 + x)], 1) << x << "," << y;
    EXPECT_LE(*std::max_element(cover.begin(), cover.end()), 1);
    EXPECT_LE(area.Rects().size(), c.MostRects);
  }
}

TEST(Compose, AFrameIntoLentRowsAllocatesNothing) {
  TComposeScene scene(1);
  TEngineRig rig(scene.Project);
  rig.Engine.SetFrameOutput(TFrameOutput::LentTarget);
  scene.Move(0);
  rig.Engine.StartScene(scene.Project);
  TBitmap32 image(40, 30);
  rig.Engine.RenderFrameTo(image, 1);
  const long before = gAllocations.load();
  for (int k = 0; k < 10; ++k) {
    rig.Clock.Advance(32);
    rig.Engine.RenderFrameTo(image, 1);
  }
  EXPECT_EQ(gAllocations.load(), before);
}

}  // namespace
}  // namespace veldra

namespace veldra {
namespace {

TEST(AnimEngine, TheCheckSceneRendersTheRecordedFrames) {
  // The same hashes are checked by the Windows build under Wine.
  EXPECT_EQ(CheckSceneHash(1, 9), kCheckSceneSnowHash);
  EXPECT_EQ(CheckSceneHash(2, 9), kCheckSceneRainHash);
}

}  // namespace
}  // namespace veldra

namespace veldra {
namespace {

// A picture fitted without its map, the map read scaled by the engine and the
// picture taken as the wave frame, gives the very index and frames of a
// picture fitted with its map and copied: maps of the picture's size and
// smaller, stretched, shrunk and proportional, every area code in runs of one
// pixel, jitter and reflection over them.
TEST(AnimEngine, AScaledMapAndATakenPictureGiveTheFramesOfAFittedCopy) {
  struct TCase {
    int32_t picW, picH, mapW, mapH;
    bool proportional;
    int32_t fitW, fitH;
  };
  const TCase cases[] = {
      {7, 5, 7, 5, false, 23, 13},   {7, 5, 4, 3, false, 23, 13}, {9, 4, 9, 4, true, 20, 20},
      {16, 10, 16, 10, false, 5, 3}, {6, 6, 6, 6, false, 6, 6},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.picW) + "x" + std::to_string(c.picH) + " map " + std::to_string(c.mapW) + "x" +
                 std::to_string(c.mapH) + " to " + std::to_string(c.fitW) + "x" + std::to_string(c.fitH));
    auto fitted = MakeProject(c.picW, c.picH);
    auto kept = MakeProject(c.picW, c.picH);
    for (TProject* p : {fitted.get(), kept.get()}) {
      p->AreaMap->SetSize(c.mapW, c.mapH);
      for (int32_t y = 0; y < c.mapH; ++y)
        for (int32_t x = 0; x < c.mapW; ++x) PaintArea(*p, (x * 5 + y * 3) % 4, x, y, x + 1, y + 1);
      TWaveParam& a = p->WaveParam(0);
      a = QuietWave();
      a.Amplitude = 2;
      a.WaveCount = 3;
      a.Speed = 20;
      a.Vertical = a.Horizontal = 1;
      a.Jitter = 2;
      a.Reflection = 1;
      TWaveParam& b = p->WaveParam(2);
      b = QuietWave();
      b.Amplitude = 1;
      b.Speed = 9;
      b.Vertical = 1;
      b.Perspective = 1;
    }
    FitPicture(c.proportional, *fitted, c.fitW, c.fitH);
    ASSERT_TRUE(FitPicture(c.proportional, *kept, c.fitW, c.fitH, TMapFit::Keep));
    EXPECT_EQ(kept->AreaMap->Width(), c.mapW);
    EXPECT_EQ(*kept->Picture, *fitted->Picture);

    TEngineRig a(*fitted, 7), b(*kept, 7);
    b.Engine.SetAreaMapScaled(true);
    b.Engine.SetTakePicture(true);
    a.Engine.StartScene(*fitted);
    b.Engine.StartScene(*kept);
    EXPECT_TRUE(kept->Picture->Empty());
    EXPECT_FALSE(fitted->Picture->Empty());
    EXPECT_EQ(b.Engine.AreaIndex(), a.Engine.AreaIndex());
    EXPECT_EQ(b.Engine.FirstRow(), a.Engine.FirstRow());
    EXPECT_EQ(b.Engine.LastRow(), a.Engine.LastRow());
    for (int k = 0; k < 6; ++k) {
      a.Clock.Advance(32);
      b.Clock.Advance(32);
      a.Engine.RenderFrame();
      b.Engine.RenderFrame();
      ASSERT_EQ(b.Engine.WaveFrame(), a.Engine.WaveFrame()) << "frame " << k;
    }
  }
}

}  // namespace
}  // namespace veldra
