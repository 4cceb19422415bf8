// The entry's mode table, the window-argument conversion, the single-instance
// guard and the preview (still and live), on fakes.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <type_traits>

#include "app/uEntry.h"
#include "app/uPreview.h"
#include "core/uBadInput.h"
#include "core/uJpegCodec.h"
#include "package/fixtures.h"
#include "package/uProjectWriter.h"
#include "platform/uFileSys.h"
#include "saver/fake_platform.h"

namespace veldra {
namespace {

struct TModeCase {
  std::vector<std::string> Args;
  const char* Program;
  TRunMode Mode;
};

// One row of the mode table: the arguments the system passes, the program's own path, and the
// TRunMode that DecideMode must give for them.
TEST(Entry, ModeTable) {
  using M = TRunMode;
  // As the rows show, no argument under ".scr" means Config, an unknown word or a known letter
  // with more after it gives None, and under an ".exe" name, compared without regard to case,
  // every row but /p and /a expects Saver.
  const TModeCase cases[] = {
      {{}, "C:\\Lake.scr", M::Config},
      {{"/c:4711"}, "C:\\Lake.scr", M::Config},
      {{"-C"}, "C:\\Lake.scr", M::Config},
      {{"c"}, "C:\\Lake.scr", M::Config},
      {{"cx"}, "C:\\Lake.scr", M::None},
      {{"/x"}, "C:\\Lake.scr", M::None},
      {{"/s"}, "C:\\Lake.scr", M::Saver},
      {{"-S"}, "C:\\Lake.scr", M::Saver},
      {{"s"}, "C:\\Lake.scr", M::Saver},
      {{"sx"}, "C:\\Lake.scr", M::None},
      {{"/screen"}, "C:\\Lake.scr", M::Saver},  // two characters count
      {{"/p", "4711"}, "C:\\Lake.scr", M::Preview},
      {{"/a", "4711"}, "C:\\Lake.scr", M::PasswordChange},
      // Under an ".exe" name everything but the password change and the preview runs windowed.
      {{}, "C:\\Lake.exe", M::Saver},
      {{"/c"}, "C:\\Lake.EXE", M::Saver},
      {{"/x"}, "C:\\Lake.Exe", M::Saver},
      {{"/p", "4711"}, "C:\\Lake.exe", M::Preview},
      {{"/a", "4711"}, "C:\\Lake.exe", M::PasswordChange},
      // The extension is the file name's, not a dotted folder's.
      {{}, "C:\\my.exe\\Lake", M::Config},
      {{}, "/home/u/lake.exe", M::Saver},
  };
  // The message names the first argument and the program so a failing row can be found; a row
  // without arguments prints an empty word.
  for (const auto& c : cases) {
    const TEntryDecision d = DecideMode(c.Args, c.Program);
    EXPECT_EQ(d.Mode, c.Mode) << (c.Args.empty() ? "" : c.Args[0]) << " " << c.Program;
  }
  // The decision keeps both words upper-cased ("/p" becomes "/P", "abc" becomes "ABC") and leaves
  // the preview of a ".scr" program unwindowed; the window argument is not converted here, so
  // "abc" is no error yet.
  const TEntryDecision d = DecideMode({"/p", "abc"}, "x.scr");
  EXPECT_EQ(d.ModeWord, "/P");
  EXPECT_EQ(d.WindowArg, "ABC");
  EXPECT_FALSE(d.Windowed);
}

// A window argument that is not a number is bad input like any reader's.
static_assert(std::is_base_of_v<EBadInput, EConvertError>);

// StrToInt takes an optional sign and decimal digits over the whole int32 range; one past either
// end, an empty or lone sign, trailing text, a leading space or a hex prefix each throw.
TEST(Entry, WindowArgumentConversion) {
  EXPECT_EQ(StrToInt("4711"), 4711);
  EXPECT_EQ(StrToInt("-12"), -12);
  EXPECT_EQ(StrToInt("+7"), 7);
  EXPECT_EQ(StrToInt("2147483647"), 2147483647);
  EXPECT_EQ(StrToInt("-2147483648"), INT32_MIN);
  for (const char* bad : {"", "-", "12a", "2147483648", "-2147483649", "99999999999999999999", " 1", "0x10"}) {
    try {
      StrToInt(bad);
      // Reached only when StrToInt returned instead of throwing; the bad input is named in the
      // failure.
      ADD_FAILURE() << bad;
    } catch (const EConvertError& e) {
      // The message quotes the input exactly as given, so the empty string reads as two quotes.
      EXPECT_EQ(std::string(e.what()), std::string("'") + bad + "' is not a valid integer value");
    }
  }
}

// Records, in order, which of the three entry actions RunEntry called; the preview entry carries
// the window argument it was given.
struct TRunLog {
  std::vector<std::string> Calls;
  TEntryActions Actions() {
    return {[this](const std::string& arg) { Calls.push_back("preview " + arg); }, [this] { Calls.push_back("saver"); },
            [this] { Calls.push_back("config"); }};
  }
};

// The fake reports another instance already running: the saver and the config must return 0
// without calling any action, while /p and /a still do their work.
TEST(Entry, ASecondInstanceEndsAtOnceButThePreviewAndPasswordChangeStillRun) {
  TCallLog log;
  test::TFakeSystem system(log);
  system.Guard = TInstanceGuard::AlreadyRunning;
  system.PasswordChangeFound = true;
  TRunLog run;
  // Both runs pass "1" after the mode word; neither may reach the saver or config action.
  for (const char* mode : {"/s", "/c"}) EXPECT_EQ(RunEntry({mode, "1"}, "Lake.scr", system, run.Actions()), 0);
  EXPECT_TRUE(run.Calls.empty());
  // The preview runs beside the dialog and the saver the system starts from it.
  EXPECT_EQ(RunEntry({"/p", "1"}, "Lake.scr", system, run.Actions()), 0);
  EXPECT_EQ(run.Calls, std::vector<std::string>{"preview 1"});
  RunEntry({"/a", "4711"}, "Lake.scr", system, run.Actions());
  // The password change goes to the system, not to an action, so it shows as the system's last
  // logged call with the window argument.
  EXPECT_EQ(log.back(), "ChangePassword 4711");
  // Neither the preview nor the password change takes the guard.
  EXPECT_EQ(std::count(log.begin(), log.end(), "Guard QVStndAlneScreenSaverSemaphore"), 2);
}

// Whether the guard was taken or could not be made at all, every mode runs; of the four runs the
// /x one (mode None) calls nothing, so three calls are expected.
TEST(Entry, ModesRunWithTheGuardOrWithoutOne) {
  for (const TInstanceGuard guard : {TInstanceGuard::Acquired, TInstanceGuard::Unavailable}) {
    TCallLog log;
    test::TFakeSystem system(log);
    system.Guard = guard;
    TRunLog run;
    RunEntry({"/s"}, "Lake.scr", system, run.Actions());
    RunEntry({"/p", "99"}, "Lake.exe", system, run.Actions());
    RunEntry({}, "Lake.scr", system, run.Actions());
    RunEntry({"/x"}, "Lake.scr", system, run.Actions());
    EXPECT_EQ(run.Calls, (std::vector<std::string>{"saver", "preview 99", "config"}));
  }
}

// The fake starts without the password-change library: the first run returns 0 with "oops" never
// converted; once the library is found the conversion throws EConvertError out of RunEntry.
TEST(Entry, PasswordChangeReadsTheWindowOnlyWhenTheSystemHasIt) {
  TCallLog log;
  test::TFakeSystem system(log);
  TRunLog run;
  // Without the library a bad argument is never read.
  EXPECT_EQ(RunEntry({"/a", "oops"}, "Lake.scr", system, run.Actions()), 0);
  system.PasswordChangeFound = true;
  EXPECT_THROW(RunEntry({"/a", "oops"}, "Lake.scr", system, run.Actions()), EConvertError);
  // A system without the Windows screen-saver services has no password change at all.
  system.WindowsServices = false;
  EXPECT_EQ(RunEntry({"/a", "4711"}, "Lake.scr", system, run.Actions()), 0);
  EXPECT_EQ(std::count(log.begin(), log.end(), "ChangePassword 4711"), 0);
  EXPECT_TRUE(run.Calls.empty());
}

// A preview host whose window turns visible only after VisibleAfter checks; it counts message
// pumps, reports a fixed 152x112 window and records what DrawStretched was given.
class TFakePreviewHost : public TPreviewHost {
 public:
  bool IsWindow(TWindowHandle) override { return Exists; }
  // The post-decrement means VisibleAfter 3 gives false for the checks that see 3, 2 and 1 and
  // true from the fourth on; a window that no longer exists is never visible.
  bool IsWindowVisible(TWindowHandle) override { return VisibleAfter-- <= 0 && Exists; }
  void ProcessMessages() override { ++Pumps; }
  void WindowSize(TWindowHandle, int32_t& width, int32_t& height) override {
    width = 152;
    height = 112;
  }
  void DrawStretched(TWindowHandle window, const TBitmap32& picture, int32_t width, int32_t height) override {
    Drawn = true;
    Window = window;
    PictureWidth = picture.Width();
    Width = width;
    Height = height;
  }
  bool Exists = true;
  int VisibleAfter = 0;
  int Pumps = 0;
  bool Drawn = false;
  TWindowHandle Window = 0;
  int32_t PictureWidth = 0, Width = 0, Height = 0;
};

// Each test gets its own folder for the player and one for the preview's temporary files, and a
// fresh fake host.
class PreviewTest : public ::testing::Test {
 protected:
  // With a package, the player carries one project, QVTemp.qvp, whose picture is a 40x10 JPEG;
  // without one it is the bare player bytes.
  std::string WritePlayer(bool withPackage) {
    TProjectFileData d = test::MinimalProject();
    d.PictureJpeg = test::TinyJpeg(40, 10);
    const std::string path = FDir / "Lake.scr";
    test::WriteFileBytes(path, withPackage ? test::PlayerWithPackage(
                                                 WritePackage({{"QVTemp.qvp", WriteProjectFile(d)}}, false, "", false))
                                           : test::PlayerBytes());
    return path;
  }
  // Where RunPreviewMode puts the project it unpacks when given FTemp's path with a trailing
  // slash; every test checks it is gone afterwards.
  std::string TempFile() const { return FTemp.Path() + "/" + kPreviewProjectFile; }
  test::TTempFolder FDir, FTemp;
  TFakePreviewHost host;
};

// Three invisible checks before the window shows give three pumps; the drawn picture is the
// 40-pixel-wide project picture, stretched to the full 152x112 though its own ratio is 4:1.
TEST_F(PreviewTest, DrawsThePictureStretchedToTheWholeWindowAndRemovesItsFile) {
  host.VisibleAfter = 3;
  RunPreviewMode("4711", WritePlayer(true), FTemp.Path() + "/", host);
  EXPECT_EQ(host.Pumps, 3);
  ASSERT_TRUE(host.Drawn);
  EXPECT_EQ(host.Window, 4711);
  EXPECT_EQ(host.PictureWidth, 40);  // the picture, not the thumbnail
  EXPECT_EQ(host.Width, 152);        // whatever the picture's aspect ratio
  EXPECT_EQ(host.Height, 112);
  EXPECT_FALSE(FileExists(TempFile()));
}

TEST_F(PreviewTest, WithoutAPackageNothingIsDrawnAndNoFileIsLeft) {
  RunPreviewMode("4711", WritePlayer(false), FTemp.Path() + "/", host);
  EXPECT_FALSE(host.Drawn);
  EXPECT_FALSE(FileExists(TempFile()));
}

// A window that stops existing ends the visibility wait even with a million checks to go, so
// nothing is drawn; "47x" is refused with EConvertError, and neither run leaves the project file.
TEST_F(PreviewTest, AWindowThatGoesAwayEndsTheWaitAndABadArgumentStopsFirst) {
  host.VisibleAfter = 1000000;
  host.Exists = false;
  RunPreviewMode("4711", WritePlayer(true), FTemp.Path() + "/", host);
  EXPECT_FALSE(host.Drawn);
  EXPECT_THROW(RunPreviewMode("47x", WritePlayer(true), FTemp.Path() + "/", host), EConvertError);
  EXPECT_FALSE(FileExists(TempFile()));
}

// A live host that records what it was asked to show and lets WaitMessages
// pass Waits times, each moving the engine's clock by the time waited.
class TFakeLiveHost : public TLivePreviewHost {
 public:
  bool IsWindow(TWindowHandle) override { return Exists; }
  bool IsWindowVisible(TWindowHandle) override { return Exists; }
  void ProcessMessages() override {}
  void WindowSize(TWindowHandle, int32_t& width, int32_t& height) override {
    width = 152;
    height = 112;
  }
  // The live preview must show frames through its surface; a still drawing here fails the test.
  void DrawStretched(TWindowHandle, const TBitmap32&, int32_t, int32_t) override { ADD_FAILURE() << "drawn once"; }
  // Records the window and size the surface was asked for, as "window WxH", and reports success or
  // failure as SurfaceOpens says.
  bool OpenSurface(TWindowHandle window, int32_t width, int32_t height) override {
    Opened = std::to_string(window) + " " + std::to_string(width) + "x" + std::to_string(height);
    return SurfaceOpens;
  }
  void ShowFrame(const TBitmap32& frame) override { Frames.push_back(frame); }
  void ShowText(const std::string& text) override { Texts.push_back(text); }
  // Each wait must be one frame long and moves the clock by it; with Waits at 4 the first four
  // calls return true, the fifth false, leaving Waits at -1.
  bool WaitMessages(uint32_t ms) override {
    EXPECT_EQ(ms, kLivePreviewFrameMs);
    Clock.Advance(ms);
    if (OnWait) OnWait();
    return Waits-- > 0;
  }
  bool Exists = true;
  bool SurfaceOpens = true;
  int Waits = 4;
  std::function<void()> OnWait;
  std::string Opened;
  std::vector<TBitmap32> Frames;
  std::vector<std::string> Texts;
  // The clock RunLivePreview is handed, so scene time moves only when WaitMessages advances it.
  TManualClock Clock{1000};
};

// Rows of a frame from first to last (exclusive) that differ between two frames.
int ChangedRows(const TBitmap32& a, const TBitmap32& b, int32_t first, int32_t last) {
  int rows = 0;
  for (int32_t y = first; y < last; ++y)
    if (!std::equal(a.Row(y), a.Row(y) + a.Width(), b.Row(y))) ++rows;
  return rows;
}

// The scene is 40x30 with a JPEG of varied pixels, and the live preview is unpacked into a folder
// named for it under FTemp.
class LivePreviewTest : public ::testing::Test {
 protected:
  // A picture with detail, its lower half a wave area with one wave.
  std::string WriteWaterPlayer() {
    TProjectFileData d = test::MinimalProject();
    TBitmap32 picture(40, 30);
    for (int32_t y = 0; y < 30; ++y)
      for (int32_t x = 0; x < 40; ++x)
        picture.SetPixel(x, y, 0xFF000000u | static_cast<uint32_t>((x * 7 + y * 13) % 64 * 4) << 8 | (x * 3 % 256));
    d.PictureJpeg = EncodeJpeg(picture, 95);
    std::vector<uint8_t> codes(40 * 30, 0);
    // Indices from 40*15 = 600 to the end are rows 15 to 29, so code 1 marks the lower half as the
    // wave area and the upper half keeps code 0.
    std::fill(codes.begin() + 40 * 15, codes.end(), 1);
    d.AreaMapData = EncodeAreaMap(40, 30, codes);
    d.Waves[0].Amplitude = 2;
    d.Waves[0].WaveCount = 3;
    d.Waves[0].Horizontal = d.Waves[0].Vertical = 1;
    const std::string path = FDir / "Lake.scr";
    test::WriteFileBytes(
        path, test::PlayerWithPackage(WritePackage({{"QVTemp.qvp", WriteProjectFile(d)}}, false, "", false)));
    return path;
  }
  // The package folder passed to RunLivePreview; tests check the scene was unpacked into it and
  // that it is removed at the end.
  std::string Folder() const { return FTemp.Path() + "/preview-1-Lake.scr/"; }
  test::TTempFolder FDir, FTemp;
  TFakeLiveHost host;
};

// OnWait notes at any wait whether the package is already unpacked into the folder, which is
// deleted by the time RunLivePreview returns.
TEST_F(LivePreviewTest, RunsTheSceneAtTheWindowsSizeUntilTheWindowGoes) {
  bool unpacked = false;
  host.OnWait = [&] { unpacked = unpacked || FileExists(Folder() + "QVTemp.qvp"); };
  RunLivePreview("4711", WriteWaterPlayer(), Folder(), host, &host.Clock);
  EXPECT_EQ(host.Opened, "4711 152x112");
  // The still picture first, then a frame after each wait but the last.
  ASSERT_EQ(host.Frames.size(), 5u);
  for (const TBitmap32& frame : host.Frames) {
    EXPECT_EQ(frame.Width(), 152);
    EXPECT_EQ(frame.Height(), 112);
  }
  // The land (the upper half) stands still while the water moves.
  EXPECT_EQ(ChangedRows(host.Frames[1], host.Frames[4], 0, 56), 0);
  // In the 112-row frame the picture's lower half starts at row 56; frames 1 and 4 must differ in
  // more than 20 of its rows while the upper 56 rows stay identical.
  EXPECT_GT(ChangedRows(host.Frames[1], host.Frames[4], 56, 112), 20);
  EXPECT_TRUE(host.Texts.empty());
  EXPECT_TRUE(unpacked) << "the scene runs from its own package folder";
  EXPECT_FALSE(FileExists(Folder())) << "removed when the window goes";
}

// A player with no package gets the no-scene text, never a frame, and keeps waiting until
// WaitMessages returns false on its fifth call.
TEST_F(LivePreviewTest, ABarePlayerSaysItCarriesNoSceneAndStaysUntilTheWindowGoes) {
  const std::string player = FDir / "VeldraPlayer.scr";
  test::WriteFileBytes(player, test::PlayerBytes());
  RunLivePreview("4711", player, Folder(), host, &host.Clock);
  EXPECT_EQ(host.Texts, std::vector<std::string>{kNoSceneText});
  EXPECT_TRUE(host.Frames.empty());
  EXPECT_EQ(host.Waits, -1) << "served until the window went";
  EXPECT_FALSE(FileExists(Folder()));
}

// Without a window nothing is opened; with a surface that fails to open no frame is shown and
// WaitMessages is never called, as Waits stays 4; a bad window argument still throws.
TEST_F(LivePreviewTest, NoWindowOrNoSurfaceEndsBeforeAnythingIsUnpacked) {
  const std::string player = WriteWaterPlayer();
  host.Exists = false;
  RunLivePreview("4711", player, Folder(), host, &host.Clock);
  EXPECT_TRUE(host.Opened.empty());
  host.Exists = true;
  host.SurfaceOpens = false;
  RunLivePreview("4711", player, Folder(), host, &host.Clock);
  EXPECT_EQ(host.Opened, "4711 152x112");
  EXPECT_TRUE(host.Frames.empty());
  EXPECT_EQ(host.Waits, 4);
  EXPECT_THROW(RunLivePreview("x", player, Folder(), host, &host.Clock), EConvertError);
}

// The folder is the temporary folder, "preview-", the process id, "-" and the player's file name,
// ending in the temporary folder's own separator: "C:\\Temp\\", 812 and "D:\\Savers\\Lake.scr"
// give "C:\\Temp\\preview-812-Lake.scr\\".
TEST(LivePreview, EachProcessHasAFolderOfItsOwn) {
  EXPECT_EQ(PreviewPackageFolder("C:\\Temp\\", 812, "D:\\Savers\\Lake.scr"), "C:\\Temp\\preview-812-Lake.scr\\");
  EXPECT_EQ(PreviewPackageFolder("/tmp/", 9, "/home/u/Lake.scr"), "/tmp/preview-9-Lake.scr/");
}

}  // namespace
}  // namespace veldra
