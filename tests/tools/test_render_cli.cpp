// `veldra render` end to end on the demo scene: the option contract, the
// outputs, reproducible seeds, and one deterministic render compared with a
// reviewed frame kept in the repository.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/uBitmap32.h"
#include "core/uJpegCodec.h"
#include "objects/object_fixtures.h"
#include "package/uProject.h"
#include "package/uProjectExtractor.h"
#include "package/uProjectWriter.h"
#include "tools/tool_runner.h"
#include "uPng.h"

namespace veldra {
namespace {

const std::string kDemo = VELDRA_DEMO_SCENE;

uint64_t PixelHash(const TBitmap32& b) {
  uint64_t h = 1469598103934665603ull;  // FNV-1a over the colour bytes
  for (size_t i = 0; i < b.PixelCount(); ++i)
    for (int shift = 0; shift < 24; shift += 8) h = (h ^ ((b.Bits()[i] >> shift) & 0xFFu)) * 1099511628211ull;
  return h;
}

// The colour channels only: PNG output drops alpha.
TBitmap32 Opaque(TBitmap32 b) {
  for (size_t i = 0; i < b.PixelCount(); ++i) b.Bits()[i] |= 0xFF000000u;
  return b;
}

class TRenderTest : public TToolTest {
 protected:
  TBitmap32 Render(const std::string& options, const std::string& name = "out.png") {
    const TRun r = RunTool("render " + kDemo + " --out " + Path(name) + " " + options);
    EXPECT_EQ(r.ExitCode, 0) << r.Out;
    return r.ExitCode == 0 ? Opaque(ReadPng(Path(name))) : TBitmap32();
  }
};

TEST_F(TRenderTest, FrameZeroIsThePlainPicture) {
  TProject project;
  const TExtractResult files = ExtractPackage(kDemo, project, false, Path("unpacked") + "/");
  ASSERT_TRUE(files.ProjectLoaded);
  EXPECT_EQ(Render("--frames 0"), Opaque(*project.Picture));
  RemoveExtractedFiles(files);
}

TEST_F(TRenderTest, ASeedMakesTheRenderReproducible) {
  const TBitmap32 a = Render("--frames 6 --seed 11", "a.png");
  const TBitmap32 b = Render("--frames 6 --seed 11", "b.png");
  const TBitmap32 c = Render("--frames 6 --seed 12", "c.png");
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);  // other jitter and other flakes
  EXPECT_NE(a, Render("--frames 0", "plain.png"));
}

TEST_F(TRenderTest, FitSizesTheFrame) {
  struct TCase {
    std::string Options;
    int32_t Width, Height;
  };
  // The demo picture is 640 x 480: proportionally into 300 x 300 it becomes
  // 300 x round(300 / (640 / 480)) = 300 x 225.
  for (const auto& c : {TCase{"--fit 320x240", 320, 240}, TCase{"--fit 300x300 --proportional", 300, 225},
                        TCase{"--fit 200x500", 200, 500}, TCase{"", 640, 480}}) {
    const TBitmap32 b = Render("--frames 2 --seed 1 " + c.Options);
    EXPECT_EQ(b.Width(), c.Width) << c.Options;
    EXPECT_EQ(b.Height(), c.Height) << c.Options;
  }
}

// Rows y0..y1-1 of a frame.
TBitmap32 Rows(const TBitmap32& b, int32_t y0, int32_t y1) {
  TBitmap32 band(b.Width(), y1 - y0);
  for (int32_t y = y0; y < y1; ++y)
    for (int32_t x = 0; x < b.Width(); ++x) band.SetPixel(x, y - y0, b.Pixel(x, y));
  return band;
}

TEST_F(TRenderTest, SpeedZeroStopsTheWaves) {
  // Without weather, frames after the first differ only by the phases. The
  // objects keep moving whatever the speed, so the check looks at a band of
  // the lake that no object crosses (the boat keeps to rows 328 to 371).
  const TBitmap32 second = Rows(Render("--frames 2 --seed 3 --weather off --speed 0", "2.png"), 290, 326);
  const TBitmap32 tenth = Rows(Render("--frames 10 --seed 3 --weather off --speed 0", "10.png"), 290, 326);
  const TBitmap32 moving = Rows(Render("--frames 10 --seed 3 --weather off", "m.png"), 290, 326);
  EXPECT_EQ(second, tenth);
  EXPECT_NE(second, moving);
}

TEST_F(TRenderTest, OutDirAndGifHoldEveryFrame) {
  const TRun r = RunTool("render " + kDemo + " --frames 4 --step-ms 40 --seed 2 --fit 64x48 --out-dir " +
                         Path("frames") + " --gif " + Path("a.gif") + " --out " + Path("last.png"));
  ASSERT_EQ(r.ExitCode, 0) << r.Out;
  for (int i = 1; i <= 4; ++i)
    EXPECT_TRUE(std::filesystem::exists(Path("frames/frame-000" + std::to_string(i) + ".png"))) << i;
  EXPECT_EQ(Opaque(ReadPng(Path("frames/frame-0004.png"))), Opaque(ReadPng(Path("last.png"))));

  int error = 0;
  GifFileType* gif = DGifOpenFileName(Path("a.gif").c_str(), &error);
  ASSERT_NE(gif, nullptr);
  ASSERT_EQ(DGifSlurp(gif), GIF_OK);
  EXPECT_EQ(gif->SWidth, 64);
  EXPECT_EQ(gif->SHeight, 48);
  EXPECT_EQ(gif->ImageCount, 4);
  GraphicsControlBlock gcb;
  ASSERT_EQ(DGifSavedExtensionToGCB(gif, 0, &gcb), GIF_OK);
  EXPECT_EQ(gcb.DelayTime, 4);  // 40 ms in hundredths
  DGifCloseFile(gif, &error);
}

TEST_F(TRenderTest, BadOptionsAreRefusedWithUsage) {
  for (const std::string args :
       {"--frames x --out o.png", "--frames -1 --out o.png", "--fit 0x5 --out o.png", "--fit 100 --out o.png",
        "--fit 40000x40000 --out o.png", "--weather maybe --out o.png", "--speed", "", "--bogus --out o.png"}) {
    const TRun r = RunTool("render " + kDemo + " " + args);
    EXPECT_EQ(r.ExitCode, 2) << args << "\n" << r.Out;
    EXPECT_NE(r.Out.find("Usage: veldra render"), std::string::npos) << args;
  }
  const TRun missing = RunTool("render " + Path("none.scn") + " --out " + Path("o.png"));
  EXPECT_EQ(missing.ExitCode, 1);
  EXPECT_NE(missing.Out.find("no such file"), std::string::npos);
}

// A small scene packed by the tool: a grey 64 x 48 picture without waves, a
// red 8 x 8 still picture centred at (20, 16), a two-frame GIF (blue, then
// green, 4 x 4, a delay of 10, drawn opaque) centred at (48, 16), and a
// wandering copy of the still picture.
class TObjectRenderTest : public TRenderTest {
 protected:
  void SetUp() override {
    TRenderTest::SetUp();
    const std::string dir = Path("scene");
    std::filesystem::create_directories(dir);
    TBitmap32 picture(64, 48);
    picture.Clear(0xFF808080);
    WritePng(dir + "/pic.png", picture);
    TBitmap32 box(8, 8);
    box.Clear(0xFFFF0000);
    WriteBmp32(dir + "/box.bmp", box);
    TGifSpec gif;
    gif.Width = gif.Height = 4;
    gif.Palette = {0x0000FF, 0x00FF00};
    gif.LoopCount = 0;
    gif.Frames = {{0, 0, 4, 4, std::vector<uint8_t>(16, 0), 0, 10, -1},
                  {0, 0, 4, 4, std::vector<uint8_t>(16, 1), 0, 10, -1}};
    WriteGif(dir + "/anim.gif", gif);
    const std::string ini =
        "[Scene]\nPicture=pic.png\n"
        "[Obj0]\nObjType=IMG\nFile=box.bmp\nTransparent=0\nPosLeft=20\nPosTop=16\n"
        "[Obj1]\nObjType=GIF\nFile=anim.gif\nTransparent=0\nPosLeft=48\nPosTop=16\n"
        "[Obj2]\nObjType=IMG\nFile=box.bmp\nTransparent=0\nMotion=1\nMotionSpeed=40\nPosTop=36\n";
    WriteFile(dir + "/scene.ini", std::vector<uint8_t>(ini.begin(), ini.end()));
    const TRun r = RunTool("pack " + dir + " -o " + Path("objects.scn"));
    ASSERT_EQ(r.ExitCode, 0) << r.Out;
  }
  TBitmap32 RenderObjects(const std::string& options, const std::string& name) {
    const TRun r = RunTool("render " + Path("objects.scn") + " --out " + Path(name) + " " + options);
    EXPECT_EQ(r.ExitCode, 0) << r.Out;
    return r.ExitCode == 0 ? Opaque(ReadPng(Path(name))) : TBitmap32();
  }
};

TEST_F(TObjectRenderTest, ObjectsAreDrawnAndGifsFollowTheRenderClock) {
  // 11 frames of 10 ms: 110 ms, still the first GIF frame; 12 frames: 120 ms, the second.
  const TBitmap32 before = RenderObjects("--frames 11 --step-ms 10 --seed 1", "11.png");
  const TBitmap32 after = RenderObjects("--frames 12 --step-ms 10 --seed 1", "12.png");
  ASSERT_FALSE(before.Empty());
  // The box covers columns 16..23 and rows 12..19.
  EXPECT_EQ(before.Pixel(16, 12), 0xFFFF0000u);
  EXPECT_EQ(before.Pixel(23, 19), 0xFFFF0000u);
  EXPECT_EQ(before.Pixel(15, 12), 0xFF808080u);
  EXPECT_EQ(before.Pixel(24, 19), 0xFF808080u);
  // The GIF covers columns 46..49 and rows 14..17.
  EXPECT_EQ(before.Pixel(46, 14), 0xFF0000FFu);
  EXPECT_EQ(after.Pixel(46, 14), 0xFF00FF00u);
  EXPECT_EQ(after.Pixel(45, 14), 0xFF808080u);
}

TEST_F(TObjectRenderTest, WanderingObjectsAreReproducibleWithASeed) {
  const TBitmap32 a = RenderObjects("--frames 40 --seed 5", "a.png");
  const TBitmap32 b = RenderObjects("--frames 40 --seed 5", "b.png");
  const TBitmap32 c = RenderObjects("--frames 40 --seed 6", "c.png");
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);  // the wanderer took another course
}

// Packages the packer would refuse, written straight through the package
// writer: the render names what keeps the scene from showing, as `info`
// does, instead of failing later on an empty frame.
TEST_F(TRenderTest, ASceneThatDoesNotLoadOrStartIsNamed) {
  TBitmap32 picture(8, 8);
  picture.Clear(0xFF808080);
  TProjectFileData data;
  data.PictureJpeg = data.ThumbnailJpeg = EncodeJpeg(picture, 90);
  data.AreaMapData = {8, 8};
  data.ObjectsText = "[Obj0]\r\nObjType=GIF\r\nFilename=fish.gif\r\n\r\n";
  TGifSpec fish;
  fish.Width = fish.Height = 8;
  fish.Palette = {0x000000, 0xFFFFFF};
  fish.Frames = {{0, 0, 8, 8, std::vector<uint8_t>(64, 1)}};
  WriteGif(Path("fish.gif"), fish);
  std::vector<uint8_t> cutGif = ReadWholeFile(Path("fish.gif"), 1 << 20).value();
  cutGif.resize(30);  // inside the first frame's header
  const struct {
    const char* Name;
    std::vector<TPackageEntry> Entries;
    std::string Message;
  } cases[] = {
      {"project.scn",
       {{"QVTemp.qvp", {'n', 'o', 't', ' ', 'a', ' ', 'p', 'r', 'o', 'j', 'e', 'c', 't'}}},
       "project.scn: the scene did not load (the player would show an empty scene)"},
      {"gif.scn",
       {{"QVTemp.qvp", WriteProjectFile(data)}, {"obj0.gif", cutGif}},
       "gif.scn: the scene does not start: object [Obj0], picture obj0.gif: GIF data ends before the first "
       "complete frame"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteFile(Path(c.Name), WritePackage(c.Entries, false, "", false));
    const TRun r = RunTool("render " + Path(c.Name) + " --out " + Path("o.png"));
    EXPECT_EQ(r.ExitCode, 1) << r.Out;
    EXPECT_NE(r.Out.find(Path(c.Message)), std::string::npos) << r.Out;
    EXPECT_EQ(r.Out.find("empty picture"), std::string::npos) << r.Out;
    EXPECT_FALSE(std::filesystem::exists(Path("o.png")));
  }
}

TEST_F(TRenderTest, DemoRenderMatchesTheReviewedFrame) {
  // Twelve frames at a fixed seed on the manual clock, fitted to 320 x 240:
  // waves, reflection, the fitting and the snow all show in it. A changed
  // pixel fails the test; set VELDRA_UPDATE_GOLDEN=1 to take a reviewed change.
  const std::string golden = std::string(VELDRA_GOLDEN_DIR) + "/demo-render-320x240.png";
  const TBitmap32 actual = Render("--frames 12 --seed 7 --fit 320x240");
  if (std::getenv("VELDRA_UPDATE_GOLDEN") != nullptr) {
    std::filesystem::copy_file(Path("out.png"), golden, std::filesystem::copy_options::overwrite_existing);
    GTEST_SKIP() << "golden frame written to " << golden;
  }
  const TBitmap32 expected = Opaque(ReadPng(golden));
  if (actual != expected) {
    const std::string dir = std::string(VELDRA_FAILURE_DIR);
    std::filesystem::create_directories(dir);
    WritePng(dir + "/demo-render-actual.png", actual);
    WritePng(dir + "/demo-render-expected.png", expected);
    FAIL() << "render hash " << std::hex << PixelHash(actual) << " differs from " << PixelHash(expected)
           << "; actual and expected frames written to " << dir;
  }
}

}  // namespace
}  // namespace veldra
