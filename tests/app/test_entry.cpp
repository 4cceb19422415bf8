// The entry's mode table, the window-argument conversion, the single-instance
// guard and the preview, on fakes.
#include <gtest/gtest.h>

#include <type_traits>

#include "app/uEntry.h"
#include "app/uPreview.h"
#include "core/uBadInput.h"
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

TEST(Entry, ModeTable) {
  using M = TRunMode;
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
  for (const auto& c : cases) {
    const TEntryDecision d = DecideMode(c.Args, c.Program);
    EXPECT_EQ(d.Mode, c.Mode) << (c.Args.empty() ? "" : c.Args[0]) << " " << c.Program;
  }
  const TEntryDecision d = DecideMode({"/p", "abc"}, "x.scr");
  EXPECT_EQ(d.ModeWord, "/P");
  EXPECT_EQ(d.WindowArg, "ABC");
  EXPECT_FALSE(d.Windowed);
}

// A window argument that is not a number is bad input like any reader's.
static_assert(std::is_base_of_v<EBadInput, EConvertError>);

TEST(Entry, WindowArgumentConversion) {
  EXPECT_EQ(StrToInt("4711"), 4711);
  EXPECT_EQ(StrToInt("-12"), -12);
  EXPECT_EQ(StrToInt("+7"), 7);
  EXPECT_EQ(StrToInt("2147483647"), 2147483647);
  EXPECT_EQ(StrToInt("-2147483648"), INT32_MIN);
  for (const char* bad : {"", "-", "12a", "2147483648", "-2147483649", "99999999999999999999", " 1", "0x10"}) {
    try {
      StrToInt(bad);
      ADD_FAILURE() << bad;
    } catch (const EConvertError& e) {
      EXPECT_EQ(std::string(e.what()), std::string("'") + bad + "' is not a valid integer value");
    }
  }
}

struct TRunLog {
  std::vector<std::string> Calls;
  TEntryActions Actions() {
    return {[this](const std::string& arg) { Calls.push_back("preview " + arg); }, [this] { Calls.push_back("saver"); },
            [this] { Calls.push_back("config"); }};
  }
};

TEST(Entry, ASecondInstanceEndsAtOnceButThePasswordChangeStillRuns) {
  TCallLog log;
  test::TFakeSystem system(log);
  system.Guard = TInstanceGuard::AlreadyRunning;
  system.PasswordChangeFound = true;
  TRunLog run;
  for (const char* mode : {"/s", "/c", "/p"}) EXPECT_EQ(RunEntry({mode, "1"}, "Lake.scr", system, run.Actions()), 0);
  EXPECT_TRUE(run.Calls.empty());
  RunEntry({"/a", "4711"}, "Lake.scr", system, run.Actions());
  EXPECT_EQ(log.back(), "ChangePassword 4711");
  // The password change takes no guard.
  EXPECT_EQ(std::count(log.begin(), log.end(), "Guard QVStndAlneScreenSaverSemaphore"), 3);
}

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

class TFakePreviewHost : public TPreviewHost {
 public:
  bool IsWindow(TWindowHandle) override { return Exists; }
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

class PreviewTest : public ::testing::Test {
 protected:
  std::string WritePlayer(bool withPackage) {
    TProjectFileData d = test::MinimalProject();
    d.PictureJpeg = test::TinyJpeg(40, 10);
    const std::string path = FDir / "Lake.scr";
    test::WriteFileBytes(path, withPackage ? test::PlayerWithPackage(
                                                 WritePackage({{"QVTemp.qvp", WriteProjectFile(d)}}, false, "", false))
                                           : test::PlayerBytes());
    return path;
  }
  std::string TempFile() const { return FTemp.Path() + "/" + kPreviewProjectFile; }
  test::TTempFolder FDir, FTemp;
  TFakePreviewHost host;
};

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

TEST_F(PreviewTest, AWindowThatGoesAwayEndsTheWaitAndABadArgumentStopsFirst) {
  host.VisibleAfter = 1000000;
  host.Exists = false;
  RunPreviewMode("4711", WritePlayer(true), FTemp.Path() + "/", host);
  EXPECT_FALSE(host.Drawn);
  EXPECT_THROW(RunPreviewMode("47x", WritePlayer(true), FTemp.Path() + "/", host), EConvertError);
  EXPECT_FALSE(FileExists(TempFile()));
}

}  // namespace
}  // namespace veldra
