// Frame speed of the scene engine, each figure beside a memcpy of one frame of
// the same size measured in the same run. The scene: two wave areas over 60% of
// the picture (one Vertical only without jitter, one Horizontal and Vertical
// with Perspective and Jitter 3) and 1000 snowflakes. The object pass draws ten
// 128 x 128 objects, some keyed, some scaled by either filter; the draw-state
// pass reads what ten live objects say to draw, as the render thread does
// before it draws them.
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench_main.h"
#include "bench_scene.h"
#include "core/uClock.h"
#include "core/uRandom.h"
#include "engine/uAnimEngine.h"
#include "engine/uSceneObjects.h"
#include "engine/uWaveReference.h"
#include "objects/object_fixtures.h"
#include "package/uFileLoader.h"
#include "package/uProject.h"

using namespace veldra;

namespace {

void Sizes(benchmark::internal::Benchmark* b) {
  b->Args({1024, 768})->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMicrosecond);
}

void BM_MemcpyFrame(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0) * state.range(1));
  std::vector<uint32_t> a(n, 1), b(n, 2);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), n * sizeof(uint32_t));
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MemcpyFrame)->Apply(Sizes);

void BM_WavePass(benchmark::State& state) {
  auto scene = MakeScene(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
  TAnimEngine& e = *scene->Engine;
  for (auto _ : state) {
    for (int i = 0; i < kWaveCount; ++i) e.SetPhase(i, e.Phase()[i] + 10);
    e.WavePass();
    benchmark::DoNotOptimize(e.WaveFrame().Bits());
  }
}
BENCHMARK(BM_WavePass)->Apply(Sizes);

void BM_RenderFrame(benchmark::State& state) {
  auto scene = MakeScene(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
  for (auto _ : state) {
    scene->Clock.Advance(32);
    scene->Engine->RenderFrame();
    benchmark::DoNotOptimize(scene->Engine->OutputBitmap().Bits());
  }
}
BENCHMARK(BM_RenderFrame)->Apply(Sizes);

// The same frames composed into rows lent by the caller, as a front end's
// window image: the frame the player shows, with no copy after it.
void BM_RenderFrameTo(benchmark::State& state) {
  const int32_t w = static_cast<int32_t>(state.range(0)), h = static_cast<int32_t>(state.range(1));
  auto scene = std::make_unique<TBenchScene>();
  MakeSceneProject(*scene, w, h);
  scene->Engine = std::make_unique<TAnimEngine>(scene->Clock, [] { RandSeed(5); });
  scene->Engine->SetFrameOutput(TFrameOutput::LentTarget);
  scene->Engine->StartScene(scene->Project);
  TBitmap32 image(w, h);
  for (auto _ : state) {
    scene->Clock.Advance(32);
    scene->Engine->RenderFrameTo(image, 1);
    benchmark::DoNotOptimize(image.Bits());
  }
}
BENCHMARK(BM_RenderFrameTo)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMicrosecond);

// Start-up work: the tables, spans, reflection and jitter built by Prepare.
void BM_Prepare(benchmark::State& state) {
  auto scene = MakeScene(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
  scene->Project.Waves[0]->Reflection = 1;
  for (auto _ : state) {
    scene->Engine->Prepare();
    benchmark::DoNotOptimize(scene->Engine->WaveFrame().Bits());
  }
}
BENCHMARK(BM_Prepare)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond);

// The same pass written plainly, pixel by pixel from the area colours: what
// the prepared pass is measured against.
void BM_ReferenceWavePass(benchmark::State& state) {
  auto scene = MakeScene(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
  TAnimEngine& e = *scene->Engine;
  TWaveSet waves;
  for (int i = 0; i < kWaveCount; ++i) waves[i] = *scene->Project.Waves[i];
  TBitmap32 frame = e.WaveFrame();
  for (auto _ : state) {
    for (int i = 0; i < kWaveCount; ++i) e.SetPhase(i, e.Phase()[i] + 10);
    ReferenceWavePass(*scene->Project.Picture, *scene->Project.AreaMap, waves, e.Phase(), e.JitterTable(), frame);
    benchmark::DoNotOptimize(frame.Bits());
  }
}
BENCHMARK(BM_ReferenceWavePass)->Args({1920, 1080})->Unit(benchmark::kMicrosecond);

// Ten objects of 128 x 128 pixels on a 1920 x 1080 frame, one DrawSceneObject
// each per pass. Even objects carry a colour key (the corners outside a disc,
// about a fifth of the picture); objects 0-4 are drawn at their own size,
// 5-9 at 192 x 160 (5-7 with the draft filter's bilinear path, 8-9 nearest);
// objects 3 and 8 are half transparent. Time per iteration is one pass in µs.
void BM_ObjectPass(benchmark::State& state) {
  const int32_t w = static_cast<int32_t>(state.range(0)), h = static_cast<int32_t>(state.range(1));
  const uint32_t key = 0xFF00FF00u;
  auto picture = std::make_shared<TBitmap32>(128, 128);
  for (int32_t y = 0; y < 128; ++y)
    for (int32_t x = 0; x < 128; ++x) {
      const bool inside = (x - 64) * (x - 64) + (y - 64) * (y - 64) < 64 * 64;
      picture->SetPixel(x, y, inside ? 0xFF000000u | static_cast<uint32_t>((x * 2) << 16 | (y * 2) << 8 | 0x40) : key);
    }
  std::vector<TObjectDrawState> objects(10);
  int64_t pixels = 0;
  for (int i = 0; i < 10; ++i) {
    TObjectDrawState& o = objects[static_cast<size_t>(i)];
    const int32_t dw = i < 5 ? 128 : 192, dh = i < 5 ? 128 : 160;
    const int32_t left = 60 + i * 180, top = 100 + (i % 3) * 300;
    o = {true,
         {left, top, left + dw, top + dh},
         picture,
         i % 2 == 0,
         key,
         i == 3 || i == 8 ? 128u : 255u,
         i < 8 ? TResampleFilter::Draft : TResampleFilter::Nearest};
    pixels += int64_t{dw} * dh;
  }
  TBitmap32 frame(w, h);
  frame.Clear(0xFF204060u);
  for (auto _ : state) {
    for (const TObjectDrawState& o : objects) DrawSceneObject(frame, o);
    benchmark::DoNotOptimize(frame.Bits());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * pixels);  // frame pixels covered per second
}
BENCHMARK(BM_ObjectPass)->Args({1920, 1080})->Unit(benchmark::kMicrosecond);

// Ten still objects of 128 x 128 pixels, bouncing and facing their way on a
// 1920 x 1080 frame; one iteration reads the draw state of all ten. With
// argument 0 they stand still between passes (the cost of the read alone);
// with 1 their workers step them on their own threads meanwhile, as in the
// players, so the read meets the workers' writes.
void BM_ObjectDrawStates(benchmark::State& state) {
  const bool threaded = state.range(0) != 0;
  TObjectRig rig(7, threaded);
  TBitmap32 picture(128, 128);
  picture.Clear(0xFF336699u);
  const std::string file = rig.Folder.File("o.bmp");
  WriteBmp32(file, picture);
  std::string text;
  for (int i = 0; i < 10; ++i)
    text += Section(i, {"ObjType=IMG", "Filename=" + file, "Motion=2", "MotionSpeed=100", "DirFlip=1"});
  TAnimObjects objects(rig.Environment);
  objects.LoadFromText(text);
  for (int i = 0; i < objects.Count(); ++i) {
    objects.SceneObject(i).SetDisplayRect({0, 0, 1920, 1080});
    objects.SceneObject(i).SetPictureSize(1920, 1080);
    objects.SceneObject(i).Start();
  }
  if (!threaded)
    for (int i = 0; i < 50; ++i) objects.StepObjects();
  TObjectDrawState draw;
  for (auto _ : state) {
    for (int i = 0; i < objects.Count(); ++i) {
      objects.SceneObject(i).GetDrawState(draw);
      benchmark::DoNotOptimize(draw.FrameRect);
    }
  }
  draw.Picture.reset();
}
BENCHMARK(BM_ObjectDrawStates)->Arg(0)->Arg(1)->Unit(benchmark::kNanosecond);

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const char* size : {"1024/768", "1920/1080", "3840/2160"}) {
    const std::string base = std::string("BM_MemcpyFrame/") + size;
    pairs.emplace_back(std::string("BM_WavePass/") + size, base);
    pairs.emplace_back(std::string("BM_RenderFrame/") + size, base);
  }
  pairs.emplace_back("BM_RenderFrameTo/1920/1080", "BM_MemcpyFrame/1920/1080");
  pairs.emplace_back("BM_RenderFrameTo/3840/2160", "BM_MemcpyFrame/3840/2160");
  pairs.emplace_back("BM_ReferenceWavePass/1920/1080", "BM_MemcpyFrame/1920/1080");
  pairs.emplace_back("BM_Prepare/1920/1080", "BM_MemcpyFrame/1920/1080");
  pairs.emplace_back("BM_ObjectPass/1920/1080", "BM_MemcpyFrame/1920/1080");
  pairs.emplace_back("BM_Prepare/3840/2160", "BM_MemcpyFrame/3840/2160");
  const std::vector<TRatioGoal> goals = {
      {"RenderFrame / memcpy", "1920x1080", "BM_RenderFrame/1920/1080", "BM_MemcpyFrame/1920/1080", 2.0},
      {"RenderFrame / memcpy", "3840x2160", "BM_RenderFrame/3840/2160", "BM_MemcpyFrame/3840/2160", 1.6},
      {"Prepare / memcpy", "1920x1080", "BM_Prepare/1920/1080", "BM_MemcpyFrame/1920/1080", 12.0},
      {"Prepare / memcpy", "3840x2160", "BM_Prepare/3840/2160", "BM_MemcpyFrame/3840/2160", 8.0},
  };
  return RunWithRatios(argc, argv, pairs, goals);
}
