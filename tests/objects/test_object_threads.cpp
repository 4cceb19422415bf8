// Objects on their workers, as the players run them: workers that step, pause
// and resume; re-initialisations that swap pictures while the render thread
// draws them; a failing re-initialisation that ends its worker; a project
// destroyed while everything runs; frames that never mix two steps; and leaf
// classes that need no destructor. These tests also run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "object_fixtures.h"
#include "objects/uAnimObjects.h"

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

// A leaf with members of its own and no destructor. Shown for 0 s at a time,
// it re-initialises at every step on its worker, writing those members and
// taking a while about it, so a worker that outlived the start of the
// object's destruction would write into members already gone (a race under
// ThreadSanitizer, a call into a half-destroyed object anywhere).
class TBusyObject : public TAnimImgObject {
 public:
  using TAnimImgObject::TAnimImgObject;
  std::string ClassName() const override { return "TBusyObject"; }
  void Initialize() override {
    History.push_back(StepCount);
    std::this_thread::sleep_for(1ms);
    Label = "initialised " + std::to_string(History.size());
    InitializeBase();
    ++Initializations;
  }
  void LoadFromText(std::string_view text) override { LoadFromParsed(std::make_shared<TIniText>(text)); }
  void LoadFromParsed(std::shared_ptr<const TIniText> params) override { LoadFromParsedCommon(std::move(params)); }

  std::vector<int32_t> History;
  std::string Label;
  std::atomic<int> Initializations{0};
};

TEST(ObjectThreads, TheCollectionEndsEveryWorkerBeforeALeafGoes) {
  TObjectRig rig;
  const TObjectEnvironment env = RealTime(rig);
  for (int round = 0; round < 10; ++round) {
    auto objects = std::make_unique<TAnimObjects>(env);
    std::vector<TBusyObject*> busy;
    for (int i = 0; i < 6; ++i) {
      auto o = std::make_unique<TBusyObject>(objects->Environment());
      busy.push_back(o.get());
      objects->Add(std::move(o));
      busy.back()->LoadFromText(Section(i, {"DisplayDurationType=1", "DisplayDurationSec=0"}));
      busy.back()->SetDisplayRect({0, 0, 200, 100});
      busy.back()->SetPictureSize(200, 100);
      busy.back()->Start();
    }
    // Every worker is re-initialising its object over and over when the
    // collection goes.
    ASSERT_TRUE(Eventually([&] {
      for (TBusyObject* o : busy)
        if (o->Initializations < 3) return false;
      return true;
    }));
    objects.reset();
  }
}

// A leaf that, at every initialisation, takes a square picture of the other
// of two sides and starts in the top-left corner of its area. Its picture's
// top-left corner then lies at (0, 0) of the frame whatever the side, and
// the frame rectangle is twice the picture (the frame is twice the scene's
// picture): a frame that took the size of one step and the position of
// another breaks this.
class TResizingObject : public TAnimImgObject {
 public:
  using TAnimImgObject::TAnimImgObject;
  std::string ClassName() const override { return "TResizingObject"; }
  void Initialize() override {
    FSide = FSide == 8 ? 20 : 8;
    auto pictures = std::make_shared<TPictureSet>();
    pictures->Picture = std::make_shared<TBitmap32>(FSide, FSide);
    pictures->MirrorBuffer = std::make_shared<TBitmap32>(FSide, FSide);
    PublishPictures(std::move(pictures));
    InitializeBase();
  }
  void LoadFromText(std::string_view text) override { LoadFromParsed(std::make_shared<TIniText>(text)); }
  void LoadFromParsed(std::shared_ptr<const TIniText> params) override { LoadFromParsedCommon(std::move(params)); }

 private:
  int32_t FSide = 20;
};

TEST(ObjectThreads, AFrameNeverMixesTheValuesOfTwoSteps) {
  TObjectRig rig;
  const TObjectEnvironment env = RealTime(rig);
  TAnimObjects objects(env);
  for (int i = 0; i < 4; ++i) {
    objects.Add(std::make_unique<TResizingObject>(objects.Environment()));
    objects.Item(i).LoadFromText(
        Section(i, {"DisplayDurationType=1", "DisplayDurationSec=0", "PosLeftType=1", "PosTopType=1"}));
    objects.Item(i).SetDisplayRect({0, 0, 200, 100});
    objects.Item(i).SetPictureSize(100, 50);
    objects.Item(i).Start();
  }
  TObjectDrawState state;
  int drawn = 0;
  bool seenSmall = false, seenLarge = false;
  const auto until = std::chrono::steady_clock::now() + 300ms;
  while (std::chrono::steady_clock::now() < until) {
    for (int i = 0; i < objects.Count(); ++i) {
      objects.SceneObject(i).GetDrawState(state);
      if (!state.Visible) continue;
      ++drawn;
      const int32_t side = state.Picture->Width();
      (side == 8 ? seenSmall : seenLarge) = true;
      ASSERT_EQ(state.FrameRect, (TRect{0, 0, 2 * side, 2 * side})) << "object " << i;
    }
  }
  EXPECT_GT(drawn, 0);
  EXPECT_TRUE(seenSmall && seenLarge);  // the workers did change the sizes meanwhile
}

}  // namespace
}  // namespace veldra
