// The animated objects: keys and their defaults, the collection, start
// positions and directions, walkers and motion kinds, the display cycle,
// facing, what the engine is given to draw, and still and GIF pictures.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>

#include "core/uRandom.h"
#include "object_fixtures.h"
#include "objects/uAnimObjects.h"
#include "objects/uGifObject.h"
#include "objects/uImgObject.h"
#include "objects/uObjectMotion.h"

namespace veldra {
namespace {

// An object without a picture file: Initialize runs only the base steps, with
// the picture size the test sets, so motion can be tested on its own.
class TProbeObject : public TAnimImgObject {
 public:
  using TAnimImgObject::TAnimImgObject;
  std::string ClassName() const override { return "TProbeObject"; }
  void Initialize() override {
    ++Initializations;
    InitializeBase();
  }
  void LoadFromText(std::string_view text) override { LoadFromParsed(std::make_shared<TIniText>(text)); }
  void LoadFromParsed(std::shared_ptr<const TIniText> params) override { LoadFromParsedCommon(std::move(params)); }
  using TAnimObject::AdvanceWalkers;
  int Initializations = 0;
};

// A probe read from one section, in a picture of 1000 x 500 shown at the same
// size, with a picture of picW x picH.
std::unique_ptr<TProbeObject> MakeProbe(TObjectRig& rig, const std::vector<std::string>& lines, int32_t picW = 0,
                                        int32_t picH = 0) {
  auto probe = std::make_unique<TProbeObject>(rig.Environment);
  probe->LoadFromText(Section(0, lines));
  probe->PicWidth = picW;
  probe->PicHeight = picH;
  probe->SetDisplayRect({0, 0, 1000, 500});
  probe->SetPictureSize(1000, 500);
  return probe;
}

// Replays the generator: the value of the n-th draw (counting from 0) after
// reseeding with seed, the draws before it having the given ranges.
int32_t ReplayDraw(uint64_t seed, const std::vector<int32_t>& before, int32_t range) {
  RandSeed(seed);
  for (int32_t r : before) Random(r);
  return Random(range);
}

// The draws Initialize makes before the start positions: WanderLimit and the two ranges.
const std::vector<int32_t> kBaseDraws = {300, 1000, 1000};

// ---------------------------------------------------------------------------
// Keys

TEST(ObjectKeys, DefaultsOfAnEmptySection) {
  TObjectRig rig;
  TGifObject gif(rig.Environment);
  gif.LoadFromText(Section(0, {"ObjType=GIF"}));
  TImgObject img(rig.Environment);
  img.LoadFromText(Section(0, {"ObjType=IMG"}));
  for (TAnimImgObject* o : {static_cast<TAnimImgObject*>(&gif), static_cast<TAnimImgObject*>(&img)}) {
    SCOPED_TRACE(o->ClassName());
    EXPECT_EQ(o->WidthSize, 100);
    EXPECT_EQ(o->HeightSize, 100);
    EXPECT_EQ(o->MotionRate, 10);
    EXPECT_EQ(o->PosLeft, 100);
    EXPECT_EQ(o->PosTop, 100);
    EXPECT_EQ(o->ObjFacing, 1);
    EXPECT_EQ(o->Opacity, 10);
    EXPECT_EQ(o->DisplaySec, 0);
    EXPECT_EQ(o->DisplayDurationType, 0);
    EXPECT_EQ(o->DisplayDurationSec, 60);
    EXPECT_EQ(o->DIsplayDurationCycle, 10);
    EXPECT_EQ(o->Motion, 0);
    EXPECT_EQ(o->MotionSpeed, 10);
    EXPECT_EQ(o->MotionAreaType, 0);
    EXPECT_FALSE(o->DirFlip);
    EXPECT_TRUE(o->Redisplay);
    EXPECT_TRUE(o->ResetPos);
    EXPECT_TRUE(o->RestrictArea);
    EXPECT_TRUE(o->Scaled);
    EXPECT_TRUE(o->Transparent);
    EXPECT_EQ(o->TransparentColor, 0);
    EXPECT_EQ(o->Filename, "");
    EXPECT_EQ(o->MoveAreaRect, (TRect{0, 0, 0, 0}));
  }
  EXPECT_EQ(gif.TransparentType, 0);
  EXPECT_EQ(img.TransparentType, 1);
  EXPECT_EQ(gif.AnimSpeed, 10);
  EXPECT_FALSE(gif.RefreshFrame);
}

TEST(ObjectKeys, EveryKeyIsReadIntoItsField) {
  TObjectRig rig;
  TGifObject o(rig.Environment);
  o.Index = 3;
  o.LoadFromText("[Obj2]\r\nOpacity=1\r\n" + Section(3, {"Left=5",
                                                         "Top=6",
                                                         "Width=7",
                                                         "Height=8",
                                                         "Scaled=0",
                                                         "MoveAreaRectleft=11",
                                                         "MoveAreaRecttop=12",
                                                         "MoveAreaRectright=13",
                                                         "MoveAreaRectbottom=14",
                                                         "WidthSize=150",
                                                         "HeightSize=50",
                                                         "Speed=500",
                                                         "InitialPos=9",
                                                         "InitialDir=6",
                                                         "PosLeftType=2",
                                                         "PosTopType=3",
                                                         "PosLeft=-40",
                                                         "PosTop=$20",
                                                         "ObjFacing=0",
                                                         "Opacity=7",
                                                         "DisplaySec=4",
                                                         "DisplayDurationType=1",
                                                         "DisplayDurationSec=9",
                                                         "DIsplayDurationCycle=3",
                                                         "Motion=258",
                                                         "MotionSpeed=0x1F",
                                                         "MotionAreaType=1",
                                                         "DirFlip=1",
                                                         "Redisplay=0",
                                                         "ResetPos=0",
                                                         "RestrictArea=0",
                                                         "ObjType=GIF",
                                                         "Filename=C:\\pics\\bird.gif",
                                                         "AnimSpeed=12",
                                                         "Transparent=0",
                                                         "TransparentType=2",
                                                         "TransparentColor=255",
                                                         "RefreshFrame=1"}));
  EXPECT_EQ(o.Width, 7);
  EXPECT_EQ(o.Height, 8);
  EXPECT_TRUE(o.Scaled);  // whatever the key holds
  EXPECT_EQ(o.MoveAreaRect, (TRect{11, 12, 13, 14}));
  EXPECT_EQ(o.WidthSize, 150);
  EXPECT_EQ(o.HeightSize, 50);
  EXPECT_EQ(o.MotionRate, 500);
  EXPECT_EQ(o.InitialPos, 0);  // never read
  EXPECT_EQ(o.InitialDir, 6);
  EXPECT_EQ(o.PosLeftType, 2);
  EXPECT_EQ(o.PosTopType, 3);
  EXPECT_EQ(o.PosLeft, -40);
  EXPECT_EQ(o.PosTop, 32);
  EXPECT_EQ(o.ObjFacing, 0);
  EXPECT_EQ(o.Opacity, 7);
  EXPECT_EQ(o.DisplaySec, 4);
  EXPECT_EQ(o.DisplayDurationType, 1);
  EXPECT_EQ(o.DisplayDurationSec, 9);
  EXPECT_EQ(o.DIsplayDurationCycle, 3);
  EXPECT_EQ(o.Motion, 2);  // 258 keeps its low 8 bits
  EXPECT_EQ(o.MotionSpeed, 31);
  EXPECT_EQ(o.MotionAreaType, 1);
  EXPECT_TRUE(o.DirFlip);
  EXPECT_FALSE(o.Redisplay);
  EXPECT_FALSE(o.ResetPos);
  EXPECT_FALSE(o.RestrictArea);
  EXPECT_EQ(o.Filename, "C:\\pics\\bird.gif");
  EXPECT_EQ(o.AnimSpeed, 12);
  EXPECT_FALSE(o.Transparent);
  EXPECT_EQ(o.TransparentType, 2);
  EXPECT_EQ(o.TransparentColor, 255);
  EXPECT_TRUE(o.RefreshFrame);
}

TEST(ObjectKeys, NamesIgnoreCaseAndTheFirstSectionCounts) {
  TObjectRig rig;
  TImgObject o(rig.Environment);
  o.LoadFromText("[obj0]\r\n  opacity = 5  \r\nMOTION=3\r\nOpacity=9\r\n[Obj0]\r\nMotionSpeed=77\r\n");
  EXPECT_EQ(o.Opacity, 5);
  EXPECT_EQ(o.Motion, 3);
  EXPECT_EQ(o.MotionSpeed, 10);  // only in the second "Obj0"
}

TEST(ObjectKeys, BadValuesGiveTheDefault) {
  TObjectRig rig;
  TImgObject o(rig.Environment);
  o.LoadFromText(Section(0, {"Opacity=half", "PosLeft=", "Motion=99999999999", "WidthSize=0x"}));
  EXPECT_EQ(o.Opacity, 10);
  EXPECT_EQ(o.PosLeft, 100);
  EXPECT_EQ(o.Motion, 0);
  EXPECT_EQ(o.WidthSize, 100);
}

TEST(ObjectKeys, SaveParamsWritesTheStoredLayout) {
  TObjectRig rig;
  TGifObject gif(rig.Environment);
  gif.Index = 1;
  gif.LoadFromText(Section(1, {"MotionSpeed=4", "Speed=40", "DirFlip=1", "Filename=obj1.gif", "PosLeft=10"}));
  // Never placed: ScaleX and ScaleY are 0, so Left and Top are 0.
  EXPECT_EQ(gif.SaveParams(),
            "[Obj1]\r\nLeft=0\r\nTop=0\r\nWidth=0\r\nHeight=0\r\nScaled=1\r\nMoveAreaRectleft=0\r\n"
            "MoveAreaRecttop=0\r\nMoveAreaRectright=0\r\nMoveAreaRectbottom=0\r\nWidthSize=100\r\nHeightSize=100\r\n"
            "Speed=40\r\nInitialPos=0\r\nInitialDir=0\r\nPosLeftType=0\r\nPosTopType=0\r\nPosLeft=10\r\nPosTop=100\r\n"
            "ObjFacing=1\r\nOpacity=10\r\nDisplaySec=0\r\nDisplayDurationType=0\r\nDisplayDurationSec=60\r\n"
            "DIsplayDurationCycle=10\r\nMotion=0\r\nMotionSpeed=4\r\nMotionAreaType=0\r\nDirFlip=1\r\nRedisplay=1\r\n"
            "ResetPos=1\r\nRestrictArea=1\r\nObjType=GIF\r\nFilename=obj1.gif\r\nAnimSpeed=10\r\nTransparent=1\r\n"
            "TransparentType=0\r\nTransparentColor=0\r\nRefreshFrame=0\r\n\r\n");

  TImgObject img(rig.Environment);
  const std::string text = img.SaveParams();
  EXPECT_NE(text.find("RestrictArea=0\r\nObjType=IMG\r\nFilename=\r\nTransparent=0\r\nTransparentType=0\r\n"
                      "TransparentColor=0\r\n\r\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("AnimSpeed"), std::string::npos);
  EXPECT_EQ(text.find("RefreshFrame"), std::string::npos);

  // What is written reads back into the same fields.
  TGifObject again(rig.Environment);
  again.Index = 1;
  again.LoadFromText(gif.SaveParams());
  EXPECT_EQ(again.SaveParams(), gif.SaveParams());
}

// ---------------------------------------------------------------------------
// The collection

TEST(ObjectCollection, OneObjectPerTypedSectionEachReadingItsOwn) {
  TObjectRig rig;
  TAnimObjects objects(rig.Environment);
  objects.LoadFromText(Section(0, {"ObjType=GIF", "Opacity=1"}) + Section(1, {"ObjType=IMG", "Opacity=2"}) +
                       Section(2, {"ObjType = GIF", "Opacity=3"}));
  ASSERT_EQ(objects.Count(), 3);
  const char* classes[] = {"TGifObject", "TImgObject", "TGifObject"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(objects.Item(i).Index, i);
    EXPECT_EQ(objects.ObjectClassName(i), classes[i]);
    EXPECT_EQ(objects.Item(i).Opacity, i + 1);
    EXPECT_EQ(&objects.SceneObject(i), &objects.Item(i));
  }
  objects.SetObjectFileName(1, "/tmp/pkg/obj1.bmp");
  EXPECT_EQ(objects.ObjectFileName(1), "/tmp/pkg/obj1.bmp");

  // Loading again replaces every object.
  objects.LoadFromText(Section(0, {"ObjType=IMG"}));
  EXPECT_EQ(objects.Count(), 1);
  EXPECT_EQ(objects.ObjectClassName(0), "TImgObject");
}

TEST(ObjectCollection, TypesMatchExactlyAndSectionsAreCountedByPosition) {
  struct TCase {
    const char* Name;
    std::string Text;
    int Count;
  };
  const TCase cases[] = {
      {"empty text", "", 0},
      {"lower-case type", Section(0, {"ObjType=gif"}), 0},
      {"missing type", Section(0, {"Filename=a.gif"}), 0},
      {"other type", Section(0, {"ObjType=PNG"}), 0},
      // Two sections, so "Obj0" and "Obj1" are looked up; "Obj5" never is.
      {"gap in the numbering", Section(0, {"ObjType=IMG"}) + Section(5, {"ObjType=IMG"}), 1},
      // A section of another name still counts towards how many are looked up.
      {"foreign section", "[Notes]\r\nx=1\r\n" + Section(1, {"ObjType=IMG"}), 1},
  };
  TObjectRig rig;
  for (const TCase& c : cases) {
    TAnimObjects objects(rig.Environment);
    objects.LoadFromText(c.Text);
    EXPECT_EQ(objects.Count(), c.Count) << c.Name;
  }
}

TEST(ObjectCollection, CountIsCapped) {
  std::string text;
  for (int i = 0; i < kMaxObjects + 10; ++i) text += Section(i, {"ObjType=IMG"});
  TObjectRig rig;
  TAnimObjects objects(rig.Environment);
  objects.LoadFromText(text);
  EXPECT_EQ(objects.Count(), kMaxObjects);
}

// ---------------------------------------------------------------------------
// Placement

TEST(ObjectPlacement, StartPositions) {
  // Area: the whole 1000 x 500 picture (no picture of its own, so hw = hh = 0).
  struct TCase {
    int Type;
    int32_t Expected;
  };
  const TCase fixed[] = {{0, 123}, {1, 0}, {2, 1000}, {3, 500}, {6, 123}, {255, 123}};
  TObjectRig rig;
  for (const TCase& c : fixed) {
    auto o = MakeProbe(rig, {"PosLeft=123", "PosLeftType=" + std::to_string(c.Type)});
    o->Initialize();
    EXPECT_EQ(o->PosLeft, c.Expected) << "type " << c.Type;
    EXPECT_EQ(o->PosX, c.Expected);
    EXPECT_EQ(o->BounceX, c.Expected);
    EXPECT_EQ(o->WanderX, c.Expected);
  }

  // Type 4 draws RandomRange(l, r): l + Random(r - l) after the three base draws.
  auto random = MakeProbe(rig, {"PosLeftType=4", "PosTopType=4"});
  random->Initialize();
  EXPECT_EQ(random->PosLeft, ReplayDraw(rig.Seed, kBaseDraws, 1000));
  EXPECT_EQ(random->PosTop, ReplayDraw(rig.Seed, {300, 1000, 1000, 1000}, 500));

  // Type 5 with l = 0 and r = 1000: p = 300 gives -300, p = 700 gives 1300.
  for (const auto& [p, expected] : {std::pair{300, -300}, std::pair{700, 1300}}) {
    uint64_t seed = 0;
    while (ReplayDraw(seed, kBaseDraws, 1000) != p) ++seed;
    TObjectRig seeded(seed);
    auto o = MakeProbe(seeded, {"PosLeftType=5"});
    o->Initialize();
    EXPECT_EQ(o->PosLeft, expected) << "p = " << p;
  }
}

TEST(ObjectPlacement, AreaFollowsRestrictAndSizes) {
  TObjectRig rig;
  // Picture 41 x 20: hw = 20, hh = 10; drawn at 50 % wide: round(20 * 50 / 100) = 10.
  auto inside = MakeProbe(rig,
                          {"MotionAreaType=1", "MoveAreaRectleft=100", "MoveAreaRecttop=50", "MoveAreaRectright=300",
                           "MoveAreaRectbottom=150", "WidthSize=50"},
                          41, 20);
  inside->Initialize();
  EXPECT_EQ(inside->Area, (TRect{120, 60, 290, 140}));
  auto outside = MakeProbe(rig, {"RestrictArea=0", "HeightSize=25"}, 41, 20);
  outside->Initialize();
  // round(10 * 25 / 100) = round(2.5) = 2 (ties to even).
  EXPECT_EQ(outside->Area, (TRect{-20, -10, 1020, 502}));
}

TEST(ObjectPlacement, InitialDirections) {
  // 0 means the random sign drawn in Initialize.
  const int expected[][2] = {{0, 0}, {-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, -1}, {1, -1}, {-1, 1}, {1, 1}, {0, 0}};
  TObjectRig rig;
  const int drawnX = ReplayDraw(rig.Seed, kBaseDraws, 2) == 0 ? -1 : 1;
  const int drawnY = ReplayDraw(rig.Seed, {300, 1000, 1000, 2}, 2) == 0 ? -1 : 1;
  for (int dir = 0; dir <= 9; ++dir) {
    auto o = MakeProbe(rig, {"InitialDir=" + std::to_string(dir)});
    o->Initialize();
    const int wantX = expected[dir][0] != 0 ? expected[dir][0] : drawnX;
    const int wantY = expected[dir][1] != 0 ? expected[dir][1] : drawnY;
    EXPECT_EQ(o->BounceDirX, wantX) << dir;
    EXPECT_EQ(o->BounceDirY, wantY) << dir;
    EXPECT_EQ(o->StartDirX, wantX);
    EXPECT_EQ(o->WanderDirX, wantX);
    EXPECT_EQ(o->StartDirY, wantY);
    EXPECT_EQ(o->WanderDirY, wantY);
  }
}

TEST(ObjectPlacement, SpeedKeyIsReplacedByMotionSpeed) {
  TObjectRig rig;
  auto o = MakeProbe(rig, {"Speed=500", "MotionSpeed=10"});
  EXPECT_EQ(o->MotionRate, 500);
  o->Initialize();
  EXPECT_EQ(o->MotionRate, 100);
  EXPECT_DOUBLE_EQ(o->ScaleX, 1.0);
}

// ---------------------------------------------------------------------------
// Motion

// Steps a probe n times, calling check(previous x, previous y) after each step.
template <typename F>
void StepProbe(TProbeObject& o, int n, F check) {
  for (int i = 0; i < n; ++i) {
    const double x = o.PosX, y = o.PosY;
    o.Step();
    check(x, y);
  }
}

TEST(ObjectMotion, BouncerTurnsAtTheSidesAndMayLieOneStepBeyond) {
  TObjectRig rig;
  auto o = MakeProbe(rig, {"Motion=2", "MotionSpeed=100", "MotionAreaType=1", "MoveAreaRectright=100",
                           "MoveAreaRectbottom=50", "PosLeftType=3", "PosTopType=3"});
  o->Initialize();
  const double maxStep = 999 * 1000 / 100000.0;  // Random(1000) * MotionRate / 100000
  int turnsX = 0, lastDir = o->BounceDirX;
  StepProbe(*o, 20000, [&](double, double) {
    ASSERT_EQ(o->PosX, o->BounceX);
    ASSERT_EQ(o->PosY, o->BounceY);
    ASSERT_GE(o->BounceX, 0 - maxStep);
    ASSERT_LE(o->BounceX, 100 + maxStep);
    ASSERT_GE(o->BounceY, 0 - maxStep);
    ASSERT_LE(o->BounceY, 50 + maxStep);
    if (o->BounceDirX != lastDir) {
      ++turnsX;
      lastDir = o->BounceDirX;
    }
  });
  EXPECT_GT(turnsX, 10);
  EXPECT_EQ(o->StepCount, 20000);
}

// A picture larger than its area: the limits of its centre cross (the left
// above the right), and every move of the bouncer and the wanderer turns back
// at once, so both hover within a step of the right and bottom limits, as the
// packer's note on such a set-up says.
TEST(ObjectMotion, WhenTheLimitsCrossBouncingAndWanderingHoverAtTheUpperOnes) {
  TObjectRig rig;
  for (const char* motion : {"Motion=1", "Motion=2"}) {
    SCOPED_TRACE(motion);
    // A 200 x 100 picture in an area of 100 x 50: the centre's limits run from 100 down to 0, and 50 down to 0.
    auto o = MakeProbe(rig,
                       {motion, "MotionSpeed=100", "MotionAreaType=1", "MoveAreaRectright=100", "MoveAreaRectbottom=50",
                        "PosLeftType=1", "PosTopType=1"},
                       200, 100);
    o->Initialize();
    ASSERT_EQ(o->Area, (TRect{100, 50, 0, 0}));
    const double maxStep = 999 * 1000 / 100000.0;  // Random(1000) * MotionRate / 100000
    int step = 0;
    StepProbe(*o, 3000, [&](double, double) {
      if (++step < 100) return;  // on its way from the start at the lower limits
      ASSERT_LE(std::fabs(o->PosX), maxStep) << step;
      ASSERT_LE(std::fabs(o->PosY), maxStep) << step;
    });
  }
}

TEST(ObjectMotion, SingleAxisKindsAndStillKinds) {
  struct TCase {
    int Motion;
    bool MovesX, MovesY;
  };
  const TCase cases[] = {{0, false, false}, {3, true, false},  {4, false, true},   {5, true, false},
                         {6, false, true},  {8, false, false}, {10, false, false}, {255, false, false}};
  TObjectRig rig;
  for (const TCase& c : cases) {
    auto o = MakeProbe(rig, {"Motion=" + std::to_string(c.Motion), "PosLeft=500", "PosTop=250"});
    o->Initialize();
    StepProbe(*o, 200, [](double, double) {});
    EXPECT_EQ(o->PosX != 500, c.MovesX) << c.Motion;
    EXPECT_EQ(o->PosY != 250, c.MovesY) << c.Motion;
    EXPECT_EQ(o->StepCount, 200);  // the walkers advance whatever the kind
  }
}

TEST(ObjectMotion, WandererStaysNearItsAreaAndPicksCourses) {
  TObjectRig rig;
  auto o =
      MakeProbe(rig, {"Motion=1", "MotionSpeed=50", "MotionAreaType=1", "MoveAreaRectleft=100", "MoveAreaRecttop=100",
                      "MoveAreaRectright=200", "MoveAreaRectbottom=150", "PosLeftType=3", "PosTopType=3"});
  o->Initialize();
  const double maxStep = 999 * 500 / 100000.0;
  bool sawStillY = false;
  StepProbe(*o, 20000, [&](double, double) {
    ASSERT_EQ(o->PosX, o->WanderX);
    ASSERT_EQ(o->PosY, o->WanderY);
    ASSERT_GE(o->WanderX, 100 - maxStep);
    ASSERT_LE(o->WanderX, 200 + maxStep);
    ASSERT_GE(o->WanderY, 100 - maxStep);
    ASSERT_LE(o->WanderY, 150 + maxStep);
    ASSERT_TRUE(o->WanderDirY >= -1 && o->WanderDirY <= 1);
    ASSERT_TRUE(o->WanderDirX == -1 || o->WanderDirX == 1);
    ASSERT_LE(o->WanderSteps, o->WanderLimit);
    if (o->WanderDirY == 0) sawStillY = true;
  });
  EXPECT_TRUE(sawStillY);
}

TEST(ObjectMotion, CrossingKeepsItsStartDirection) {
  // Motion 5 with InitialDir 2 travels right and reappears at the left side.
  TObjectRig rig;
  auto o = MakeProbe(rig, {"Motion=5", "InitialDir=2", "MotionAreaType=1", "MoveAreaRectright=100",
                           "MoveAreaRectbottom=50", "PosTop=25"});
  o->Initialize();
  int jumps = 0;
  StepProbe(*o, 5000, [&](double x, double y) {
    ASSERT_EQ(o->PosY, y);
    if (o->PosX < x) {
      // Only the turn of the bouncer at the right side moves it back: to the left side.
      ASSERT_GT(x, 90.0);
      ASSERT_LT(o->PosX, 10.0);
      ++jumps;
    }
  });
  EXPECT_GT(jumps, 3);
}

TEST(ObjectMotion, EllipseTurnsOnceIn3600StepsClockwiseFromTheBottom) {
  // Area 0..1000 x 0..500 with a 100 x 50 picture and RestrictArea 0:
  // Area = (-50, -25, 1050, 525), so cx = 500, cy = 250, rx = 550 - 50 = 500, ry = 275 - 25 = 250.
  TObjectRig rig;
  auto o = MakeProbe(rig, {"Motion=7", "RestrictArea=0"}, 100, 50);
  o->Initialize();
  o->Step();
  // One step: a = -0.1 degree, so x moves left of the bottom point (clockwise on screen).
  EXPECT_NEAR(o->PosX, 500 + 500 * std::sin(-0.1 * std::numbers::pi / 180), 1e-9);
  EXPECT_LT(o->PosX, 500.0);
  EXPECT_NEAR(o->PosY, 250 + 250 * std::cos(-0.1 * std::numbers::pi / 180), 1e-9);
  StepProbe(*o, 899, [](double, double) {});
  EXPECT_NEAR(o->PosX, 0.0, 1e-9);  // a = -90 degrees: the left end
  EXPECT_NEAR(o->PosY, 250.0, 1e-9);
  StepProbe(*o, 2700, [](double, double) {});
  EXPECT_NEAR(o->PosX, 500.0, 1e-9);  // a full turn: the bottom again
  EXPECT_NEAR(o->PosY, 500.0, 1e-9);
}

TEST(ObjectMotion, JitterMovesInTenthsAndIsNotBounded) {
  TObjectRig rig;
  auto o = MakeProbe(
      rig, {"Motion=9", "MotionAreaType=1", "MoveAreaRectright=10", "MoveAreaRectbottom=10", "PosLeft=5", "PosTop=5"});
  o->Initialize();
  double farthest = 0;
  StepProbe(*o, 100000, [&](double x, double y) {
    // (Random(9) - 4) * 100 / 1000: a multiple of 0.1 between -0.4 and 0.4.
    const double dx = o->PosX - x, dy = o->PosY - y;
    ASSERT_LE(std::fabs(dx), 0.4 + 1e-9);
    ASSERT_LE(std::fabs(dy), 0.4 + 1e-9);
    ASSERT_NEAR(dx * 10, std::round(dx * 10), 1e-6);
    farthest = std::max(farthest, std::fabs(o->PosX - 5));
  });
  EXPECT_GT(farthest, 10.0);  // it drifted out of its 10-pixel area
}

// ---------------------------------------------------------------------------
// Display cycle (the clock moves 100 ms per step)

// Visible state after each of n steps.
std::vector<bool> Cycle(TObjectRig& rig, TProbeObject& o, int n) {
  std::vector<bool> shown;
  for (int i = 0; i < n; ++i) {
    rig.Clock.Advance(100);
    o.Step();
    shown.push_back(o.Visible);
  }
  return shown;
}

// The steps (1-based tenths of a second) at which the visible state changed.
std::vector<int> Changes(const std::vector<bool>& shown, bool initial) {
  std::vector<int> at;
  bool last = initial;
  for (size_t i = 0; i < shown.size(); ++i)
    if (shown[i] != last) {
      at.push_back(static_cast<int>(i) + 1);
      last = shown[i];
    }
  return at;
}

TEST(ObjectDisplay, LimitedDisplayWithRedisplayAndReset) {
  TObjectRig rig;
  auto o = MakeProbe(rig, {"DisplaySec=10", "DisplayDurationType=1", "DisplayDurationSec=80", "Redisplay=1",
                           "ResetPos=1", "Motion=2"});
  o->Initialize();
  EXPECT_FALSE(o->Visible);
  const auto shown = Cycle(rig, *o, 2000);
  // Shown at 10 s, hidden at 90 s, shown at 100 s, hidden at 180 s, shown at 190 s.
  EXPECT_EQ(Changes(shown, false), (std::vector<int>{100, 900, 1000, 1800, 1900}));
  EXPECT_EQ(o->Initializations, 3);  // start, and at 90 s and 180 s
}

TEST(ObjectDisplay, WithoutRedisplayTheObjectRetires) {
  TObjectRig rig;
  auto o = MakeProbe(rig, {"DisplaySec=10", "DisplayDurationType=1", "DisplayDurationSec=80", "Redisplay=0"});
  o->Initialize();
  const auto shown = Cycle(rig, *o, 3000);
  EXPECT_EQ(Changes(shown, false), (std::vector<int>{100, 900}));
  EXPECT_EQ(o->ShowTick, TAnimObject::kNever);
}

TEST(ObjectDisplay, WithoutResetTheObjectSkipsOneStepAndContinues) {
  TObjectRig rig;
  auto o = MakeProbe(rig, {"DisplayDurationType=1", "DisplayDurationSec=60", "ResetPos=0", "Motion=2"});
  o->Initialize();
  EXPECT_TRUE(o->Visible);
  std::vector<bool> shown;
  double xBefore = 0, xAfter = 0;
  for (int i = 1; i <= 1200; ++i) {
    rig.Clock.Advance(100);
    if (i == 600) xBefore = o->PosX;
    o->Step();
    if (i == 600) xAfter = o->PosX;
    shown.push_back(o->Visible);
  }
  EXPECT_EQ(Changes(shown, true), (std::vector<int>{600, 601, 1200}));
  EXPECT_EQ(xAfter, xBefore);  // hidden for that step: it did not move
  EXPECT_EQ(o->Initializations, 1);
}

TEST(ObjectDisplay, ShownForGoodWithoutALimit) {
  TObjectRig rig;
  auto o = MakeProbe(rig, {"DisplaySec=2", "DisplayDurationType=2", "DisplayDurationSec=1"});
  o->Initialize();
  EXPECT_EQ(Changes(Cycle(rig, *o, 500), false), (std::vector<int>{20}));
}

// ---------------------------------------------------------------------------
// Facing

TEST(ObjectFacing, Rules) {
  struct TCase {
    uint8_t Facing;
    bool DirFlip;
    int32_t Old, Now;
    bool Was, Expected;
  };
  const TCase cases[] = {
      {1, true, 10, 9, false, true},   {1, true, 10, 11, true, false},  {1, true, 10, 10, true, true},
      {1, true, 10, 10, false, false}, {1, false, 10, 9, false, false}, {0, true, 10, 11, false, true},
      {0, true, 10, 9, true, false},   {0, true, 10, 10, true, true},   {0, false, 10, 11, true, false},
      {2, true, 10, 9, false, false},  {2, true, 10, 11, true, true},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(FacingFlipped(c.Facing, c.DirFlip, c.Old, c.Now, c.Was), c.Expected)
        << int(c.Facing) << " " << c.DirFlip << " " << c.Old << "->" << c.Now << " was " << c.Was;
}

TEST(ObjectFacing, CrossingLeftIsDrawnMirrored) {
  TObjectRig rig;
  auto o = MakeProbe(rig, {"Motion=3", "InitialDir=1", "DirFlip=1", "MotionSpeed=100", "PosLeftType=3"}, 10, 10);
  o->Initialize();
  bool sawLeft = false, sawRight = false;
  for (int i = 0; i < 2000; ++i) {
    const int32_t old = o->ScreenLeft();
    const bool was = o->Flipped;
    o->Step();
    const int32_t now = o->ScreenLeft();
    if (now < old) {
      ASSERT_TRUE(o->Flipped);
      sawLeft = true;
    }
    if (now > old) {
      ASSERT_FALSE(o->Flipped);
      sawRight = true;
    }
    if (now == old) {
      ASSERT_EQ(o->Flipped, was);
    }
  }
  EXPECT_TRUE(sawRight);
  EXPECT_TRUE(sawLeft);
}

// ---------------------------------------------------------------------------
// Drawing state and still pictures

// A 20 x 10 picture: column x, row y has red x and green y; the bottom-left
// pixel, and the pixel at (5, 5), hold the key colour.
TBitmap32 KeyedPicture() {
  TBitmap32 p(20, 10);
  for (int32_t y = 0; y < 10; ++y)
    for (int32_t x = 0; x < 20; ++x) p.SetPixel(x, y, 0xFF000000u | (uint32_t(x) << 16) | (uint32_t(y) << 8) | 7);
  p.SetPixel(0, 9, 0xFF123456);
  p.SetPixel(5, 5, 0xFF123456);
  return p;
}

std::unique_ptr<TImgObject> MakeImage(TObjectRig& rig, const std::vector<std::string>& lines) {
  WriteBmp32(rig.Folder.File("obj0.bmp"), KeyedPicture());
  auto o = std::make_unique<TImgObject>(rig.Environment);
  std::vector<std::string> all = {"ObjType=IMG", "Filename=" + rig.Folder.File("obj0.bmp")};
  all.insert(all.end(), lines.begin(), lines.end());
  o->LoadFromText(Section(0, all));
  o->SetDisplayRect({0, 0, 800, 600});
  o->SetPictureSize(400, 300);
  return o;
}

TEST(ObjectDrawing, ADefaultObjectSitsStillAtItsStartScaledToTheFrame) {
  TObjectRig rig;
  auto o = MakeImage(rig, {});
  o->Start();
  for (int i = 0; i < 100; ++i) o->Worker->StepByHand();
  TObjectDrawState state;
  o->GetDrawState(state);
  EXPECT_TRUE(state.Visible);
  // Scale 2: L = round(2 * (100 - 10)) = 180, T = round(2 * (100 - 5)) = 190,
  // R = round(180 + 20 * 2) = 220, B = round(190 + 10 * 2) = 210.
  EXPECT_EQ(state.FrameRect, (TRect{180, 190, 220, 210}));
  EXPECT_EQ(state.MasterAlpha, 255u);
  EXPECT_EQ(state.Filter, TResampleFilter::Draft);
  ASSERT_TRUE(state.Picture);
  EXPECT_EQ(*state.Picture, KeyedPicture());
  EXPECT_TRUE(state.KeyApplies);
  EXPECT_EQ(state.KeyColor, 0xFF123456u);
  EXPECT_EQ(o->StepCount, 100);
}

TEST(ObjectDrawing, MasterAlphaFromOpacity) {
  // round(Opacity * 2550 / 100), ties to even, low 8 bits.
  const std::pair<int32_t, uint32_t> cases[] = {
      {0, 0},   {1, 26},  {2, 51},  {3, 76},  {4, 102},  {5, 128},
      {6, 153}, {7, 178}, {8, 204}, {9, 230}, {10, 255}, {11, 24},  // 280.5 -> 280 -> 0x18
      {-1, 230}};                                                   // -25.5 -> -26 -> 0xE6
  TObjectRig rig;
  for (const auto& [opacity, m] : cases) {
    TImgObject o(rig.Environment);
    o.LoadFromText(Section(0, {"Opacity=" + std::to_string(opacity)}));
    EXPECT_EQ(o.MasterAlpha(), m) << opacity;
  }
}

TEST(ObjectDrawing, KeyColourOfStillPictures) {
  struct TCase {
    std::vector<std::string> Lines;
    bool Applies;
    uint32_t Key;
  };
  const TCase cases[] = {
      {{"TransparentType=0"}, true, 0xFF123456},
      {{"TransparentType=1"}, true, 0xFF123456},
      {{"TransparentType=3"}, true, 0xFF123456},
      {{"TransparentType=2", "TransparentColor=255"}, true, 0xFFFF0000},          // pure red as 0x00BBGGRR
      {{"TransparentType=2", "TransparentColor=$0100FF80"}, true, 0xFF80FF00},    // the top byte is not a colour
      {{"TransparentType=2", "TransparentColor=-2147483643"}, true, 0xFFFFFFFF},  // system colour 5, the window
      {{"Transparent=0"}, false, 0xFF123456},
  };
  TObjectRig rig;
  for (const TCase& c : cases) {
    auto o = MakeImage(rig, c.Lines);
    o->Start();
    TObjectDrawState state;
    o->GetDrawState(state);
    EXPECT_EQ(state.KeyApplies, c.Applies) << c.Lines[0];
    EXPECT_EQ(state.KeyColor, c.Key) << c.Lines[0];
    EXPECT_EQ(o->KeyColor, c.Key);
  }
}

TEST(ObjectDrawing, FlippedObjectsDrawTheMirror) {
  TObjectRig rig;
  auto o = MakeImage(rig, {});
  o->Start();
  o->Flipped = true;
  TObjectDrawState state;
  o->GetDrawState(state);
  const TBitmap32 picture = KeyedPicture();
  ASSERT_TRUE(state.Picture);
  for (int32_t y = 0; y < 10; ++y)
    for (int32_t x = 0; x < 20; ++x) ASSERT_EQ(state.Picture->Pixel(x, y), picture.Pixel(19 - x, y));
  EXPECT_EQ(state.KeyColor, 0xFF123456u);  // the same key, taken from the unmirrored picture
}

TEST(ObjectDrawing, MissingAndBrokenPictures) {
  TObjectRig rig;
  // No file anywhere: never placed, nothing drawn, and starting does not fail.
  TImgObject missing(rig.Environment);
  missing.LoadFromText(Section(0, {"ObjType=IMG", "Filename=C:\\scenes\\nothing.bmp", "PosLeft=7"}));
  missing.Start();
  EXPECT_EQ(missing.PosX, 0.0);
  EXPECT_EQ(missing.PicWidth, 0);
  EXPECT_EQ(missing.Filename, rig.Folder.File("images") + "/nothing.bmp");

  // The same name in the images folder is found there.
  WriteBmp32(rig.Folder.File("images/found.bmp"), KeyedPicture());
  TImgObject found(rig.Environment);
  found.LoadFromText(Section(0, {"Filename=C:\\gone\\found.bmp"}));
  found.Start();
  EXPECT_EQ(found.PicWidth, 20);

  // A file that exists but cannot be decoded fails the start.
  std::ofstream(rig.Folder.File("broken.bmp")) << "BM not really";
  TImgObject broken(rig.Environment);
  broken.LoadFromText(Section(0, {"Filename=" + rig.Folder.File("broken.bmp")}));
  EXPECT_THROW(broken.Start(), EObjectError);
  EXPECT_EQ(broken.PicWidth, 0);
}

// ---------------------------------------------------------------------------
// Loading failures

TEST(ObjectLoading, BothKindsFailNamingTheObjectAndTheFile) {
  TObjectRig rig;
  const std::string bmp = rig.Folder.File("broken.bmp"), gif = rig.Folder.File("broken.gif");
  std::ofstream(bmp) << "BM not really";
  std::ofstream(gif) << "GIF89a and then nothing useful";
  TAnimObjects objects(rig.Environment);
  objects.LoadFromText(Section(0, {"ObjType=IMG"}) + Section(1, {"ObjType=IMG", "Filename=" + bmp}) +
                       Section(2, {"ObjType=GIF", "Filename=" + gif}));
  for (int i : {1, 2}) {
    TAnimObject& o = objects.Item(i);
    o.SetDisplayRect({0, 0, 100, 100});
    o.SetPictureSize(100, 100);
    try {
      o.Start();
      ADD_FAILURE() << o.ClassName() << " started";
    } catch (const EObjectError& e) {
      EXPECT_EQ(e.ObjectName, "Obj" + std::to_string(i));
      EXPECT_EQ(e.FileName, i == 1 ? bmp : gif);
      const std::string what = e.what();
      EXPECT_EQ(what.rfind(e.ObjectName + ": " + e.FileName + ": ", 0), 0u) << what;
      EXPECT_GT(what.size(), e.ObjectName.size() + e.FileName.size() + 4) << "the reason is missing";
      // The file is named once, though the picture decoder's message names it too.
      EXPECT_EQ(what.find(e.FileName, e.ObjectName.size() + 2 + e.FileName.size()), std::string::npos) << what;
      EXPECT_EQ(e.Reason.find(e.FileName), std::string::npos) << e.Reason;
    }
  }
}

TEST(ObjectLoading, AFailingReinitialisationIsReportedAndEndsTheWorker) {
  TObjectRig rig;
  TReportLog log;
  const std::string file = rig.Folder.File("a.bmp");
  WriteBmp32(file, KeyedPicture());
  TImgObject o(rig.Environment);
  o.LoadFromText(Section(0, {"Filename=" + file, "DisplayDurationType=1", "DisplayDurationSec=0"}));
  o.SetDisplayRect({0, 0, 100, 100});
  o.SetPictureSize(100, 100);
  o.Start();
  std::ofstream(file, std::ios::trunc) << "BM but broken";
  o.Worker->StepByHand();
  EXPECT_TRUE(o.Worker->Ended());
  EXPECT_FALSE(o.Visible);
  ASSERT_EQ(log.Lines.size(), 1u);
  EXPECT_EQ(log.Lines[0].rfind("object worker: Obj0: " + file + ": ", 0), 0u) << log.Lines[0];
}

}  // namespace
}  // namespace veldra
