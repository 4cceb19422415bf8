// GIF objects: how the keys edit the frames, the picture the animation paints,
// its timing on the object's clock, the key colour that is always applied,
// mirroring of the current frame, and what a scene draws from its objects.
#include <gtest/gtest.h>

#include <fstream>

#include "core/uBlend.h"
#include "engine/engine_fixtures.h"
#include "engine/uAnimEngine.h"
#include "object_check_scene.h"
#include "object_fixtures.h"
#include "objects/uAnimObjects.h"
#include "objects/uGifObject.h"

namespace veldra {
namespace {

// Palette: 0 white, 1 red, 2 blue, 3 pure yellow.
const std::vector<uint32_t> kPalette = {0xFFFFFF, 0xFF0000, 0x0000FF, 0xFFFF00};

// A 4 x 2 logical screen; frame 0 covers the left 2 x 2 (bottom-left pixel
// blue), frame 1 the right 2 x 2 in red. Both store transparent index 3, with
// the flag off, and a delay of 10.
TGifSpec TwoFrames() {
  TGifSpec spec;
  spec.Width = 4;
  spec.Height = 2;
  spec.Palette = kPalette;
  spec.Frames = {{0, 0, 2, 2, {1, 0, 2, 3}, 1, 10, -1}, {2, 0, 2, 2, {1, 1, 1, 1}, 1, 10, -1}};
  for (auto& f : spec.Frames) f.TransparentIndex = -1;
  return spec;
}

std::unique_ptr<TGifObject> MakeGif(TObjectRig& rig, const TGifSpec& spec, const std::vector<std::string>& lines) {
  WriteGif(rig.Folder.File("obj0.gif"), spec);
  auto o = std::make_unique<TGifObject>(rig.Environment);
  std::vector<std::string> all = {"ObjType=GIF", "Filename=" + rig.Folder.File("obj0.gif")};
  all.insert(all.end(), lines.begin(), lines.end());
  o->LoadFromText(Section(0, all));
  o->SetDisplayRect({0, 0, 100, 100});
  o->SetPictureSize(100, 100);
  return o;
}

// Picture colours are painted with alpha 0.
constexpr uint32_t kWhite = 0x00FFFFFF, kRed = 0x00FF0000, kBlue = 0x000000FF;

TEST(GifObject, KeysEditTheFrames) {
  struct TCase {
    const char* Name;
    std::vector<std::string> Lines;
    bool Flag;
    int Index;
    int Disposal;
  };
  const TCase cases[] = {
      {"as stored", {"TransparentType=0"}, true, 0, 1},
      {"not transparent", {"Transparent=0"}, false, 0, 1},
      {"bottom-left colour", {"TransparentType=1"}, true, 2, 1},
      {"named colour", {"TransparentType=2", "TransparentColor=$FF0000"}, true, 2, 1},  // blue as 0x00BBGGRR
      {"colour not in the table", {"TransparentType=2", "TransparentColor=$123456"}, false, 0, 1},
      {"refresh", {"RefreshFrame=1"}, true, 0, 2},
  };
  for (const TCase& c : cases) {
    TObjectRig rig;
    TGifSpec spec = TwoFrames();
    for (auto& f : spec.Frames) f.TransparentIndex = -1;
    auto o = MakeGif(rig, spec, c.Lines);
    o->Start();
    ASSERT_TRUE(o->GifImage) << c.Name;
    for (const TGifFrame& frame : o->GifImage->Frames) {
      ASSERT_EQ(frame.Controls.size(), 1u);
      EXPECT_EQ(frame.Controls[0].TransparentFlag, c.Flag) << c.Name;
      EXPECT_EQ(frame.Controls[0].TransparentIndex, c.Index) << c.Name;
      EXPECT_EQ(frame.Controls[0].Disposal, c.Disposal) << c.Name;
    }
  }
}

TEST(GifObject, PictureStartsWithTheFirstFrameOverTheBackdrop) {
  TObjectRig rig;
  auto o = MakeGif(rig, TwoFrames(), {"TransparentType=1"});
  o->Start();
  EXPECT_EQ(o->PicWidth, 4);
  EXPECT_EQ(o->PicHeight, 2);
  EXPECT_EQ(o->KeyColor, kGifBackdrop);
  TObjectDrawState state;
  o->GetDrawState(state);
  ASSERT_TRUE(state.Picture);
  // Frame 0 with blue (index 2) transparent; the right half is not drawn yet.
  const uint32_t expected[2][4] = {{kRed, kWhite, kGifBackdrop, kGifBackdrop},
                                   {kGifBackdrop, 0x00FFFF00, kGifBackdrop, kGifBackdrop}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(state.Picture->Pixel(x, y), expected[y][x]) << x << "," << y;
  EXPECT_TRUE(state.KeyApplies);
  EXPECT_EQ(state.KeyColor, kGifBackdrop);
  EXPECT_EQ(state.Filter, TResampleFilter::Nearest);
}

TEST(GifObject, FramesFollowTheObjectsClock) {
  // AnimSpeed 10 plays at the file's timing: a delay of 10 lasts 120 ms; 5 doubles it.
  for (const auto& [speed, wait] : {std::pair{10, 120u}, std::pair{5, 240u}, std::pair{12, 60u}}) {
    TObjectRig rig;
    auto o = MakeGif(rig, TwoFrames(), {"AnimSpeed=" + std::to_string(speed)});
    o->Start();
    TObjectDrawState state;
    rig.Clock.Advance(wait - 1);
    o->GetDrawState(state);
    EXPECT_EQ(state.Picture->Pixel(2, 0), kGifBackdrop) << speed;
    rig.Clock.Advance(1);
    o->GetDrawState(state);
    EXPECT_EQ(state.Picture->Pixel(2, 0), kRed) << speed;
  }
  TObjectRig rig;
  auto frozen = MakeGif(rig, TwoFrames(), {"AnimSpeed=0"});
  frozen->Start();
  rig.Clock.Advance(100000);
  TObjectDrawState state;
  frozen->GetDrawState(state);
  EXPECT_EQ(state.Picture->Pixel(2, 0), kGifBackdrop);
}

TEST(GifObject, YellowIsNeverDrawnAndTheMirrorFollowsTheFrame) {
  TObjectRig rig;
  auto o = MakeGif(rig, TwoFrames(), {"Transparent=0"});
  o->Start();
  rig.Clock.Advance(120);
  o->Flipped = true;
  TObjectDrawState state;
  o->GetDrawState(state);
  // The mirror of the picture after frame 1: columns reversed.
  const uint32_t expected[2][4] = {{kRed, kRed, kWhite, kRed}, {kRed, kRed, 0x00FFFF00, kBlue}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(state.Picture->Pixel(x, y), expected[y][x]) << x << "," << y;

  // Drawn over a grey frame: the yellow pixel (bottom row, mirrored column 2)
  // leaves the frame as it was, every other pixel replaces it opaquely.
  TBitmap32 frame(4, 2);
  frame.Clear(0xFF808080);
  state.FrameRect = {0, 0, 4, 2};
  DrawSceneObject(frame, state);
  EXPECT_EQ(frame.Pixel(2, 1), 0xFF808080u);
  EXPECT_EQ(frame.Pixel(3, 1), 0xFF0000FFu);
  EXPECT_EQ(frame.Pixel(0, 0), 0xFFFF0000u);
}

TEST(GifObject, AnUndecodableFirstGifFailsTheStart) {
  TObjectRig rig;
  std::ofstream(rig.Folder.File("bad.gif")) << "GIF89a and then nothing useful";
  TGifObject o(rig.Environment);
  o.LoadFromText(Section(0, {"ObjType=GIF", "Filename=" + rig.Folder.File("bad.gif")}));
  o.SetDisplayRect({0, 0, 100, 100});
  o.SetPictureSize(100, 100);
  EXPECT_THROW(o.Start(), EObjectError);
  EXPECT_FALSE(o.Animating);
  EXPECT_EQ(o.PicWidth, 0);

  // Without any file the object is simply not placed.
  TGifObject missing(rig.Environment);
  missing.LoadFromText(Section(0, {"ObjType=GIF", "Filename=nothing.gif"}));
  EXPECT_NO_THROW(missing.Start());
  EXPECT_FALSE(missing.Animating);
}

TEST(GifObject, AnEarlierGifStandsInForOneThatCannotBeLoadedAndTheFailureIsReported) {
  TObjectRig rig;
  TReportLog log;
  auto o = MakeGif(rig, TwoFrames(), {});
  o->Start();
  EXPECT_TRUE(o->Animating);
  std::ofstream(rig.Folder.File("obj0.gif"), std::ios::trunc) << "GIF89a and then nothing useful";
  EXPECT_NO_THROW(o->Start());
  EXPECT_FALSE(o->Animating);
  // The earlier GIF's first frame, standing still: frame 0 on the left, the
  // backdrop where frame 1 would come.
  rig.Clock.Advance(1000);
  TObjectDrawState state;
  o->GetDrawState(state);
  EXPECT_TRUE(state.Visible);
  EXPECT_EQ(state.Picture->Pixel(0, 0), kRed);
  EXPECT_EQ(state.Picture->Pixel(2, 0), kGifBackdrop);
  ASSERT_EQ(log.Lines.size(), 1u);
  EXPECT_EQ(log.Lines[0].rfind("GIF object: Obj0: " + rig.Folder.File("obj0.gif") + ": ", 0), 0u) << log.Lines[0];
}

// ---------------------------------------------------------------------------
// Objects in a rendered scene

TEST(SceneObjects, EngineDrawsObjectsWithKeyAndOpacity) {
  TObjectRig rig;
  TBitmap32 picture(4, 4);
  picture.Clear(0xFF0080FF);
  picture.SetPixel(0, 3, 0xFF00FF00);  // bottom-left: the key
  picture.SetPixel(2, 1, 0xFF00FF00);
  WriteBmp32(rig.Folder.File("obj0.bmp"), picture);

  auto project = MakeProject(40, 30);
  auto objects = std::make_unique<TAnimObjects>(rig.Environment);
  objects->LoadFromText(
      Section(0, {"ObjType=IMG", "Filename=" + rig.Folder.File("obj0.bmp"), "PosLeft=10", "PosTop=12", "Opacity=5"}));
  project->Objects = std::move(objects);
  TEngineRig engine(*project);
  engine.Engine.Prepare();
  engine.Engine.RenderFrame();
  const TBitmap32& out = engine.Engine.OutputBitmap();
  // Centre (10, 12) with a 4 x 4 picture at scale 1: left 8, top 10.
  EXPECT_EQ(out.Pixel(8, 13), Px(8, 13));    // key pixel: background unchanged
  EXPECT_EQ(out.Pixel(10, 11), Px(10, 11));  // key colour inside the picture too
  EXPECT_EQ(out.Pixel(9, 10), CombinePixel(0xFF0080FF, Px(9, 10), 128));
  EXPECT_EQ(out.Pixel(7, 10), Px(7, 10));  // outside the picture
  EXPECT_EQ(out.Pixel(12, 10), Px(12, 10));
}

TEST(SceneObjects, CheckSceneRendersToItsRecordedHash) {
  // The same scene is rendered by the Windows build under Wine and must give
  // the same frame there.
  TTempFolder folder;
  EXPECT_EQ(CheckObjectSceneHash(folder.Path() + "/", 40), kCheckObjectSceneHash);
}

}  // namespace
}  // namespace veldra
