// The configuration dialog driven through a fake view: what opening shows, how
// the controls and the preview follow each other, what OK writes and Cancel
// leaves alone, the preview's pacing, the clean-up and the failures shown.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "config/FConfig.h"
#include "config/uSettings.h"
#include "core/report_log.h"
#include "core/uJpegCodec.h"
#include "engine/engine_fixtures.h"
#include "engine/uAnimEngine.h"
#include "objects/object_fixtures.h"
#include "package/fixtures.h"
#include "package/uProject.h"
#include "package/uProjectExtractor.h"
#include "package/uProjectWriter.h"

namespace veldra {
namespace {

namespace fs = std::filesystem;
using TBox = TConfigControl;

// A manual clock that remembers every sleep asked of it.
class TPacingClock : public TManualClock {
 public:
  using TManualClock::TManualClock;
  void Sleep(uint32_t ms) override {
    Sleeps.push_back(ms);
    TManualClock::Sleep(ms);
  }
  std::vector<uint32_t> Sleeps;
};

// The controls in their design state (slider 0, boxes unchecked and enabled,
// the labels' design texts), changed only by the dialog or by UserClick and
// UserSlide, which act as the user does: the control changes, then its handler runs.
class TFakeView : public TConfigView {
 public:
  int32_t SliderPosition() override { return Slider; }
  void SetSliderPosition(int32_t position) override { Slider = position; }
  bool Checked(TBox box) override { return CheckedState[Index(box)]; }
  void SetChecked(TBox box, bool checked) override { CheckedState[Index(box)] = checked; }
  bool Enabled(TBox box) override { return EnabledState[Index(box)]; }
  void SetEnabled(TBox box, bool enabled) override { EnabledState[Index(box)] = enabled; }
  void SetCaption(const std::string& text) override { Caption = text; }
  void SetTitle(const std::string& text) override { Title = text; }
  void SetDescription(const std::string& text) override { Description = text; }
  void SetSpeedText(const std::string& text) override { SpeedText = text; }
  void ShowPreview(const TBitmap32& bitmap) override {
    Shown = bitmap;
    ++ShowCount;
    if (OnShow) OnShow();
  }
  void FocusScenePanel() override {
    ++FocusCount;
    if (OnFocus) OnFocus();
  }
  void SetPreviewTimerEnabled(bool enabled) override { TimerOn = enabled; }
  void CloseDialog() override {
    ++CloseCount;
    Dialog->FormClose();
  }
  void ShowError(const std::string& text) override { Errors.push_back(text); }

  // The window reports the change, as the back ends' windows do.
  void UserClick(TBox box) {
    CheckedState[Index(box)] = !CheckedState[Index(box)];
    Dialog->ControlChanged(box);
  }
  void UserSlide(int32_t position) {
    Slider = position;
    Dialog->ControlChanged(TBox::Speed);
  }

  static size_t Index(TBox box) { return static_cast<size_t>(box); }

  TfmCOnfig* Dialog = nullptr;
  int32_t Slider = 0;
  std::array<bool, kConfigControlCount> CheckedState{};
  std::array<bool, kConfigControlCount> EnabledState = [] {
    std::array<bool, kConfigControlCount> all{};
    all.fill(true);
    return all;
  }();
  std::string Caption = kConfigFormDesign.Caption;
  std::string Title = "Title";
  std::string Description = "Description";
  std::string SpeedText;
  TBitmap32 Shown;
  int ShowCount = 0;
  int FocusCount = 0;
  bool TimerOn = false;
  int CloseCount = 0;
  std::vector<std::string> Errors;
  std::function<void()> OnShow;   // runs inside ShowPreview, e.g. to spend time
  std::function<void()> OnFocus;  // runs inside FocusScenePanel
};

// The still picture: 5 x 4 with every pixel different, so a wrong source
// column or row shows.
TBitmap32 StillPicture() {
  TBitmap32 b(5, 4);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 5; ++x)
      b.SetPixel(x, y, 0xFF000000u | static_cast<uint32_t>(x * 60) << 16 | static_cast<uint32_t>(y * 80) << 8);
  return b;
}

// The dialog's scene: the minimal project with a Windows-1252 title and the
// still picture above.
TProjectFileData Scene() {
  TProjectFileData d = test::MinimalProject();
  d.Title = "Lac d'\xE9t\xE9";  // "Lac d'ete" with two e-acute, as stored
  d.PictureJpeg = EncodeJpeg(StillPicture(), 95);
  return d;
}

// The slow reference of the preview's scaling: target (x, y) takes source
// (x * W / 243, y * H / 180), all 32 bits.
TBitmap32 NearestReference(const TBitmap32& source) {
  TBitmap32 out(kPreviewWidth, kPreviewHeight);
  for (int32_t y = 0; y < kPreviewHeight; ++y)
    for (int32_t x = 0; x < kPreviewWidth; ++x)
      out.SetPixel(x, y, source.Pixel(x * source.Width() / kPreviewWidth, y * source.Height() / kPreviewHeight));
  return out;
}

std::string ReadText(const std::string& path) { return test::Text(test::ReadFileBytes(path)); }

class ConfigDialogTest : public ::testing::Test {
 protected:
  ConfigDialogTest() {
    Objects.Clock = &Clock;
    Objects.Threaded = false;
    fs::create_directories(Dir / kUserSettingsFolder);
  }

  // music: the package's header says the scene has music (no piece need be there for the dialog).
  void WritePlayer(const TProjectFileData& scene, const std::vector<TPackageEntry>& extra = {}, bool music = false) {
    std::vector<TPackageEntry> entries = {{"QVTemp.qvp", WriteProjectFile(scene)}};
    entries.insert(entries.end(), extra.begin(), extra.end());
    test::WriteFileBytes(Player, test::PlayerWithPackage(WritePackage(entries, music, music ? "song.mid" : "", true)));
  }

  // Makes the dialog (on a player holding the scene unless one was written)
  // and shows it.
  void Open(const std::string& folderOverride) {
    if (!fs::exists(Player)) WritePlayer(Scene());
    Dialog = std::make_unique<TfmCOnfig>(View, Clock, Player, folderOverride, Objects);
    View.Dialog = Dialog.get();
    Dialog->FormShow();
  }
  void Open() { Open(Folder); }

  void WriteSettingsText(const std::string& text) { test::WriteFileBytes(Settings, test::Bytes(text)); }

  test::TTempFolder Dir;
  // The user's configuration folder is the test's own: the dialog reads and
  // writes the per-user settings file.
  test::TScopedEnv UserConfig{"XDG_CONFIG_HOME", Dir.Path()};
  const std::string Player = Dir / "Lake.scr";
  const std::string Settings = Dir / (std::string(kUserSettingsFolder) + "/Lake.ini");
  const std::string Folder = Dir / "unpacked";
  TPacingClock Clock{100000};
  TObjectEnvironment Objects;
  TFakeView View;
  std::unique_ptr<TfmCOnfig> Dialog;
};

TEST_F(ConfigDialogTest, OpeningShowsTheScenesTextsAndItsPictureScaledToThePreview) {
  Open();
  EXPECT_TRUE(View.Errors.empty());
  EXPECT_EQ(View.Title, "Lac d'\xE9t\xE9");
  EXPECT_EQ(View.Description, "A quiet lake");
  EXPECT_EQ(Dialog->SettingsFile, Settings);
  EXPECT_EQ(Dialog->PackageFolder, Folder + "/");
  EXPECT_EQ(Dialog->ProjectFile, Folder + "/QVTemp.qvp");
  ASSERT_EQ(Dialog->ResourceFiles.WrittenPaths.size(), 2u);
  EXPECT_FALSE(View.TimerOn);

  ASSERT_EQ(View.ShowCount, 1);
  const TBitmap32& picture = *Dialog->Project->Picture;
  ASSERT_EQ(picture.Width(), 5);
  ASSERT_EQ(picture.Height(), 4);
  EXPECT_EQ(View.Shown, NearestReference(picture));
  // Column edges: 48 * 5 / 243 = 0 and 49 * 5 / 243 = 1 (245 / 243); the last
  // column 242 * 5 / 243 = 4. Row edges: 44 * 4 / 180 = 0, 45 * 4 / 180 = 1.
  EXPECT_EQ(View.Shown.Pixel(48, 44), picture.Pixel(0, 0));
  EXPECT_EQ(View.Shown.Pixel(49, 45), picture.Pixel(1, 1));
  EXPECT_EQ(View.Shown.Pixel(242, 179), picture.Pixel(4, 3));
}

// The caption names the scene before the design's caption; a scene without
// a title leaves the design's caption alone.
TEST(SceneCaptionTest, NamesTheSceneBeforeTheDesignsCaption) {
  EXPECT_EQ(SceneCaption("Lake at Dusk"), "Lake at Dusk \x97 Configuration");
  EXPECT_EQ(SceneCaption(""), "Configuration");
}

TEST_F(ConfigDialogTest, TheCaptionNamesTheScene) {
  Open();
  EXPECT_EQ(View.Caption, "Lac d'\xE9t\xE9 \x97 Configuration");
}

// The value beside the slider follows it however it moves: the stored speed
// at opening, the user's slide, Reset, and a change from code.
TEST_F(ConfigDialogTest, TheSpeedBesideTheSliderFollowsIt) {
  WriteSettingsText("[Config]\r\nSpeed=45\r\n");
  Open();
  EXPECT_EQ(View.SpeedText, "45%");
  View.UserSlide(20);
  EXPECT_EQ(View.SpeedText, "500%");
  View.UserSlide(0);
  EXPECT_EQ(View.SpeedText, "10%");
  Dialog->ControlChanged(TBox::Reset);
  EXPECT_EQ(View.SpeedText, "100%");
  Dialog->SetSliderPosition(14);
  EXPECT_EQ(View.SpeedText, "180%");
}

// Music is disabled for a scene without music and keeps its state, which OK
// writes; a scene with music leaves it enabled, and the user's click counts.
TEST_F(ConfigDialogTest, MusicIsDisabledOnlyForASceneWithoutMusic) {
  for (const bool music : {false, true}) {
    SCOPED_TRACE(music ? "with music" : "without music");
    View = TFakeView();
    fs::remove(Settings);
    WritePlayer(Scene(), {}, music);
    Open();
    EXPECT_EQ(View.Enabled(TBox::Music), music);
    EXPECT_TRUE(View.Checked(TBox::Music));
    EXPECT_TRUE(View.Enabled(TBox::Sound));
    // A window never reports a click on a disabled box; only the enabled one can change.
    if (View.Enabled(TBox::Music)) View.UserClick(TBox::Music);
    Dialog->OkClick();
    EXPECT_NE(ReadText(Settings).find(music ? "Music=0" : "Music=1"), std::string::npos) << ReadText(Settings);
  }
}

TEST_F(ConfigDialogTest, WithoutASettingsFileTheDefaultsShowAndOkWritesThem) {
  WritePlayer(Scene());  // the package asks for no music; the dialog's Music box is ticked anyway
  Open();
  EXPECT_EQ(View.Slider, 10);
  EXPECT_TRUE(View.Checked(TBox::Stretch));
  EXPECT_FALSE(View.Checked(TBox::Proportional));
  EXPECT_TRUE(View.Enabled(TBox::Proportional));
  EXPECT_TRUE(View.Checked(TBox::Sound));
  EXPECT_TRUE(View.Checked(TBox::Music));
  EXPECT_FALSE(View.Checked(TBox::AutoPreview));
  EXPECT_EQ(Dialog->Project->Speed, 100);

  Dialog->OkClick();
  // A new file, so with this system's line ends.
  EXPECT_EQ(ReadText(Settings), "[Config]\nSpeed=100\nStretch=1\nProportional=0\nSound=1\nMusic=1\n");
  EXPECT_EQ(View.CloseCount, 1);
  EXPECT_TRUE(Dialog->Closed());
}

// A stored speed selects its slider position; one outside the table leaves
// the slider at 0. The preview runs at the speed under the slider, and OK
// without touching the slider writes that speed.
TEST_F(ConfigDialogTest, StoredSpeedSetsTheSliderThePreviewSpeedAndWhatOkWrites) {
  struct TCase {
    const char* Stored;
    int32_t Position;
    int32_t Percent;
  };
  const TCase cases[] = {
      {"45", 3, 45}, {"250", 0, 10}, {"10", 0, 10}, {"500", 20, 500}, {"0x78", 11, 120}, {"fast", 10, 100},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Stored);
    View = TFakeView();
    WriteSettingsText(std::string("[Config]\r\nSpeed=") + c.Stored + "\r\n");
    Open();
    EXPECT_EQ(View.Slider, c.Position);
    EXPECT_EQ(Dialog->Project->Speed, c.Percent);

    View.UserClick(TBox::AutoPreview);
    EXPECT_TRUE(View.TimerOn);
    EXPECT_EQ(Dialog->Engine->SpeedPercent(), c.Percent);

    Dialog->OkClick();
    EXPECT_FALSE(View.TimerOn);
    EXPECT_EQ(ReadText(Settings), "[Config]\r\nSpeed=" + std::to_string(c.Percent) +
                                      "\r\nStretch=1\r\nProportional=0\r\nSound=1\r\nMusic=1\r\n");
  }
}

TEST_F(ConfigDialogTest, ProportionalFollowsStretchAndIsWrittenEvenWhenDisabled) {
  WriteSettingsText("[Config]\r\nStretch=0\r\nProportional=1\r\nSound=0\r\nMusic=0\r\n");
  Open();
  EXPECT_FALSE(View.Checked(TBox::Stretch));
  EXPECT_TRUE(View.Checked(TBox::Proportional));
  EXPECT_FALSE(View.Enabled(TBox::Proportional));
  EXPECT_FALSE(View.Checked(TBox::Sound));
  EXPECT_FALSE(View.Checked(TBox::Music));

  // OK with Stretch off still writes Proportional's state.
  Dialog->OkClick();
  EXPECT_EQ(ReadText(Settings), "[Config]\r\nStretch=0\r\nProportional=1\r\nSound=0\r\nMusic=0\r\nSpeed=100\r\n");

  // Opened again on the same stored state: ticking Stretch enables
  // Proportional, and Proportional's own click changes only its state.
  View = TFakeView();
  Open();
  const int focusBefore = View.FocusCount;
  View.UserClick(TBox::Stretch);
  EXPECT_TRUE(View.Enabled(TBox::Proportional));
  EXPECT_EQ(View.FocusCount, focusBefore + 1);
  View.UserClick(TBox::Proportional);
  EXPECT_FALSE(View.Checked(TBox::Proportional));
  EXPECT_EQ(View.FocusCount, focusBefore + 2);
  Dialog->OkClick();
  EXPECT_EQ(ReadText(Settings), "[Config]\r\nStretch=1\r\nProportional=0\r\nSound=0\r\nMusic=0\r\nSpeed=100\r\n");
}

// A change from code raises the control's handler exactly when the state
// really changes; here cbStretchClick shows itself by moving the focus.
TEST_F(ConfigDialogTest, ChangesFromCodeRaiseTheHandlerOnlyOnARealChange) {
  Open();
  // Opening ticked Stretch from its unticked design state: one focus move.
  // Proportional stayed unticked and raised nothing.
  EXPECT_EQ(View.FocusCount, 1);

  Dialog->SetChecked(TBox::Stretch, true);
  EXPECT_EQ(View.FocusCount, 1);
  Dialog->SetChecked(TBox::Stretch, false);
  EXPECT_EQ(View.FocusCount, 2);
  EXPECT_FALSE(View.Enabled(TBox::Proportional));

  View.UserClick(TBox::AutoPreview);
  ASSERT_TRUE(View.TimerOn);
  Dialog->SetSliderPosition(10);  // already there: the preview goes on
  EXPECT_TRUE(View.TimerOn);
  Dialog->SetSliderPosition(4);
  EXPECT_FALSE(View.TimerOn);
  EXPECT_EQ(Dialog->Project->Speed, 50);
}

TEST_F(ConfigDialogTest, MovingTheSliderStopsThePreviewAndTheNextStartUsesTheNewSpeed) {
  Open();
  View.UserClick(TBox::AutoPreview);
  ASSERT_TRUE(View.TimerOn);
  ASSERT_TRUE(Dialog->PreviewRunning());

  View.UserSlide(14);
  EXPECT_FALSE(View.TimerOn);
  EXPECT_FALSE(Dialog->PreviewRunning());
  EXPECT_FALSE(View.Checked(TBox::AutoPreview));
  EXPECT_EQ(Dialog->Project->Speed, 180);
  EXPECT_EQ(Dialog->Engine->SpeedPercent(), 100);  // the running engine kept its speed until stopped

  // A timer event already queued before the stop draws nothing.
  const int shown = View.ShowCount;
  Dialog->PreviewTimerTick();
  EXPECT_EQ(View.ShowCount, shown);

  View.UserClick(TBox::AutoPreview);
  EXPECT_TRUE(View.TimerOn);
  EXPECT_EQ(Dialog->Engine->SpeedPercent(), 180);
}

TEST_F(ConfigDialogTest, ResetMovesTheSliderToNormalAndStopsThePreviewOnlyWhenItMoved) {
  Open();
  View.UserClick(TBox::AutoPreview);
  Dialog->ResetSpeedClick();  // already at 10
  EXPECT_EQ(View.Slider, 10);
  EXPECT_TRUE(View.TimerOn);
  EXPECT_TRUE(View.Checked(TBox::AutoPreview));
  Dialog->PreviewTimerTick();
  EXPECT_EQ(View.ShowCount, 2);  // the still picture, then one frame

  View.UserSlide(2);
  View.UserClick(TBox::AutoPreview);
  EXPECT_EQ(Dialog->Engine->SpeedPercent(), 30);
  Dialog->ResetSpeedClick();
  EXPECT_EQ(View.Slider, 10);
  EXPECT_FALSE(View.TimerOn);
  EXPECT_FALSE(View.Checked(TBox::AutoPreview));
  EXPECT_EQ(Dialog->Project->Speed, 100);
}

TEST_F(ConfigDialogTest, CancelAfterChangingEveryControlLeavesTheFileAsItWas) {
  const std::string original = "; mine\r\n[Config]\r\nSpeed=45\r\nMusic=0\r\n[Other]\r\nKey=Value\r\n";
  WriteSettingsText(original);
  Open();
  View.UserSlide(17);
  View.UserClick(TBox::Stretch);
  View.UserClick(TBox::Proportional);
  View.UserClick(TBox::Sound);
  View.UserClick(TBox::Music);
  View.UserClick(TBox::AutoPreview);
  ASSERT_TRUE(View.TimerOn);

  Dialog->btnCancelClick();
  EXPECT_FALSE(View.TimerOn);
  EXPECT_FALSE(View.Checked(TBox::AutoPreview));
  EXPECT_EQ(View.CloseCount, 1);
  EXPECT_EQ(ReadText(Settings), original);
}

TEST_F(ConfigDialogTest, ClosingWithoutOkWritesNoSettingsFile) {
  Open();
  View.UserClick(TBox::Sound);
  Dialog->FormClose();  // the caption button
  EXPECT_FALSE(fs::exists(Settings));
  EXPECT_TRUE(View.Errors.empty());
}

bool Inside(const TDesignRect& inner, const TDesignRect& outer) {
  return inner.Left >= outer.Left && inner.Top >= outer.Top && inner.Right() <= outer.Right() &&
         inner.Bottom() <= outer.Bottom();
}

// Every window is built from the one design, so a slip in its table shows in
// every front end: each control stands inside the form and, where the design
// says so, on the settings panel; no two controls overlap; every painted part
// lies inside the form, and the preview inside its frame.
TEST(ConfigFormDesignTest, ControlsAndPaintedPartsStandWhereTheyBelong) {
  const TConfigFormDesign& d = kConfigFormDesign;
  const TDesignRect form = {0, 0, d.ClientWidth, d.ClientHeight};
  const TDesignRect settings = PaintedDesign(TPaintedPart::SettingsPanel).Rect;
  for (const TControlDesign& c : d.Controls) {
    SCOPED_TRACE(c.Caption);
    EXPECT_TRUE(Inside(c.Rect, form));
    EXPECT_EQ(c.OnSettingsPanel, Inside(c.Rect, settings));
    for (const TControlDesign& other : d.Controls) {
      if (&other == &c) continue;
      EXPECT_TRUE(c.Rect.Right() <= other.Rect.Left || other.Rect.Right() <= c.Rect.Left ||
                  c.Rect.Bottom() <= other.Rect.Top || other.Rect.Bottom() <= c.Rect.Top)
          << other.Caption;
    }
  }
  for (const TPaintedDesign& part : d.Painted) EXPECT_TRUE(Inside(ClientRect(part), form));
  EXPECT_TRUE(Inside(PaintedDesign(TPaintedPart::Preview).Rect, PaintedDesign(TPaintedPart::PreviewFrame).Rect));
  // The description's scrolled box inside its box's border; the speed beside
  // its label, ending where the slider ends.
  const TDesignRect box = PaintedDesign(TPaintedPart::DescriptionBox).Rect;
  EXPECT_TRUE(Inside(PaintedDesign(TPaintedPart::Description).Rect,
                     {box.Left + 1, box.Top + 1, box.Width - 2, box.Height - 2}));
  const TDesignRect label = PaintedDesign(TPaintedPart::SpeedLabel).Rect;
  const TDesignRect value = PaintedDesign(TPaintedPart::SpeedValue).Rect;
  EXPECT_LE(label.Right(), value.Left);
  EXPECT_EQ(value.Right(), ControlDesign(TConfigControl::Speed).Rect.Right());
  EXPECT_EQ(kPreviewWidth, 243);
  EXPECT_EQ(kPreviewHeight, 180);
}

// What a dialog window reports reaches the handler of the control's role; the
// caption's close button closes without writing; a failure that leaves a
// handler is reported and goes no further, so it never unwinds through the
// system's dispatch of the window's messages.
TEST_F(ConfigDialogTest, TheWindowsReportsReachTheirHandlersAndFailuresStopThere) {
  test::TReportLog reports;
  Open();
  View.UserSlide(3);
  Dialog->ControlChanged(TBox::Reset);
  EXPECT_EQ(View.Slider, 10);
  EXPECT_EQ(Dialog->Project->Speed, 100);

  View.OnFocus = [] { throw std::runtime_error("no focus"); };
  View.UserClick(TBox::Stretch);
  View.OnShow = [] { throw 42; };  // not a std::exception: the frame's own catch lets it by
  View.UserClick(TBox::AutoPreview);
  ASSERT_TRUE(View.TimerOn);
  Dialog->PreviewTimerFired();
  EXPECT_EQ(reports.Lines(),
            (std::vector<std::string>{"settings dialog: no focus", "settings dialog: unknown failure"}));

  Dialog->CloseRequested();
  EXPECT_EQ(View.CloseCount, 1);
  EXPECT_TRUE(Dialog->Closed());
  EXPECT_FALSE(fs::exists(Settings));
}

// The player's own package folder (under the temporary folder the test run
// chose), a scene with an object on a worker thread and the preview running:
// closing ends the worker, deletes every unpacked file and the folder.
TEST_F(ConfigDialogTest, AfterClosingNoUnpackedFileOrPackageFolderRemains) {
  TBitmap32 dot(3, 2);
  dot.Clear(0xFF20A040);
  WriteBmp32(Dir / "dot.bmp", dot);
  TProjectFileData scene = Scene();
  scene.ObjectsText = "[Obj0]\r\nObjType=IMG\r\nFilename=C:\\Pics\\dot.bmp\r\nMotion=1\r\nMotionSpeed=30\r\n";
  WritePlayer(scene, {{"obj0.bmp", test::ReadFileBytes(Dir / "dot.bmp")}});

  // A program name of its own, so tests running side by side never share a folder.
  const std::string programName = fs::path(Dir.Path()).filename().string() + ".scr";
  fs::rename(Player, Dir / programName);
  const std::string player = Dir / programName;
  // Objects as the players run them: on worker threads, on the system clock.
  Dialog = std::make_unique<TfmCOnfig>(View, Clock, player);
  View.Dialog = Dialog.get();
  Dialog->FormShow();
  ASSERT_TRUE(View.Errors.empty());
  const std::string folder = PackageFolderFor(player);
  EXPECT_EQ(Dialog->PackageFolder, folder);
  EXPECT_EQ(test::ListFolder(folder), (std::vector<std::string>{"QVHeader.dat", "QVTemp.qvp", "obj0.bmp"}));

  View.UserClick(TBox::AutoPreview);
  for (int i = 0; i < 3; ++i) Dialog->PreviewTimerTick();
  EXPECT_EQ(View.ShowCount, 4);

  Dialog->FormClose();
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_FALSE(View.TimerOn);
  EXPECT_FALSE(View.Checked(TBox::AutoPreview));
  EXPECT_EQ(Dialog->Engine, nullptr);
  EXPECT_EQ(Dialog->Project, nullptr);
  EXPECT_EQ(Dialog->PreviewBuffer, nullptr);
  // A second close (the window's own close after OK) and a late timer event do nothing.
  Dialog->FormClose();
  Dialog->PreviewTimerTick();
  EXPECT_TRUE(View.Errors.empty());
}

// Each preview frame is the engine's output scaled nearest-neighbour onto the
// whole preview buffer, followed by the pacing of a 32 ms turn measured from
// the preview's own last turn.
TEST_F(ConfigDialogTest, PreviewFramesAreScaledAndPacedTo32Milliseconds) {
  Open();
  View.UserClick(TBox::AutoPreview);
  // The preview's turn tick is process-wide; this test starts it where it wants.
  TfmCOnfig::LastTurnTick = Clock.GetTickCount() - 1000;
  Clock.Sleeps.clear();

  uint32_t work = 0;
  View.OnShow = [&] { Clock.Advance(work); };
  Dialog->PreviewTimerTick();  // 1000 ms since the last turn: no sleep
  EXPECT_TRUE(Clock.Sleeps.empty());
  EXPECT_EQ(View.Shown, NearestReference(Dialog->Engine->OutputBitmap()));
  EXPECT_EQ(TfmCOnfig::LastTurnTick, Clock.GetTickCount());

  struct TCase {
    uint32_t Work;
    std::vector<uint32_t> Sleeps;
  };
  // wait = 32 - work: 32 - 10 = 22, 32 - 0 = 32, 32 - 31 = 1; 32 and more wait nothing.
  const TCase cases[] = {{10, {22}}, {0, {32}}, {31, {1}}, {32, {}}, {45, {}}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Work);
    work = c.Work;
    Clock.Sleeps.clear();
    Dialog->PreviewTimerTick();
    EXPECT_EQ(Clock.Sleeps, c.Sleeps);
    EXPECT_EQ(TfmCOnfig::LastTurnTick, Clock.GetTickCount());
  }
  EXPECT_EQ(View.Shown, NearestReference(Dialog->Engine->OutputBitmap()));
}

TEST_F(ConfigDialogTest, PacingMeasuresAcrossAWrapOfTheTickCounter) {
  Clock = TPacingClock(0xFFFFFFF0u);
  Open();
  View.UserClick(TBox::AutoPreview);
  TfmCOnfig::LastTurnTick = 0xFFFFFFF0u;
  Clock.Advance(0x18);  // now 0x00000008: 24 ms since the last turn
  Clock.Sleeps.clear();
  Dialog->PreviewTimerTick();
  EXPECT_EQ(Clock.Sleeps, std::vector<uint32_t>{8});  // 32 - 24
  EXPECT_EQ(TfmCOnfig::LastTurnTick, 0x10u);
}

// The dialog's preview and a second engine in the same process (as the saver
// window's would be) render side by side without touching each other: the
// second engine's frames equal those of the same engine run alone.
TEST_F(ConfigDialogTest, TheDialogsEngineAndASecondEngineDoNotDisturbEachOther) {
  auto makeProject = [] {
    std::unique_ptr<TProject> p = MakeProject(16, 8);
    PaintArea(*p, 1, 0, 3, 16, 8);
    TWaveParam w = QuietWave();
    w.Amplitude = 3;
    w.WaveCount = 2;
    w.Speed = 20;
    w.Vertical = 1;
    *p->Waves[0] = w;
    return p;
  };
  auto runAlone = [&] {
    std::unique_ptr<TProject> p = makeProject();
    TEngineRig rig(*p);
    rig.Engine.Prepare();
    std::vector<TBitmap32> frames;
    for (int i = 0; i < 4; ++i) {
      rig.Clock.Advance(32);
      rig.Engine.RenderFrame();
      frames.push_back(rig.Engine.OutputBitmap());
    }
    return frames;
  };
  const std::vector<TBitmap32> alone = runAlone();

  Open();
  std::unique_ptr<TProject> other = makeProject();
  TEngineRig rig(*other);
  rig.Engine.Prepare();
  View.UserClick(TBox::AutoPreview);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    Dialog->PreviewTimerTick();
    rig.Clock.Advance(32);
    rig.Engine.RenderFrame();
    Dialog->PreviewTimerTick();
    EXPECT_EQ(rig.Engine.OutputBitmap(), alone[static_cast<size_t>(i)]);
    EXPECT_EQ(Dialog->Engine->Picture(), Dialog->Project->Picture.get());
    EXPECT_EQ(View.Shown, NearestReference(Dialog->Engine->OutputBitmap()));
  }
  EXPECT_NE(alone[0], alone[1]);  // the waves move, so equal frames mean something
}

// The settings file cannot be replaced (a folder stands in its place): the
// error names it, nothing closes, the preview is stopped, and the dialog can
// still be cancelled.
TEST_F(ConfigDialogTest, AnUnwritableSettingsFileShowsTheErrorAndKeepsTheDialogOpen) {
  fs::create_directory(Settings);
  Open();
  View.UserClick(TBox::AutoPreview);
  Dialog->OkClick();
  ASSERT_EQ(View.Errors, std::vector<std::string>{"Unable to write to " + Settings});
  EXPECT_EQ(View.CloseCount, 0);
  EXPECT_FALSE(Dialog->Closed());
  EXPECT_FALSE(View.TimerOn);
  EXPECT_FALSE(View.Checked(TBox::AutoPreview));
  EXPECT_TRUE(fs::is_directory(Settings));

  Dialog->btnCancelClick();
  EXPECT_TRUE(Dialog->Closed());
  EXPECT_FALSE(fs::exists(Folder));
}

// A frame that fails stops the preview, and a package folder that cannot be
// removed stays; neither is shown to the user, both are reported.
TEST_F(ConfigDialogTest, FailuresTheDialogGoesOnFromAreReported) {
  test::TReportLog reports;
  Open();
  View.UserClick(TBox::AutoPreview);
  ASSERT_TRUE(View.TimerOn);
  View.OnShow = [] { throw std::runtime_error("the preview cannot be drawn"); };
  Dialog->PreviewTimerTick();
  EXPECT_FALSE(View.TimerOn);
  EXPECT_FALSE(View.Checked(TBox::AutoPreview));

  // A file the dialog did not unpack keeps the folder from being removed.
  const std::string folder = Dialog->PackageFolder;
  test::WriteFileBytes(folder + "stray.txt", test::Bytes("x"));
  Dialog->btnCancelClick();
  EXPECT_TRUE(Dialog->Closed());
  EXPECT_EQ(reports.Lines(), (std::vector<std::string>{"dialog preview: the preview cannot be drawn",
                                                       "dialog clean-up: Unable to remove folder " + folder}));
  EXPECT_TRUE(View.Errors.empty());
  fs::remove_all(folder);
}

// The package folder cannot be made (a file has its name): the error is shown,
// the rest of the opening does not run, nothing can start a preview, OK writes
// nothing over settings it never read, and the dialog closes cleanly.
TEST_F(ConfigDialogTest, APackageFolderThatCannotBeMadeShowsTheErrorAndLeavesTheDialogClosable) {
  test::WriteFileBytes(Folder, test::Bytes("in the way"));
  WriteSettingsText("[Config]\r\nSpeed=45\r\n");
  Open();
  ASSERT_EQ(View.Errors.size(), 1u);
  EXPECT_NE(View.Errors[0].find(Folder), std::string::npos) << View.Errors[0];
  EXPECT_EQ(View.Title, "Title");
  EXPECT_EQ(View.Caption, "Configuration");
  EXPECT_EQ(View.Slider, 0);
  EXPECT_EQ(View.SpeedText, "10%");  // what the slider shows
  EXPECT_EQ(View.ShowCount, 0);
  EXPECT_EQ(Dialog->Engine, nullptr);

  View.UserClick(TBox::AutoPreview);
  EXPECT_FALSE(View.TimerOn);
  EXPECT_FALSE(View.Checked(TBox::AutoPreview));
  Dialog->PreviewTimerTick();
  View.UserSlide(5);

  Dialog->OkClick();
  EXPECT_EQ(View.CloseCount, 1);
  EXPECT_TRUE(Dialog->Closed());
  EXPECT_EQ(ReadText(Settings), "[Config]\r\nSpeed=45\r\n");
  EXPECT_EQ(test::ReadFileBytes(Folder), test::Bytes("in the way"));
  EXPECT_EQ(View.Errors.size(), 1u);
}

}  // namespace
}  // namespace veldra
