// The saver window on a fake platform: start-up and close order, pacing,
// painting offsets, the input rules, the password check and re-entrancy.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <utility>

#include "config/uSettings.h"
#include "core/report_log.h"
#include "core/uJpegCodec.h"
#include "core/uPaths.h"
#include "engine/uAnimEngine.h"
#include "package/fixtures.h"
#include "package/uProjectExtractor.h"
#include "package/uProjectWriter.h"
#include "platform/uFileSys.h"
#include "saver/FStndAlneScr.h"
#include "saver/fake_platform.h"
#include "saver/uPassword.h"
#include "saver/uSaverRun.h"

namespace veldra {

void PrintTo(const TScreenRect& r, std::ostream* os) {
  *os << "(" << r.Left << ", " << r.Top << ", " << r.Width << " x " << r.Height << ")";
}

namespace {

using test::TBytes;
using test::TTempFolder;

struct TSceneSpec {
  int32_t Width = 40, Height = 30;
  std::vector<TSoundEntry> Sounds;  // entry i is packed as "sound<i>.wav" unless MissingSound names it
  int MissingSound = -1;
  int BrokenSound = -1;  // this entry is packed as bytes that are no WAV file
  bool Music = false;
  std::string MusicFile = "C:\\Music\\theme.mid";
  bool WithProject = true;
  // A picture with detail and a wave area over its lower half that sways and
  // ripples without jitter, so that frames repeat from run to run.
  bool Waves = false;
  int32_t WeatherKind = 0;
};

// Each test's scene has its own file name, so parallel tests never share a package folder.
std::string SceneName() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "_" + info->name();
  for (char& c : name)
    if (c == '/') c = '_';
  return name;
}

class SaverWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { SaverProcessState() = TSaverProcessState{}; }

  std::string WriteScene(const TSceneSpec& spec, const std::string& extension = ".scr") {
    TProjectFileData d = test::MinimalProject();
    d.Title = "Lake";
    d.PictureJpeg = test::TinyJpeg(spec.Width, spec.Height, 0x336699);
    d.AreaMapData =
        EncodeAreaMap(spec.Width, spec.Height, std::vector<uint8_t>(static_cast<size_t>(spec.Width) * spec.Height, 0));
    std::vector<TPackageEntry> entries;
    if (spec.WithProject) entries.push_back({"QVTemp.qvp", {}});
    for (size_t i = 0; i < spec.Sounds.size(); ++i) {
      d.Sounds[i] = spec.Sounds[i];
      d.Sounds[i].FileName = "C:\\Sounds\\s" + std::to_string(i) + ".wav";
      if (static_cast<int>(i) != spec.MissingSound)
        entries.push_back({"sound" + std::to_string(i) + ".wav",
                           static_cast<int>(i) == spec.BrokenSound ? test::Bytes("no WAV") : PcmWave(32)});
    }
    if (spec.Waves) {
      TBitmap32 picture(spec.Width, spec.Height);
      for (int32_t y = 0; y < spec.Height; ++y)
        for (int32_t x = 0; x < spec.Width; ++x)
          picture.SetPixel(x, y, 0xFF000000u | static_cast<uint32_t>((x * 7 + y * 13) % 64 * 4) << 8 | (x * 3 % 256));
      d.PictureJpeg = EncodeJpeg(picture, 95);
      std::vector<uint8_t> codes(static_cast<size_t>(spec.Width) * spec.Height, 0);
      std::fill(codes.begin() + static_cast<std::ptrdiff_t>(codes.size() / 2), codes.end(), 1);
      d.AreaMapData = EncodeAreaMap(spec.Width, spec.Height, codes);
      TWaveParam& w = d.Waves[0];
      w.Amplitude = 2;
      w.WaveCount = 3;
      w.Horizontal = w.Vertical = 1;
      w.Perspective = 0;
      w.Jitter = 0;
    }
    d.Weather.Kind = spec.WeatherKind;
    if (spec.WithProject) entries[0].Data = WriteProjectFile(d);
    if (spec.Music) entries.push_back({"music.mid", test::Bytes("MThd")});
    const std::string path = FPlayerDir / (SceneName() + extension);
    test::WriteFileBytes(
        path, test::PlayerWithPackage(WritePackage(entries, spec.Music, spec.Music ? spec.MusicFile : "", true)));
    return path;
  }

  // The settings file beside the scene, which the saver reads while the user has none.
  static std::string BesideScene(const std::string& scene) { return ExtractFilePath(scene) + SettingsFileName(scene); }
  void WriteSettings(const std::string& scene, const std::string& text) {
    test::WriteFileBytes(BesideScene(scene), test::Bytes(text));
  }

  // Creates and shows the window the way a front end does: through the run.
  TfmStndAlneScr& Start(const std::string& scene, TSaverOptions options = {}) {
    P.FakeMusic.Playable = {PackageFolderFor(scene) + "music.mid"};
    Run.reset();
    Run = std::make_unique<TSaverRun>(P, App, scene, std::move(options));
    Window = &Run->Form();
    Run->Start();
    return *Window;
  }
  // Start, then the first turn: its frame is shown, and then the music and
  // the sounds start.
  TfmStndAlneScr& StartAndShowFirstFrame(const std::string& scene, TSaverOptions options = {}) {
    Start(scene, std::move(options));
    bool done = true;
    Window->IdleTurn(done);
    return *Window;
  }

  size_t IndexOf(const std::string& entry) const {
    const auto it = std::find(P.Log.begin(), P.Log.end(), entry);
    return it == P.Log.end() ? SIZE_MAX : static_cast<size_t>(it - P.Log.begin());
  }
  bool Logged(const std::string& entry) const { return IndexOf(entry) != SIZE_MAX; }
  // Every step is in the log, each at or after the one before.
  void ExpectInOrder(const std::vector<std::string>& steps) const {
    size_t last = 0;
    for (const auto& step : steps) {
      const size_t at = IndexOf(step);
      ASSERT_NE(at, SIZE_MAX) << step;
      EXPECT_GE(at, last) << step;
      last = at;
    }
  }

  TTempFolder FPlayerDir;
  // The user's configuration folder: empty, so the file beside the scene is read.
  TTempFolder FUserConfig;
  test::TScopedEnv FUserConfigEnv{"XDG_CONFIG_HOME", FUserConfig.Path()};
  test::TFakePlatform P;
  TApplication App{P.FakeWindow};
  std::unique_ptr<TSaverRun> Run;
  TfmStndAlneScr* Window = nullptr;
};

TEST_F(SaverWindowTest, ScreenSaverStartUpRunsInOrder) {
  TSceneSpec spec;
  spec.Sounds = {{"", 0, 0, 0}};
  spec.Music = true;
  auto& w = Start(WriteScene(spec));
  ASSERT_FALSE(w.ExeMode());
  const std::string music = w.PackageFolder() + "music.mid";
  // The first frame is on the screen before the music and sound devices open.
  EXPECT_FALSE(Logged("music open " + music + " notify"));
  EXPECT_FALSE(Logged("ch0 play loop"));
  EXPECT_EQ(P.FakeWindow.Paints, 0);
  bool done = true;
  w.IdleTurn(done);
  EXPECT_EQ(P.FakeWindow.Paints, 1);
  const std::vector<std::string> order = {"Style Borderless",
                                          "Bounds 0,0 1024x768",
                                          "HideTaskbar",
                                          "Topmost",
                                          "Cursor hide",
                                          "Caption Lake",
                                          "music open " + music + " notify",
                                          "music play notify",
                                          "ch0 play loop"};
  ExpectInOrder(order);
  EXPECT_FALSE(Logged("SaverRunning 1"));  // not the 95/98/Me family
  EXPECT_TRUE(App.HasOnIdle());
  // Stretch is on by default: the engine runs on the picture fitted to the screen.
  EXPECT_EQ(w.Engine()->Width(), 1024);
  EXPECT_EQ(w.Engine()->Height(), 768);
}

TEST_F(SaverWindowTest, WindowedModeFollowsTheExeExtensionInAnyCase) {
  for (const char* ext : {".exe", ".EXE", ".Exe"}) {
    SaverProcessState() = TSaverProcessState{};
    P.Log.clear();
    TSceneSpec spec;
    auto& w = Start(WriteScene(spec, ext));
    EXPECT_TRUE(w.ExeMode()) << ext;
    EXPECT_TRUE(Logged("Style Normal"));
    // Outer size = the picture's as loaded, centred: (1024 - 40) / 2, (768 - 30) / 2.
    EXPECT_TRUE(Logged("Bounds 492,369 40x30"));
    EXPECT_FALSE(Logged("HideTaskbar"));
    EXPECT_FALSE(Logged("Cursor hide"));
    Window->Close();
    Window->FormDestroy();
  }
}

// One run, as every front end makes it: the other monitors covered only full
// screen, the window shown only when the start-up left it open, hidden before
// the unpacked files go, and its events let go of at the end.
TEST_F(SaverWindowTest, ARunCoversShowsHidesAndLetsGoOfTheWindow) {
  struct TCase {
    const char* What;
    const char* Extension;
    TFpsOverlay Fps;
    bool CloseInFirstTick;  // the close is taken by the first sound tick, after the first frame
    std::vector<std::string> Stages;
  };
  const TCase cases[] = {
      {"full screen", ".scr", TFpsOverlay::Shown, false, {"Cover", "Show", "Hide"}},
      {"windowed", ".exe", TFpsOverlay::Hidden, false, {"Show", "Hide"}},
      {"closed in the first sound tick", ".scr", TFpsOverlay::Hidden, true, {"Cover", "Show", "Hide"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    SaverProcessState() = TSaverProcessState{};
    P.FakeWindow.Stages.clear();
    TSceneSpec spec;
    if (c.CloseInFirstTick) spec.Sounds = {{"", 0, 0, 0}};
    const std::string scene = WriteScene(spec, c.Extension);
    TApplication app(P.FakeWindow);
    TSaverRun run(P, app, scene, {}, c.Fps);
    P.FakeWindow.Pending.push_back([this] { P.FakeWindow.Events->WindowCloseRequested(); });
    bool filesAtHide = false;
    P.FakeWindow.OnHide = [&] { filesAtHide = std::filesystem::is_directory(run.Form().PackageFolder()); };
    run.Execute();
    P.FakeWindow.OnHide = nullptr;
    EXPECT_TRUE(filesAtHide);
    EXPECT_EQ(P.FakeWindow.Stages, c.Stages);
    EXPECT_EQ(P.FakeWindow.ShowFps, c.Fps == TFpsOverlay::Shown);
    EXPECT_TRUE(run.Form().Closed());
    EXPECT_TRUE(app.Terminated());
    EXPECT_EQ(P.FakeWindow.Events, nullptr);
    EXPECT_FALSE(std::filesystem::exists(run.Form().PackageFolder()));
  }
}

TEST(WindowedPlacement, ThePicturesSizeWhenItFitsTheWorkAreaElseTheLargestThatFits) {
  struct TCase {
    const char* What;
    int32_t PictureW, PictureH;
    TScreenRect Work;  // on a 1280 x 720 screen
    TScreenRect Expected;
  };
  const TCase cases[] = {
      {"fits: centred on the screen", 40, 30, {0, 0, 1280, 720}, {620, 345, 40, 30}},
      {"exactly the work area", 1280, 720, {0, 0, 1280, 720}, {0, 0, 1280, 720}},
      // Centred on the screen it would reach 6 pixels under the top panel.
      {"fits, moved off a panel", 1000, 660, {0, 36, 1280, 684}, {140, 36, 1000, 660}},
      {"4K on 720p", 3840, 2160, {0, 0, 1280, 720}, {0, 0, 1280, 720}},
      // 3840 * 690 / 2160 = 1226.7: the size is cut, never rounded up past the area.
      {"4K above a bottom panel", 3840, 2160, {0, 0, 1280, 690}, {27, 0, 1226, 690}},
      {"tall", 1000, 3000, {0, 0, 1280, 720}, {520, 0, 240, 720}},
      {"wide beside a left panel", 2000, 500, {64, 0, 1216, 720}, {64, 208, 1216, 304}},
      {"one pixel high", 5000, 1, {0, 0, 1280, 720}, {0, 359, 1280, 1}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(WindowedBounds(c.PictureW, c.PictureH, 1280, 720, c.Work), c.Expected) << c.What;
}

TEST_F(SaverWindowTest, AWindowedPictureLargerThanTheWorkAreaIsFittedAndStaysOnScreen) {
  P.FakeWindow.ScreenW = 32;
  P.FakeWindow.ScreenH = 24;
  P.FakeWindow.Work = TScreenRect{0, 4, 32, 20};  // a panel along the top
  TSceneSpec spec;                                // 40 x 30
  auto& w = Start(WriteScene(spec, ".exe"));
  // 40 x 30 in 32 x 20 keeps its proportions at 26 x 20 (40 * 20 / 30 = 26.7),
  // centred on the work area, both times it is placed.
  EXPECT_EQ(std::count(P.Log.begin(), P.Log.end(), "Bounds 3,4 26x20"), 2);
  EXPECT_EQ(P.Log.back(), "Bounds 3,4 26x20");
  // Stretch (the default) fits the picture to that client area.
  ASSERT_NE(w.Engine(), nullptr);
  ASSERT_NE(w.Engine()->Picture(), nullptr);
  EXPECT_EQ(w.Engine()->Picture()->Width(), 26);
  EXPECT_EQ(w.Engine()->Picture()->Height(), 20);
}

TEST_F(SaverWindowTest, WindowedFramesAreScaledToTheClientAreaAndFollowResizes) {
  TSceneSpec spec;
  auto& w = Start(WriteScene(spec, ".exe"));
  ASSERT_NE(w.FrameBuffer(), nullptr);
  EXPECT_EQ(w.FrameBuffer()->Width(), 40);
  bool done = true;
  w.IdleTurn(done);
  EXPECT_FALSE(done);
  EXPECT_EQ(P.FakeWindow.LastFrame.Width(), 40);
  EXPECT_EQ(P.FakeWindow.LastX, 0);

  P.FakeWindow.SetBounds(0, 0, 80, 45);
  w.IdleTurn(done);
  // The engine keeps its 40 x 30 frame; the painted buffer has the new client size.
  EXPECT_EQ(w.Engine()->Width(), 40);
  EXPECT_EQ(P.FakeWindow.LastFrame.Width(), 80);
  EXPECT_EQ(P.FakeWindow.LastFrame.Height(), 45);
  // Nearest neighbour, opaque: buffer pixel (79, 44) is frame pixel (79*40/80, 44*30/45) = (39, 29).
  EXPECT_EQ(P.FakeWindow.LastFrame.Pixel(79, 44), w.Engine()->OutputBitmap().Pixel(39, 29));
}

struct TOffsetCase {
  const char* Settings;
  int32_t PictureW, PictureH;
  int32_t X, Y, FrameW, FrameH;
};

TEST_F(SaverWindowTest, ScreenSaverPaintingOffsetsAndCropping) {
  // Screen 1024 x 768.
  const TOffsetCase cases[] = {
      // Not stretched: centred at ((1024 - 40) / 2, (768 - 30) / 2).
      {"Stretch=0", 40, 30, 492, 369, 40, 30},
      // Stretched, not proportional: fills the screen from (0, 0).
      {"Stretch=1\nProportional=0", 40, 30, 0, 0, 1024, 768},
      // Proportional 40:20 into 1024 x 768 gives 1024 x 512, centred with bars: y = (768 - 512) / 2.
      {"Stretch=1\nProportional=1", 40, 20, 0, 128, 1024, 512},
      // Larger than the screen, not stretched: cropped evenly, (1024 - 1100) / 2 = -38, (768 - 800) / 2 = -16.
      {"Stretch=0", 1100, 800, -38, -16, 1100, 800},
  };
  for (const auto& c : cases) {
    SaverProcessState() = TSaverProcessState{};
    TSceneSpec spec;
    spec.Width = c.PictureW;
    spec.Height = c.PictureH;
    const std::string scene = WriteScene(spec);
    WriteSettings(scene, std::string("[Config]\n") + c.Settings + "\n");
    auto& w = Start(scene);
    bool done = true;
    w.IdleTurn(done);
    EXPECT_EQ(P.FakeWindow.LastX, c.X) << c.Settings;
    EXPECT_EQ(P.FakeWindow.LastY, c.Y) << c.Settings;
    EXPECT_EQ(P.FakeWindow.LastFrame.Width(), c.FrameW) << c.Settings;
    EXPECT_EQ(P.FakeWindow.LastFrame.Height(), c.FrameH) << c.Settings;
    w.Close();
    w.FormDestroy();
  }
}

TEST_F(SaverWindowTest, FramesComposedInTheWindowImageEqualThePaintedOnes) {
  // The same scene shown by painting and by composing into the window's own
  // image, of which only the changed rectangles are sent, leaves the same
  // client area frame after frame: centred with black
  // borders, fitted with bars, filling the screen, with the engine's frame
  // alone (Kind 0) or its composite (Kind 3: no particles). A frame larger
  // than the screen is painted, cropped, even when the window lends its image.
  struct TCase {
    const char* Settings;
    int32_t PictureW, PictureH, WeatherKind;
    bool Lent;
  };
  const TCase cases[] = {
      {"Stretch=0", 40, 30, 0, true},
      {"Stretch=0", 40, 30, 3, true},
      {"Stretch=1\nProportional=1", 40, 20, 3, true},
      {"Stretch=1\nProportional=0", 40, 30, 0, true},
      {"Stretch=0", 1100, 800, 0, false},
  };
  for (const TCase& c : cases) {
    std::vector<TBitmap32> shown[2];
    for (bool offer : {false, true}) {
      SaverProcessState() = TSaverProcessState{};
      P.FakeClock.Tick = 100000;
      P.FakeWindow.OfferTarget = offer;
      P.FakeWindow.Presents = 0;
      P.FakeWindow.WholePresents = 0;
      P.FakeWindow.Screen = TBitmap32();  // the first image lent is a new one
      P.FakeWindow.Shown = TBitmap32();
      TSceneSpec spec;
      spec.Width = c.PictureW;
      spec.Height = c.PictureH;
      spec.Waves = true;
      spec.WeatherKind = c.WeatherKind;
      const std::string scene = WriteScene(spec);
      WriteSettings(scene, std::string("[Config]\n") + c.Settings + "\n");
      auto& w = Start(scene);
      bool done = true;
      for (int turn = 0; turn < 4; ++turn) {
        w.IdleTurn(done);
        shown[offer].push_back(P.FakeWindow.Shown);
      }
      EXPECT_EQ(P.FakeWindow.Presents, offer && c.Lent ? 4 : 0) << c.Settings;
      // Lent, only the first frame is sent whole; the others send what changed.
      EXPECT_EQ(P.FakeWindow.WholePresents, offer && c.Lent ? 1 : 0) << c.Settings;
      w.Close();
      w.FormDestroy();
    }
    EXPECT_NE(shown[0].front(), shown[0].back()) << c.Settings;  // the waves move
    for (size_t i = 0; i < shown[0].size(); ++i) EXPECT_EQ(shown[0][i], shown[1][i]) << c.Settings << " turn " << i;
  }
}

// What a back end holds is the window's TWindowEvents: each way the saver
// ends arrives through it, and once closed the window ignores every event (a
// late music notice would otherwise ask a closed device and fail).
TEST_F(SaverWindowTest, WindowEventsReachTheHandlersUntilTheClose) {
  test::TReportLog reports;
  const std::vector<std::pair<const char*, std::function<void(TWindowEvents&)>>> closers = {
      {"key", [](TWindowEvents& e) { e.WindowKeyDown(); }},
      {"click", [](TWindowEvents& e) { e.WindowMouseDown(); }},
      // Five moves are ignored, the sixth records, the seventh is 100 pixels on.
      {"move",
       [](TWindowEvents& e) {
         for (int i = 0; i < 7; ++i) e.WindowMouseMove(i * 100, 0);
       }},
      {"close request", [](TWindowEvents& e) { e.WindowCloseRequested(); }},
  };
  for (const auto& [name, closeBy] : closers) {
    SCOPED_TRACE(name);
    SaverProcessState() = TSaverProcessState{};
    TSceneSpec spec;
    spec.Music = true;
    auto& w = StartAndShowFirstFrame(WriteScene(spec));
    TWindowEvents& events = w;
    // The music's notice at the end of the piece, played for its length, starts it again.
    P.FakeClock.Tick += 30000;
    P.FakeMusic.Pos = P.FakeMusic.Len;
    P.Log.clear();
    events.MusicNotice();
    EXPECT_TRUE(Logged("music open " + w.PackageFolder() + "music.mid notify"));

    closeBy(events);
    ASSERT_TRUE(w.Closed());
    P.Log.clear();
    reports.Clear();
    P.FakeMusic.Pos = P.FakeMusic.Len;
    events.MusicNotice();
    events.WindowResized();
    events.WindowMouseMove(0, 0);
    events.WindowMouseDown();
    events.WindowKeyDown();
    events.WindowCloseRequested();
    EXPECT_EQ(P.Log, std::vector<std::string>{});
    EXPECT_EQ(reports.Lines(), std::vector<std::string>{});
    w.FormDestroy();
  }
}

// Failures the window goes on from reach the report, each named by where it
// was caught; the user sees none of them.
TEST_F(SaverWindowTest, FailuresItGoesOnFromAreReported) {
  test::TReportLog reports;
  TSceneSpec spec;
  spec.Sounds = {{"", 2, 0, 0}, {"", 0, 0, 0}};  // entry 0 plays in every tick
  spec.BrokenSound = 1;
  auto& w = StartAndShowFirstFrame(WriteScene(spec));
  const std::vector<std::string> startUp = reports.Lines();
  ASSERT_EQ(startUp.size(), 1u);
  EXPECT_EQ(startUp[0].rfind("sound start-up: " + w.PackageFolder() + "sound1.wav: ", 0), 0u) << startUp[0];

  // A sound that fails to play ends the tick, not the turn: the frame is painted.
  reports.Clear();
  P.FakeSound.Channels[0]->ThrowOnPlay = true;
  const int paints = P.FakeWindow.Paints;
  bool done = true;
  w.IdleTurn(done);
  EXPECT_EQ(reports.Lines(), std::vector<std::string>{"sound tick: buffer lost"});
  EXPECT_EQ(P.FakeWindow.Paints, paints + 1);
  EXPECT_FALSE(done);

  // A paint that fails drops the turn, leaving done as the platform passed it.
  reports.Clear();
  P.FakeSound.Channels[0]->ThrowOnPlay = false;
  P.FakeWindow.PaintFails = true;
  done = true;
  w.IdleTurn(done);
  EXPECT_EQ(reports.Lines(), std::vector<std::string>{"saver paint: the window cannot be drawn in"});
  EXPECT_TRUE(done);

  w.Close();
  w.FormDestroy();
  EXPECT_FALSE(std::any_of(P.Log.begin(), P.Log.end(), [](const auto& s) { return s.rfind("Error", 0) == 0; }));
}

TEST_F(SaverWindowTest, TurnsArePacedTo32Milliseconds) {
  auto& w = Start(WriteScene({}));
  bool done = true;
  w.IdleTurn(done);  // the first turn sets the turn tick
  struct TCase {
    uint32_t Work;
    const char* Sleep;
  };
  for (const TCase c : {TCase{10, "Sleep 22"}, TCase{40, nullptr}, TCase{32, nullptr}, TCase{0, "Sleep 32"}}) {
    P.Log.clear();
    P.FakeClock.Tick += c.Work;
    w.IdleTurn(done);
    if (c.Sleep)
      EXPECT_EQ(P.Log, std::vector<std::string>{c.Sleep}) << c.Work;
    else
      EXPECT_TRUE(P.Log.empty()) << c.Work;
  }
  // Across the wrap of the tick counter: turn ended at 2^32 - 5, 10 ms of work later the tick reads 5.
  SaverProcessState().LastTurnTick = 0xFFFFFFFBu;
  P.FakeClock.Tick = 5;
  P.Log.clear();
  w.IdleTurn(done);
  EXPECT_EQ(P.Log, std::vector<std::string>{"Sleep 22"});
  EXPECT_EQ(SaverProcessState().LastTurnTick, 27u);
}

TEST_F(SaverWindowTest, MouseRules) {
  auto& w = Start(WriteScene({}));
  // Five moves are ignored, however far they jump.
  for (int i = 0; i < 5; ++i) w.FormMouseMove(i * 100, i * 100);
  EXPECT_FALSE(w.Closed());
  // The first counted move records; moves of 2 on both axes never close,
  // since each is compared with the previous one, not the first.
  int32_t x = 500, y = 300;
  for (int i = 0; i < 20; ++i) {
    w.FormMouseMove(x, y);
    x += 2;
    y -= 2;
  }
  EXPECT_FALSE(w.Closed());
  // 3 pixels on one axis close.
  w.FormMouseMove(x - 2 + 3, y + 2);
  EXPECT_TRUE(w.Closed());
  EXPECT_TRUE(App.Terminated());
}

TEST_F(SaverWindowTest, ClickAndKeyCloseTheSaverButNotTheWindow) {
  for (const bool windowed : {false, true}) {
    for (const bool key : {false, true}) {
      SaverProcessState() = TSaverProcessState{};
      auto& w = Start(WriteScene({}, windowed ? ".exe" : ".scr"));
      for (int i = 0; i < 10; ++i) w.FormMouseMove(i * 50, 0);
      key ? w.FormKeyDown() : w.FormMouseDown();
      EXPECT_EQ(w.Closed(), !windowed) << windowed << key;
      // The usual window close works in both modes.
      w.Close();
      EXPECT_TRUE(w.Closed());
      w.FormDestroy();
    }
  }
}

TEST_F(SaverWindowTest, CloseReleasesInOrderAndLeavesNoFiles) {
  TSceneSpec spec;
  spec.Sounds = {{"", 0, 0, 0}, {"", 2, 5, 0}};
  spec.Music = true;
  const std::string scene = WriteScene(spec);
  auto& w = Start(scene);
  const std::string folder = w.PackageFolder();
  ASSERT_TRUE(test::IsRegularFile(folder + "sound1.wav"));
  P.Log.clear();
  w.Close();
  EXPECT_FALSE(App.HasOnIdle());
  // Music first; the cursor comes back before the sounds stop and their channels go, last to first.
  const std::vector<std::string> order = {"music close", "Cursor show", "ch0 stop", "ch7 release", "ch0 release"};
  ExpectInOrder(order);
  EXPECT_EQ(P.FakeWindow.CursorCount, 0);
  EXPECT_EQ(w.Engine(), nullptr);
  EXPECT_EQ(w.Project(), nullptr);
  // The project's sound files and the project file are gone at the close; the rest at the end.
  EXPECT_FALSE(FileExists(folder + "sound0.wav"));
  EXPECT_FALSE(FileExists(folder + "QVTemp.qvp"));
  EXPECT_TRUE(FileExists(folder + "music.mid"));
  bool done = false;
  w.IdleTurn(done);
  EXPECT_TRUE(done);
  w.FormDestroy();
  EXPECT_FALSE(FileExists(folder + "music.mid"));
  EXPECT_FALSE(FileExists(folder));
  EXPECT_FALSE(Logged("Error Unable to remove folder " + folder));
}

TEST_F(SaverWindowTest, ACloseInsideTheSoundTickStopsTheTurn) {
  TSceneSpec spec;
  spec.Sounds = {{"", 2, 0, 0}};  // fixed wait 0: plays in every tick
  auto& w = StartAndShowFirstFrame(WriteScene(spec));
  const int paints = P.FakeWindow.Paints;
  // The key arrives while the tick hands control to the message pump.
  P.FakeWindow.Pending.push_back([&w] { w.FormKeyDown(); });
  bool done = true;
  w.IdleTurn(done);
  EXPECT_TRUE(w.Closed());
  EXPECT_EQ(P.FakeWindow.Paints, paints);  // nothing painted after the close
  w.FormDestroy();
}

TEST_F(SaverWindowTest, ACloseDuringTheFirstTickEndsTheFirstTurn) {
  // The first tick comes after the first frame is shown; a click it hands
  // to the message pump closes the window, and the turn touches nothing more
  // (no pacing: done stays as the platform passed it).
  TSceneSpec spec;
  spec.Sounds = {{"", 0, 0, 0}};
  const std::string scene = WriteScene(spec);
  P.FakeWindow.Pending.push_back([this] { Window->FormMouseDown(); });
  Start(scene);
  EXPECT_FALSE(Window->Closed());
  bool done = true;
  Window->IdleTurn(done);
  EXPECT_TRUE(Window->Closed());
  EXPECT_EQ(P.FakeWindow.Paints, 1);
  EXPECT_TRUE(done);
  Window->FormDestroy();
}

TEST_F(SaverWindowTest, SettingsAndHeaderDecideSoundAndMusic) {
  struct TCase {
    bool HeaderMusic;
    const char* Settings;
    bool MusicOn, SoundOn;
  };
  const TCase cases[] = {
      {true, "", true, true},
      {true, "[Config]\nMusic=0\nSound=0\n", false, false},
      {false, "", false, true},
      {false, "[Config]\nMusic=1\n", true, true},
  };
  for (const auto& c : cases) {
    SaverProcessState() = TSaverProcessState{};
    P.Log.clear();
    TSceneSpec spec;
    spec.Sounds = {{"", 0, 0, 0}};
    spec.Music = c.HeaderMusic;
    const std::string scene = WriteScene(spec);
    P.FakeSound.Reset();
    DeleteFileAt(BesideScene(scene));
    if (*c.Settings) WriteSettings(scene, c.Settings);
    auto& w = StartAndShowFirstFrame(scene);
    EXPECT_EQ(w.MusicOn(), c.MusicOn) << c.Settings;
    EXPECT_EQ(w.SoundOn(), c.SoundOn) << c.Settings;
    EXPECT_EQ(Logged("ch0 play loop"), c.SoundOn) << c.Settings;
    // The player is created either way.
    EXPECT_EQ(P.FakeSound.Channels.size(), 8u);
    if (!c.HeaderMusic && c.MusicOn) {
      // No music in the package: the "music" file without an extension is tried, silently.
      EXPECT_TRUE(Logged("music open " + w.PackageFolder() + "music notify"));
      EXPECT_FALSE(Logged("music play notify"));
    }
    w.Close();
    w.FormDestroy();
  }
  EXPECT_EQ(std::count_if(P.Log.begin(), P.Log.end(), [](const auto& s) { return s.rfind("Error", 0) == 0; }), 0);
}

TEST_F(SaverWindowTest, APackageFolderThatCannotBeMadeIsReportedAndTheWindowStillCloses) {
  // A plain file where the package folder should be.
  const std::string scene = WriteScene({});
  test::WriteFileBytes(PackageFolderFor(scene).substr(0, PackageFolderFor(scene).size() - 1), test::Bytes("x"));
  auto& w = Start(scene);
  EXPECT_NE(std::find_if(P.Log.begin(), P.Log.end(), [](const auto& s) { return s.rfind("Error ", 0) == 0; }),
            P.Log.end());
  EXPECT_FALSE(Logged("Bounds 0,0 1024x768"));
  EXPECT_FALSE(Logged("Cursor hide"));
  w.FormKeyDown();
  EXPECT_TRUE(w.Closed());
  DeleteFileAt(PackageFolderFor(scene).substr(0, PackageFolderFor(scene).size() - 1));
}

TEST_F(SaverWindowTest, APlayerWithoutAProjectShowsBlackAndCloses) {
  TSceneSpec spec;
  spec.WithProject = false;
  auto& w = Start(WriteScene(spec));
  bool done = true;
  w.IdleTurn(done);
  EXPECT_EQ(P.FakeWindow.Paints, 0);
  w.FormMouseDown();
  EXPECT_TRUE(w.Closed());
  w.FormDestroy();
  EXPECT_FALSE(FileExists(w.PackageFolder()));
}

TEST_F(SaverWindowTest, TheApplicationLoopRunsIdleTurnsUntilTheClose) {
  auto& w = Start(WriteScene({}));
  int turns = 0;
  // Each turn's pump delivers nothing until the fifth, which brings a click.
  App.SetOnIdle([&](bool& done) {
    w.IdleTurn(done);
    if (++turns == 5) P.FakeWindow.Pending.push_back([&w] { w.FormMouseDown(); });
  });
  App.Run();
  EXPECT_EQ(turns, 5);
  EXPECT_TRUE(w.Closed());
  EXPECT_FALSE(Logged("WaitMessage"));  // while running the loop never waits
  w.FormDestroy();
}

// The close query on each family and setting.
struct TPasswordCase {
  const char* Name;
  bool Win9x, KeyOpens;
  std::optional<int32_t> UsePassword;
  std::optional<bool> Verified;
  bool Allowed;
  int MovesIgnored;  // MouseMovesToIgnore afterwards, from 0
  std::vector<std::string> Calls;
  bool Services = true;  // false: a system without the Windows screen-saver services
};

TEST(PasswordCheck, Table) {
  const TPasswordCase cases[] = {
      {"NT family", false, true, 1, false, true, 0, {}},
      {"no Windows services", true, true, 1, false, true, 0, {}, false},
      {"key missing", true, false, 1, false, true, 5, {"OpenKey"}},
      {"protection off",
       true,
       true,
       0,
       false,
       true,
       5,
       {"OpenKey", "Cursor show", "ReadUsePassword", "Cursor hide", "CloseKey"}},
      {"value missing",
       true,
       true,
       std::nullopt,
       false,
       true,
       5,
       {"OpenKey", "Cursor show", "ReadUsePassword", "Cursor hide", "CloseKey"}},
      {"refused",
       true,
       true,
       1,
       false,
       false,
       5,
       {"OpenKey", "Cursor show", "ReadUsePassword", "Verify 4711", "Cursor hide", "CloseKey"}},
      {"accepted",
       true,
       true,
       1,
       true,
       true,
       5,
       {"OpenKey", "Cursor show", "ReadUsePassword", "Verify 4711", "Cursor hide", "CloseKey"}},
      {"library missing",
       true,
       true,
       1,
       std::nullopt,
       true,
       5,
       {"OpenKey", "Cursor show", "ReadUsePassword", "Verify 4711", "Cursor hide", "CloseKey"}},
  };
  for (const auto& c : cases) {
    test::TFakePlatform p;
    p.FakeSystem.WindowsServices = c.Services;
    p.FakeSystem.Win9x = c.Win9x;
    p.FakeSystem.KeyOpens = c.KeyOpens;
    p.FakeSystem.UsePassword = c.UsePassword;
    p.FakeSystem.Verified = c.Verified;
    TSaverProcessState state;
    state.MouseMovesToIgnore = 0;
    EXPECT_EQ(PasswordCloseQuery(p.FakeSystem, p.FakeWindow, state), c.Allowed) << c.Name;
    EXPECT_EQ(state.MouseMovesToIgnore, c.MovesIgnored) << c.Name;
    EXPECT_EQ(p.Log, c.Calls) << c.Name;
    EXPECT_EQ(p.FakeWindow.CursorCount, 0) << c.Name;
  }
}

TEST_F(SaverWindowTest, ARefusedPasswordKeepsTheSceneRunningAndIgnoresFiveMoves) {
  P.FakeSystem.Win9x = true;
  P.FakeSystem.Verified = false;
  auto& w = Start(WriteScene({}));
  EXPECT_TRUE(Logged("SaverRunning 1"));
  for (int i = 0; i < 6; ++i) w.FormMouseMove(i * 10, 0);  // five ignored, the sixth records
  w.FormMouseMove(100, 0);
  EXPECT_FALSE(w.Closed());
  EXPECT_EQ(SaverProcessState().MouseMovesToIgnore, 5);
  for (int i = 0; i < 5; ++i) w.FormMouseMove(500 + i * 10, 0);
  EXPECT_EQ(std::count(P.Log.begin(), P.Log.end(), "Verify 4711"), 1);
  P.FakeSystem.Verified = true;
  w.FormKeyDown();
  EXPECT_TRUE(w.Closed());
  EXPECT_TRUE(Logged("SaverRunning 0"));
  w.FormDestroy();
}

}  // namespace
}  // namespace veldra
