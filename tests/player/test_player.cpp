// The Linux player end to end, on a private Xvfb screen: a scene packed by the
// `veldra` tool from a picture made here, the screen read back and compared
// with `veldra render` of the same scene, and the player's exits (a key in
// full-screen mode, a signal or a vanished window in hack mode) checked for
// promptness and for the package folder they must remove.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <numbers>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/uBitmap32.h"
#include "core/uPaths.h"
#include "frontend/sdl/uPosixFolderClaim.h"
#include "platform/uFileSys.h"
#include "support/process.h"
#include "support/temp_folder.h"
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

// Standard input and output to the descriptors given, else the test's own;
// a quiet child's standard error (and output, unless given) goes nowhere.
pid_t Spawn(const std::vector<std::string>& argv, int stdinFd = -1, int stdoutFd = -1, TOutput output = TOutput::Shown,
            int stderrFd = -1) {
  const bool quiet = output == TOutput::Quiet;
  return testsupport::SpawnProcess(
      argv, {.In = stdinFd >= 0 ? stdinFd : testsupport::kInherit,
             .Out = stdoutFd >= 0 ? stdoutFd : (quiet ? testsupport::kDiscard : testsupport::kInherit),
             .Err = quiet ? testsupport::kDiscard : (stderrFd >= 0 ? stderrFd : testsupport::kInherit)});
}

using testsupport::WaitExit;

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

// The temporary folder the run gave, read before any test sets TMPDIR to a
// folder of its own (and removes it again).
const std::string kRunTempFolder = [] {
  const char* env = std::getenv("TMPDIR");
  return std::string(env && *env ? env : "/tmp");
}();

std::string FileTextOf(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A player run to its end: exit status, standard output and error.
struct TRunResult {
  std::optional<int> Status;
  std::string Out, Err;
};
TRunResult RunCapturedIn(const std::string& dir, const std::vector<std::string>& argv) {
  const std::string out = dir + "/run-out.txt", err = dir + "/run-err.txt";
  const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const pid_t pid = Spawn(argv, -1, o, TOutput::Shown, e);
  ::close(o);
  ::close(e);
  TRunResult r;
  r.Status = WaitExit(pid, 20s);
  if (!r.Status) Stop(pid);
  std::ifstream fo(out), fe(err);
  r.Out.assign(std::istreambuf_iterator<char>(fo), std::istreambuf_iterator<char>());
  r.Err.assign(std::istreambuf_iterator<char>(fe), std::istreambuf_iterator<char>());
  return r;
}

class TPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "import", "xdotool"})
      if (!HaveProgram(tool)) GTEST_SKIP() << tool << " is not installed";
    // A folder of this test's own as the temporary folder: the players of
    // tests running side by side then never share a guard or a package folder.
    Dir = Folder.emplace("veldra-player-test-", kRunTempFolder).Path();
    ::setenv("TMPDIR", Dir.c_str(), 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    // SDL's system libraries (the session bus, libraries it loads and unloads)
    // keep blocks to the end; the player's own code is leak-checked by the
    // saver tests on the fake platform.
    ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    ::unsetenv("XSCREENSAVER_WINDOW");
    ::unsetenv("SDL_VIDEODRIVER");
    // The user's settings folder is the test's own and empty, so a settings
    // file beside the scene is the one read.
    ::setenv("XDG_CONFIG_HOME", (Dir + "/config").c_str(), 1);
    StartServer();
  }

  void TearDown() override {
    for (pid_t pid : Children) Stop(pid);
    Stop(XvfbPid);
    if (Folder && HasFailure()) Folder->Keep();
    Folder.reset();
  }

  virtual void StartServer() { StartXvfb(); }

  // Starts a display server with -displayfd and sets DISPLAY to it.
  void StartDisplay(std::vector<std::string> argv) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    argv.insert(argv.begin() + 1, {"-displayfd", std::to_string(fds[1])});
    XvfbPid = Spawn(argv, -1, -1, TOutput::Quiet);
    ::close(fds[1]);
    std::string number;
    char ch;
    while (::read(fds[0], &ch, 1) == 1 && ch != '\n') number.push_back(ch);
    ::close(fds[0]);
    ASSERT_FALSE(number.empty()) << argv[0] << " did not start";
    ::setenv("DISPLAY", (":" + number).c_str(), 1);
  }

  void StartXvfb() {
    // Xvfb picks a free display itself and writes its number to the pipe. It
    // keeps its state while no client is connected (its idle time among it).
    StartDisplay({"Xvfb", "-screen", "0", std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x24",
                  "-nolisten", "tcp", "-noreset"});
  }

  // Packs a scene named `name` (Stretch set by a settings file beside it
  // when given) and renders its first frame into Expected.
  enum class TSound { None, Tone, Broken };
  struct TSceneSpec {
    std::optional<bool> Stretch;
    TSound Sound = TSound::None;
    int Width = kPictureWidth, Height = kPictureHeight;
    size_t MusicBytes = 0;  // a music entry of this many bytes, which makes unpacking take a while
  };
  std::string MakeScene(const std::string& name, std::optional<bool> stretch = std::nullopt,
                        TSound sound = TSound::None) {
    TSceneSpec spec;
    spec.Stretch = stretch;
    spec.Sound = sound;
    return MakeScene(name, spec);
  }
  std::string MakeScene(const std::string& name, const TSceneSpec& spec) {
    const bool withSound = spec.Sound != TSound::None;
    const std::string sceneDir = Dir + "/" + name + "-scene";
    fs::create_directories(sceneDir);
    TBitmap32 picture(spec.Width, spec.Height);
    for (int y = 0; y < spec.Height; ++y)
      for (int x = 0; x < spec.Width; ++x)
        picture.SetPixel(x, y,
                         0xFF000000u | static_cast<uint32_t>((x * 4) & 0xFF) << 16 |
                             static_cast<uint32_t>((y * 5) & 0xFF) << 8 | static_cast<uint32_t>((x * y) & 0xFF));
    WritePng(sceneDir + "/pic.png", picture);
    std::ofstream(sceneDir + "/scene.ini") << "[Scene]\nTitle=Player Check\nPicture=pic.png\n"
                                           << (withSound ? "[Sound0]\nFile=tone.wav\nPlayMode=0\n" : "")
                                           << (spec.MusicBytes ? "[Music]\nFile=tune.mid\nPlay=0\n" : "");
    if (spec.Sound == TSound::Tone) WriteTone(sceneDir + "/tone.wav");
    if (spec.Sound == TSound::Broken) WriteTone(sceneDir + "/tone.wav");
    if (spec.MusicBytes) {
      std::ofstream music(sceneDir + "/tune.mid", std::ios::binary);
      music << "MThd";
      music << std::string(spec.MusicBytes - 4, '\x55');
    }
    const std::string scene = Dir + "/" + name + ".scn";
    EXPECT_EQ(RunToEnd({VELDRA_TOOL_PATH, "pack", sceneDir, "-o", scene}), 0);
    // The packer refuses a sound the players cannot play, so the broken one
    // is made in the package: the packed WAV loses its "RIFF".
    if (spec.Sound == TSound::Broken) {
      auto bytes = ReadWholeFile(scene, size_t{1} << 30).value();
      const size_t riff = std::string(bytes.begin(), bytes.end()).find("RIFF");
      EXPECT_NE(riff, std::string::npos);
      if (riff != std::string::npos) std::copy_n("JUNK", 4, bytes.begin() + static_cast<std::ptrdiff_t>(riff));
      EXPECT_TRUE(ReplaceFileAtomically(scene, bytes));
    }
    if (spec.Stretch)
      std::ofstream(Dir + "/" + name + ".ini") << "[Config]\nStretch=" << (*spec.Stretch ? 1 : 0) << "\n";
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

  // Reads the X server's idle time and saver state; args go to the probe first.
  std::pair<int64_t, bool> IdleProbe(const std::vector<std::string>& args = {}) {
    std::vector<std::string> argv = {VELDRA_IDLE_PROBE_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    const TRunResult r = RunCapturedIn(Dir, argv);
    std::istringstream in(r.Out);
    int64_t idle = -1;
    std::string state;
    in >> idle >> state;
    return {idle, state == "on"};
  }

  // stderrFile, when given, receives the player's standard error.
  // withPlayer false runs args as they are (the player under another program).
  pid_t StartPlayer(std::vector<std::string> args, const std::string& stderrFile = {}, bool withPlayer = true) {
    if (withPlayer) args.insert(args.begin(), VELDRA_PLAYER_PATH);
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

  // The private folder's names, sorted.
  std::vector<std::string> PackageRootNames() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(PackageRoot())) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  // What a player leaves in the private folder once it has ended cleanly: the
  // single-instance lock file of whichever player took it, nothing else.
  // The folder, its claim and the single-instance lock all went.
  bool NothingIsLeft() const { return PackageRootNames().empty(); }
  std::string ErrorsOfRun(const std::string& scene, bool verbose);

  // Processes other than the test's own that carry this test's temporary
  // folder in their environment: anything a player started and left behind.
  std::vector<std::string> StrayProcesses(const std::vector<pid_t>& known) const {
    std::vector<std::string> stray;
    const std::string mark = "TMPDIR=" + Dir;
    for (const auto& entry : fs::directory_iterator("/proc")) {
      const std::string name = entry.path().filename();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      const pid_t pid = std::stoi(name);
      if (pid == ::getpid() || std::find(known.begin(), known.end(), pid) != known.end()) continue;
      const std::string env = FileText(entry.path() / "environ");
      size_t at = 0;
      for (size_t end; (end = env.find('\0', at)) != std::string::npos; at = end + 1)
        if (env.compare(at, end - at, mark) == 0) stray.push_back(name + " " + FileText(entry.path() / "comm"));
    }
    return stray;
  }

  std::optional<testsupport::TTempFolder> Folder;  // kept when the case fails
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

// On desktops that run no screen saver of their own, an idle hook starts the
// full-screen player, as the README shows with xautolock: its locker runs
// the player, and a key press ends it.
TEST_F(TPlayerTest, AnIdleHookStartsTheFullScreenPlayer) {
  if (!HaveProgram("xautolock")) GTEST_SKIP() << "xautolock is not installed";
  const std::string scene = MakeScene("Idle", /*stretch=*/false);
  Children.push_back(
      Spawn({"xautolock", "-time", "5", "-locker", std::string(VELDRA_PLAYER_PATH) + " '" + scene + "' --fullscreen"},
            -1, -1, TOutput::Quiet));
  // Idle time is counted in minutes; -locknow starts the locker as if it were
  // up, once the hook runs (until then it finds none and fails). A hook that
  // is still starting can lose the request while it clears its messages, so
  // it is asked again until the picture shows.
  bool asked = false;
  bool shown = false;
  for (int i = 0; i < 40 && !shown; ++i) {
    std::this_thread::sleep_for(250ms);
    if (RunToEnd({"xautolock", "-locknow"}) != 0) continue;
    asked = true;
    for (int k = 0; k < 15 && !shown; ++k) {
      Screen = Screenshot();
      shown = !Screen.Empty() && Mismatches(Screen, Expected, 368, 276) == 0;
      if (!shown) std::this_thread::sleep_for(200ms);
    }
  }
  ASSERT_TRUE(asked) << "xautolock did not start";
  ASSERT_TRUE(shown || WaitForPicture(368, 276, 20s)) << "the idle hook did not start the player";
  ASSERT_EQ(RunToEnd({"xdotool", "key", "space"}), 0);
  // The player ended: its folder went and the picture left the screen.
  for (int i = 0; i < 40 && AnyPackageFolder(); ++i) std::this_thread::sleep_for(250ms);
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
  // The window's id as managers pass it.
  std::string WindowIdHex() const {
    char text[32];
    std::snprintf(text, sizeof text, "0x%lx", WindowId);
    return text;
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
  // The hack never opened the audio device: the disk driver made no file.
  EXPECT_FALSE(fs::exists(Dir + "/hack.raw"));
}

// What a run of the scene, quiet or with --verbose, wrote on standard error
// by the time it ended on a signal, a while after its picture showed.
std::string TPlayerTest::ErrorsOfRun(const std::string& scene, bool verbose) {
  const std::string errors = Dir + (verbose ? "/verbose.txt" : "/quiet.txt");
  std::vector<std::string> args = {scene};
  if (verbose) args.push_back("--verbose");
  const pid_t player = StartPlayer(args, errors);
  EXPECT_TRUE(WaitForPicture(368, 276));
  std::this_thread::sleep_for(500ms);
  ::kill(player, SIGTERM);
  EXPECT_EQ(WaitExit(player, 10s), std::optional<int>(0));
  return FileText(errors);
}

TEST_F(TPlayerTest, VerboseReportsTheFailuresItGoesOnFrom) {
  // A sound entry that is no WAV file: the scene plays without it, and only
  // --verbose says why: where it was caught, then the reader's message naming the file.
  const std::string scene = MakeScene("Verbose", std::nullopt, TSound::Broken);
  const std::string report = "veldra-player: sound start-up: " + PackageRoot() + "Verbose.scn/sound0.wav: ";
  const std::string verbose = ErrorsOfRun(scene, true);
  EXPECT_NE(verbose.find(report), std::string::npos) << verbose;
  EXPECT_EQ(ErrorsOfRun(scene, false), "");
}

TEST_F(TPlayerTest, AlsaSpeaksOnlyWhenVerbose) {
  // ALSA, asked for a card that is not there, writes its own lines on
  // standard error, as on a machine without a sound card.
  ::setenv("SDL_AUDIODRIVER", "alsa", 1);
  ::setenv("ALSA_CARD", "NoSuchCard", 1);
  const std::string scene = MakeScene("Alsa", std::nullopt, TSound::Tone);
  const std::string verbose = ErrorsOfRun(scene, true);
  EXPECT_NE(verbose.find("ALSA lib "), std::string::npos) << verbose;
  EXPECT_EQ(ErrorsOfRun(scene, false), "");
  ::unsetenv("ALSA_CARD");
}

TEST_F(THackTest, RefusesAWindowThatDoesNotExist) {
  const std::string scene = MakeScene("None");
  const pid_t hack = StartPlayer({scene, "--window-id", "0x1fffffff"}, Dir + "/none.txt");
  EXPECT_EQ(WaitExit(hack, 10s), std::optional<int>(1));
  // Named as the managers name windows.
  EXPECT_NE(FileText(Dir + "/none.txt").find("There is no window 0x1fffffff"), std::string::npos)
      << FileText(Dir + "/none.txt");
}

// The settings a dump prints, key by key.
std::map<std::string, std::string> DumpedSettings(const std::string& text) {
  std::map<std::string, std::string> keys;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (const size_t eq = line.find('='); eq != std::string::npos) keys[line.substr(0, eq)] = line.substr(eq + 1);
  return keys;
}

TEST_F(TPlayerTest, EachSettingsOptionChangesExactlyItsSetting) {
  const std::string scene = MakeScene("Options");
  const std::string beside = Dir + "/Options.ini";
  std::ofstream(beside) << "[Config]\nSpeed=45\nStretch=0\nProportional=1\nSound=1\nMusic=1\n";
  const auto dump = [&](std::vector<std::string> options) {
    options.insert(options.begin(), {VELDRA_PLAYER_PATH, scene, "--dump-settings"});
    const TRunResult r = RunCapturedIn(Dir, options);
    EXPECT_EQ(r.Status, std::optional<int>(0)) << r.Err;
    return DumpedSettings(r.Out);
  };
  // No option: the file as it stands (the user has none of their own).
  const auto base = dump({});
  EXPECT_EQ(base, (std::map<std::string, std::string>{{"File", beside},
                                                      {"Speed", "45"},
                                                      {"Stretch", "0"},
                                                      {"Proportional", "1"},
                                                      {"Sound", "1"},
                                                      {"Music", "1"},
                                                      {"Fps", "0"}}));
  struct TCase {
    std::vector<std::string> Options;
    std::map<std::string, std::string> Changed;
  };
  const TCase cases[] = {
      {{"--speed", "200"}, {{"Speed", "200"}}},
      {{"--speed=10"}, {{"Speed", "10"}}},
      {{"--fit", "stretch"}, {{"Stretch", "1"}, {"Proportional", "0"}}},
      {{"--fit", "proportional"}, {{"Stretch", "1"}}},
      {{"--fit", "center"}, {}},  // the file's own choice already
      {{"--no-sound"}, {{"Sound", "0"}}},
      {{"--no-music"}, {{"Music", "0"}}},
      {{"--fps"}, {{"Fps", "1"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.Options));
    auto expected = base;
    for (const auto& [key, value] : c.Changed) expected[key] = value;
    EXPECT_EQ(dump(c.Options), expected);
  }
  // The user's own file, once there, is read instead of the one beside the scene.
  fs::create_directories(Dir + "/config/veldra");
  std::ofstream(Dir + "/config/veldra/Options.ini") << "[Config]\nSpeed=120\n";
  const auto user = dump({"--no-music"});
  EXPECT_EQ(user.at("File"), Dir + "/config/veldra/Options.ini");
  EXPECT_EQ(user.at("Speed"), "120");
  EXPECT_EQ(user.at("Stretch"), "1");
  EXPECT_EQ(user.at("Music"), "0");
}

TEST_F(TPlayerTest, APlayerWithoutASceneSaysSoInEveryMode) {
  // The player itself has nothing appended; a scene file that holds no
  // package is no better; a file that is not there neither.
  const std::string empty = Dir + "/empty.scr";
  std::ofstream(empty) << "no package here";
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"--fullscreen"},
      {"/s"},
      {"--root"},
      {"--window-id", "0x400001"},
      {"/p", "5"},
      {"/c"},
      {empty},
      {empty, "--root"},
      {Dir + "/missing.scn", "--fullscreen"},
      {empty, "--dump-settings"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    std::vector<std::string> argv = {VELDRA_PLAYER_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    const TRunResult r = RunCapturedIn(Dir, argv);
    EXPECT_EQ(r.Status, std::optional<int>(1));
    EXPECT_TRUE(r.Err.find("holds no scene") != std::string::npos ||
                r.Err.find("cannot read the scene") != std::string::npos)
        << r.Err;
  }
  EXPECT_TRUE(NothingIsLeft());
}

TEST_F(TPlayerTest, ABuiltSaverSpeaksUnderItsOwnNameAndSaysWhereItsSettingsAre) {
  // A saver as installed: the player with the scene appended, under a name without a dot.
  const std::string scene = MakeScene("Lake");
  const std::string saver = Dir + "/veldra-lake";
  ASSERT_EQ(RunToEnd({VELDRA_TOOL_PATH, "pack", Dir + "/Lake-scene", "-o", saver, "--player", VELDRA_PLAYER_PATH}), 0);
  ASSERT_EQ(::chmod(saver.c_str(), 0755), 0);
  const TRunResult help = RunCapturedIn(Dir, {saver, "--help"});
  EXPECT_EQ(help.Status, std::optional<int>(0));
  EXPECT_EQ(help.Out.rfind("usage: veldra-lake ", 0), 0u) << help.Out;
  const TRunResult wrong = RunCapturedIn(Dir, {saver, "--bogus"});
  EXPECT_EQ(wrong.Status, std::optional<int>(2));
  EXPECT_EQ(wrong.Err.rfind("veldra-lake: unknown option --bogus\n", 0), 0u) << wrong.Err;
  // The settings dialog's word prints the user's file, named after the saver.
  const TRunResult config = RunCapturedIn(Dir, {saver, "/c"});
  EXPECT_EQ(config.Status, std::optional<int>(0));
  EXPECT_NE(config.Out.find(Dir + "/config/veldra/veldra-lake.ini"), std::string::npos) << config.Out;
  EXPECT_NE(config.Out.find(Dir + "/veldra-lake.ini"), std::string::npos) << config.Out;
}

TEST_F(THackTest, AnUnknownOptionIsReportedButTheHackRunsOnElsewhereItIsRefused) {
  const std::string scene = MakeScene("Unknown", /*stretch=*/false);
  OpenWindow();
  const std::string errors = Dir + "/unknown.txt";
  const pid_t hack =
      StartPlayer({scene, "--window-id", WindowIdHex(), "-delay", "10000", "--speed", "501", "--new-option=x"}, errors);
  ASSERT_TRUE(WaitForPicture(228, 146));
  const std::string text = FileText(errors);
  EXPECT_NE(text.find("ignored: unknown option -delay 10000\n"), std::string::npos) << text;
  EXPECT_NE(text.find("ignored: --speed needs a percent from 10 to 500, not '501'\n"), std::string::npos) << text;
  EXPECT_NE(text.find("ignored: unknown option --new-option=x\n"), std::string::npos) << text;
  ::kill(hack, SIGTERM);
  EXPECT_EQ(WaitExit(hack, 5s), std::optional<int>(0));
  // Someone at a terminal is told at once instead.
  const TRunResult windowed = RunCapturedIn(Dir, {VELDRA_PLAYER_PATH, scene, "-delay", "10000"});
  EXPECT_EQ(windowed.Status, std::optional<int>(2));
  EXPECT_NE(windowed.Err.find("unknown option -delay 10000"), std::string::npos) << windowed.Err;
}

// Fault of the display staying awake: while the player runs, in each way a
// screen-saver manager or a user runs it, no input means the X server's idle
// time keeps growing, and the server's own screen saver may start. Three
// seconds per mode: the sound library's keep-awake call comes at its first
// event pump and then every 30 s, and its suspension of the server's saver
// for as long as a window is open, so both show within the first seconds.
TEST_F(THackTest, TheDisplayIsNeverKeptAwake) {
  const std::string scene = MakeScene("Awake", /*stretch=*/false);
  struct TMode {
    const char* What;
    std::vector<std::string> Args;  // the window's id is added for the preview-sized one
    int Left, Top;
  };
  const TMode modes[] = {
      {"full screen", {scene, "--fullscreen"}, 368, 276},
      {"hack on the root window", {scene, "--root"}, 368, 276},
      {"hack in a preview-sized window", {scene, "--window-id"}, 228, 146},
  };
  for (const auto& mode : modes) {
    SCOPED_TRACE(mode.What);
    std::vector<std::string> args = mode.Args;
    if (args.back() == "--window-id") {
      OpenWindow();  // 320 x 240: a settings preview's size
      args.push_back(WindowIdHex());
    }
    const int64_t before = IdleProbe().first;
    ASSERT_GE(before, 0);
    const auto started = std::chrono::steady_clock::now();
    const pid_t player = StartPlayer(args);
    ASSERT_TRUE(WaitForPicture(mode.Left, mode.Top));
    // The server's own saver starts after one idle second from now on.
    IdleProbe({"timeout", "1"});
    int64_t last = before;
    for (int i = 0; i < 6; ++i) {
      std::this_thread::sleep_for(500ms);
      const auto [idle, on] = IdleProbe();
      EXPECT_GE(idle, last) << "the idle time went back at sample " << i;
      last = idle;
    }
    const int64_t ran =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    EXPECT_GE(last, before + ran - 500);
    EXPECT_TRUE(IdleProbe().second) << "the server's screen saver never started";
    IdleProbe({"timeout", "0"});
    IdleProbe({"reset"});
    ::kill(player, SIGTERM);
    EXPECT_EQ(WaitExit(player, 5s), std::optional<int>(0));
  }
}

// How a run ends, and in which mode.
enum class TEnding { Term, Hangup, Interrupt, ServerEnd };
struct TEndCase {
  const char* Name;
  const char* Mode;  // "window", "full" or "root"
  TEnding Ending;
};

class TEndingTest : public TPlayerTest, public ::testing::WithParamInterface<TEndCase> {};

// Each ending is a close: the player exits 0, its folder and claim are gone,
// and with no session bus to be found (as under a manager that provides
// none) no process it started is left.
TEST_P(TEndingTest, LeavesNothingBehind) {
  const TEndCase& c = GetParam();
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  ::unsetenv("XDG_RUNTIME_DIR");
  const std::string scene = MakeScene("End", /*stretch=*/false);
  std::vector<std::string> args = {scene};
  if (std::string(c.Mode) == "full") args.push_back("--fullscreen");
  if (std::string(c.Mode) == "root") args.push_back("--root");
  const pid_t player = StartPlayer(args);
  ASSERT_TRUE(WaitForPicture(368, 276));
  EXPECT_GE(PackageRootNames().size(), 2u);  // a folder and its claim while it runs
  switch (c.Ending) {
    case TEnding::Term:
      ::kill(player, SIGTERM);
      break;
    case TEnding::Hangup:
      ::kill(player, SIGHUP);
      break;
    case TEnding::Interrupt:
      ::kill(player, SIGINT);
      break;
    case TEnding::ServerEnd:
      Stop(XvfbPid);
      XvfbPid = -1;
      break;
  }
  EXPECT_EQ(WaitExit(player, 5s), std::optional<int>(0));
  EXPECT_TRUE(NothingIsLeft()) << ::testing::PrintToString(PackageRootNames());
  EXPECT_EQ(StrayProcesses({XvfbPid}), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Player, TEndingTest,
                         ::testing::Values(TEndCase{"HackTerm", "root", TEnding::Term},
                                           TEndCase{"HackHangup", "root", TEnding::Hangup},
                                           TEndCase{"HackInterrupt", "root", TEnding::Interrupt},
                                           TEndCase{"HackServerEnd", "root", TEnding::ServerEnd},
                                           TEndCase{"WindowInterrupt", "window", TEnding::Interrupt},
                                           TEndCase{"WindowServerEnd", "window", TEnding::ServerEnd},
                                           TEndCase{"FullScreenHangup", "full", TEnding::Hangup}),
                         [](const auto& ending) { return std::string(ending.param.Name); });

TEST_F(TPlayerTest, AKilledPlayersFolderIsRemovedByTheNextStart) {
  const std::string killed = MakeScene("Killed", /*stretch=*/false);
  const std::string next = MakeScene("Next", /*stretch=*/false);
  const pid_t first = StartPlayer({killed});
  ASSERT_TRUE(WaitForPicture(368, 276));
  ::kill(first, SIGKILL);
  EXPECT_EQ(WaitExit(first, 5s), std::optional<int>(128 + SIGKILL));
  EXPECT_TRUE(fs::is_directory(PackageRoot() + "Killed.scn"));
  EXPECT_TRUE(fs::exists(PackageRoot() + ".claim.Killed.scn"));
  const pid_t second = StartPlayer({next});
  ASSERT_TRUE(WaitForPicture(368, 276));
  EXPECT_EQ(PackageRootNames(),
            (std::vector<std::string>{".claim.Next.scn", "Next.scn", "QVStndAlneScreenSaverSemaphore.lock"}));
  ::kill(second, SIGTERM);
  EXPECT_EQ(WaitExit(second, 5s), std::optional<int>(0));
  EXPECT_TRUE(NothingIsLeft());
}

// Killed at random moments while it unpacks a scene whose music entry takes
// some milliseconds to write, a player never leaves anything outside its
// private folder, everything in it is a claim or a claimed folder, and the
// next start removes all of it. Each run plays the scene under a name of its
// own (a hard link), so each leaves a folder of its own, and the players run
// on SDL's dummy video driver, which reaches the unpacking soonest.
TEST_F(TPlayerTest, KillsDuringUnpackingAreCleanedUpByTheNextStart) {
  constexpr size_t kMusicBytes = size_t{12} << 20;
  constexpr int kKills = 200;
  TSceneSpec spec;
  spec.Stretch = false;
  spec.MusicBytes = kMusicBytes;
  const std::string scene = MakeScene("Kill", spec);
  fs::create_directories(Dir + "/runs");
  const auto named = [&](const std::string& name) {
    const std::string path = Dir + "/runs/" + name + ".scn";
    fs::create_hard_link(scene, path);
    return path;
  };
  ::setenv("SDL_VIDEODRIVER", "dummy", 1);
  // What the temporary folder holds besides: the test's files and the private folder.
  std::vector<std::string> outside = {ExtractFileName(PackageRoot().substr(0, PackageRoot().size() - 1))};
  for (const auto& e : fs::directory_iterator(Dir)) outside.push_back(e.path().filename());
  std::sort(outside.begin(), outside.end());
  outside.erase(std::unique(outside.begin(), outside.end()), outside.end());

  // Waits until the player's folder is there and its music is out, timed from start.
  using TClock = std::chrono::steady_clock;
  const auto watch = [&](const std::string& name, TClock::time_point start, std::optional<TClock::duration>& made,
                         std::optional<TClock::duration>& unpacked) {
    while (!unpacked && TClock::now() - start < 30s) {
      if (!made && fs::exists(PackageRoot() + name + ".scn")) made = TClock::now() - start;
      std::error_code ec;
      if (fs::file_size(PackageRoot() + name + ".scn/music.mid", ec) == kMusicBytes && !ec)
        unpacked = TClock::now() - start;
      std::this_thread::sleep_for(1ms);
    }
  };
  std::optional<TClock::duration> made, unpacked;
  const auto start = TClock::now();
  const pid_t timed = StartPlayer({named("timed")});
  watch("timed", start, made, unpacked);
  ASSERT_TRUE(made && unpacked);
  ::kill(timed, SIGTERM);
  ASSERT_EQ(WaitExit(timed, 10s), std::optional<int>(0));
  const int64_t folderAt = std::chrono::duration_cast<std::chrono::microseconds>(*made).count();
  const int64_t doneAt = std::chrono::duration_cast<std::chrono::microseconds>(*unpacked).count();

  // A quarter of the kills fall anywhere before the folder is made (the
  // claim among it), the rest while the entries are written.
  std::mt19937 random(20240611);
  std::uniform_int_distribution<int64_t> early(0, folderAt), unpacking(folderAt * 9 / 10, doneAt * 21 / 20);
  for (int kill = 0; kill < kKills; ++kill) {
    const std::string path = named(std::to_string(kill));
    const int64_t delay = kill % 4 == 0 ? early(random) : unpacking(random);
    // Not kept in Children: each is reaped here, and its number may be reused.
    const pid_t player = Spawn({VELDRA_PLAYER_PATH, path}, -1, -1, TOutput::Quiet);
    std::this_thread::sleep_for(std::chrono::microseconds(delay));
    ::kill(player, SIGKILL);
    ASSERT_TRUE(WaitExit(player, 10s).has_value());
    std::vector<std::string> now;
    for (const auto& e : fs::directory_iterator(Dir)) now.push_back(e.path().filename());
    std::sort(now.begin(), now.end());
    ASSERT_EQ(now, outside) << "after kill " << kill;
    for (const auto& name : PackageRootNames()) {
      const bool ok = name == "QVStndAlneScreenSaverSemaphore.lock" || name.rfind(".claim.", 0) == 0 ||
                      name.rfind(".claim-new.", 0) == 0 || fs::exists(PackageRoot() + ".claim." + name);
      ASSERT_TRUE(ok) << name << " after kill " << kill;
    }
  }
  // The last kill comes once its folder is there, so that the next start has
  // a killed player's folder to clean up whatever the random timings gave
  // (the last of them may fall after one start's clean-up but before its claim).
  const pid_t late = Spawn({VELDRA_PLAYER_PATH, named("late")}, -1, -1, TOutput::Quiet);
  for (int i = 0; i < 30000 && !fs::exists(PackageRoot() + "late.scn"); ++i) std::this_thread::sleep_for(1ms);
  ::kill(late, SIGKILL);
  ASSERT_TRUE(WaitExit(late, 10s).has_value());
  size_t left = 0;
  for (const auto& name : PackageRootNames()) left += name.rfind(".claim.", 0) == 0;
  EXPECT_GT(left, 0u) << "no kill left anything to clean up";

  made.reset();
  unpacked.reset();
  const pid_t last = StartPlayer({named("last")});
  watch("last", TClock::now(), made, unpacked);
  ASSERT_TRUE(unpacked);
  EXPECT_EQ(PackageRootNames(),
            (std::vector<std::string>{".claim.last.scn", "QVStndAlneScreenSaverSemaphore.lock", "last.scn"}));
  ::kill(last, SIGTERM);
  EXPECT_EQ(WaitExit(last, 10s), std::optional<int>(0));
  EXPECT_TRUE(NothingIsLeft()) << ::testing::PrintToString(PackageRootNames());
  ::unsetenv("SDL_VIDEODRIVER");
}

// A manager starts its hacks at a low priority; the mixing thread that the
// sound library starts must not raise its own above it.
TEST_F(TPlayerTest, NoThreadRunsAboveTheGivenPriority) {
  const std::string scene = MakeScene("Nice", /*stretch=*/false, TSound::Tone);
  ::setenv("SDL_AUDIODRIVER", "disk", 1);
  ::setenv("SDL_DISKAUDIOFILE", (Dir + "/nice.raw").c_str(), 1);
  const pid_t player = StartPlayer({"nice", "-n", "10", VELDRA_PLAYER_PATH, scene, "--root"}, {}, false);
  ASSERT_TRUE(WaitForPicture(368, 276));
  // The sound is playing, so the mixing thread runs.
  const auto end = std::chrono::steady_clock::now() + 10s;
  while (PeakOfAudioFile(Dir + "/nice.raw") <= 0 && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(100ms);
  ASSERT_GT(PeakOfAudioFile(Dir + "/nice.raw"), 0);
  int threads = 0;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(player) + "/task")) {
    const std::string stat = FileText(task.path() / "stat");
    // The fields after the command's closing parenthesis: state is field 3, nice field 19.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::vector<std::string> f{std::istream_iterator<std::string>(fields), std::istream_iterator<std::string>()};
    ASSERT_GT(f.size(), 16u);
    EXPECT_EQ(f[16], "10") << "thread " << task.path().filename() << ": " << stat;
    ++threads;
  }
  EXPECT_GE(threads, 2);  // the main thread and the mixing thread at least
  ::kill(player, SIGTERM);
  EXPECT_EQ(WaitExit(player, 5s), std::optional<int>(0));
}

// A picture larger than the work area: the window takes the largest size of
// the picture's proportions that fits, centred on the work area (the desktop
// names it in _NET_WORKAREA), and the scene is fitted to it.
TEST_F(TPlayerTest, AWindowForALargePictureFitsTheWorkArea) {
  TSceneSpec spec;
  spec.Width = 1600;
  spec.Height = 900;
  const std::string scene = MakeScene("Large", spec);
  ASSERT_EQ(RunToEnd({"xprop", "-root", "-f", "_NET_WORKAREA", "32c", "-set", "_NET_WORKAREA", "0, 40, 800, 520"}), 0);
  // 1600 x 900 in 800 x 520 is 800 x 450, at (0, 40 + (520 - 450) / 2).
  ASSERT_EQ(RunToEnd({VELDRA_TOOL_PATH, "render", scene, "--frames", "0", "--fit", "800x450", "--out",
                      Dir + "/Large-fit.png"}),
            0);
  Expected = ReadPng(Dir + "/Large-fit.png");
  const pid_t player = StartPlayer({scene});
  ASSERT_TRUE(WaitForPicture(0, 75));
  EXPECT_EQ(Screen.Pixel(400, 74) & 0xFFFFFF, 0u);  // the bare screen above the window
  ::kill(player, SIGTERM);
  EXPECT_EQ(WaitExit(player, 5s), std::optional<int>(0));
}

// Under a window manager the frame it adds counts: the framed window of a
// picture larger than the screen lies whole on it.
TEST_F(TPlayerTest, UnderAWindowManagerTheFramedWindowFitsTheScreen) {
  if (!HaveProgram("openbox") || !HaveProgram("xwininfo") || !HaveProgram("xprop"))
    GTEST_SKIP() << "openbox, xwininfo or xprop is not installed";
  Children.push_back(Spawn({"openbox"}, -1, -1, TOutput::Quiet));
  const auto managed = [] {
    return RunCapturedIn("/", {"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).Out.find("window id") !=
           std::string::npos;
  };
  for (int i = 0; i < 200 && !managed(); ++i) std::this_thread::sleep_for(25ms);
  ASSERT_TRUE(managed()) << "openbox did not start";
  TSceneSpec spec;
  spec.Width = 1600;
  spec.Height = 1200;
  const std::string scene = MakeScene("Framed", spec);
  const pid_t player = StartPlayer({scene});
  std::string window;
  for (int i = 0; i < 200 && window.empty(); ++i) {
    std::this_thread::sleep_for(25ms);
    std::istringstream ids(
        RunCapturedIn("/", {"xdotool", "search", "--onlyvisible", "--pid", std::to_string(player)}).Out);
    ids >> window;
  }
  ASSERT_FALSE(window.empty());
  std::this_thread::sleep_for(500ms);  // the manager has placed it
  const std::string geometry = RunCapturedIn("/", {"xwininfo", "-id", window}).Out;
  const std::string frame = RunCapturedIn("/", {"xprop", "-id", window, "_NET_FRAME_EXTENTS"}).Out;
  const auto number = [&](const std::string& label) {
    const size_t at = geometry.find(label);
    return at == std::string::npos ? -1 : std::stoi(geometry.substr(at + label.size()));
  };
  int left = 0, right = 0, top = 0, bottom = 0;
  ASSERT_EQ(std::sscanf(frame.c_str(), "_NET_FRAME_EXTENTS(CARDINAL) = %d, %d, %d, %d", &left, &right, &top, &bottom),
            4)
      << frame;
  EXPECT_GT(top, 0) << "the manager framed the window";
  const int x = number("Absolute upper-left X:"), y = number("Absolute upper-left Y:");
  const int width = number("Width:"), height = number("Height:");
  EXPECT_GE(x - left, 0) << geometry;
  EXPECT_GE(y - top, 0) << geometry;
  EXPECT_LE(x + width + right, kScreenWidth) << geometry;
  EXPECT_LE(y + height + bottom, kScreenHeight) << geometry;
  EXPECT_LE(std::abs(width * 3 - height * 4), 4) << "the picture keeps its proportions: " << geometry;
  ::kill(player, SIGTERM);
  EXPECT_EQ(WaitExit(player, 5s), std::optional<int>(0));
}

// Two monitors side by side, as a desktop's X server shows them: Xorg's dummy
// video driver gives each its own output through RandR, where the media
// library's display list comes from. (The virtual frame buffer cannot: it puts
// every Xinerama head at the origin and has one output per screen.)
class TMonitorTest : public TPlayerTest {
 protected:
  void StartServer() override {
    if (!HaveProgram("Xorg") || !fs::exists("/usr/lib/xorg/modules/drivers/dummy_drv.so"))
      GTEST_SKIP() << "Xorg with the dummy video driver is not installed";
    const std::string conf = Dir + "/xorg.conf";
    std::ofstream(conf) << "Section \"Device\"\n  Identifier \"dummy\"\n  Driver \"dummy\"\n  VideoRam 65536\n"
                           "EndSection\n"
                           "Section \"Screen\"\n  Identifier \"screen\"\n  Device \"dummy\"\n  DefaultDepth 24\n"
                           "  SubSection \"Display\"\n    Depth 24\n    Virtual 1440 600\n  EndSubSection\n"
                           "EndSection\n";
    StartDisplay({"Xorg", "-config", conf, "-noreset", "-nolisten", "tcp", "-logfile", Dir + "/xorg.log"});
    // The primary monitor, 800 x 600, and a second one of 640 x 480 to its right.
    ASSERT_EQ(RunToEnd({"xrandr", "--newmode", "640x480_check", "25.175", "640", "656", "752", "800", "480", "490",
                        "492", "525"}),
              0);
    ASSERT_EQ(RunToEnd({"xrandr", "--addmode", "DUMMY1", "640x480_check"}), 0);
    ASSERT_EQ(RunToEnd({"xrandr", "--output", "DUMMY0", "--mode", "800x600", "--pos", "0x0", "--primary", "--output",
                        "DUMMY1", "--mode", "640x480_check", "--pos", "800x0"}),
              0);
    // A full query makes the server probe its outputs again; until then the
    // cheaper query that clients use still reports the second one unconnected.
    ASSERT_EQ(RunToEnd({"xrandr"}), 0);
    // A grey desktop, so a black window on it shows.
    ASSERT_EQ(RunToEnd({"xsetroot", "-solid", "#808080"}), 0);
  }
};

TEST_F(TMonitorTest, FullScreenCoversEveryMonitorAndInputOnAnyEndsIt) {
  const std::string scene = MakeScene("Monitors", /*stretch=*/false);
  const pid_t player = StartPlayer({scene, "--fullscreen"});
  // The scene centred on the primary monitor, as with one monitor.
  ASSERT_TRUE(WaitForPicture(368, 276));
  ASSERT_EQ(Screen.Width(), 1440);
  EXPECT_EQ(Screen.Pixel(10, 10) & 0xFFFFFF, 0u);
  // The second monitor black all over; the desktop's grey only where no monitor shows it.
  int64_t lit = 0;
  for (int y = 0; y < 480; y += 4)
    for (int x = 800; x < 1440; x += 4) lit += (Screen.Pixel(x, y) & 0xFFFFFF) != 0;
  EXPECT_EQ(lit, 0);
  EXPECT_EQ(Screen.Pixel(1000, 550) & 0xFFFFFF, 0x808080u);
  if (HasFailure()) WritePng(Dir + "/failed-screen.png", Screen);
  // A key typed on the second monitor's window: the one of its size and place.
  const std::string tree = Dir + "/tree.txt";
  const int out = ::open(tree.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_EQ(WaitExit(Spawn({"xwininfo", "-root", "-tree"}, -1, out), 10s), std::optional<int>(0));
  ::close(out);
  std::string cover;
  std::istringstream lines(FileText(tree));
  for (std::string line; std::getline(lines, line);)
    if (line.find("640x480+800+0") != std::string::npos) std::istringstream(line) >> cover;
  ASSERT_EQ(cover.rfind("0x", 0), 0u) << FileText(tree);
  ASSERT_EQ(RunToEnd({"xdotool", "windowfocus", "--sync", cover, "key", "space"}), 0);
  EXPECT_EQ(WaitExit(player, 5s), std::optional<int>(0));
  EXPECT_TRUE(NothingIsLeft());
}

// What a start removes of what earlier players left: only folders whose claim
// nobody holds, each with what a player put in it, never a link's target,
// never a folder without a claim, a live one's, or one with a subfolder.
TEST(FolderClaim, RemovesOnlyAbandonedPlayerFolders) {
  const testsupport::TTempFolder folder("veldra-claim-", kRunTempFolder);
  const std::string t = folder.Path() + "/";
  const auto file = [](const std::string& path, const std::string& text) { std::ofstream(path) << text; };

  fs::create_directory(t + "Plain");  // no claim: not the player's
  file(t + "Plain/keep.txt", "keep");
  file(t + "outside.txt", "outside");
  file(t + ".claim.Dead", "");  // a claim nobody holds
  fs::create_directory(t + "Dead");
  file(t + "Dead/Res1", "scene");
  fs::create_symlink(t + "outside.txt", t + "Dead/link");
  file(t + ".claim.Nested", "");  // a player never makes a subfolder
  fs::create_directories(t + "Nested/inner");
  file(t + ".claim-new.4711", "");  // a claim its maker never finished
  file(t + ".claim..", "");         // names nothing a claim may name
  const TFolderClaim alive(t, t + "Alive/");
  ASSERT_TRUE(alive.Held());
  fs::create_directory(t + "Alive");
  file(t + "Alive/Res1", "running");

  // A folder that exists before its claim is not claimed; the sweep ran all the same.
  const TFolderClaim existing(t, t + "Plain/");
  EXPECT_FALSE(existing.Held());
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(t)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".claim..", ".claim.Alive", ".claim.Nested", "Alive", "Nested", "Plain",
                                             "outside.txt"}));
  EXPECT_EQ(FileTextOf(t + "outside.txt"), "outside");
  EXPECT_EQ(FileTextOf(t + "Plain/keep.txt"), "keep");
  EXPECT_EQ(FileTextOf(t + "Alive/Res1"), "running");
  EXPECT_TRUE(fs::exists(t + "Nested/inner"));
  // The live claim goes with its owner; its folder is the owner's to remove.
  fs::remove_all(t + "Alive");
}

}  // namespace
}  // namespace veldra
