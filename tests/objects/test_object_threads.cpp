// Objects on their workers, as the players run them: workers that step, pause
// and resume; re-initialisations that swap pictures while the render thread
// draws them; a failing re-initialisation that ends its worker; and a project
// destroyed while everything runs. These tests also run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "object_fixtures.h"
#include "objects/uObjectCollection.h"

namespace veldra {
namespace {

using namespace std::chrono_literals;

// Waits up to ten seconds for a condition; the deadline only guards against a hang.
template <typename F>
bool Eventually(F condition) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

TBitmap32 Square(uint32_t color) {
  TBitmap32 p(8, 8);
  p.Clear(color);
  return p;
}

// Threads read the real clock: the display cycle must see time pass.
TObjectEnvironment RealTime(TObjectRig& rig) {
  TObjectEnvironment e = rig.Environment;
  e.Clock = nullptr;
  e.Threaded = true;
  return e;
}

// The step count, read while the worker is paused between two steps; the
// worker runs on afterwards.
int32_t StepCountBetweenSteps(TAnimObject& o) {
  o.Worker->Pause();
  const int32_t n = o.StepCount;
  o.Worker->Resume();
  return n;
}

TEST(ObjectThreads, WorkerStepsPausesAndResumes) {
  TObjectRig rig;
  const TObjectEnvironment env = RealTime(rig);
  WriteBmp32(rig.Folder.File("a.bmp"), Square(0xFF102030));
  TAnimObjects objects(env);
  objects.LoadFromText(Section(0, {"ObjType=IMG", "Filename=" + rig.Folder.File("a.bmp"), "Motion=2"}));
  TAnimObject& o = objects.Item(0);
  o.SetDisplayRect({0, 0, 200, 100});
  o.SetPictureSize(200, 100);

  // Never started: Stop changes nothing.
  o.Stop();
  EXPECT_FALSE(o.Running);
  EXPECT_TRUE(o.Worker->Paused());

  o.Start();
  EXPECT_TRUE(o.Running);
  ASSERT_TRUE(Eventually([&] { return StepCountBetweenSteps(o) >= 5; }));
  o.Stop();
  EXPECT_FALSE(o.Running);
  const int32_t paused = o.StepCount;
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(o.StepCount, paused);  // a paused worker takes no step
  EXPECT_TRUE(o.Worker->Paused());
  o.Start();  // starting again initialises anew and runs
  EXPECT_LT(StepCountBetweenSteps(o), paused);
  ASSERT_TRUE(Eventually([&] { return StepCountBetweenSteps(o) >= 3; }));
}

TEST(ObjectThreads, AFailingReinitialisationEndsTheWorker) {
  TObjectRig rig;
  const TObjectEnvironment env = RealTime(rig);
  const std::string file = rig.Folder.File("a.bmp");
  WriteBmp32(file, Square(0xFF102030));
  TAnimObjects objects(env);
  // Shown for 0 s at a time: every visible step re-initialises the object.
  objects.LoadFromText(
      Section(0, {"ObjType=IMG", "Filename=" + file, "DisplayDurationType=1", "DisplayDurationSec=0", "Motion=9"}));
  TAnimObject& o = objects.Item(0);
  o.SetDisplayRect({0, 0, 200, 100});
  o.SetPictureSize(200, 100);
  o.Start();
  // Replace the picture by one that cannot be decoded, whole, by a rename.
  const std::string broken = rig.Folder.File("broken.tmp");
  std::ofstream(broken) << "BM but broken";
  std::filesystem::rename(broken, file);
  ASSERT_TRUE(Eventually([&] { return o.Worker->Ended(); }));
  EXPECT_FALSE(o.Visible);  // it was hidden when the re-initialisation began
  o.Stop();
  EXPECT_THROW(o.Start(), EObjectError);  // cannot decode now, so the start itself fails
}

// Everything at once: still and GIF objects that re-initialise on every
// visible step (new pictures, new animations) while this thread draws them,
// then the collection destroyed while the workers and timers run.
TEST(ObjectThreads, DrawingWhileWorkersSwapPicturesThenDestroying) {
  TObjectRig rig;
  const TObjectEnvironment env = RealTime(rig);
  WriteBmp32(rig.Folder.File("still.bmp"), Square(0xFF405060));
  TGifSpec gif;
  gif.Width = 6;
  gif.Height = 4;
  gif.Palette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
  gif.LoopCount = 0;
  for (int f = 0; f < 3; ++f)
    gif.Frames.push_back({f, 0, 3, 4, std::vector<uint8_t>(12, static_cast<uint8_t>(f + 1)), 2, 1, -1});
  WriteGif(rig.Folder.File("anim.gif"), gif);

  std::string text;
  for (int i = 0; i < 6; ++i) {
    const bool isGif = i % 2 == 1;
    text += Section(
        i, {isGif ? "ObjType=GIF" : "ObjType=IMG", "Filename=" + rig.Folder.File(isGif ? "anim.gif" : "still.bmp"),
            "Motion=" + std::to_string(i), "DisplayDurationType=1",
            i < 4 ? "DisplayDurationSec=0" : "DisplayDurationSec=60", "DirFlip=1", "AnimSpeed=28"});
  }
  auto objects = std::make_unique<TAnimObjects>(env);
  objects->LoadFromText(text);
  ASSERT_EQ(objects->Count(), 6);
  TBitmap32 frame(200, 100);
  for (int i = 0; i < objects->Count(); ++i) {
    objects->SceneObject(i).SetDisplayRect({0, 0, 200, 100});
    objects->SceneObject(i).SetPictureSize(100, 50);
    objects->SceneObject(i).Start();
  }
  TObjectDrawState state;
  int drawn = 0;
  const auto until = std::chrono::steady_clock::now() + 300ms;
  while (std::chrono::steady_clock::now() < until) {
    for (int i = 0; i < objects->Count(); ++i) {
      objects->SceneObject(i).GetDrawState(state);
      if (state.Visible) {
        DrawSceneObject(frame, state);
        ++drawn;
      }
    }
  }
  EXPECT_GT(drawn, 0);
  objects.reset();  // every worker and timer ends before the pictures go
}

}  // namespace
}  // namespace veldra
