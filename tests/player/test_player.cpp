// The Linux player end to end, on a private Xvfb screen: a scene packed by the
// `veldra` tool from a picture made here, the screen read back and compared
// with `veldra render` of the same scene, and the player's exits (a key in
// full-screen mode, a signal or a vanished window in hack mode) checked for
// promptness and for the package folder they must remove.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/uBitmap32.h"
#include "platform/uFileSys.h"
#include "uPng.h"

namespace veldra {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kScreenWidth = 800;
constexpr int kScreenHeight = 600;
// The picture: small, so the screen compares fast; no waves, weather or
// objects, so every frame is the plain picture.
constexpr int kPictureWidth = 64;
constexpr int kPictureHeight = 48;

enum class TOutput { Shown, Quiet };

pid_t Spawn(const std::vector<std::string>& argv, int stdinFd = -1, int stdoutFd = -1, TOutput output = TOutput::Shown,
            int stderrFd = -1) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (stdinFd >= 0) ::dup2(stdinFd, 0);
    if (stdoutFd >= 0) ::dup2(stdoutFd, 1);
    if (stderrFd >= 0) ::dup2(stderrFd, 2);
    if (output == TOutput::Quiet) {
      const int null = ::open("/dev/null", O_WRONLY);
      if (stdoutFd < 0) ::dup2(null, 1);
      ::dup2(null, 2);
    }
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  return pid;
}

// The exit status once the process has ended within the time; no value when it is still running.
std::optional<int> WaitExit(pid_t pid, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid)
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (std::chrono::steady_clock::now() > end) return std::nullopt;
    std::this_thread::sleep_for(20ms);
  }
}

void Stop(pid_t pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

// Runs a tool to its end, its chatter dropped.
int RunToEnd(const std::vector<std::string>& argv) {
  const pid_t pid = Spawn(argv, -1, -1, TOutput::Quiet);
  return WaitExit(pid, 60s).value_or(-1);
}

bool HaveProgram(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

class TPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "import", "xdotool"})
      if (!HaveProgram(tool)) GTEST_SKIP() << tool << " is not installed";
    // A folder of this test's own as the temporary folder: the players of
    // tests running side by side then never share a guard or a package folder.
    // The folder the run gave, read once: later tests in this process see the
    // folder an earlier test set.
    static const std::string base = [] {
      const char* env = std::getenv("TMPDIR");
      return std::string(env && *env ? env : "/tmp");
    }();
    const std::string root = base + "/veldra-player-test-XXXXXX";
    std::vector<char> tmpl(root.begin(), root.end());
    tmpl.push_back('\0');
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    Dir = tmpl.data();
    ::setenv("TMPDIR", Dir.c_str(), 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    // SDL's system libraries (the session bus, libraries it loads and unloads)
    // keep blocks to the end; the player's own code is leak-checked by the
    // saver tests on the fake platform.
    ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    ::unsetenv("XSCREENSAVER_WINDOW");
    // The user's settings folder is the test's own and empty, so a settings
    // file beside the scene is the one read.
    ::setenv("XDG_CONFIG_HOME", (Dir + "/config").c_str(), 1);
    StartXvfb();
  }

  void TearDown() override {
    for (pid_t pid : Children) Stop(pid);
    Stop(XvfbPid);
    if (!Dir.empty() && !HasFailure()) fs::remove_all(Dir);
  }

  void StartXvfb() {
    // Xvfb picks a free display itself and writes its number to the pipe.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    XvfbPid = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                     std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x24", "-nolisten", "tcp"},
                    -1, -1, TOutput::Quiet);
    ::close(fds[1]);
    std::string number;
    char ch;
    while (::read(fds[0], &ch, 1) == 1 && ch != '\n') number.push_back(ch);
    ::close(fds[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb did not start";
    ::setenv("DISPLAY", (":" + number).c_str(), 1);
  }

  // Packs a scene named `name` (Stretch set by a settings file when given)
  // and renders its first frame.
  enum class TSound { None, Tone, Broken };
  std::string MakeScene(const std::string& name, std::optional<bool> stretch = std::nullopt,
                        TSound sound = TSound::None) {
    const bool withSound = sound != TSound::None;
    const std::string sceneDir = Dir + "/" + name + "-scene";
    fs::create_directories(sceneDir);
    TBitmap32 picture(kPictureWidth, kPictureHeight);
    for (int y = 0; y < kPictureHeight; ++y)
      for (int x = 0; x < kPictureWidth; ++x)
        picture.SetPixel(x, y,
                         0xFF000000u | static_cast<uint32_t>(x * 4) << 16 | static_cast<uint32_t>(y * 5) << 8 |
                             static_cast<uint32_t>((x * y) & 0xFF));
    WritePng(sceneDir + "/pic.png", picture);
    std::ofstream(sceneDir + "/scene.ini") << "[Scene]\nTitle=Player Check\nPicture=pic.png\n"
                                           << (withSound ? "[Sound0]\nFile=tone.wav\nPlayMode=0\n" : "");
    if (sound == TSound::Tone) WriteTone(sceneDir + "/tone.wav");
    if (sound == TSound::Broken) std::ofstream(sceneDir + "/tone.wav") << "not a WAV file";
    const std::string scene = Dir + "/" + name + ".scn";
    EXPECT_EQ(RunToEnd({VELDRA_TOOL_PATH, "pack", sceneDir, "-o", scene}), 0);
    if (stretch) std::ofstream(Dir + "/" + name + ".ini") << "[Config]\nStretch=" << (*stretch ? 1 : 0) << "\n";
    EXPECT_EQ(RunToEnd({VELDRA_TOOL_PATH, "render", scene, "--frames", "0", "--out", Dir + "/" + name + "-0.png"}), 0);
    Expected = ReadPng(Dir + "/" + name + "-0.png");
    return scene;
  }

  // Half a second of a 441 Hz sine of amplitude 8000, 16-bit mono at 22050 Hz
  // (a sine, so the mixer's resampling does not ring above the amplitude).
  static void WriteTone(const std::string& path) {
    std::vector<uint8_t> wav;
    auto put32 = [&](uint32_t v) {
      for (int i = 0; i < 4; ++i) wav.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    auto put16 = [&](uint16_t v) {
      wav.push_back(static_cast<uint8_t>(v));
      wav.push_back(static_cast<uint8_t>(v >> 8));
    };
    const uint32_t samples = 11025, dataBytes = samples * 2;
    wav.insert(wav.end(), {'R', 'I', 'F', 'F'});
    put32(4 + 8 + 16 + 8 + dataBytes);
    wav.insert(wav.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(16);
    put16(1);          // PCM
    put16(1);          // mono
    put32(22050);      // samples a second
    put32(22050 * 2);  // bytes a second
    put16(2);          // block
    put16(16);         // bits
    wav.insert(wav.end(), {'d', 'a', 't', 'a'});
    put32(dataBytes);
    for (uint32_t i = 0; i < samples; ++i)
      put16(static_cast<uint16_t>(
          static_cast<int16_t>(std::lround(8000 * std::sin(2 * std::numbers::pi * 441 * i / 22050.0)))));
    ASSERT_TRUE(ReplaceFileAtomically(path, wav));
  }

  // The loudest sample the disk audio driver wrote (16-bit, any channel).
  static int PeakOfAudioFile(const std::string& path) {
    const auto bytes = ReadWholeFile(path, size_t{1} << 30);
    int peak = 0;
    if (!bytes) return -1;
    for (size_t i = 0; i + 1 < bytes->size(); i += 2) {
      const int v = static_cast<int16_t>((*bytes)[i] | (*bytes)[i + 1] << 8);
      peak = std::max(peak, v < 0 ? -v : v);
    }
    return peak;
  }

  // stderrFile, when given, receives the player's standard error.
  pid_t StartPlayer(std::vector<std::string> args, const std::string& stderrFile = {}) {
    args.insert(args.begin(), VELDRA_PLAYER_PATH);
    const int err = stderrFile.empty() ? -1 : ::open(stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const pid_t pid = Spawn(args, -1, -1, TOutput::Shown, err);
    if (err >= 0) ::close(err);
    Children.push_back(pid);
    return pid;
  }

  static std::string FileText(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  TBitmap32 Screenshot() {
    const std::string shot = Dir + "/shot.png";
    fs::remove(shot);
    if (RunToEnd({"import", "-window", "root", shot}) != 0 || !fs::exists(shot)) return {};
    return ReadPng(shot);
  }

  // Pixels of the expected frame that differ on the screen at (left, top).
  static int64_t Mismatches(const TBitmap32& screen, const TBitmap32& expected, int left, int top) {
    if (screen.Width() < left + expected.Width() || screen.Height() < top + expected.Height())
      return expected.Width() * expected.Height();
    int64_t bad = 0;
    for (int y = 0; y < expected.Height(); ++y)
      for (int x = 0; x < expected.Width(); ++x)
        if ((screen.Pixel(left + x, top + y) & 0xFFFFFF) != (expected.Pixel(x, y) & 0xFFFFFF)) ++bad;
    return bad;
  }

  // Waits until the expected frame is on the screen at (left, top); the
  // player needs a moment to start. Keeps the last screenshot in Screen.
  bool WaitForPicture(int left, int top, std::chrono::seconds timeout = 20s) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    do {
      Screen = Screenshot();
      if (!Screen.Empty() && Mismatches(Screen, Expected, left, top) == 0) return true;
      std::this_thread::sleep_for(200ms);
    } while (std::chrono::steady_clock::now() < end);
    if (!Screen.Empty()) WritePng(Dir + "/failed-screen.png", Screen);
    ADD_FAILURE() << "the picture never appeared at (" << left << ", " << top << "); last screen in " << Dir;
    return false;
  }

  std::string PackageRoot() const { return TempFolder(); }
  bool AnyPackageFolder() const {
    for (const auto& entry : fs::directory_iterator(PackageRoot()))
      if (entry.is_directory()) return true;
    return false;
  }

  std::string Dir;
  pid_t XvfbPid = -1;
  std::vector<pid_t> Children;
  TBitmap32 Expected;
  TBitmap32 Screen;
};

TEST_F(TPlayerTest, WindowedShowsThePictureCentredAtItsSize) {
  // Default settings: Stretch on, which fits the picture to a client area of
  // its own size, so the screen shows it pixel for pixel (the JPEG is decoded
  // by the same code in the player and the render).
  const std::string scene = MakeScene("Window");
  const pid_t player = StartPlayer({scene});
  // The window is centred on the screen: ((800 - 64) / 2, (600 - 48) / 2) = (368, 276).
  ASSERT_TRUE(WaitForPicture(368, 276));
  // Only the window: the pixel left of it and the one above it are the bare screen.
  EXPECT_EQ(Screen.Pixel(367, 276) & 0xFFFFFF, 0u);
  EXPECT_EQ(Screen.Pixel(368, 275) & 0xFFFFFF, 0u);
  // Its package folder exists while it runs: TempFolder() + the scene's file name.
  EXPECT_TRUE(fs::is_directory(PackageRoot() + "Window.scn"));

  // Windowed: a key does not close it; the window's own close (a signal here) does.
  ASSERT_EQ(RunToEnd({"xdotool", "key", "space"}), 0);
  EXPECT_FALSE(WaitExit(player, 1500ms).has_value());
  ::kill(player, SIGTERM);
  EXPECT_EQ(WaitExit(player, 10s), std::optional<int>(0));
  EXPECT_FALSE(AnyPackageFolder());
}

TEST_F(TPlayerTest, FullScreenCentresWithoutStretchAndEndsOnAKey) {
  const std::string scene = MakeScene("Full", /*stretch=*/false);
  const pid_t player = StartPlayer({scene, "--fullscreen"});
  // Not stretched: centred on black, at the same place as the window above.
  ASSERT_TRUE(WaitForPicture(368, 276));
  EXPECT_EQ(Screen.Pixel(0, 0) & 0xFFFFFF, 0u);
  EXPECT_EQ(Screen.Pixel(367, 300) & 0xFFFFFF, 0u);
  EXPECT_EQ(Screen.Pixel(432, 300) & 0xFFFFFF, 0u);  // 368 + 64, just right of the picture
  EXPECT_TRUE(fs::is_directory(PackageRoot() + "Full.scn"));

  ASSERT_EQ(RunToEnd({"xdotool", "key", "space"}), 0);
  EXPECT_EQ(WaitExit(player, 10s), std::optional<int>(0));
  EXPECT_FALSE(AnyPackageFolder());
}

TEST_F(TPlayerTest, OnlyOnePlayerRunsAtATime) {
  const std::string scene = MakeScene("Once");
  StartPlayer({scene});
  ASSERT_TRUE(WaitForPicture(368, 276));
  // A second player of any scene ends at once, quietly, and leaves the first alone.
  const pid_t second = StartPlayer({scene, "--fullscreen"});
  EXPECT_EQ(WaitExit(second, 10s), std::optional<int>(0));
  EXPECT_TRUE(fs::is_directory(PackageRoot() + "Once.scn"));
}

class THackTest : public TPlayerTest {
 protected:
  // A window of 320 x 240 at (100, 50), as a manager would lend it.
  void OpenWindow() {
    int in[2], out[2];
    ASSERT_EQ(::pipe(in), 0);
    ASSERT_EQ(::pipe(out), 0);
    HelperPid = Spawn({VELDRA_WINDOW_HELPER_PATH, "100", "50", "320", "240"}, in[0], out[1]);
    Children.push_back(HelperPid);
    ::close(in[0]);
    ::close(out[1]);
    HelperIn = in[1];
    HelperOut = ::fdopen(out[0], "r");
    char line[64] = {};
    ASSERT_NE(std::fgets(line, sizeof line, HelperOut), nullptr);
    WindowId = std::stoul(line);
  }
  void TearDown() override {
    if (HelperIn >= 0) ::close(HelperIn);
    if (HelperOut) std::fclose(HelperOut);
    TPlayerTest::TearDown();
  }
  bool AnyHackFolder() const {
    for (const auto& entry : fs::directory_iterator(PackageRoot()))
      if (entry.path().filename().string().rfind("hack-", 0) == 0) return true;
    return false;
  }

  pid_t HelperPid = -1;
  int HelperIn = -1;
  std::FILE* HelperOut = nullptr;
  unsigned long WindowId = 0;
};

TEST_F(THackTest, DrawsIntoTheGivenWindowAndEndsOnASignal) {
  const std::string scene = MakeScene("Hack", /*stretch=*/false);
  OpenWindow();
  // A saver of the same scene holds the guard; the hack runs beside it.
  StartPlayer({scene});
  ASSERT_TRUE(WaitForPicture(368, 276));
  const pid_t hack = StartPlayer({scene, "--window-id", std::to_string(WindowId)});
  // Centred in the window: (100 + (320 - 64) / 2, 50 + (240 - 48) / 2) = (228, 146).
  ASSERT_TRUE(WaitForPicture(228, 146));
  // The rest of the window is the saver's black, not the window's own grey.
  EXPECT_EQ(Screen.Pixel(101, 51) & 0xFFFFFF, 0u);
  EXPECT_TRUE(AnyHackFolder());

  const auto sent = std::chrono::steady_clock::now();
  ::kill(hack, SIGTERM);
  EXPECT_EQ(WaitExit(hack, 5s), std::optional<int>(0));
  EXPECT_LT(std::chrono::steady_clock::now() - sent, 2s);
  EXPECT_FALSE(AnyHackFolder());
  // The saver beside it kept its own folder.
  EXPECT_TRUE(fs::is_directory(PackageRoot() + "Hack.scn"));
}

TEST_F(THackTest, EndsWhenTheWindowGoesAway) {
  const std::string scene = MakeScene("Gone", /*stretch=*/false);
  OpenWindow();
  const pid_t hack = StartPlayer({scene, "--window-id", std::to_string(WindowId)});
  ASSERT_TRUE(WaitForPicture(228, 146));
  ASSERT_EQ(::write(HelperIn, "destroy\n", 8), 8);
  // The window is looked for about once a second.
  EXPECT_EQ(WaitExit(hack, 5s), std::optional<int>(0));
  EXPECT_FALSE(AnyHackFolder());
}

TEST_F(THackTest, PreviewStretchesThePictureIntoTheNamedWindow) {
  const std::string scene = MakeScene("Preview");
  OpenWindow();
  const pid_t preview = StartPlayer({scene, "/p", std::to_string(WindowId)});
  EXPECT_EQ(WaitExit(preview, 20s), std::optional<int>(0));
  // 64 x 48 stretched to 320 x 240 is five times on both axes, so with
  // nearest sampling screen pixel (100 + x, 50 + y) is picture pixel (x / 5, y / 5).
  TBitmap32 stretched(320, 240);
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x) stretched.SetPixel(x, y, Expected.Pixel(x / 5, y / 5));
  Expected = stretched;
  EXPECT_TRUE(WaitForPicture(100, 50, 5s));
  EXPECT_FALSE(fs::exists(PackageRoot() + "~QVTemp.QVP"));
}

TEST_F(THackTest, SoundPlaysInAWindowButNotInAPreviewSizedHack) {
  const std::string scene = MakeScene("Sound", /*stretch=*/false, TSound::Tone);
  OpenWindow();
  // SDL's disk driver writes what the mixer plays to a file.
  ::setenv("SDL_AUDIODRIVER", "disk", 1);
  ::setenv("SDL_DISKAUDIOFILE", (Dir + "/window.raw").c_str(), 1);
  const pid_t player = StartPlayer({scene});
  ASSERT_TRUE(WaitForPicture(368, 276));
  ::setenv("SDL_DISKAUDIOFILE", (Dir + "/hack.raw").c_str(), 1);
  // 320 x 240 is preview-sized: the hack runs quiet.
  const pid_t hack = StartPlayer({scene, "--window-id", std::to_string(WindowId)});
  ASSERT_TRUE(WaitForPicture(228, 146));
  std::this_thread::sleep_for(1s);
  ::kill(hack, SIGTERM);
  ::kill(player, SIGTERM);
  EXPECT_EQ(WaitExit(hack, 5s), std::optional<int>(0));
  EXPECT_EQ(WaitExit(player, 5s), std::optional<int>(0));
  // The looping entry plays at the saver's volume of 80: -800 hundredths of a
  // dB, mixer volume round(128 * 10^(-0.4)) = 51, so the peak is about
  // 8000 * 51 / 128 = 3187 (the mixer's resampling moves it a little).
  const int peak = PeakOfAudioFile(Dir + "/window.raw");
  EXPECT_GT(peak, 3050);
  EXPECT_LT(peak, 3300);
  // The hack never opened the audio device, or opened it and stayed silent.
  const int hackPeak = PeakOfAudioFile(Dir + "/hack.raw");
  EXPECT_TRUE(hackPeak <= 0) << hackPeak;
}

TEST_F(TPlayerTest, VerboseReportsTheFailuresItGoesOnFrom) {
  // A sound entry that is no WAV file: the scene plays without it, and only
  // --verbose says why.
  const std::string scene = MakeScene("Verbose", std::nullopt, TSound::Broken);
  for (const bool verbose : {true, false}) {
    SCOPED_TRACE(verbose ? "--verbose" : "quiet");
    const std::string errors = Dir + (verbose ? "/verbose.txt" : "/quiet.txt");
    std::vector<std::string> args = {scene};
    if (verbose) args.push_back("--verbose");
    const pid_t player = StartPlayer(args, errors);
    ASSERT_TRUE(WaitForPicture(368, 276));
    ::kill(player, SIGTERM);
    EXPECT_EQ(WaitExit(player, 10s), std::optional<int>(0));
    const std::string text = FileText(errors);
    // Where it was caught, then the reader's message naming the file.
    const std::string report = "veldra-player: sound start-up: " + PackageRoot() + "Verbose.scn/sound0.wav: ";
    if (verbose)
      EXPECT_NE(text.find(report), std::string::npos) << text;
    else
      EXPECT_EQ(text.find("sound start-up"), std::string::npos) << text;
  }
}

TEST_F(THackTest, RefusesAWindowThatDoesNotExist) {
  const std::string scene = MakeScene("None");
  const pid_t hack = StartPlayer({scene, "--window-id", "0x1fffffff"});
  EXPECT_EQ(WaitExit(hack, 10s), std::optional<int>(1));
}

}  // namespace
}  // namespace veldra
