// The settings dialog on GTK, end to end on a private Xvfb screen, opened as
// a user does (`veldra-player SCENE /c`): the painted layout read back at the
// design's places and colours, the caption naming the scene, the description
// wrapped and scrolled, the speed beside the slider, Music for scenes with
// music only, the live preview, OK writing the five keys in order, Cancel and
// the close button writing nothing, no unpacked file left, and the player's
// fallback when the dialog is not installed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/uBitmap32.h"
#include "platform/uFileSys.h"
#include "support/process.h"
#include "support/temp_folder.h"
#include "uPng.h"

// Last: Xlib's macros would clash with the names above.
#include <X11/Xlib.h>

namespace veldra {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The scene's picture: one colour, so the preview's every pixel is known.
constexpr uint32_t kSceneColour = 0xFF2080C0u;

using testsupport::WaitExit;

// Both output streams to the file output.
pid_t Spawn(const std::vector<std::string>& argv, const std::string& output = "/dev/null") {
  const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const pid_t pid = testsupport::SpawnProcess(argv, {.Out = fd, .Err = fd});
  if (fd >= 0) ::close(fd);
  return pid;
}

int RunToEnd(const std::vector<std::string>& argv, const std::string& output = "/dev/null") {
  return WaitExit(Spawn(argv, output), 60s).value_or(-1);
}

std::string ReadText(const std::string& path) {
  auto bytes = ReadWholeFile(path, 1 << 20);
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

// What a window manager sends when the caption's close button is clicked.
void SendDeleteWindow(const std::string& window) {
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = std::stoul(window);
  e.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, e.xclient.window, False, NoEventMask, &e);
  XCloseDisplay(display);
}

// Channels within the JPEG coding's error of each other.
bool Near(uint32_t a, uint32_t b) {
  for (int shift : {0, 8, 16})
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 4) return false;
  return true;
}

// Client pixels, right and bottom outside.
struct TRect {
  int Left, Top, Right, Bottom;
};
// The speed beside the slider and the description's scrolled box.
constexpr TRect kSpeedValue = {339, 25, 382, 38};
constexpr TRect kDescription = {21, 243, 275, 316};

int DarkPixels(const TBitmap32& shot, const TRect& r) {
  int n = 0;
  for (int y = r.Top; y < r.Bottom; ++y)
    for (int x = r.Left; x < r.Right; ++x) n += (shot.Pixel(x, y) & 0xFF) < 0x80;
  return n;
}

int NonWhitePixels(const TBitmap32& shot, const TRect& r) {
  int n = 0;
  for (int y = r.Top; y < r.Bottom; ++y)
    for (int x = r.Left; x < r.Right; ++x) n += (shot.Pixel(x, y) & 0xFFFFFF) != 0xFFFFFF;
  return n;
}

// The lowest green channel in the rectangle: how dark its text is.
int DarkestChannel(const TBitmap32& shot, const TRect& r) {
  int darkest = 0xFF;
  for (int y = r.Top; y < r.Bottom; ++y)
    for (int x = r.Left; x < r.Right; ++x) darkest = std::min(darkest, static_cast<int>(shot.Pixel(x, y) >> 8 & 0xFF));
  return darkest;
}

int Differences(const TBitmap32& a, const TBitmap32& b, const TRect& r) {
  if (a.Empty() || b.Empty()) return -1;
  int n = 0;
  for (int y = r.Top; y < r.Bottom; ++y)
    for (int x = r.Left; x < r.Right; ++x) n += (a.Pixel(x, y) & 0xFFFFFF) != (b.Pixel(x, y) & 0xFFFFFF);
  return n;
}

class TSettingsDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "import", "xdotool"})
      if (std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) != 0)
        GTEST_SKIP() << tool << " is not installed";
    Dir = Folder.emplace("veldra-dialog-test-", "/tmp").Path();
    for (const char* sub : {"/tmp", "/config", "/home"}) fs::create_directories(Dir + sub);
    ::setenv("TMPDIR", (Dir + "/tmp").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (Dir + "/config").c_str(), 1);
    ::setenv("HOME", (Dir + "/home").c_str(), 1);
    ::setenv("NO_AT_BRIDGE", "1", 1);               // no accessibility bus to look for
    ::setenv("GSETTINGS_BACKEND", "memory", 1);     // nor a settings daemon
    ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);  // GTK keeps its blocks to the end
    StartXvfb();
    // A scene of one colour, packed by the tool.
    const std::string scene = Dir + "/scene";
    fs::create_directories(scene);
    TBitmap32 picture(64, 48);
    picture.Clear(kSceneColour);
    WritePng(scene + "/pic.png", picture);
    std::FILE* ini = std::fopen((scene + "/scene.ini").c_str(), "w");
    std::fputs("[Scene]\nPicture=pic.png\nTitle=Blue Hour\nDescription=Nothing moves.\n", ini);
    std::fclose(ini);
    ASSERT_EQ(RunToEnd({VELDRA_TOOL_PATH, "pack", scene, "-o", Dir + "/Blue.scn"}), 0);
  }

  // The same scene with another description.
  std::string PackWithDescription(const std::string& name, const std::string& description) {
    const std::string scene = Dir + "/scene";
    std::FILE* ini = std::fopen((scene + "/scene.ini").c_str(), "w");
    std::fputs(("[Scene]\nPicture=pic.png\nTitle=Blue Hour\nDescription=" + description + "\n").c_str(), ini);
    std::fclose(ini);
    const std::string out = Dir + "/" + name;
    EXPECT_EQ(RunToEnd({VELDRA_TOOL_PATH, "pack", scene, "-o", out}), 0);
    return out;
  }

  void TearDown() override {
    if (Dialog > 0) {
      ::kill(Dialog, SIGKILL);
      ::waitpid(Dialog, nullptr, 0);
    }
    if (Xvfb > 0) {
      ::kill(Xvfb, SIGKILL);
      ::waitpid(Xvfb, nullptr, 0);
    }
    if (Folder && HasFailure()) Folder->Keep();
    Folder.reset();
  }

  void StartXvfb() {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    Xvfb = ::fork();
    if (Xvfb == 0) {
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      ::dup2(null, 2);
      ::execlp("Xvfb", "Xvfb", "-displayfd", std::to_string(fds[1]).c_str(), "-screen", "0", "800x600x24", "-noreset",
               "-nolisten", "tcp", nullptr);
      ::_exit(127);
    }
    ::close(fds[1]);
    std::string number;
    char ch;
    while (::read(fds[0], &ch, 1) == 1 && ch != '\n') number.push_back(ch);
    ::close(fds[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb did not start";
    ::setenv("DISPLAY", (":" + number).c_str(), 1);
  }

  // Opens the dialog as a user does and waits for its window.
  void Open(const std::string& scene, const std::string& how = "/c") {
    Dialog = Spawn({VELDRA_PLAYER_PATH, scene, how}, Dir + "/dialog.log");
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < end) {
      RunToEnd({"sh", "-c", "xdotool search --onlyvisible --name 'Configuration$' | head -1"}, Dir + "/window");
      Window = ReadText(Dir + "/window");
      while (!Window.empty() && Window.back() == '\n') Window.pop_back();
      if (!Window.empty()) return;
      std::this_thread::sleep_for(100ms);
    }
    FAIL() << "no dialog window appeared: " << ReadText(Dir + "/dialog.log");
  }

  TBitmap32 Shot(const std::string& name = "shot.png") {
    const std::string path = Dir + "/" + name;
    if (RunToEnd({"import", "-window", Window, path}) != 0) return {};
    return ReadPng(path);
  }

  // A click at (x, y) of the dialog's client area.
  void Click(int x, int y) {
    ASSERT_EQ(
        RunToEnd({"xdotool", "mousemove", "--window", Window, std::to_string(x), std::to_string(y), "click", "1"}), 0);
    std::this_thread::sleep_for(300ms);  // the dialog takes the click in its own time
  }

  // The dialog ends after OK, Cancel or its close button.
  void ExpectEnded() {
    const auto status = WaitExit(Dialog, 20s);
    ASSERT_TRUE(status.has_value()) << "the dialog is still open";
    EXPECT_EQ(*status, 0) << ReadText(Dir + "/dialog.log");
    Dialog = -1;
    // Nothing the dialog unpacked is left.
    for (const auto& entry : fs::recursive_directory_iterator(Dir + "/tmp"))
      EXPECT_FALSE(entry.is_directory() && entry.path().filename().string().find(".scn") != std::string::npos)
          << entry.path();
  }

  // The window's caption.
  std::string Caption() {
    RunToEnd({"xdotool", "getwindowname", Window}, Dir + "/caption");
    std::string caption = ReadText(Dir + "/caption");
    while (!caption.empty() && caption.back() == '\n') caption.pop_back();
    return caption;
  }

  // Presses the mouse button at (x, y) of the client area, moves to (toX, y) and
  // calls during() before it lets go.
  void Drag(int x, int y, int toX, const std::function<void()>& during) {
    const std::string window = Window;
    ASSERT_EQ(RunToEnd({"xdotool", "mousemove", "--window", window, std::to_string(x), std::to_string(y), "mousedown",
                        "1", "mousemove", "--window", window, std::to_string(toX), std::to_string(y)}),
              0);
    std::this_thread::sleep_for(300ms);
    during();
    ASSERT_EQ(RunToEnd({"xdotool", "mouseup", "1"}), 0);
    std::this_thread::sleep_for(300ms);
  }

  // The settings file wherever the player keeps it: beside the program, or
  // in the user's configuration folder. Empty when there is none. A new
  // file has this system's line ends, LF.
  std::string SettingsText(const std::string& stem) {
    std::string found;
    for (const std::string& path : {Dir + "/" + stem + ".ini", Dir + "/config/veldra/" + stem + ".ini"})
      if (fs::exists(path)) found += ReadText(path);
    return found;
  }

  std::optional<testsupport::TTempFolder> Folder;  // kept when the case fails
  std::string Dir;
  pid_t Xvfb = -1;
  pid_t Dialog = -1;
  std::string Window;
};

TEST_F(TSettingsDialogTest, LayoutShowsTheDesignsColoursAtTheirPlaces) {
  Open(Dir + "/Blue.scn");
  EXPECT_EQ(Caption(), "Blue Hour \u2014 Configuration");
  const TBitmap32 shot = Shot();
  ASSERT_EQ(shot.Width(), 397);
  ASSERT_EQ(shot.Height(), 322);
  struct TPoint {
    const char* What;
    int X, Y;
    uint32_t Colour;
  };
  const uint32_t form = 0xF0F0F0, line = 0xD0D0D0, scene = kSceneColour & 0xFFFFFF;
  const TPoint points[] = {
      {"form", 3, 3, form},
      {"form, lower right", 392, 316, form},
      {"outer preview shadow border", 277, 118, 0xE0E0E0},
      {"inner preview shadow border", 276, 118, line},
      {"inner preview shadow, bottom", 150, 213, line},
      {"the preview frame's silver border", 17, 100, 0xC0C0C0},
      {"preview frame", 21, 100, 0xF8F8F8},
      {"preview, top left", 25, 26, scene},
      {"preview, middle", 146, 116, scene},
      {"preview, bottom right", 267, 205, scene},
      {"title box border", 150, 221, line},
      {"title box", 270, 223, 0xFFFFFF},
      {"description box border", 150, 242, line},
      {"description box, bottom", 150, 316, line},
      {"description box", 270, 300, 0xFFFFFF},
      {"settings panel's border, left", 289, 100, line},
      {"settings panel's border, right", 387, 100, line},
      {"settings panel", 384, 40, 0xFFFFFF},
      {"separator", 296, 177, line},
      {"separator, end", 382, 177, line},
      {"under the separator", 382, 178, 0xFFFFFF},
  };
  // The scene's picture is stored as JPEG, so its colour may be a little off.
  for (const TPoint& p : points)
    if (p.Colour == scene)
      EXPECT_TRUE(Near(shot.Pixel(p.X, p.Y), p.Colour)) << p.What << ": " << std::hex << shot.Pixel(p.X, p.Y);
    else
      EXPECT_EQ(shot.Pixel(p.X, p.Y) & 0xFFFFFF, p.Colour) << p.What << " at (" << p.X << ", " << p.Y << ")";
  // The title is drawn in its box: dark pixels on the first text row's line.
  int dark = 0;
  for (int x = 20; x < 120; ++x)
    for (int y = 223; y < 236; ++y) dark += (shot.Pixel(x, y) & 0xFF) < 0x60;
  EXPECT_GT(dark, 20);
  // The speed stands beside "Speed", right-aligned with the slider's end.
  EXPECT_GT(DarkPixels(shot, kSpeedValue), 20);
  Click(337, 292);  // Cancel
  ExpectEnded();
}

// The description wraps at the width of its box and scrolls: a short one is a
// line without a scroll bar, the demo's fits its box's lines without one, and
// a long one fills the box and has a bar.
TEST_F(TSettingsDialogTest, TheDescriptionWrapsAndScrollsWhenLong) {
  std::string words;
  for (int i = 0; i < 40; ++i) words += "ripples under a pale sky ";
  fs::copy_file(VELDRA_DEMO_SCENE, Dir + "/Lake.scn");
  struct TCase {
    std::string Program;
    int MinLines, MaxLines;  // rows of text seen
    bool Bar;
  };
  const TCase cases[] = {{Dir + "/Blue.scn", 1, 1, false},
                         {Dir + "/Lake.scn", 4, 5, false},
                         {PackWithDescription("Long.scn", words), 5, 6, true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Program);
    Open(c.Program);
    const TBitmap32 shot = Shot();
    // The bar is the strip along the box's right side, inside its border.
    const TRect bar = {kDescription.Right - 10, kDescription.Top + 2, kDescription.Right - 2, kDescription.Bottom - 2};
    EXPECT_EQ(NonWhitePixels(shot, bar) > 40, c.Bar) << NonWhitePixels(shot, bar);
    // Rows of text, counted as runs of rows holding dark pixels, left of the bar.
    int lines = 0;
    bool inLine = false;
    for (int y = kDescription.Top; y < kDescription.Bottom; ++y) {
      const bool dark = DarkPixels(shot, {kDescription.Left, y, bar.Left - 2, y + 1}) > 0;
      lines += dark && !inLine;
      inLine = dark;
    }
    EXPECT_GE(lines, c.MinLines);
    EXPECT_LE(lines, c.MaxLines);
    Click(337, 292);
    ExpectEnded();
  }
}

// The speed beside the slider changes while the thumb is dragged, before
// the button is let go, and OK writes the speed it came to.
TEST_F(TSettingsDialogTest, TheSpeedBesideTheSliderFollowsADrag) {
  Open(Dir + "/Blue.scn");
  const TBitmap32 before = Shot("before.png");
  ASSERT_GT(DarkPixels(before, kSpeedValue), 20);
  TBitmap32 during;
  Drag(338, 54, 300, [&] { during = Shot("during.png"); });
  EXPECT_GT(Differences(before, during, kSpeedValue), 10) << "the value stood still during the drag";
  EXPECT_GT(DarkPixels(during, kSpeedValue), 20);
  Click(337, 262);  // OK
  ExpectEnded();
  const std::string text = SettingsText("Blue");
  EXPECT_EQ(text.find("Speed=100\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Speed="), std::string::npos) << text;
}

// Music is greyed out for a scene without music, and a click on it changes
// nothing; a scene with music (the demo's) lets it be switched off.
TEST_F(TSettingsDialogTest, MusicIsInsensitiveForASceneWithoutMusic) {
  fs::copy_file(VELDRA_DEMO_SCENE, Dir + "/Lake.scn");
  for (const std::string stem : {"Blue", "Lake"}) {
    SCOPED_TRACE(stem);
    const bool music = stem == "Lake";
    Open(Dir + "/" + stem + ".scn");
    const TBitmap32 shot = Shot();
    // The labels' darkest pixels: Sound's in the text colour, Music's greyed when insensitive.
    const int sound = DarkestChannel(shot, {312, 137, 386, 153}),
              musicLabel = DarkestChannel(shot, {312, 155, 386, 171});
    EXPECT_LT(sound, 0x60);
    if (music) {
      EXPECT_LT(musicLabel, 0x60);
    } else {
      EXPECT_GT(musicLabel, 0x80) << "Music is drawn as sensitive";
    }
    Click(300, 162);  // Music
    Click(337, 262);  // OK
    ExpectEnded();
    EXPECT_NE(SettingsText(stem).find(music ? "Music=0\n" : "Music=1\n"), std::string::npos) << SettingsText(stem);
  }
}

TEST_F(TSettingsDialogTest, OkWritesTheFiveKeysInOrder) {
  Open(Dir + "/Blue.scn", "--config");
  Click(300, 107);  // Stretch off
  Click(300, 144);  // Sound off
  Click(337, 262);  // OK
  ExpectEnded();
  EXPECT_EQ(SettingsText("Blue"), "[Config]\nSpeed=100\nStretch=0\nProportional=0\nSound=0\nMusic=1\n");
}

TEST_F(TSettingsDialogTest, CancelAndTheCloseButtonWriteNothing) {
  Open(Dir + "/Blue.scn");
  Click(300, 107);
  Click(300, 162);
  Click(337, 292);  // Cancel
  ExpectEnded();
  Open(Dir + "/Blue.scn");
  Click(300, 144);
  SendDeleteWindow(Window);
  ExpectEnded();
  EXPECT_EQ(SettingsText("Blue"), "");
}

TEST_F(TSettingsDialogTest, AutoPreviewRunsTheSceneInThePreview) {
  fs::copy_file(VELDRA_DEMO_SCENE, Dir + "/Lake.scn");
  Open(Dir + "/Lake.scn");
  Click(302, 193);  // Auto Preview
  std::this_thread::sleep_for(1s);
  const TBitmap32 a = Shot("a.png");
  std::this_thread::sleep_for(500ms);
  const TBitmap32 b = Shot("b.png");
  auto previewDiffers = [](const TBitmap32& x, const TBitmap32& y) {
    int64_t n = 0;
    for (int py = 26; py < 206; ++py)
      for (int px = 25; px < 268; ++px) n += (x.Pixel(px, py) & 0xFFFFFF) != (y.Pixel(px, py) & 0xFFFFFF);
    return n;
  };
  ASSERT_FALSE(b.Empty());
  EXPECT_GT(previewDiffers(a, b), 500);  // waves, snow and the boat move
  // Outside the preview nothing moves.
  int64_t outside = 0;
  for (int y = 0; y < 322; ++y)
    for (int x = 280; x < 397; ++x) outside += (a.Pixel(x, y) & 0xFFFFFF) != (b.Pixel(x, y) & 0xFFFFFF);
  EXPECT_EQ(outside, 0);
  Click(337, 292);
  ExpectEnded();
}

TEST_F(TSettingsDialogTest, APlayerWithoutTheDialogSaysWhereItsSettingsAre) {
  // The player alone in a folder: nothing beside it to run.
  const std::string alone = Dir + "/alone/veldra-player";
  fs::create_directories(Dir + "/alone");
  fs::copy_file(VELDRA_PLAYER_PATH, alone);
  if (fs::exists("/usr/libexec/veldra/veldra-settings")) GTEST_SKIP() << "the dialog is installed on this machine";
  ASSERT_EQ(RunToEnd({alone, Dir + "/Blue.scn", "/c"}, Dir + "/out.txt"), 0);
  const std::string out = ReadText(Dir + "/out.txt");
  EXPECT_NE(out.find("is not installed"), std::string::npos) << out;
  EXPECT_NE(out.find("Blue"), std::string::npos) << out;
}

}  // namespace
}  // namespace veldra
