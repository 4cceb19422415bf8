// The Windows player end to end under Wine: each case packs a scene of its
// own with the `veldra` tool onto the real VeldraPlayer.scr, runs it on a
// private Xvfb screen in the Wine prefix ./do made, reads the screen back,
// drives it with xdotool, listens through an ALSA file sink in the case's
// home folder, and asks veldra-wintest (a small Windows program of ours)
// what only the Windows API sees. Every case ends its Wine server.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/uBitmap32.h"
#include "core/uByteWriter.h"
#include "core/uMath.h"
#include "core/uVersion.h"
#include "platform/uFileSys.h"
#include "support/process.h"
#include "support/temp_folder.h"
#include "uPng.h"

namespace veldra {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

constexpr int kScreenWidth = 800;
constexpr int kScreenHeight = 600;
// Input must end the run within this time.
constexpr auto kEndWithin = 1s;
// No installer prompts for components the player does not use, and sound
// straight to ALSA (there is no sound server to look for).
constexpr char kWineDlls[] = "mscoree,mshtml=;winemenubuilder.exe=d;winepulse.drv=d";

// ---- processes ----

// Starts argv with standard output to outFd (or nowhere) and standard error
// to the file errPath (or nowhere).
pid_t Spawn(const std::vector<std::string>& argv, int outFd = -1, const std::string& errPath = {}, int inFd = -1) {
  const int err = errPath.empty() ? -1 : ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const pid_t pid = testsupport::SpawnProcess(argv, {.In = inFd >= 0 ? inFd : testsupport::kDiscard,
                                                     .Out = outFd >= 0 ? outFd : testsupport::kDiscard,
                                                     .Err = err >= 0 ? err : testsupport::kDiscard});
  if (err >= 0) ::close(err);
  return pid;
}

using testsupport::WaitExit;

bool Running(pid_t pid) { return !WaitExit(pid, 0ms).has_value(); }

void Stop(pid_t pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

struct TOutput {
  int Exit = -1;
  std::string Text;
};

// Runs argv to its end and gives its standard output. Reading stops when the
// program has ended, not at the end of the pipe: a Wine program may start
// Wine's desktop process, which inherits the pipe and outlives the program.
TOutput Capture(const std::vector<std::string>& argv, std::chrono::seconds timeout = 60s) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const pid_t pid = Spawn(argv, fds[1]);
  ::close(fds[1]);
  ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
  TOutput out;
  bool reaped = false;
  const auto end = TClock::now() + timeout;
  const auto drain = [&] {
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) out.Text.append(buf, static_cast<size_t>(n));
    return n == 0;  // the end of the pipe
  };
  for (;;) {
    pollfd p{fds[0], POLLIN, 0};
    ::poll(&p, 1, 20);
    if (drain()) break;
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      drain();
      out.Exit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      reaped = true;
      break;
    }
    if (TClock::now() > end) {
      Stop(pid);
      reaped = true;
      break;
    }
  }
  ::close(fds[0]);
  if (!reaped) out.Exit = WaitExit(pid, timeout).value_or(-1);
  // A Windows console program ends its lines with CR LF.
  std::erase(out.Text, '\r');
  return out;
}

int RunToEnd(const std::vector<std::string>& argv) { return Capture(argv).Exit; }

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

int CountOf(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// ---- the files a scene is made of ----

// A sine of the amplitude and frequency, 16-bit mono at 22050 Hz.
std::vector<uint8_t> ToneWave(int amplitude, int hertz, double seconds) {
  const uint32_t samples = static_cast<uint32_t>(22050 * seconds), dataBytes = samples * 2;
  std::vector<uint8_t> wav = {'R', 'I', 'F', 'F'};
  Put32(wav, 4 + 8 + 16 + 8 + dataBytes);
  wav.insert(wav.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  Put32(wav, 16);
  Put16(wav, 1);          // PCM
  Put16(wav, 1);          // mono
  Put32(wav, 22050);      // samples a second
  Put32(wav, 22050 * 2);  // bytes a second
  Put16(wav, 2);          // block
  Put16(wav, 16);         // bits
  wav.insert(wav.end(), {'d', 'a', 't', 'a'});
  Put32(wav, dataBytes);
  for (uint32_t i = 0; i < samples; ++i)
    Put16(wav, static_cast<uint16_t>(static_cast<int16_t>(
                   std::lround(amplitude * std::sin(2 * std::numbers::pi * hertz * i / 22050.0)))));
  return wav;
}

// The loudest sample of a 16-bit WAV file made by ToneWave, as a fraction of full scale.
double PeakOf(const std::vector<uint8_t>& wav) {
  int peak = 0;
  for (size_t i = 44; i + 1 < wav.size(); i += 2)
    peak = std::max(peak, std::abs(int{static_cast<int16_t>(wav[i] | wav[i + 1] << 8)}));
  return peak / 32768.0;
}

// The picture the metafile cases draw: rectangles on nothing, as
// (left, top, right, bottom, 0x00RRGGBB), right and bottom excluded.
struct TRect {
  int Left, Top, Right, Bottom;
  uint32_t Color;
};
constexpr int kShapeSize = 48;
const std::vector<TRect> kShapes = {
    {8, 6, 40, 22, 0xE02020},    // red bar
    {14, 26, 30, 44, 0x2040E0},  // blue block
    {30, 30, 42, 38, 0x20C040},  // green tab overlapping nothing
};

// The same picture as a 24-bit Windows bitmap on magenta, the key colour
// of its bottom-left pixel.
std::vector<uint8_t> ShapesBitmap() {
  const int stride = kShapeSize * 3;
  std::vector<uint8_t> bmp = {'B', 'M'};
  Put32(bmp, static_cast<uint32_t>(54 + stride * kShapeSize));
  Put32(bmp, 0);
  Put32(bmp, 54);
  Put32(bmp, 40);
  Put32(bmp, kShapeSize);
  Put32(bmp, kShapeSize);  // rows from the bottom up
  Put16(bmp, 1);
  Put16(bmp, 24);
  for (int i = 0; i < 6; ++i) Put32(bmp, 0);
  for (int y = kShapeSize - 1; y >= 0; --y)
    for (int x = 0; x < kShapeSize; ++x) {
      uint32_t c = 0xFF00FF;
      for (const TRect& r : kShapes)
        if (x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom) c = r.Color;
      bmp.push_back(static_cast<uint8_t>(c));
      bmp.push_back(static_cast<uint8_t>(c >> 8));
      bmp.push_back(static_cast<uint8_t>(c >> 16));
    }
  return bmp;
}

// A Windows metafile record: size in 16-bit words, function, parameters.
void WmfRecord(std::vector<uint8_t>& out, uint16_t function, const std::vector<uint16_t>& params) {
  Put32(out, static_cast<uint32_t>(3 + params.size()));
  Put16(out, function);
  for (uint16_t p : params) Put16(out, p);
}

// The rectangles as a Windows metafile: for each, a solid brush created,
// selected, a pattern blit of its rectangle, the brush deleted. Parameters
// are stored last to first. placeable adds the 22-byte header with the
// bounding box at 96 units per inch; a plain one states its size through
// its window extent.
std::vector<uint8_t> ShapesWindowsMetafile(bool placeable) {
  std::vector<uint8_t> records;
  WmfRecord(records, 0x020B, {0, 0});                    // SETWINDOWORG y, x
  WmfRecord(records, 0x020C, {kShapeSize, kShapeSize});  // SETWINDOWEXT y, x
  for (const TRect& r : kShapes) {
    const uint32_t colorRef = (r.Color >> 16 & 0xFF) | (r.Color & 0xFF00) | (r.Color & 0xFF) << 16;
    WmfRecord(records, 0x02FC, {0, static_cast<uint16_t>(colorRef), static_cast<uint16_t>(colorRef >> 16), 0});
    WmfRecord(records, 0x012D, {0});  // SELECTOBJECT 0
    const uint32_t patCopy = 0x00F00021;
    WmfRecord(records, 0x061D,
              {static_cast<uint16_t>(patCopy), static_cast<uint16_t>(patCopy >> 16),
               static_cast<uint16_t>(r.Bottom - r.Top), static_cast<uint16_t>(r.Right - r.Left),
               static_cast<uint16_t>(r.Top), static_cast<uint16_t>(r.Left)});  // PATBLT
    WmfRecord(records, 0x01F0, {0});                                           // DELETEOBJECT 0
  }
  WmfRecord(records, 0x0000, {});  // end
  std::vector<uint8_t> out;
  if (placeable) {
    Put32(out, 0x9AC6CDD7);
    Put16(out, 0);  // handle
    for (int v : {0, 0, kShapeSize, kShapeSize}) Put16(out, static_cast<uint16_t>(v));
    Put16(out, 96);  // units per inch
    Put32(out, 0);
    uint16_t checksum = 0;
    for (size_t i = 0; i + 1 < out.size(); i += 2) checksum ^= static_cast<uint16_t>(out[i] | out[i + 1] << 8);
    Put16(out, checksum);
  }
  Put16(out, 1);  // in memory
  Put16(out, 9);  // header words
  Put16(out, 0x0300);
  Put32(out, static_cast<uint32_t>((18 + records.size()) / 2));
  Put16(out, 1);  // objects
  Put32(out, 8);  // largest record
  Put16(out, 0);
  out.insert(out.end(), records.begin(), records.end());
  return out;
}

void EmfRecord(std::vector<uint8_t>& out, uint32_t type, const std::vector<uint32_t>& params) {
  Put32(out, type);
  Put32(out, static_cast<uint32_t>(8 + 4 * params.size()));
  for (uint32_t p : params) Put32(out, p);
}

// The rectangles as an enhanced metafile on a 96-per-inch reference device
// (960 pixels over 254 mm), its frame exactly the picture's 48 pixels
// (1270 hundredths of a millimetre): a brush, a pattern blit, the brush gone.
std::vector<uint8_t> ShapesEnhancedMetafile() {
  std::vector<uint8_t> records;
  for (const TRect& r : kShapes) {
    const uint32_t colorRef = (r.Color >> 16 & 0xFF) | (r.Color & 0xFF00) | (r.Color & 0xFF) << 16;
    EmfRecord(records, 39, {1, 0, colorRef, 0});  // CREATEBRUSHINDIRECT: handle 1, solid
    EmfRecord(records, 37, {1});                  // SELECTOBJECT 1
    // BITBLT without a source: bounds, destination, rop, then an empty source part.
    std::vector<uint32_t> blt = {static_cast<uint32_t>(r.Left),
                                 static_cast<uint32_t>(r.Top),
                                 static_cast<uint32_t>(r.Right - 1),
                                 static_cast<uint32_t>(r.Bottom - 1),
                                 static_cast<uint32_t>(r.Left),
                                 static_cast<uint32_t>(r.Top),
                                 static_cast<uint32_t>(r.Right - r.Left),
                                 static_cast<uint32_t>(r.Bottom - r.Top),
                                 0x00F00021};
    for (int i = 0; i < 2; ++i) blt.push_back(0);                 // source x, y
    blt.insert(blt.end(), {0x3F800000, 0, 0, 0x3F800000, 0, 0});  // source transform (identity)
    for (int i = 0; i < 6; ++i) blt.push_back(0);                 // background colour, usage, source bitmap parts
    EmfRecord(records, 76, blt);
    EmfRecord(records, 40, {1});  // DELETEOBJECT 1
  }
  EmfRecord(records, 14, {0, 16, 20});  // EOF
  std::vector<uint8_t> header;
  const uint32_t frame = kShapeSize * 2540 / 96;
  // Bounds and frame (inclusive), signature " EMF", version, file size,
  // record count, handle count (and a reserved half), no description, no
  // palette, the reference device in pixels and in millimetres.
  const std::vector<uint32_t> head = {0,
                                      0,
                                      kShapeSize - 1,
                                      kShapeSize - 1,
                                      0,
                                      0,
                                      frame,
                                      frame,
                                      0x464D4520,
                                      0x10000,
                                      static_cast<uint32_t>(88 + records.size()),
                                      static_cast<uint32_t>(1 + 4 * kShapes.size() + 1),
                                      2,
                                      0,
                                      0,
                                      0,
                                      960,
                                      960,
                                      254,
                                      254};
  EmfRecord(header, 1, head);
  header.insert(header.end(), records.begin(), records.end());
  return header;
}

// ---- reading what was played ----

// One file the ALSA sink wrote: the WAV header's format and the peak of its
// samples, as a fraction of full scale (32-bit samples are Wine's float mix).
struct TPlayed {
  int Channels = 0;
  int Rate = 0;
  int Bits = 0;
  double Peak = 0;
};

std::vector<TPlayed> ReadPlayed(const std::string& dir) {
  std::vector<TPlayed> out;
  if (!fs::is_directory(dir)) return out;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const auto bytes = ReadWholeFile(entry.path().string(), size_t{1} << 28);
    if (!bytes || bytes->size() < 44) continue;
    const auto& b = *bytes;
    const auto word = [&](size_t at) { return static_cast<int>(b[at] | b[at + 1] << 8); };
    TPlayed p;
    p.Channels = word(22);
    p.Rate = word(24) | word(26) << 16;
    p.Bits = word(34);
    for (size_t i = 44; i + p.Bits / 8 <= b.size() && p.Bits > 0; i += static_cast<size_t>(p.Bits / 8)) {
      double v = 0;
      if (p.Bits == 16) {
        v = static_cast<int16_t>(word(i)) / 32768.0;
      } else if (p.Bits == 32) {
        float f;
        std::memcpy(&f, &b[i], 4);
        v = std::isfinite(f) ? f : 0;
      }
      p.Peak = std::max(p.Peak, std::abs(v));
    }
    out.push_back(p);
  }
  return out;
}

// ---- the fixture ----

struct TWindowInfo {
  long Handle = 0;
  std::string Class;
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  int ClientWidth = 0, ClientHeight = 0;
  int OriginX = 0, OriginY = 0;  // the client area's top left on the screen
  uint32_t Style = 0, ExStyle = 0;
  long Owner = 0;
  int CloseX = -1, CloseY = -1;
  std::string Title, Text;
};

// A child window as the helper lists it; the rectangle is in the parent's client area.
struct TControlInfo {
  std::string Class;
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  uint32_t Style = 0;
  bool Enabled = false, Checked = false;
  std::string Slider;  // position, minimum, maximum, thumb length, tick count
  std::string Text;
};

class TWineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "Xephyr", "import", "xdotool", VELDRA_WINE})
      ASSERT_EQ(std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()), 0)
          << tool << " is not installed";
    ASSERT_TRUE(fs::exists(std::string(VELDRA_WINEPREFIX) + "/system.reg")) << "no Wine prefix; ./do makes it";
    Dir = Folder.emplace("veldra-wine-test-").Path();
    Home = Dir + "/home";
    fs::create_directories(Home);
    ::setenv("HOME", Home.c_str(), 1);
    ::setenv("WINEPREFIX", VELDRA_WINEPREFIX, 1);
    ::setenv("WINEDEBUG", "-all", 1);
    ::setenv("WINEDLLOVERRIDES", kWineDlls, 1);
    // Names outside ASCII reach Wine intact; the system's own code page stays 1252.
    ::setenv("LC_ALL", "C.UTF-8", 1);
    TempDir = WineTempFolder();
    ASSERT_FALSE(TempDir.empty()) << "no user temporary folder in the Wine prefix";
  }

  void TearDown() override {
    // This case's Wine server and everything it still runs end here, then the X servers.
    for (pid_t pid : Children) Stop(pid);
    RunToEnd({VELDRA_WINESERVER, "-k"});
    RunToEnd({VELDRA_WINESERVER, "-w"});
    for (auto pid = Servers.rbegin(); pid != Servers.rend(); ++pid) Stop(*pid);
    for (const std::string& name : Programs) fs::remove_all(TempDir + "/" + name);
    if (Folder && HasFailure()) Folder->Keep();
    Folder.reset();
  }

  static std::string WineTempFolder() {
    const fs::path users = fs::path(VELDRA_WINEPREFIX) / "drive_c" / "users";
    for (const auto& entry : fs::directory_iterator(users))
      if (entry.path().filename() != "Public" && fs::is_directory(entry.path() / "Temp"))
        return (entry.path() / "Temp").string();
    return {};
  }

  // An X server on a free display, its number read from displayfd.
  pid_t StartServer(std::vector<std::string> argv) {
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    argv.insert(argv.begin() + 1, {"-displayfd", std::to_string(fds[1]), "-nolisten", "tcp", "-noreset"});
    const pid_t pid = Spawn(argv);
    Servers.push_back(pid);
    ::close(fds[1]);
    std::string number;
    char ch;
    while (::read(fds[0], &ch, 1) == 1 && ch != '\n') number.push_back(ch);
    ::close(fds[0]);
    if (number.empty()) return -1;
    ::setenv("DISPLAY", (":" + number).c_str(), 1);
    return pid;
  }

  // Xvfb of the screen size. With two monitors, side by side under
  // Xinerama, on a white root so that a black window shows: Xvfb lays all its
  // screens over each other, so they are a nested server's two screens, shown
  // in an Xvfb.
  void StartXvfb(bool twoMonitors = false, int width = kScreenWidth, int height = kScreenHeight) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    if (!twoMonitors) {
      ASSERT_GT(StartServer({"Xvfb", "-screen", "0", size + "x24"}), 0) << "Xvfb did not start";
      return;
    }
    ASSERT_GT(StartServer({"Xvfb", "-screen", "0", std::to_string(2 * width) + "x" + std::to_string(height) + "x24"}),
              0)
        << "Xvfb did not start";
    ASSERT_GT(StartServer({"Xephyr", "-screen", size, "-screen", size, "+xinerama", "-wr"}), 0)
        << "Xephyr did not start";
  }

  // The ALSA default device writes each opening to a WAV file of its own in
  // Dir/played; without a sink there is no device at all.
  void SetSoundDevice(bool present) {
    const std::string sink = Home + "/sink.sh";
    std::ofstream(sink) << "#!/bin/sh\nexec cat > \"$(mktemp '" << Dir << "/played/pcm-XXXXXX.wav')\"\n";
    fs::permissions(sink, fs::perms::owner_all);
    fs::create_directories(Dir + "/played");
    std::ofstream(Home + "/.asoundrc")
        << (present ? "pcm.!default { type file slave.pcm \"null\" file \"| " + sink + "\" format \"wav\" }\n"
                    : std::string("pcm.!default { type hw card 9 }\nctl.!default { type hw card 9 }\n"));
  }

  struct TScene {
    std::string Name;  // the program's file name
    int Width = 64, Height = 48;
    std::string Ini;       // scene.ini lines after [Scene]'s picture
    std::string Settings;  // the settings file's [Config] lines, none when empty
    std::vector<std::pair<std::string, std::vector<uint8_t>>> Files;
    std::string Folder;  // where the program goes; Dir when empty
    bool Water = false;  // the lower half is wave area 1
  };

  // The scene packed onto the player; its first frame rendered into Expected.
  std::string MakeScene(const TScene& s) {
    const std::string sceneDir = Dir + "/" + s.Name + "-scene";
    fs::create_directories(sceneDir);
    TBitmap32 picture(s.Width, s.Height);
    for (int y = 0; y < s.Height; ++y)
      for (int x = 0; x < s.Width; ++x)
        picture.SetPixel(x, y,
                         0xFF000000u | static_cast<uint32_t>(x * 255 / s.Width) << 16 |
                             static_cast<uint32_t>((y * 37) & 0xFF) << 8 | static_cast<uint32_t>((x * y) & 0xFF));
    WritePng(sceneDir + "/pic.png", picture);
    std::string ini = "[Scene]\nTitle=Wine Check " + s.Name + "\nPicture=pic.png\n";
    if (s.Water) {
      TBitmap32 areas(s.Width, s.Height);
      for (int y = 0; y < s.Height; ++y)
        for (int x = 0; x < s.Width; ++x) areas.SetPixel(x, y, y >= s.Height / 2 ? 0xFFFF0000u : 0xFF000000u);
      WritePng(sceneDir + "/areas.png", areas);
      ini += "AreaMap=areas.png\n";
    }
    ini += s.Ini;
    std::ofstream(sceneDir + "/scene.ini") << ini;
    for (const auto& [name, bytes] : s.Files) EXPECT_TRUE(ReplaceFileAtomically(sceneDir + "/" + name, bytes));
    const std::string folder = s.Folder.empty() ? Dir : s.Folder;
    const std::string program = folder + "/" + s.Name;
    EXPECT_EQ(RunToEnd({VELDRA_TOOL_PATH, "pack", sceneDir, "-o", program, "--player", VELDRA_WIN_PLAYER}), 0);
    if (!s.Settings.empty())
      std::ofstream(folder + "/" + fs::path(s.Name).stem().string() + ".ini") << "[Config]\n" << s.Settings;
    Programs.push_back(s.Name);
    return program;
  }

  // The scene's first frame as `veldra render` makes it, fitted to fit (WxH) when given.
  TBitmap32 Render(const std::string& program, const std::string& fit = {}) {
    const std::string out = Dir + "/render-" + std::to_string(++Renders) + ".png";
    std::vector<std::string> argv = {VELDRA_TOOL_PATH, "render", program, "--frames", "0", "--out", out};
    if (!fit.empty()) argv.insert(argv.end(), {"--fit", fit});
    EXPECT_EQ(RunToEnd(argv), 0);
    return ReadPng(out);
  }

  // Starts a Windows program under Wine; its standard error (Wine's traces) goes to errPath.
  pid_t StartWine(const std::vector<std::string>& args, const std::string& errPath = {}) {
    std::vector<std::string> argv = {VELDRA_WINE};
    argv.insert(argv.end(), args.begin(), args.end());
    const pid_t pid = Spawn(argv, -1, errPath);
    Children.push_back(pid);
    return pid;
  }

  TOutput Helper(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {VELDRA_WINE, VELDRA_WIN_HELPER};
    argv.insert(argv.end(), args.begin(), args.end());
    return Capture(argv);
  }

  std::vector<TWindowInfo> Windows() {
    std::vector<TWindowInfo> out;
    std::istringstream lines(Helper({"windows"}).Text);
    static const std::regex line(
        R"(window (-?\d+) class=(\S+) rect=(-?\d+),(-?\d+),(-?\d+),(-?\d+) client=(\d+)x(\d+) origin=(-?\d+),(-?\d+) style=0x([0-9a-f]+) ex=0x([0-9a-f]+) owner=(-?\d+) close=(-?\d+),(-?\d+) title=(.*)\|text=(.*))");
    std::string text;
    while (std::getline(lines, text)) {
      std::smatch m;
      if (!std::regex_match(text, m, line)) continue;
      TWindowInfo w;
      w.Handle = std::stol(m[1]);
      w.Class = m[2];
      w.Left = std::stoi(m[3]);
      w.Top = std::stoi(m[4]);
      w.Right = std::stoi(m[5]);
      w.Bottom = std::stoi(m[6]);
      w.ClientWidth = std::stoi(m[7]);
      w.ClientHeight = std::stoi(m[8]);
      w.OriginX = std::stoi(m[9]);
      w.OriginY = std::stoi(m[10]);
      w.Style = static_cast<uint32_t>(std::stoul(m[11], nullptr, 16));
      w.ExStyle = static_cast<uint32_t>(std::stoul(m[12], nullptr, 16));
      w.Owner = std::stol(m[13]);
      w.CloseX = std::stoi(m[14]);
      w.CloseY = std::stoi(m[15]);
      w.Title = m[16];
      w.Text = m[17];
      out.push_back(w);
    }
    return out;
  }

  std::optional<TWindowInfo> WaitForWindow(const std::string& className, std::chrono::seconds timeout = 30s) {
    const auto end = TClock::now() + timeout;
    do {
      for (const TWindowInfo& w : Windows())
        if (w.Class == className) return w;
      std::this_thread::sleep_for(200ms);
    } while (TClock::now() < end);
    ADD_FAILURE() << "no window of class " << className << " appeared";
    return std::nullopt;
  }

  // The child windows of a window, by their ids.
  std::map<int, TControlInfo> Controls(long window) {
    std::map<int, TControlInfo> out;
    std::istringstream lines(Helper({"controls", std::to_string(window)}).Text);
    static const std::regex line(
        R"(control (-?\d+) class=(\S+) rect=(-?\d+),(-?\d+),(-?\d+),(-?\d+) style=0x([0-9a-f]+) enabled=(\d) checked=(\d)(?: slider=(\S+))? text=(.*))");
    std::string text;
    LastFocus = 0;
    while (std::getline(lines, text)) {
      if (text.starts_with("focus ")) LastFocus = std::stoi(text.substr(6));
      std::smatch m;
      if (!std::regex_match(text, m, line)) continue;
      TControlInfo c;
      c.Class = m[2];
      c.Left = std::stoi(m[3]);
      c.Top = std::stoi(m[4]);
      c.Right = std::stoi(m[5]);
      c.Bottom = std::stoi(m[6]);
      c.Style = static_cast<uint32_t>(std::stoul(m[7], nullptr, 16));
      c.Enabled = m[8] == "1";
      c.Checked = m[9] == "1";
      c.Slider = m[10];
      c.Text = m[11];
      out[std::stoi(m[1])] = c;
    }
    return out;
  }

  // Waits until the control's listing satisfies the condition; the last listing stays in LastControls.
  template <typename F>
  bool WaitForControls(long window, F&& condition, std::chrono::seconds timeout = 10s) {
    const auto end = TClock::now() + timeout;
    do {
      LastControls = Controls(window);
      if (condition(LastControls)) return true;
      std::this_thread::sleep_for(100ms);
    } while (TClock::now() < end);
    return false;
  }

  // Clicks the middle of a control of the window.
  void ClickControl(const TWindowInfo& window, const TControlInfo& control) {
    ASSERT_EQ(RunToEnd({"xdotool", "mousemove", std::to_string(window.OriginX + (control.Left + control.Right) / 2),
                        std::to_string(window.OriginY + (control.Top + control.Bottom) / 2), "click", "1"}),
              0);
  }

  // Waits for a message box, checks that its text contains `expected`, and presses OK.
  void DismissMessageBox(const std::string& expected) {
    const std::optional<TWindowInfo> box = WaitForWindow("#32770");
    if (!box) return;
    EXPECT_NE(box->Text.find(expected), std::string::npos) << "message box says: " << box->Text;
    EXPECT_EQ(box->Title, "Veldra Screensaver");
    EXPECT_EQ(Helper({"close-dialogs"}).Text, "closed 1\n");
  }

  TBitmap32 Screenshot() {
    const std::string shot = Dir + "/shot.png";
    fs::remove(shot);
    if (RunToEnd({"import", "-window", "root", shot}) != 0 || !fs::exists(shot)) return {};
    return ReadPng(shot);
  }

  // Pixels of the expected picture that differ on the screen at (left, top).
  static int64_t Mismatches(const TBitmap32& screen, const TBitmap32& expected, int left, int top) {
    if (left < 0 || top < 0 || screen.Width() < left + expected.Width() || screen.Height() < top + expected.Height())
      return int64_t{expected.Width()} * expected.Height();
    int64_t bad = 0;
    for (int y = 0; y < expected.Height(); ++y)
      for (int x = 0; x < expected.Width(); ++x)
        if ((screen.Pixel(left + x, top + y) & 0xFFFFFF) != (expected.Pixel(x, y) & 0xFFFFFF)) ++bad;
    return bad;
  }

  // Waits until the expected picture is on the screen at (left, top); keeps the last screenshot in Screen.
  bool WaitForPicture(const TBitmap32& expected, int left, int top, std::chrono::seconds timeout = 30s) {
    const auto end = TClock::now() + timeout;
    do {
      Screen = Screenshot();
      if (!Screen.Empty() && Mismatches(Screen, expected, left, top) == 0) return true;
      std::this_thread::sleep_for(200ms);
    } while (TClock::now() < end);
    if (!Screen.Empty()) WritePng(Dir + "/failed-screen.png", Screen);
    WritePng(Dir + "/failed-expected.png", expected);
    ADD_FAILURE() << "the picture never appeared at (" << left << ", " << top << "); screens kept in " << Dir;
    return false;
  }

  // Sends input and measures how long the saver takes to end after it.
  std::chrono::milliseconds EndAfter(pid_t saver, const std::vector<std::string>& xdotool) {
    std::vector<std::string> argv = {"xdotool"};
    argv.insert(argv.end(), xdotool.begin(), xdotool.end());
    EXPECT_EQ(RunToEnd(argv), 0);
    const auto sent = TClock::now();
    EXPECT_EQ(WaitExit(saver, 20s), std::optional<int>(0));
    return std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - sent);
  }

  bool PackageFolderExists(const std::string& program) const {
    return fs::exists(TempDir + "/" + fs::path(program).filename().string());
  }

  std::optional<testsupport::TTempFolder> Folder;  // kept when the case fails
  std::string Dir, Home, TempDir;
  std::vector<pid_t> Children;  // Wine's programs and the helpers
  std::vector<pid_t> Servers;   // X servers, the nested one last
  std::vector<std::string> Programs;
  int Renders = 0;
  TBitmap32 Screen;
  std::map<int, TControlInfo> LastControls;
  int LastFocus = 0;  // the id of the control with the keyboard focus, as Controls last saw it
};

// WS_* and WS_EX_* bits the cases look at.
constexpr uint32_t kPopup = 0x80000000, kCaption = 0x00C00000, kThickFrame = 0x00040000;
constexpr uint32_t kExTopmost = 0x8, kExToolWindow = 0x80;

TEST_F(TWineTest, FullScreenShowsTheFittedPictureTopmostWithoutTaskbarButton) {
  StartXvfb();
  const std::string program = MakeScene({.Name = "Still.scr"});
  const pid_t saver = StartWine({program, "/s"});
  // Stretch is on by default: the picture fills the screen exactly as the
  // tool fits it.
  ASSERT_TRUE(WaitForPicture(Render(program, "800x600"), 0, 0));
  const std::optional<TWindowInfo> w = WaitForWindow("TfmStndAlneScr");
  ASSERT_TRUE(w);
  EXPECT_EQ(std::vector<int>({w->Left, w->Top, w->Right, w->Bottom}), std::vector<int>({0, 0, 800, 600}));
  EXPECT_TRUE(w->Style & kPopup);
  EXPECT_FALSE(w->Style & kCaption);
  EXPECT_TRUE(w->ExStyle & kExTopmost);
  EXPECT_TRUE(w->ExStyle & kExToolWindow) << "a tool window has no taskbar button";
  EXPECT_EQ(w->Title, "Wine Check Still.scr");
  EXPECT_TRUE(PackageFolderExists(program));
  EXPECT_LE(EndAfter(saver, {"key", "space"}), kEndWithin);
  EXPECT_FALSE(PackageFolderExists(program));
}

TEST_F(TWineTest, WavesMoveOnlyTheWater) {
  StartXvfb();
  const std::string program = MakeScene({.Name = "Wave.scr", .Ini = "[Wave0]\nAmplitude=3\n", .Water = true});
  const pid_t saver = StartWine({program, "/s"});
  // The land above the water is still: it is on the screen as rendered.
  TBitmap32 land = Render(program, "800x600");
  TBitmap32 top(800, 300);
  for (int y = 0; y < 300; ++y) std::copy_n(land.Row(y), 800, top.Row(y));
  ASSERT_TRUE(WaitForPicture(top, 0, 0));
  const TBitmap32 first = Screenshot();
  std::this_thread::sleep_for(200ms);
  const TBitmap32 second = Screenshot();
  ASSERT_EQ(first.Width(), 800);
  ASSERT_EQ(second.Width(), 800);
  // Rows from 300 down are the water (picture rows 24 to 47, fitted 12.5 times).
  int64_t changed = 0, changedAbove = 0;
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 800; ++x)
      if ((first.Pixel(x, y) & 0xFFFFFF) != (second.Pixel(x, y) & 0xFFFFFF)) ++(y < 300 ? changedAbove : changed);
  EXPECT_GT(changed, 10000) << "the water stood still";
  EXPECT_EQ(changedAbove, 0);
  EXPECT_LE(EndAfter(saver, {"key", "space"}), kEndWithin);
}

TEST_F(TWineTest, KeyClickAndCountedMoveEachEndTheRun) {
  StartXvfb();
  const std::string program = MakeScene({.Name = "End.scr"});
  const TBitmap32 expected = Render(program, "800x600");
  struct TCase {
    const char* Name;
    std::vector<std::vector<std::string>> Before;  // input that must not end the run
    std::vector<std::string> Ending;
  };
  const std::vector<TCase> cases = {
      {"key", {}, {"key", "a"}},
      {"click", {}, {"click", "1"}},
      // The first moves are ignored however far they go (the window's own
      // appearance under the pointer may be one of the five); moves of 2
      // pixels never end it; one of 3 does.
      {"move",
       {{"mousemove_relative", "--", "40", "0"},
        {"mousemove_relative", "--", "0", "40"},
        {"mousemove_relative", "--", "-40", "0"},
        {"mousemove_relative", "--", "0", "-40"},
        {"mousemove_relative", "--", "2", "0"},
        {"mousemove_relative", "--", "2", "2"},
        {"mousemove_relative", "--", "0", "2"},
        {"mousemove_relative", "--", "-2", "-2"}},
       {"mousemove_relative", "--", "3", "0"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_EQ(RunToEnd({"xdotool", "mousemove", "400", "300"}), 0);
    const pid_t saver = StartWine({program, "/s"});
    ASSERT_TRUE(WaitForPicture(expected, 0, 0));
    for (const auto& input : c.Before) {
      std::vector<std::string> argv = {"xdotool"};
      argv.insert(argv.end(), input.begin(), input.end());
      ASSERT_EQ(RunToEnd(argv), 0);
      std::this_thread::sleep_for(150ms);
    }
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(Running(saver)) << "ended before the input that should end it";
    EXPECT_LE(EndAfter(saver, c.Ending), kEndWithin);
    EXPECT_FALSE(PackageFolderExists(program));
  }
}

TEST_F(TWineTest, OnlyOneSaverRunsButPasswordChangeRunsBeside) {
  StartXvfb();
  const std::string program = MakeScene({.Name = "Once.scr"});
  const pid_t first = StartWine({program, "/s"});
  ASSERT_TRUE(WaitForPicture(Render(program, "800x600"), 0, 0));
  // Another saver of another scene ends at once: the guard's name is the same for all.
  const std::string other = MakeScene({.Name = "Other.scr"});
  const pid_t second = StartWine({other, "/s"});
  EXPECT_EQ(WaitExit(second, 30s), std::optional<int>(0));
  EXPECT_FALSE(PackageFolderExists(other));
  // The password change takes no guard: it goes as far as the system's password library.
  const std::string trace = Dir + "/password.log";
  ::setenv("WINEDEBUG", "+loaddll", 1);
  const pid_t password = StartWine({program, "/a", "4711"}, trace);
  ::setenv("WINEDEBUG", "-all", 1);
  EXPECT_EQ(WaitExit(password, 30s), std::optional<int>(0));
  const std::string loaded = ReadText(trace);
  EXPECT_TRUE(loaded.find("mpr.dll") != std::string::npos || loaded.find("MPR.DLL") != std::string::npos) << loaded;

  ASSERT_TRUE(Running(first));
  EXPECT_EQ(Mismatches(Screenshot(), Render(program, "800x600"), 0, 0), 0);
  EXPECT_LE(EndAfter(first, {"key", "space"}), kEndWithin);
}

// One line from a Windows program, without its CR LF.
std::string ReadLine(std::FILE* from) {
  char line[256] = {};
  if (!std::fgets(line, sizeof line, from)) return {};
  std::string text = line;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// The preview folders of the program left in the user's temporary folder.
int PreviewFolders(const std::string& tempDir, const std::string& name) {
  int n = 0;
  for (const auto& entry : fs::directory_iterator(tempDir)) {
    const std::string folder = entry.path().filename().string();
    if (folder.starts_with("preview-") && folder.ends_with("-" + name)) ++n;
  }
  return n;
}

TEST_F(TWineTest, PreviewStaysAnimatedInTheLentWindowUntilItGoes) {
  StartXvfb();
  const std::string program = MakeScene({.Name = "Preview.scr", .Ini = "[Wave0]\nAmplitude=3\n", .Water = true});
  // The helper's window of 320 x 240 at (100, 50). Wine does not show what
  // one process draws on another's window, so the frames are read from
  // Wine's trace of the calls; PreviewSurfaceKeepsItsFrameThroughARepaint
  // reads the surface's own painting from the screen.
  int in[2], out[2];
  ASSERT_EQ(::pipe(in), 0);
  ASSERT_EQ(::pipe(out), 0);
  const std::string trace = Dir + "/preview.log";
  ::setenv("WINEDEBUG", "trace+bitmap", 1);
  const pid_t helper =
      Spawn({VELDRA_WINE, VELDRA_WIN_HELPER, "preview", program, "320", "240", "100", "50"}, out[1], trace, in[0]);
  ::setenv("WINEDEBUG", "-all", 1);
  Children.push_back(helper);
  ::close(in[0]);
  ::close(out[1]);
  std::FILE* said = ::fdopen(out[0], "r");
  const std::string line = ReadLine(said);
  ASSERT_EQ(line.rfind("window ", 0), 0u) << line;
  const long window = std::stol(line.substr(7));
  // A surface of the saver's own over the whole window.
  ASSERT_TRUE(WaitForControls(
      window, [](const auto& c) { return c.contains(0); }, 30s));
  const TControlInfo& surface = LastControls.at(0);
  EXPECT_EQ(surface.Class, "TVeldraPreview");
  EXPECT_EQ(std::vector<int>({surface.Left, surface.Top, surface.Right, surface.Bottom}),
            std::vector<int>({0, 0, 320, 240}));

  // Frames of the window's size keep coming, about ten a second: the
  // picture fitted to the window first, then the running scene.
  const std::string frame = "StretchDIBits 0 0 320 240 <- 0 0 320 240 rop 00cc0020";
  const auto end = TClock::now() + 30s;
  while (CountOf(ReadText(trace), frame) < 3 && TClock::now() < end) std::this_thread::sleep_for(200ms);
  const int before = CountOf(ReadText(trace), frame);
  std::this_thread::sleep_for(3s);
  const int shown = CountOf(ReadText(trace), frame) - before;
  EXPECT_GE(shown, 12) << "the preview does not run";
  EXPECT_LE(shown, 40) << "the preview runs at the saver's rate";
  EXPECT_EQ(PreviewFolders(TempDir, "Preview.scr"), 1) << "the scene runs from a folder of the preview's own";
  EXPECT_FALSE(PackageFolderExists(program));

  ASSERT_EQ(::write(in[1], "repaint\n", 8), 8);
  EXPECT_EQ(ReadLine(said), "repainted");
  // The window going away ends the preview, which leaves nothing behind.
  ASSERT_EQ(::write(in[1], "destroy\n", 8), 8);
  EXPECT_EQ(ReadLine(said), "exit 0");
  ::close(in[1]);
  std::fclose(said);
  EXPECT_EQ(WaitExit(helper, 30s), std::optional<int>(0));
  EXPECT_EQ(PreviewFolders(TempDir, "Preview.scr"), 0);
  EXPECT_FALSE(fs::exists(TempDir + "/~QVTemp.QVP"));

  // A handle that names no window ends the preview, drawing nothing.
  const pid_t lost = StartWine({program, "/p", "123456"});
  EXPECT_EQ(WaitExit(lost, 30s), std::optional<int>(0));
  EXPECT_EQ(PreviewFolders(TempDir, "Preview.scr"), 0);
}

TEST_F(TWineTest, ExeCopyRunsInAnOrdinaryWindowThatOnlyItsCloseButtonEnds) {
  StartXvfb();
  const std::string program = MakeScene({.Name = "Window.exe", .Width = 320, .Height = 240});
  const pid_t saver = StartWine({program});
  const std::optional<TWindowInfo> w = WaitForWindow("TfmStndAlneScr");
  ASSERT_TRUE(w);
  // The picture's size as the outer size, centred, with a caption and a sizing frame.
  EXPECT_EQ(std::vector<int>({w->Left, w->Top, w->Right, w->Bottom}), std::vector<int>({240, 180, 560, 420}));
  EXPECT_EQ(w->Title, "Wine Check Window.exe");
  EXPECT_TRUE(w->Style & kCaption);
  EXPECT_TRUE(w->Style & kThickFrame);
  EXPECT_FALSE(w->ExStyle & kExTopmost);
  EXPECT_FALSE(w->ExStyle & kExToolWindow);
  ASSERT_GE(w->CloseX, 0) << "no close button";
  // Stretched, the picture is fitted to the client area, which shows it as the tool fits it.
  const int frame = (w->Right - w->Left - w->ClientWidth) / 2;
  ASSERT_TRUE(WaitForPicture(Render(program, std::to_string(w->ClientWidth) + "x" + std::to_string(w->ClientHeight)),
                             w->Left + frame, w->Bottom - frame - w->ClientHeight));

  for (const std::vector<std::string>& input : std::vector<std::vector<std::string>>{
           {"mousemove", "400", "300"}, {"key", "space"}, {"click", "1"}, {"mousemove_relative", "--", "30", "0"}}) {
    std::vector<std::string> argv = {"xdotool"};
    argv.insert(argv.end(), input.begin(), input.end());
    ASSERT_EQ(RunToEnd(argv), 0);
  }
  std::this_thread::sleep_for(1s);
  ASSERT_TRUE(Running(saver)) << "input ended the windowed run";
  EXPECT_TRUE(PackageFolderExists(program));
  EXPECT_LE(EndAfter(saver, {"mousemove", std::to_string(w->CloseX), std::to_string(w->CloseY), "click", "1"}),
            kEndWithin);
  EXPECT_FALSE(PackageFolderExists(program));
}

TEST_F(TWineTest, SoundPlaysOnEightDirectSoundChannelsAtMinus8dB) {
  StartXvfb();
  SetSoundDevice(true);
  const std::string program = MakeScene({.Name = "Sound.scr",
                                         .Ini = "[Sound0]\nFile=tone.wav\nPlayMode=0\n",
                                         .Files = {{"tone.wav", ToneWave(8000, 441, 0.5)}}});
  const std::string trace = Dir + "/dsound.log";
  ::setenv("WINEDEBUG", "trace+dsound", 1);
  const pid_t saver = StartWine({program, "/s"}, trace);
  ::setenv("WINEDEBUG", "-all", 1);
  ASSERT_TRUE(WaitForPicture(Render(program, "800x600"), 0, 0));
  const std::optional<TWindowInfo> w = WaitForWindow("TfmStndAlneScr");
  ASSERT_TRUE(w);
  std::this_thread::sleep_for(1500ms);
  EXPECT_LE(EndAfter(saver, {"key", "space"}), kEndWithin);

  // Eight device objects, each with the normal cooperative level on the saver window.
  const std::string log = ReadText(trace);
  EXPECT_EQ(CountOf(log, "trace:dsound:DirectSoundCreate "), 8);
  char window[32];
  std::snprintf(window, sizeof window, "%016lX", static_cast<unsigned long>(w->Handle));
  EXPECT_EQ(CountOf(log, std::string(window) + ",DSSCL_NORMAL)"), 8) << "window " << window;
  // One secondary buffer, for the one sound: volume, pan, frequency, global focus, exactly its samples.
  EXPECT_EQ(CountOf(log, "(flags=0x000080e0"), 1);
  EXPECT_EQ(CountOf(log, "(bufferbytes=22050)"), 1);

  // The loop reached the device at -8 dB: its peak times 10^(-8/20).
  const double wanted = PeakOf(ToneWave(8000, 441, 0.5)) * std::pow(10.0, -0.4);
  double peak = 0;
  for (const TPlayed& p : ReadPlayed(Dir + "/played")) peak = std::max(peak, p.Peak);
  EXPECT_NEAR(peak, wanted, wanted * 0.03);
}

TEST_F(TWineTest, WithoutDirectSoundTheSimplePlayerPlaysEntryZero) {
  StartXvfb();
  // Entry 0 at 8000, entry 1 at 16000: only entry 0 may sound, at full volume.
  const std::string program =
      MakeScene({.Name = "Simple.scr",
                 .Ini = "[Sound0]\nFile=a.wav\nPlayMode=0\n[Sound1]\nFile=b.wav\nPlayMode=0\n",
                 .Files = {{"a.wav", ToneWave(8000, 441, 0.5)}, {"b.wav", ToneWave(16000, 882, 0.5)}}});
  const TBitmap32 expected = Render(program, "800x600");

  // A device, but no DirectSound library to load.
  SetSoundDevice(true);
  ::setenv("WINEDLLOVERRIDES", (std::string(kWineDlls) + ";dsound=d").c_str(), 1);
  pid_t saver = StartWine({program, "/s"});
  ::setenv("WINEDLLOVERRIDES", kWineDlls, 1);
  ASSERT_TRUE(WaitForPicture(expected, 0, 0));
  std::this_thread::sleep_for(1500ms);
  EXPECT_LE(EndAfter(saver, {"key", "space"}), kEndWithin);
  const std::vector<TPlayed> played = ReadPlayed(Dir + "/played");
  ASSERT_FALSE(played.empty());
  for (const TPlayed& p : played) {
    // The simple player hands the device the file's own format.
    EXPECT_EQ(std::vector<int>({p.Channels, p.Rate, p.Bits}), std::vector<int>({1, 22050, 16}));
    EXPECT_NEAR(p.Peak, PeakOf(ToneWave(8000, 441, 0.5)), 2.0 / 32768);
  }

  // No device at all: DirectSound cannot start, and the simple player is
  // asked for entry 0 only, looping.
  RunToEnd({VELDRA_WINESERVER, "-k"});
  RunToEnd({VELDRA_WINESERVER, "-w"});
  SetSoundDevice(false);
  const std::string trace = Dir + "/winmm.log";
  ::setenv("WINEDEBUG", "trace+winmm", 1);
  saver = StartWine({program, "/s"}, trace);
  ::setenv("WINEDEBUG", "-all", 1);
  ASSERT_TRUE(WaitForPicture(expected, 0, 0));
  std::this_thread::sleep_for(1s);
  EXPECT_LE(EndAfter(saver, {"key", "space"}), kEndWithin);
  const std::string log = ReadText(trace);
  EXPECT_EQ(CountOf(log, "fdwSound=0000000B"), 1) << "one looping play";
  EXPECT_EQ(CountOf(log, "SoundName=L\""), 1);
  EXPECT_EQ(CountOf(log, "\\\\Simple.scr\\\\sound0.wav\" !"), 1);
  EXPECT_EQ(CountOf(log, "sound1.wav"), 0);
}

TEST_F(TWineTest, MusicLoopsThroughTheMediaControlInterface) {
  StartXvfb();
  SetSoundDevice(true);
  // Four seconds of music, and no sound effects. The file sink plays faster
  // than real time, and a piece that ends within half a second of its start
  // counts as broken and switches the music off, so the piece is long enough
  // to stay above that at the sink's pace.
  const std::string program = MakeScene({.Name = "Music.scr",
                                         .Ini = "[Music]\nFile=theme.wav\nPlay=1\n",
                                         .Files = {{"theme.wav", ToneWave(6000, 330, 4.0)}}});
  const pid_t saver = StartWine({program, "/s"});
  ASSERT_TRUE(WaitForPicture(Render(program, "800x600"), 0, 0));
  // Each play opens the wave device afresh, so each start of the piece is a
  // file of its own in the piece's format.
  const auto countPlays = [&] {
    int n = 0;
    for (const TPlayed& p : ReadPlayed(Dir + "/played"))
      if (p.Bits == 16 && p.Rate == 22050 && std::abs(p.Peak - PeakOf(ToneWave(6000, 330, 4.0))) < 2.0 / 32768) ++n;
    return n;
  };
  int plays = 0;
  for (auto until = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < until && plays < 3;
       std::this_thread::sleep_for(250ms))
    plays = countPlays();
  EXPECT_LE(EndAfter(saver, {"key", "space"}), kEndWithin);
  EXPECT_GE(plays, 3) << "the piece did not start again at its end";
}

TEST_F(TWineTest, SecondMonitorIsBlackAndAKeyOnEitherEndsBoth) {
  StartXvfb(/*twoMonitors=*/true, 640, 480);
  const std::string program = MakeScene({.Name = "Two.scr"});
  const TBitmap32 expected = Render(program, "640x480");
  for (const int pointerX : {320, 960}) {
    SCOPED_TRACE(pointerX);
    ASSERT_EQ(RunToEnd({"xdotool", "mousemove", std::to_string(pointerX), "240"}), 0);
    const pid_t saver = StartWine({program, "/s"});
    ASSERT_TRUE(WaitForPicture(expected, 0, 0));
    // The primary shows the scene; the other monitor is covered in black.
    ASSERT_EQ(Screen.Width(), 1280);
    int64_t lit = 0;
    for (int y = 0; y < 480; ++y)
      for (int x = 640; x < 1280; ++x)
        if (Screen.Pixel(x, y) & 0xFFFFFF) ++lit;
    EXPECT_EQ(lit, 0);
    // The key goes to the monitor under the pointer; one key ends both.
    EXPECT_LE(EndAfter(saver, {"key", "space"}), kEndWithin);
    EXPECT_EQ(Screenshot().Pixel(700, 100) & 0xFFFFFF, 0xFFFFFFu) << "the black cover stayed";
  }
}

TEST_F(TWineTest, MetafileObjectsDrawAsTheirBitmap) {
  StartXvfb();
  // Four still objects in a row, 50 picture pixels apart: the bitmap, a
  // placeable and a plain Windows metafile, an enhanced metafile. Not
  // stretched, so the picture and its objects are drawn 1:1, centred.
  std::string ini;
  const std::vector<std::string> files = {"shape.bmp", "shape.wmf", "plain.wmf", "shape.emf"};
  for (size_t i = 0; i < files.size(); ++i)
    ini += "[Obj" + std::to_string(i) + "]\nObjType=IMG\nFile=" + files[i] +
           "\nMotion=0\nPosLeftType=0\nPosTopType=0\nPosLeft=" + std::to_string(40 + 50 * i) + "\nPosTop=40\n";
  const std::string program = MakeScene({.Name = "Meta.scr",
                                         .Width = 240,
                                         .Height = 80,
                                         .Ini = ini,
                                         .Settings = "Stretch=0\n",
                                         .Files = {{"shape.bmp", ShapesBitmap()},
                                                   {"shape.wmf", ShapesWindowsMetafile(true)},
                                                   {"plain.wmf", ShapesWindowsMetafile(false)},
                                                   {"shape.emf", ShapesEnhancedMetafile()}}});
  const pid_t saver = StartWine({program, "/s"});
  // The picture at ((800 - 240) / 2, (600 - 80) / 2) = (280, 260); object i
  // centred on picture x 40 + 50 i, y 40, so its left edge at 16 + 50 i and top at 16.
  // The tool draws no metafiles: the background comes from the same picture without objects.
  const TBitmap32 background = Render(MakeScene({.Name = "MetaPlain.scr", .Width = 240, .Height = 80}));
  TBitmap32 bitmapObject(kShapeSize, kShapeSize);
  for (int y = 0; y < kShapeSize; ++y)
    for (int x = 0; x < kShapeSize; ++x) {
      uint32_t c = background.Pixel(16 + x, 16 + y);
      for (const TRect& r : kShapes)
        if (x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom) c = 0xFF000000u | r.Color;
      bitmapObject.SetPixel(x, y, c);
    }
  ASSERT_TRUE(WaitForPicture(bitmapObject, 280 + 16, 260 + 16));
  for (int i = 1; i < 4; ++i) {
    SCOPED_TRACE(files[static_cast<size_t>(i)]);
    TBitmap32 expected(kShapeSize, kShapeSize);
    for (int y = 0; y < kShapeSize; ++y)
      for (int x = 0; x < kShapeSize; ++x) {
        uint32_t c = background.Pixel(16 + 50 * i + x, 16 + y);
        for (const TRect& r : kShapes)
          if (x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom) c = 0xFF000000u | r.Color;
        expected.SetPixel(x, y, c);
      }
    EXPECT_EQ(Mismatches(Screen, expected, 280 + 16 + 50 * i, 260 + 16), 0);
  }
  EXPECT_LE(EndAfter(saver, {"key", "space"}), kEndWithin);
}

TEST_F(TWineTest, MetafileDecoderTakesTheStatedSizeAndRefusesDamagedFiles) {
  StartXvfb();
  // Windows metafile records are counted in 16-bit words; the first record
  // after the 18-byte header starts at byte 18.
  const auto plain = [] { return ShapesWindowsMetafile(false); };
  std::vector<uint8_t> runsPast = plain();
  runsPast[18] = 0xFF;  // the first record claims 65535 words
  runsPast[19] = 0xFF;
  std::vector<uint8_t> noExtent = plain();
  noExtent.erase(noExtent.begin() + 18, noExtent.begin() + 18 + 2 * 10);  // its window origin and extent records
  std::vector<uint8_t> hugeExtent = plain();
  hugeExtent[18 + 10 + 6] = 0x30;  // extent 12336 x 12336: more pixels than a picture may have
  hugeExtent[18 + 10 + 7] = 0x30;
  hugeExtent[18 + 10 + 8] = 0x30;
  hugeExtent[18 + 10 + 9] = 0x30;
  std::vector<uint8_t> noInch = ShapesWindowsMetafile(true);
  noInch[14] = noInch[15] = 0;
  std::vector<uint8_t> emptyBox = ShapesWindowsMetafile(true);
  emptyBox[10] = emptyBox[12] = 0;  // right = left, bottom = top
  std::vector<uint8_t> cut = plain();
  cut.resize(10);
  std::vector<uint8_t> notEnhanced(200, 0x5A);
  struct TCase {
    std::string Name;
    std::vector<uint8_t> Bytes;
    std::string Expected;  // the helper's line
  };
  // (20, 30) lies in the blue block, (0, 0) in nothing.
  const std::vector<TCase> cases = {
      {"placeable.wmf", ShapesWindowsMetafile(true), "48x48 ff2040e0"},
      {"plain.wmf", plain(), "48x48 ff2040e0"},
      {"shapes.emf", ShapesEnhancedMetafile(), "48x48 ff2040e0"},
      {"cut.wmf", cut, "error: cannot decode metafile: the header is cut short"},
      {"runs-past.wmf", runsPast, "error: cannot decode metafile: a record runs past the end"},
      {"no-extent.wmf", noExtent, "error: cannot decode metafile: no window extent states its size"},
      {"huge.wmf", hugeExtent, "error: cannot decode metafile: size 12336x12336 is out of range"},
      {"no-inch.wmf", noInch, "error: cannot decode metafile: 0 units per inch"},
      {"empty-box.wmf", emptyBox, "error: cannot decode metafile: size 0x0 is out of range"},
      {"not-enhanced.emf", notEnhanced, "error: cannot decode metafile: the system does not take it"},
      {"empty.emf", {}, "error: cannot decode metafile: the system does not take it"},
  };
  std::vector<std::string> args = {"metafile", "20", "30"};
  for (const TCase& c : cases) {
    ASSERT_TRUE(ReplaceFileAtomically(Dir + "/" + c.Name, c.Bytes));
    args.push_back(Dir + "/" + c.Name);
  }
  const TOutput out = Helper(args);
  EXPECT_EQ(out.Exit, 0);
  std::istringstream lines(out.Text);
  for (const TCase& c : cases) {
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, c.Expected) << c.Name;
  }
  // What the metafile leaves alone is transparent: alpha 0, colour 0.
  EXPECT_EQ(Helper({"metafile", "0", "0", Dir + "/placeable.wmf", Dir + "/shapes.emf"}).Text,
            "48x48 00000000\n48x48 00000000\n");
}

TEST_F(TWineTest, BadScenesEndCleanly) {
  StartXvfb();
  // No package: a black screen that closes on a key.
  const std::string bare = Dir + "/Bare.scr";
  fs::copy_file(VELDRA_WIN_PLAYER, bare);
  Programs.push_back("Bare.scr");
  // A package whose project file is damaged: the title's length runs far past the end.
  const std::string damaged = MakeScene({.Name = "Damaged.scr"});
  {
    std::string bytes = ReadText(damaged);
    // The last one: the player's own code holds the signature too.
    const size_t signature = bytes.rfind("QV060697");
    ASSERT_NE(signature, std::string::npos);
    std::memset(bytes.data() + signature + 8, 0x7F, 4);
    std::ofstream(damaged, std::ios::binary) << bytes;
  }
  for (const std::string& program : {bare, damaged}) {
    SCOPED_TRACE(program);
    const pid_t saver = StartWine({program, "/s"});
    const std::optional<TWindowInfo> w = WaitForWindow("TfmStndAlneScr");
    ASSERT_TRUE(w);
    EXPECT_EQ(std::vector<int>({w->Left, w->Top, w->Right, w->Bottom}), std::vector<int>({0, 0, 800, 600}));
    std::this_thread::sleep_for(500ms);
    Screen = Screenshot();
    int64_t lit = 0;
    for (uint32_t p : std::vector<uint32_t>(Screen.Bits(), Screen.Bits() + Screen.PixelCount()))
      lit += (p & 0xFFFFFF) != 0;
    EXPECT_EQ(lit, 0) << "a black screen";
    EXPECT_LE(EndAfter(saver, {"key", "space"}), kEndWithin);
    EXPECT_FALSE(PackageFolderExists(program));
  }

  // The package folder cannot be made (a file has its name): the error is
  // shown, the window stays black at its design size and closes on a key;
  // at the end the folder that is not one cannot be removed, which is shown too.
  const std::string blocked = MakeScene({.Name = "Blocked.scr"});
  const std::string planted = TempDir + "/Blocked.scr";
  std::ofstream(planted) << "not a folder";
  const auto before = std::distance(fs::directory_iterator(TempDir), fs::directory_iterator());
  const pid_t saver = StartWine({blocked, "/s"});
  DismissMessageBox("Blocked.scr");
  const std::optional<TWindowInfo> w = WaitForWindow("TfmStndAlneScr");
  ASSERT_TRUE(w);
  EXPECT_EQ(std::vector<int>({w->Right - w->Left, w->Bottom - w->Top}), std::vector<int>({696, 480}));
  ASSERT_EQ(RunToEnd({"xdotool", "mousemove", "400", "300", "key", "space"}), 0);
  DismissMessageBox("Blocked.scr");
  EXPECT_EQ(WaitExit(saver, 30s), std::optional<int>(0));
  EXPECT_EQ(ReadText(planted), "not a folder");
  EXPECT_EQ(std::distance(fs::directory_iterator(TempDir), fs::directory_iterator()), before);
  fs::remove(planted);
}

TEST_F(TWineTest, ArgumentErrorsAndUnknownSwitches) {
  StartXvfb();
  const std::string program = MakeScene({.Name = "Args.scr"});
  struct TCase {
    std::vector<std::string> Args;
    std::string Box;  // the message box's text; none when nothing is shown
    int Exit;
  };
  const std::vector<TCase> cases = {
      // The window argument is read upper-cased, and reported as the run time does.
      {{"/p", "abc"}, "'ABC' is not a valid integer value", 1},
      {{"/x"}, "", 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Args.empty() ? "no argument" : c.Args[0]);
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), c.Args.begin(), c.Args.end());
    const pid_t run = StartWine(argv);
    if (!c.Box.empty()) DismissMessageBox(c.Box);
    EXPECT_EQ(WaitExit(run, 30s), std::optional<int>(c.Exit));
    EXPECT_FALSE(PackageFolderExists(program));
  }
}

TEST_F(TWineTest, RunsFromFoldersWhoseNamesTheCodePageLacks) {
  StartXvfb();
  // The program, its settings and the temporary folder under names that
  // code page 1252 cannot hold.
  const std::string folder = Dir + "/Ωμέγα 用户";
  const std::string temp = Dir + "/Τemp 临时";
  fs::create_directories(folder);
  fs::create_directories(temp);
  const std::string program = MakeScene({.Name = "Named.scr", .Settings = "Stretch=0\n", .Folder = folder});
  const std::string windowsTemp = "Z:" + std::regex_replace(temp, std::regex("/"), "\\");
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  const pid_t helper = Spawn({VELDRA_WINE, VELDRA_WIN_HELPER, "run", windowsTemp, program, "/s"}, out[1]);
  Children.push_back(helper);
  ::close(out[1]);
  // Not stretched, as the settings file next to the program says: centred at its size.
  ASSERT_TRUE(WaitForPicture(Render(program), (800 - 64) / 2, (600 - 48) / 2));
  EXPECT_TRUE(fs::is_directory(temp + "/Named.scr"));
  ASSERT_EQ(RunToEnd({"xdotool", "key", "space"}), 0);
  std::FILE* said = ::fdopen(out[0], "r");
  EXPECT_EQ(ReadLine(said), "exit 0");
  std::fclose(said);
  EXPECT_FALSE(fs::exists(temp + "/Named.scr"));
}

TEST_F(TWineTest, ImportsOnlySystemLibrariesAndCarriesItsVersion) {
  // ws2_32.dll: Windows' own sockets, for the studio's loopback server.
  const std::set<std::string> system = {"advapi32.dll", "comctl32.dll", "gdi32.dll", "kernel32.dll", "msvcrt.dll",
                                        "shell32.dll",  "user32.dll",   "winmm.dll", "ws2_32.dll"};
  // The saver and the tool each need nothing but Windows itself.
  for (const auto& [program, subsystem] :
       {std::pair{VELDRA_WIN_PLAYER, "(Windows GUI)"}, std::pair{VELDRA_WIN_TOOL, "(Windows CUI)"}}) {
    SCOPED_TRACE(program);
    const TOutput dump = Capture({"x86_64-w64-mingw32-objdump", "-p", program});
    ASSERT_EQ(dump.Exit, 0);
    std::set<std::string> imported;
    static const std::regex dll(R"(DLL Name: (\S+))");
    for (std::sregex_iterator m(dump.Text.begin(), dump.Text.end(), dll), end; m != end; ++m) {
      std::string name = (*m)[1];
      std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
      imported.insert(name);
    }
    EXPECT_TRUE(imported.count("kernel32.dll"));
    for (const std::string& name : imported) EXPECT_TRUE(system.count(name)) << name << " is not a system library";
    EXPECT_FALSE(imported.count("dsound.dll")) << "DirectSound is loaded at run time";
    EXPECT_NE(dump.Text.find(subsystem), std::string::npos);
  }

  const TOutput version = Helper({"version", VELDRA_WIN_PLAYER});
  EXPECT_EQ(version.Exit, 0);
  EXPECT_NE(version.Text.find("ProductName=Veldra Screensaver\n"), std::string::npos) << version.Text;
  EXPECT_NE(version.Text.find("FileVersion=" + std::string(kVeldraVersion) + "\n"), std::string::npos) << version.Text;
  EXPECT_NE(version.Text.find("fixed " + std::string(kVeldraVersion) + "\n"), std::string::npos) << version.Text;
}

// ---- the settings dialog ----

// The dialog's child windows by id, and where the form places them at 96 DPI
// (client pixels: left, top, right, bottom; the check boxes' width and height
// are ours, the form gives only their places).
constexpr int kScenePanelId = 100, kSliderId = 101, kResetId = 102, kStretchId = 103, kProportionalId = 104,
              kSoundId = 105, kMusicId = 106, kAutoPreviewId = 107, kOkId = 1, kCancelId = 2, kSpeedValueId = 122,
              kDescriptionId = 132;
struct TDesign {
  int Id;
  const char* Class;
  int Left, Top, Right, Bottom;
  const char* Text;
};
const std::vector<TDesign> kDialogDesign = {
    {kScenePanelId, "TVeldraPanel", 9, 11, 289, 317, ""},
    {kSliderId, "msctls_trackbar32", 294, 44, 382, 64, ""},
    {kResetId, "Button", 312, 70, 368, 89, "Reset"},
    {kStretchId, "Button", 296, 99, 386, 116, "Stretch"},
    {kProportionalId, "Button", 296, 117, 386, 134, "Proportional"},
    {kSoundId, "Button", 296, 136, 386, 153, "Sound"},
    {kMusicId, "Button", 296, 154, 386, 171, "Music"},
    {kAutoPreviewId, "Button", 296, 185, 386, 202, "Auto Preview"},
    {kOkId, "Button", 300, 250, 375, 275, "OK"},
    {kCancelId, "Button", 300, 280, 375, 305, "Cancel"},
    // The texts of LaysOutTheFormAt96Dpi's scene: its speed and its description.
    {kSpeedValueId, "Static", 340, 25, 382, 38, "100%"},
    {kDescriptionId, "Edit", 21, 243, 275, 316, "A still lake"},
};
// The description's edit box: read-only, several lines, a vertical scroll bar
// and no horizontal scrolling, so its lines wrap at the box's width.
constexpr uint32_t kEsMultiline = 0x0004, kEsAutoHScroll = 0x0080, kEsReadOnly = 0x0800, kVScroll = 0x00200000,
                   kHScroll = 0x00100000;
// The preview's top left in the client area: the scene panel (9, 11) + the preview frame (8, 7) + (8, 8).
constexpr int kPreviewLeft = 25, kPreviewTop = 26;
constexpr uint32_t kMinimizeBox = 0x00020000, kMaximizeBox = 0x00010000, kExAppWindow = 0x00040000;

// Nearest-neighbour scaling of the whole picture: target (x, y) takes source (x * W / w, y * H / h).
TBitmap32 NearestScaled(const TBitmap32& source, int width, int height) {
  TBitmap32 out(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      out.SetPixel(x, y, source.Pixel(x * source.Width() / width, y * source.Height() / height));
  return out;
}

TBitmap32 Crop(const TBitmap32& screen, int left, int top, int width, int height) {
  TBitmap32 out(width, height);
  if (left < 0 || top < 0 || left + width > screen.Width() || top + height > screen.Height()) return out;
  for (int y = 0; y < height; ++y) std::copy_n(screen.Row(top + y) + left, width, out.Row(y));
  return out;
}

int64_t Differences(const TBitmap32& a, const TBitmap32& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return -1;
  int64_t n = 0;
  for (size_t i = 0; i < a.PixelCount(); ++i) n += (a.Bits()[i] & 0xFFFFFF) != (b.Bits()[i] & 0xFFFFFF);
  return n;
}

// The rows of the rectangle that hold dark (text) pixels, from the first to the last.
int TextHeight(const TBitmap32& screen, int left, int top, int right, int bottom) {
  int first = -1, last = -1;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) {
      const uint32_t p = screen.Pixel(x, y);
      if ((p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF) < 300) {
        if (first < 0) first = y;
        last = y;
        break;
      }
    }
  return first < 0 ? 0 : last - first + 1;
}

bool AllListed(const std::map<int, TControlInfo>& c) { return c.size() == kDialogDesign.size(); }

class TWineDialogTest : public TWineTest {
 protected:
  // Starts the dialog and waits until it shows with all its controls.
  std::optional<TWindowInfo> OpenDialog(const std::vector<std::string>& args, pid_t& dialog) {
    dialog = StartWine(args);
    std::optional<TWindowInfo> w = WaitForWindow("TfmCOnfig");
    if (w && !WaitForControls(w->Handle, AllListed)) ADD_FAILURE() << "the dialog's controls are missing";
    return w;
  }

  // The dialog's preview area as the screen shows it.
  TBitmap32 PreviewOnScreen(const TWindowInfo& w) {
    return Crop(Screenshot(), w.OriginX + kPreviewLeft, w.OriginY + kPreviewTop, 243, 180);
  }

  // Runs the following cases in a prefix of their own, with the display at
  // dpi: its registry is a copy, its drive this prefix's.
  void UsePrefixAtDpi(int dpi) {
    const std::string prefix = Dir + "/prefix-" + std::to_string(dpi);
    const fs::path shared = VELDRA_WINEPREFIX;
    fs::create_directories(prefix + "/dosdevices");
    for (const char* file : {"system.reg", "user.reg", "userdef.reg", ".update-timestamp"})
      if (fs::exists(shared / file)) fs::copy_file(shared / file, prefix + "/" + file);
    fs::create_directory_symlink(shared / "drive_c", prefix + "/drive_c");
    fs::create_directory_symlink("../drive_c", prefix + "/dosdevices/c:");
    fs::create_directory_symlink("/", prefix + "/dosdevices/z:");
    ::setenv("WINEPREFIX", prefix.c_str(), 1);
    ASSERT_EQ(RunToEnd({VELDRA_WINE, "reg", "add", "HKCU\\Control Panel\\Desktop", "/v", "LogPixels", "/t", "REG_DWORD",
                        "/d", std::to_string(dpi), "/f"}),
              0);
    // The display's DPI is read when Wine's server starts.
    RunToEnd({VELDRA_WINESERVER, "-k"});
    RunToEnd({VELDRA_WINESERVER, "-w"});
  }
};

TEST_F(TWineDialogTest, LaysOutTheFormAt96Dpi) {
  StartXvfb();
  const std::string program =
      MakeScene({.Name = "Layout.scr", .Width = 320, .Height = 240, .Ini = "Description=A still lake\n"});
  pid_t dialog = 0;
  const std::optional<TWindowInfo> w = OpenDialog({program, "/c"}, dialog);
  ASSERT_TRUE(w);
  EXPECT_EQ(w->Title, "Wine Check Layout.scr \u2014 Configuration");
  EXPECT_EQ(std::vector<int>({w->ClientWidth, w->ClientHeight}), std::vector<int>({397, 322}));
  EXPECT_TRUE(w->Style & kCaption);
  EXPECT_FALSE(w->Style & (kThickFrame | kMinimizeBox | kMaximizeBox)) << "a fixed dialog frame";
  EXPECT_EQ(w->Owner, 0) << "/c opens it unowned";
  EXPECT_TRUE(w->ExStyle & kExAppWindow);
  EXPECT_NEAR(w->OriginX + 397 / 2, 400, 12) << "screen-centred";
  EXPECT_NEAR(w->OriginY + 322 / 2, 300, 16) << "screen-centred";

  const std::map<int, TControlInfo> controls = LastControls;
  for (const TDesign& d : kDialogDesign) {
    SCOPED_TRACE(d.Text);
    const TControlInfo& c = controls.at(d.Id);
    EXPECT_EQ(c.Class, d.Class);
    EXPECT_EQ(std::vector<int>({c.Left, c.Top, c.Right, c.Bottom}),
              std::vector<int>({d.Left, d.Top, d.Right, d.Bottom}));
    EXPECT_EQ(c.Text, d.Text);
  }
  // Positions 0 to 20 with a tick every 5 (the two ends and three between), thumb 15, opened at 10.
  EXPECT_EQ(controls.at(kSliderId).Slider, "10,0,20,15,5");

  // The preview area shows the picture scaled to 243 x 180.
  ASSERT_TRUE(
      WaitForPicture(NearestScaled(Render(program), 243, 180), w->OriginX + kPreviewLeft, w->OriginY + kPreviewTop));
  // The form's colours at their places (client pixels at 96 DPI).
  struct TProbe {
    const char* What;
    int X, Y;
    uint32_t Color;
  };
  const std::vector<TProbe> probes = {
      {"form", 3, 3, 0xF0F0F0},
      {"form between the settings panel and OK", 380, 230, 0xF0F0F0},
      {"scene panel between the preview frame and the title box", 109, 217, 0xF0F0F0},
      {"preview frame", 19, 21, 0xF8F8F8},
      {"the preview frame's silver border, left", 17, 100, 0xC0C0C0},
      {"the preview frame's silver border, right", 275, 100, 0xC0C0C0},
      {"the preview frame's silver border, bottom", 109, 212, 0xC0C0C0},
      {"inner shadow's border, right", 276, 100, 0xD0D0D0},
      {"inner shadow's border, bottom", 109, 213, 0xD0D0D0},
      {"outer shadow's border, right", 277, 100, 0xE0E0E0},
      {"outer shadow's border, bottom", 109, 214, 0xE0E0E0},
      {"outer shadow's fill", 276, 19, 0xE8E8E8},
      {"title box border", 109, 221, 0xD0D0D0},
      {"title box", 270, 223, 0xFFFFFF},
      {"description box border", 109, 242, 0xD0D0D0},
      {"description box, left of its text", 19, 300, 0xFFFFFF},
      {"description, under its line", 200, 300, 0xFFFFFF},
      {"settings panel border, left", 289, 100, 0xD0D0D0},
      {"settings panel border, bottom", 340, 208, 0xD0D0D0},
      {"settings panel", 292, 30, 0xFFFFFF},
      {"settings panel beside Reset", 380, 75, 0xFFFFFF},
      {"separator", 340, 177, 0xD0D0D0},
      {"under the separator", 340, 179, 0xFFFFFF},
  };
  for (const TProbe& p : probes)
    EXPECT_EQ(Screen.Pixel(w->OriginX + p.X, w->OriginY + p.Y) & 0xFFFFFF, p.Color) << p.What;
  // The scene's title (bold) and description are written in their boxes.
  EXPECT_GT(TextHeight(Screen, w->OriginX + 20, w->OriginY + 222, w->OriginX + 270, w->OriginY + 237), 6);
  // Left of the description's scroll bar, whose arrows are dark too.
  EXPECT_GT(TextHeight(Screen, w->OriginX + 21, w->OriginY + 244, w->OriginX + 250, w->OriginY + 300), 6);
  const uint32_t description = controls.at(kDescriptionId).Style;
  EXPECT_EQ(description & (kEsMultiline | kEsReadOnly | kVScroll), kEsMultiline | kEsReadOnly | kVScroll);
  EXPECT_EQ(description & (kEsAutoHScroll | kHScroll), 0u) << "the description would not wrap";

  // Tab walks the controls in reading order, from the slider round to it again.
  std::vector<int> focus;
  for (int i = 0; i < 10; ++i) {
    focus.push_back(Controls(w->Handle).empty() ? 0 : LastFocus);
    ASSERT_EQ(RunToEnd({"xdotool", "key", "Tab"}), 0);
  }
  // Music is disabled (the scene has no music), so Tab passes it by.
  EXPECT_EQ(focus, std::vector<int>({kSliderId, kResetId, kStretchId, kProportionalId, kSoundId, kAutoPreviewId, kOkId,
                                     kCancelId, kSliderId, kResetId}));
  ASSERT_EQ(RunToEnd({"xdotool", "key", "Escape"}), 0);
  EXPECT_EQ(WaitExit(dialog, 20s), std::optional<int>(0));
  EXPECT_FALSE(PackageFolderExists(program));
}

// A long description wraps onto the box's lines and its scroll bar gets a
// thumb; the demo's fits the box without one. The speed beside the slider
// follows it; Music is disabled for a scene without music only.
TEST_F(TWineDialogTest, DescriptionWrapsSpeedShowsAndMusicFollowsTheScene) {
  StartXvfb();
  std::string words;
  for (int i = 0; i < 30; ++i) words += "ripples under a pale sky ";
  words.pop_back();
  const std::string demo = Dir + "/Lake.scr";
  ASSERT_EQ(RunToEnd({VELDRA_TOOL_PATH, "pack", VELDRA_DEMO_SCENE_DIR, "-o", demo, "--player", VELDRA_WIN_PLAYER}), 0);
  struct TCase {
    std::string Program;
    std::string Description;  // empty: not compared
    bool Music;
    int MinHeight, MaxHeight;  // of the rows of text left of the scroll bar
  };
  const TCase cases[] = {
      {MakeScene({.Name = "Silent.scr", .Ini = "Description=" + words + "\n"}), words, false, 50, 70},
      {MakeScene({.Name = "Tuneful.scr",
                  .Ini = "Description=A still lake\n[Music]\nFile=theme.wav\nPlay=1\n",
                  .Files = {{"theme.wav", ToneWave(6000, 330, 1.0)}}}),
       "A still lake", true, 6, 13},
      {demo, "", true, 40, 70},
  };
  std::vector<TBitmap32> bars;
  for (const TCase& t : cases) {
    SCOPED_TRACE(t.Program);
    pid_t dialog = 0;
    const std::optional<TWindowInfo> w = OpenDialog({t.Program, "/c"}, dialog);
    ASSERT_TRUE(w);
    const std::map<int, TControlInfo> c = LastControls;
    EXPECT_EQ(c.at(kMusicId).Enabled, t.Music);
    EXPECT_TRUE(c.at(kMusicId).Checked);
    EXPECT_TRUE(c.at(kSoundId).Enabled);
    EXPECT_EQ(c.at(kSpeedValueId).Text, "100%");
    if (!t.Description.empty()) {
      EXPECT_EQ(c.at(kDescriptionId).Text, t.Description);
    }
    std::this_thread::sleep_for(500ms);
    const TBitmap32 screen = Screenshot();
    const TControlInfo& text = c.at(kDescriptionId);
    const int height = TextHeight(screen, w->OriginX + text.Left, w->OriginY + text.Top, w->OriginX + text.Right - 20,
                                  w->OriginY + text.Bottom);
    EXPECT_GE(height, t.MinHeight);
    EXPECT_LE(height, t.MaxHeight);
    bars.push_back(Crop(screen, w->OriginX + text.Right - 18, w->OriginY + text.Top, 16, text.Bottom - text.Top));

    // A click right of the slider's thumb moves it a page; the value follows.
    const TControlInfo& slider = c.at(kSliderId);
    ASSERT_EQ(RunToEnd({"xdotool", "mousemove", std::to_string(w->OriginX + (slider.Left + 3 * slider.Right) / 4),
                        std::to_string(w->OriginY + (slider.Top + slider.Bottom) / 2), "click", "1"}),
              0);
    ASSERT_TRUE(
        WaitForControls(w->Handle, [](const auto& now) { return !now.at(kSliderId).Slider.starts_with("10,"); }));
    const int position = std::stoi(LastControls.at(kSliderId).Slider);
    EXPECT_EQ(LastControls.at(kSpeedValueId).Text, std::to_string(SpeedTableValue(position)) + "%");
    // Esc cancels even while the description has the focus.
    ClickControl(*w, text);
    ASSERT_TRUE(WaitForControls(w->Handle, [&](const auto&) { return LastFocus == kDescriptionId; }));
    ASSERT_EQ(RunToEnd({"xdotool", "key", "Escape"}), 0);
    EXPECT_EQ(WaitExit(dialog, 20s), std::optional<int>(0));
  }
  // The long text's scroll bar has a thumb the one-line text's lacks; the demo's has none either.
  ASSERT_EQ(bars.size(), 3u);
  EXPECT_GT(Differences(bars[0], bars[1]), 20);
  EXPECT_EQ(Differences(bars[2], bars[1]), 0) << "the demo's description does not fit its box";
}

TEST_F(TWineDialogTest, OkAndEnterWriteTheFiveKeysInOrder) {
  StartXvfb();
  const std::string program = MakeScene({.Name = "Ok.scr"});
  const std::string settings = Dir + "/Ok.ini";
  // No argument opens the dialog as /c does.
  for (const bool enter : {false, true}) {
    SCOPED_TRACE(enter ? "Enter" : "OK clicked");
    fs::remove(settings);
    pid_t dialog = 0;
    const std::optional<TWindowInfo> w =
        OpenDialog(enter ? std::vector<std::string>{program, "/c"} : std::vector<std::string>{program}, dialog);
    ASSERT_TRUE(w);
    // Without a settings file: speed 100, Stretch, not Proportional (but enabled), Sound and Music.
    const std::map<int, TControlInfo> c = LastControls;
    EXPECT_TRUE(c.at(kSliderId).Slider.starts_with("10,"));
    EXPECT_TRUE(c.at(kStretchId).Checked);
    EXPECT_FALSE(c.at(kProportionalId).Checked);
    EXPECT_TRUE(c.at(kProportionalId).Enabled);
    EXPECT_TRUE(c.at(kSoundId).Checked);
    EXPECT_TRUE(c.at(kMusicId).Checked);
    EXPECT_FALSE(c.at(kAutoPreviewId).Checked);
    EXPECT_TRUE(PackageFolderExists(program));
    if (enter)
      ASSERT_EQ(RunToEnd({"xdotool", "key", "Return"}), 0);
    else
      ClickControl(*w, c.at(kOkId));
    EXPECT_EQ(WaitExit(dialog, 20s), std::optional<int>(0));
    EXPECT_EQ(ReadText(settings), "[Config]\r\nSpeed=100\r\nStretch=1\r\nProportional=0\r\nSound=1\r\nMusic=1\r\n");
    EXPECT_FALSE(PackageFolderExists(program));
  }
}

TEST_F(TWineDialogTest, OkThatCannotWriteSaysSoAndStaysOpen) {
  StartXvfb();
  const std::string program = MakeScene({.Name = "Locked.scr", .Settings = "Speed=45\n"});
  const std::string settings = Dir + "/Locked.ini";
  fs::permissions(settings, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  pid_t dialog = 0;
  const std::optional<TWindowInfo> w = OpenDialog({program, "/c"}, dialog);
  ASSERT_TRUE(w);
  const std::map<int, TControlInfo> c = LastControls;
  ClickControl(*w, c.at(kOkId));
  DismissMessageBox("Unable to write to ");
  std::this_thread::sleep_for(500ms);
  ASSERT_TRUE(Running(dialog)) << "the dialog closed after a failed write";
  ClickControl(*w, c.at(kCancelId));
  EXPECT_EQ(WaitExit(dialog, 20s), std::optional<int>(0));
  EXPECT_EQ(ReadText(settings), "[Config]\nSpeed=45\n");
  EXPECT_FALSE(PackageFolderExists(program));
}

TEST_F(TWineDialogTest, CancelCloseBoxEscAndAltF4WriteNothing) {
  StartXvfb();
  // With music, so that Music can be switched too.
  const std::string program = MakeScene({.Name = "Keep.scr",
                                         .Ini = "[Music]\nFile=theme.wav\nPlay=1\n",
                                         .Files = {{"theme.wav", ToneWave(6000, 330, 1.0)}}});
  const std::string settings = Dir + "/Keep.ini";
  // A comment, a speed outside the table, Stretch off and another section, in mixed line ends.
  const std::string before = "; mine\r\n[Config]\r\nSpeed=250\r\nStretch=0\r\n\r\n[Other]\nKey=value\n";
  for (const std::string how : {"Cancel", "close box", "Esc", "Alt+F4"}) {
    SCOPED_TRACE(how);
    std::ofstream(settings, std::ios::binary) << before;
    pid_t dialog = 0;
    const std::optional<TWindowInfo> w = OpenDialog({program, "/c"}, dialog);
    ASSERT_TRUE(w);
    // 250 is not in the speed table: the slider stays at 0. Stretch off disables Proportional.
    EXPECT_TRUE(LastControls.at(kSliderId).Slider.starts_with("0,"));
    EXPECT_FALSE(LastControls.at(kStretchId).Checked);
    EXPECT_FALSE(LastControls.at(kProportionalId).Enabled);
    // Every setting changed: Stretch on enables Proportional, which is ticked; Sound and Music off; Reset to 10.
    const std::map<int, TControlInfo> c = LastControls;
    for (const int id : {kStretchId, kProportionalId, kSoundId, kMusicId, kResetId}) ClickControl(*w, c.at(id));
    EXPECT_TRUE(WaitForControls(w->Handle, [](const std::map<int, TControlInfo>& now) {
      return now.at(kSliderId).Slider.starts_with("10,") && now.at(kStretchId).Checked &&
             now.at(kProportionalId).Checked && !now.at(kSoundId).Checked && !now.at(kMusicId).Checked;
    })) << "the clicks did not change every control";
    if (how == "Cancel")
      ClickControl(*w, c.at(kCancelId));
    else if (how == "close box")
      ASSERT_EQ(RunToEnd({"xdotool", "mousemove", std::to_string(w->CloseX), std::to_string(w->CloseY), "click", "1"}),
                0);
    else
      ASSERT_EQ(RunToEnd({"xdotool", "key", how == "Esc" ? "Escape" : "alt+F4"}), 0);
    EXPECT_EQ(WaitExit(dialog, 20s), std::optional<int>(0));
    EXPECT_EQ(ReadText(settings), before);
    EXPECT_FALSE(PackageFolderExists(program));
  }
}

TEST_F(TWineDialogTest, AutoPreviewAnimatesUntilTheSliderMoves) {
  StartXvfb();
  const std::string program = MakeScene({.Name = "Anim.scr",
                                         .Width = 160,
                                         .Height = 120,
                                         .Ini = "[Wave0]\nAmplitude=3\n",
                                         .Settings = "Speed=45\n",
                                         .Water = true});
  pid_t dialog = 0;
  const std::optional<TWindowInfo> w = OpenDialog({program, "/c"}, dialog);
  ASSERT_TRUE(w);
  EXPECT_TRUE(LastControls.at(kSliderId).Slider.starts_with("3,")) << "45 is position 3";
  ASSERT_TRUE(
      WaitForPicture(NearestScaled(Render(program), 243, 180), w->OriginX + kPreviewLeft, w->OriginY + kPreviewTop));
  const std::map<int, TControlInfo> c = LastControls;

  ClickControl(*w, c.at(kAutoPreviewId));
  ASSERT_TRUE(WaitForControls(w->Handle, [](const auto& now) { return now.at(kAutoPreviewId).Checked; }));
  std::this_thread::sleep_for(300ms);
  const TBitmap32 first = PreviewOnScreen(*w);
  std::this_thread::sleep_for(300ms);
  EXPECT_GT(Differences(first, PreviewOnScreen(*w)), 200) << "the preview stood still";

  // A click on the slider's channel right of the thumb moves it a page: the preview stops.
  const TControlInfo& slider = c.at(kSliderId);
  ASSERT_EQ(RunToEnd({"xdotool", "mousemove", std::to_string(w->OriginX + (slider.Left + 3 * slider.Right) / 4),
                      std::to_string(w->OriginY + (slider.Top + slider.Bottom) / 2), "click", "1"}),
            0);
  ASSERT_TRUE(WaitForControls(w->Handle, [](const auto& now) { return !now.at(kAutoPreviewId).Checked; }))
      << "Auto Preview stayed ticked";
  EXPECT_FALSE(LastControls.at(kSliderId).Slider.starts_with("3,")) << "the slider did not move";
  std::this_thread::sleep_for(200ms);
  const TBitmap32 stopped = PreviewOnScreen(*w);
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(Differences(stopped, PreviewOnScreen(*w)), 0) << "the preview went on";

  ASSERT_EQ(RunToEnd({"xdotool", "key", "Escape"}), 0);
  EXPECT_EQ(WaitExit(dialog, 20s), std::optional<int>(0));
  EXPECT_EQ(ReadText(Dir + "/Anim.ini"), "[Config]\nSpeed=45\n");
  EXPECT_FALSE(PackageFolderExists(program));
}

class TWineModalTest : public TWineDialogTest, public ::testing::WithParamInterface<int> {};

TEST_P(TWineModalTest, IsModalToTheWindowNamedAfterC) {
  const int closeId = GetParam();
  StartXvfb();
  const std::string program = MakeScene({.Name = "Owned.scr"});
  int in[2], out[2];
  ASSERT_EQ(::pipe(in), 0);
  ASSERT_EQ(::pipe(out), 0);
  const pid_t helper =
      Spawn({VELDRA_WINE, VELDRA_WIN_HELPER, "settings", program, "200", "150", "0", "0"}, out[1], {}, in[0]);
  Children.push_back(helper);
  ::close(in[0]);
  ::close(out[1]);
  std::FILE* said = ::fdopen(out[0], "r");
  const std::string line = ReadLine(said);
  ASSERT_EQ(line.rfind("window ", 0), 0u) << line;
  const long owner = std::stol(line.substr(7));
  const std::optional<TWindowInfo> w = WaitForWindow("TfmCOnfig");
  ASSERT_TRUE(w);
  EXPECT_EQ(w->Owner, owner);
  EXPECT_FALSE(w->ExStyle & kExAppWindow) << "an owned dialog has no taskbar button of its own";
  ASSERT_TRUE(WaitForControls(w->Handle, AllListed));
  // Modal: the owner takes no input while the dialog is open.
  EXPECT_EQ(Helper({"enabled", std::to_string(owner)}).Text, "0\n");
  ClickControl(*w, LastControls.at(closeId));
  EXPECT_EQ(ReadLine(said), "exit 0");
  EXPECT_EQ(Helper({"enabled", std::to_string(owner)}).Text, "1\n") << "the owner stayed disabled";
  ASSERT_EQ(::write(in[1], "done\n", 5), 5);
  ::close(in[1]);
  std::fclose(said);
  EXPECT_EQ(WaitExit(helper, 30s), std::optional<int>(0));
  EXPECT_FALSE(PackageFolderExists(program));
}

// Closed by OK and by Cancel.
INSTANTIATE_TEST_SUITE_P(Close, TWineModalTest, ::testing::Values(kOkId, kCancelId));

TEST_F(TWineDialogTest, ScalesWithTheDisplayDpiAndFollowsAChange) {
  StartXvfb(false, 1024, 768);
  UsePrefixAtDpi(144);
  const std::string program = MakeScene({.Name = "Dpi.scr"});
  pid_t dialog = 0;
  std::optional<TWindowInfo> w = OpenDialog({program, "/c"}, dialog);
  ASSERT_TRUE(w);
  // 1.5 times the size, every control in its place 1.5 times as far, the slider's thumb too.
  EXPECT_EQ(std::vector<int>({w->ClientWidth, w->ClientHeight}), std::vector<int>({596, 483}));
  for (const TDesign& d : kDialogDesign) {
    SCOPED_TRACE(d.Text);
    const TControlInfo& c = LastControls.at(d.Id);
    EXPECT_NEAR(c.Left, d.Left * 1.5, 1);
    EXPECT_NEAR(c.Top, d.Top * 1.5, 1);
    EXPECT_NEAR(c.Right, d.Right * 1.5, 1);
    EXPECT_NEAR(c.Bottom, d.Bottom * 1.5, 1);
  }
  EXPECT_EQ(LastControls.at(kSliderId).Slider, "10,0,20,23,5");
  // The title's letters, measured on the screen in the title box.
  const auto titleHeight = [&](const TWindowInfo& at, double k) {
    const TBitmap32 screen = Screenshot();
    return TextHeight(screen, at.OriginX + static_cast<int>(20 * k), at.OriginY + static_cast<int>(222 * k),
                      at.OriginX + static_cast<int>(270 * k), at.OriginY + static_cast<int>(237 * k));
  };
  std::this_thread::sleep_for(500ms);
  const int large = titleHeight(*w, 1.5);

  // Moved to a monitor of 96 DPI: the form at its design size again.
  ASSERT_EQ(Helper({"dpi-changed", std::to_string(w->Handle), "96"}).Exit, 0);
  const auto end = TClock::now() + 10s;
  do {
    std::this_thread::sleep_for(200ms);
    w = WaitForWindow("TfmCOnfig");
  } while (w && w->ClientWidth != 397 && TClock::now() < end);
  ASSERT_TRUE(w);
  EXPECT_EQ(std::vector<int>({w->ClientWidth, w->ClientHeight}), std::vector<int>({397, 322}));
  ASSERT_TRUE(WaitForControls(w->Handle, AllListed));
  for (const TDesign& d : kDialogDesign) {
    const TControlInfo& c = LastControls.at(d.Id);
    EXPECT_EQ(std::vector<int>({c.Left, c.Top, c.Right, c.Bottom}),
              std::vector<int>({d.Left, d.Top, d.Right, d.Bottom}))
        << d.Text;
  }
  std::this_thread::sleep_for(500ms);
  const int small = titleHeight(*w, 1.0);
  ASSERT_GT(small, 5);
  EXPECT_NEAR(static_cast<double>(large) / small, 1.5, 0.25) << large << " rows at 144 DPI, " << small << " at 96";

  ASSERT_EQ(RunToEnd({"xdotool", "key", "Escape"}), 0);
  EXPECT_EQ(WaitExit(dialog, 20s), std::optional<int>(0));
  EXPECT_FALSE(PackageFolderExists(program));
}

// ---- the tool and the release ----

// A host path as a Windows program under Wine names it.
std::string WinePath(const std::string& path) { return "Z:" + std::regex_replace(path, std::regex("/"), "\\"); }

TEST_F(TWineTest, ToolOnWindowsPacksDescribesAndRendersTheDemoAsOnLinux) {
  // In a folder whose name the code page lacks: the tool's files go through the wide API.
  const std::string folder = Dir + "/Λίμνη 湖";
  fs::create_directories(folder);
  fs::copy(VELDRA_DEMO_SCENE_DIR, folder + "/scene", fs::copy_options::recursive);
  const std::string scene = folder + "/Lake.scn";
  ASSERT_EQ(Capture({VELDRA_WINE, VELDRA_WIN_TOOL, "pack", WinePath(folder + "/scene"), "-o", WinePath(scene)}).Exit,
            0);
  EXPECT_EQ(ReadText(scene), ReadText(VELDRA_DEMO_SCENE)) << "the package differs from the Linux tool's";
  const TOutput linuxInfo = Capture({VELDRA_TOOL_PATH, "info", "--json", scene});
  const TOutput windowsInfo = Capture({VELDRA_WINE, VELDRA_WIN_TOOL, "info", "--json", WinePath(scene)});
  ASSERT_EQ(linuxInfo.Exit, 0);
  ASSERT_EQ(windowsInfo.Exit, 0);
  EXPECT_EQ(windowsInfo.Text, linuxInfo.Text);

  // Objects, a GIF, waves, snow and a fitted picture, on the tool's clock with a seed.
  const std::vector<std::string> options = {"--frames", "40", "--seed", "7", "--fit", "320x240"};
  std::vector<std::string> linuxRender = {VELDRA_TOOL_PATH, "render", scene, "--out", folder + "/linux.png"};
  std::vector<std::string> windowsRender = {VELDRA_WINE,     VELDRA_WIN_TOOL, "render",
                                            WinePath(scene), "--out",         WinePath(folder + "/windows.png")};
  linuxRender.insert(linuxRender.end(), options.begin(), options.end());
  windowsRender.insert(windowsRender.end(), options.begin(), options.end());
  ASSERT_EQ(RunToEnd(linuxRender), 0);
  ASSERT_EQ(Capture(windowsRender).Exit, 0);
  const std::string linuxPng = ReadText(folder + "/linux.png"), windowsPng = ReadText(folder + "/windows.png");
  ASSERT_FALSE(linuxPng.empty());
  EXPECT_EQ(std::hash<std::string>()(windowsPng), std::hash<std::string>()(linuxPng))
      << Differences(ReadPng(folder + "/windows.png"), ReadPng(folder + "/linux.png")) << " pixels differ";
}

TEST_F(TWineTest, SaverWithDataAfterItsPackageStillPlays) {
  StartXvfb();
  const std::string program = MakeScene({.Name = "Signed.scr"});
  const TBitmap32 expected = Render(program, "800x600");
  const std::string info = Capture({VELDRA_TOOL_PATH, "info", "--json", program}).Text;
  // 8 KB as a code signature appended after packing lies there: a certificate
  // table entry (length, revision 2.0, PKCS #7 signed data), then DER bytes.
  std::vector<uint8_t> trailer;
  Put32(trailer, 8192);
  Put16(trailer, 0x0200);
  Put16(trailer, 0x0002);
  trailer.insert(trailer.end(), {0x30, 0x82, 0x1F, 0xF4, 0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07});
  for (uint32_t x = 12345; trailer.size() < 8192;) {
    x = x * 1103515245u + 12345u;
    trailer.push_back(static_cast<uint8_t>(x >> 16));
  }
  {
    std::ofstream out(program, std::ios::binary | std::ios::app);
    out.write(reinterpret_cast<const char*>(trailer.data()), static_cast<std::streamsize>(trailer.size()));
  }
  EXPECT_EQ(Capture({VELDRA_TOOL_PATH, "info", "--json", program}).Text, info);
  const pid_t saver = StartWine({program, "/s"});
  ASSERT_TRUE(WaitForPicture(expected, 0, 0));
  EXPECT_LE(EndAfter(saver, {"key", "space"}), kEndWithin);
  EXPECT_FALSE(PackageFolderExists(program));
}

TEST_F(TWineTest, ReleaseZipHoldsItsFilesAndItsDemoSaverRuns) {
  StartXvfb();
  const TOutput list = Capture({"unzip", "-Z1", VELDRA_WIN_DIST});
  ASSERT_EQ(list.Exit, 0) << VELDRA_WIN_DIST;
  std::set<std::string> names;
  std::istringstream lines(list.Text);
  for (std::string name; std::getline(lines, name);) names.insert(name);
  std::set<std::string> files = {"Lake.scr", "README.txt", "VeldraPlayer.scr", "veldra.exe", "scene-format.txt"};
#ifdef VELDRA_WIN_STUDIO
  files.insert(
      {"studio/index.html", "studio/studio.css", "studio/studio.js", "studio/veldra_web.js", "studio/veldra_web.wasm"});
#endif
  EXPECT_EQ(names, files);

  const std::string release = Dir + "/release";
  ASSERT_EQ(RunToEnd({"unzip", "-q", VELDRA_WIN_DIST, "-d", release}), 0);
  const std::string readme = ReadText(release + "/README.txt");
  EXPECT_NE(readme.find("veldra.exe pack MyScene -o MyScene.scr --player VeldraPlayer.scr\r\n"), std::string::npos)
      << "a README for Windows, with Windows line ends";
  EXPECT_NE(readme.find(kVeldraVersion), std::string::npos);
  // The page the README points to is beside it, for Windows too.
  EXPECT_NE(readme.find("described in scene-format.txt beside this file"), std::string::npos);
  EXPECT_NE(readme.find("not VeldraPlayer.scr: the bare player\r\ncarries no scene"), std::string::npos);
  const std::string format = ReadText(release + "/scene-format.txt");
  EXPECT_TRUE(format.starts_with("# Scene folders\r\n")) << format.substr(0, 40);
  EXPECT_EQ(CountOf(format, "\n"), CountOf(format, "\r\n"));
#ifdef VELDRA_WIN_STUDIO
  // The studio finds its page beside the tool and serves it.
  fs::copy(VELDRA_DEMO_SCENE_DIR, release + "/MyScene", fs::copy_options::recursive);
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  const pid_t studio =
      Spawn({VELDRA_WINE, release + "/veldra.exe", "studio", WinePath(release + "/MyScene"), "--no-browser"}, out[1]);
  Children.push_back(studio);
  ::close(out[1]);
  std::FILE* said = ::fdopen(out[0], "r");
  const std::string served = ReadLine(said);
  std::fclose(said);
  ASSERT_TRUE(served.starts_with("Veldra Studio: http://127.0.0.1:")) << served;
  const TOutput page = Capture({"curl", "-s", served.substr(std::string("Veldra Studio: ").size())});
  EXPECT_NE(page.Text.find("studio.js"), std::string::npos) << page.Text.substr(0, 200);
  Stop(studio);
#endif

  const std::string lake = release + "/Lake.scr";
  Programs.push_back("Lake.scr");
  const pid_t saver = StartWine({lake, "/s"});
  const std::optional<TWindowInfo> w = WaitForWindow("TfmStndAlneScr");
  ASSERT_TRUE(w);
  EXPECT_EQ(std::vector<int>({w->Left, w->Top, w->Right, w->Bottom}), std::vector<int>({0, 0, 800, 600}));
  // The demo moves (waves, snow, objects), so most of the screen, not all of
  // it, is the fitted picture as the tool draws it.
  const TBitmap32 expected = Render(lake, "800x600");
  int64_t same = 0;
  for (int i = 0; i < 30 && same < 240000; ++i) {
    std::this_thread::sleep_for(300ms);
    Screen = Screenshot();
    same = Screen.Empty() ? 0 : 480000 - Mismatches(Screen, expected, 0, 0);
  }
  EXPECT_GE(same, 240000) << "the screen is not the demo scene";
  EXPECT_TRUE(PackageFolderExists(lake));
  EXPECT_LE(EndAfter(saver, {"key", "space"}), kEndWithin);
  EXPECT_FALSE(PackageFolderExists(lake));
}

TEST_F(TWineTest, PreviewSurfaceKeepsItsFrameThroughARepaintAndShowsText) {
  StartXvfb();
  // The helper's magenta window of 64 x 48 at (100, 50) under the surface,
  // which shows a frame of 32 x 24 in four quarters, stretched.
  TBitmap32 frame(32, 24);
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 32; ++x) frame.SetPixel(x, y, (y < 12 ? 0xFF102030u : 0xFF405060u) + (x < 16 ? 0 : 0x800000u));
  const TBitmap32 expected = NearestScaled(frame, 64, 48);
  int in[2], out[2];
  ASSERT_EQ(::pipe(in), 0);
  ASSERT_EQ(::pipe(out), 0);
  const pid_t helper = Spawn({VELDRA_WINE, VELDRA_WIN_HELPER, "surface", "100", "50"}, out[1], {}, in[0]);
  Children.push_back(helper);
  ::close(in[0]);
  ::close(out[1]);
  std::FILE* said = ::fdopen(out[0], "r");
  EXPECT_EQ(ReadLine(said).rfind("window ", 0), 0u);
  EXPECT_EQ(ReadLine(said), "shown");
  ASSERT_TRUE(WaitForPicture(expected, 100, 50));
  // The window's repaint paints it magenta first; the surface paints its frame again.
  ASSERT_EQ(::write(in[1], "repaint\n", 8), 8);
  EXPECT_EQ(ReadLine(said), "repainted");
  EXPECT_TRUE(WaitForPicture(expected, 100, 50, 5s)) << "the frame was lost at the repaint";

  ASSERT_EQ(::write(in[1], "text\n", 5), 5);
  EXPECT_EQ(ReadLine(said), "text");
  int64_t white = 0, black = 0;
  const auto end = TClock::now() + 5s;
  do {
    Screen = Screenshot();
    white = black = 0;
    for (int y = 50; y < 98; ++y)
      for (int x = 100; x < 164; ++x) {
        const uint32_t p = Screen.Pixel(x, y) & 0xFFFFFF;
        white += p == 0xFFFFFF;
        black += p == 0;
      }
  } while (white == 0 && TClock::now() < end);
  EXPECT_GT(white, 20) << "no text";
  EXPECT_GT(black, 64 * 48 / 2) << "the text stands on black";
  ASSERT_EQ(::write(in[1], "end\n", 4), 4);
  ::close(in[1]);
  std::fclose(said);
  EXPECT_EQ(WaitExit(helper, 30s), std::optional<int>(0));
}

// ---- resources over a run ----

// How long the resource cases run: VELDRA_WINE_SOAK_SECONDS (`./do soak`
// runs 600), 90 by default; the first third, at most a minute, is the warm-up.
std::chrono::seconds SoakLength() {
  const char* text = std::getenv("VELDRA_WINE_SOAK_SECONDS");
  return std::chrono::seconds(text ? std::max(30, std::atoi(text)) : 90);
}

struct TResourceSample {
  long Pid = -1;
  long Gdi = -1, User = -1, Handles = -1;  // -1: the system keeps no such count
  int64_t Private = 0;
  long TracedGdi = -1;  // the GDI objects by Wine's own count, -1 when it gave none
};

// The last count of live GDI objects that Wine's trace gives for the process.
long TracedGdiObjects(const std::string& trace, long pid) {
  char prefix[16];
  std::snprintf(prefix, sizeof prefix, "%04lx:", pid);
  static const std::regex count(R"(_gdi_handle (?:allocated|freed) \S+ \S+ (\d+)/)");
  long last = -1;
  std::istringstream lines(ReadText(trace));
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (line.starts_with(prefix) && std::regex_search(line, m, count)) last = std::stol(m[1]);
  }
  return last;
}

class TWineResourceTest : public TWineDialogTest {
 protected:
  // Starts the program traced for GDI objects, as the resource cases read them.
  pid_t StartTraced(const std::vector<std::string>& args) {
    Trace = Dir + "/gdi.log";
    ::setenv("WINEDEBUG", "+pid,trace+gdi", 1);
    const pid_t pid = StartWine(args, Trace);
    ::setenv("WINEDEBUG", "-all", 1);
    return pid;
  }

  TResourceSample Sample(long window) {
    static const std::regex line(R"(sample pid=(\d+) gdi=(-?\d+) user=(-?\d+) handles=(-?\d+) private=(\d+))");
    const std::string text = Helper({"resources", std::to_string(window), "1", "0"}).Text;
    std::smatch m;
    TResourceSample s;
    if (!std::regex_search(text, m, line)) return s;
    s.Pid = std::stol(m[1]);
    s.Gdi = std::stol(m[2]);
    s.User = std::stol(m[3]);
    s.Handles = std::stol(m[4]);
    s.Private = std::stoll(m[5]);
    s.TracedGdi = TracedGdiObjects(Trace, s.Pid);
    return s;
  }

  // Samples the process that owns the window every ten seconds after the
  // warm-up, to the end of the soak, and checks that no count grows.
  void ExpectFlat(long window, const std::function<bool()>& stillRunning) {
    const auto length = SoakLength();
    const auto warmUp = std::min<std::chrono::seconds>(length / 3, 60s);
    std::this_thread::sleep_for(warmUp);
    std::vector<TResourceSample> samples;
    const auto end = TClock::now() + (length - warmUp);
    do {
      samples.push_back(Sample(window));
      ASSERT_TRUE(stillRunning()) << "the run ended during the soak";
      std::this_thread::sleep_for(10s);
    } while (TClock::now() < end);
    samples.push_back(Sample(window));
    std::ostringstream table;
    for (const TResourceSample& s : samples)
      table << "gdi " << s.Gdi << " user " << s.User << " handles " << s.Handles << " private " << s.Private
            << " traced gdi " << s.TracedGdi << "\n";
    // The figures go to the log of every run, for the soak's report.
    std::printf("%s", table.str().c_str());
    SCOPED_TRACE(table.str());
    const auto spread = [&](auto field) {
      const auto [low, high] = std::minmax_element(samples.begin(), samples.end(),
                                                   [&](const auto& a, const auto& b) { return a.*field < b.*field; });
      return (*high).*field - (*low).*field;
    };
    ASSERT_GT(samples.front().Private, 0) << "no private bytes to read";
    ASSERT_GE(samples.front().TracedGdi, 0) << "no GDI count in Wine's trace";
    // A frame's own device contexts and bitmaps may be alive at a sample, so
    // a few objects come and go; one object a second left behind would not.
    EXPECT_LE(spread(&TResourceSample::TracedGdi), 8);
    if (samples.front().Gdi >= 0) {
      EXPECT_LE(spread(&TResourceSample::Gdi), 8);
    }
    if (samples.front().User >= 0) {
      EXPECT_LE(spread(&TResourceSample::User), 4);
    }
    if (samples.front().Handles >= 0) {
      EXPECT_LE(spread(&TResourceSample::Handles), 8);
    }
    // The heap settles after the warm-up; a frame's worth of memory (the
    // screen is 800 x 600, 1.9 MB) kept each ten seconds would not fit.
    EXPECT_LE(samples.back().Private - samples.front().Private, int64_t{1} << 20);
  }

  std::string Trace;  // Wine's trace of the traced program
};

TEST_F(TWineResourceTest, SaverHoldsItsHandlesAndMemoryFlat) {
  StartXvfb();
  // A sound device that throws what it plays away: ten minutes of it would
  // be hundreds of megabytes in a file.
  std::ofstream(Home + "/.asoundrc")
      << "pcm.!default { type file slave.pcm \"null\" file \"/dev/null\" format \"raw\" }\n";
  // The demo: waves, snow, objects on their workers, a GIF, sounds and music.
  const std::string program = Dir + "/Soak.scr";
  ASSERT_EQ(RunToEnd({VELDRA_TOOL_PATH, "pack", VELDRA_DEMO_SCENE_DIR, "-o", program, "--player", VELDRA_WIN_PLAYER}),
            0);
  Programs.push_back("Soak.scr");
  const pid_t saver = StartTraced({program, "/s"});
  const std::optional<TWindowInfo> w = WaitForWindow("TfmStndAlneScr");
  ASSERT_TRUE(w);
  ExpectFlat(w->Handle, [&] { return Running(saver); });
  EXPECT_LE(EndAfter(saver, {"key", "space"}), kEndWithin);
}

TEST_F(TWineResourceTest, DialogWithAutoPreviewHoldsItsHandlesAndMemoryFlat) {
  StartXvfb();
  const std::string program = Dir + "/Soak.scr";
  ASSERT_EQ(RunToEnd({VELDRA_TOOL_PATH, "pack", VELDRA_DEMO_SCENE_DIR, "-o", program, "--player", VELDRA_WIN_PLAYER}),
            0);
  Programs.push_back("Soak.scr");
  const pid_t dialog = StartTraced({program, "/c"});
  std::optional<TWindowInfo> w = WaitForWindow("TfmCOnfig");
  ASSERT_TRUE(w);
  ASSERT_TRUE(WaitForControls(w->Handle, AllListed));
  ClickControl(*w, LastControls.at(kAutoPreviewId));
  ASSERT_TRUE(WaitForControls(w->Handle, [](const auto& now) { return now.at(kAutoPreviewId).Checked; }));
  ExpectFlat(w->Handle, [&] { return Running(dialog); });
  ASSERT_EQ(RunToEnd({"xdotool", "key", "Escape"}), 0);
  EXPECT_EQ(WaitExit(dialog, 20s), std::optional<int>(0));
}

}  // namespace
}  // namespace veldra
