// The `veldra` command-line tool: describe, unpack and build scene packages,
// always through the player's own package and project code, and install a
// scene as a screen saver for the desktop's daemons.
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/uVersion.h"
#include "package/uProjectExtractor.h"
#include "platform/uFileSys.h"
#include "uGifWriter.h"
#ifndef _WIN32
#include "uInstall.h"
#include "uStudioServer.h"
#endif
#include "uPng.h"
#include "uSceneInfo.h"
#include "uScenePack.h"
#include "uSceneRender.h"

namespace veldra {
namespace {

constexpr char kUsage[] =
    "Usage: veldra COMMAND [ARGS]\n"
    "\n"
    "Commands:\n"
    "  info SCENE [--json]                 show what a scene package holds\n"
    "  extract SCENE DIR                   write every entry of a scene package into DIR\n"
    "  pack SCENEDIR -o OUT [--player F]   build a scene package from a scene folder\n"
    "  render SCENE --out FILE.png [...]   render frames of a scene exactly as the saver shows them\n"
#ifndef _WIN32
    "  install SCENE [--name NAME] [...]   install a scene as a screen saver for the desktop's daemons\n"
    "  uninstall NAME [--system]           remove a saver that install made\n"
    "  studio SCENE [--no-browser]         edit a scene in the browser with the engine running live\n"
#endif
    "\n"
    "SCENE is a built screen saver (a player with a package appended) or a bare package.\n"
    "Run 'veldra COMMAND --help' for the options of a command.\n";

constexpr char kInfoUsage[] =
    "Usage: veldra info SCENE [--json]\n"
    "\n"
    "Unpacks SCENE into a private scratch folder exactly as the player does, loads its\n"
    "project and describes it: title, picture, water areas and waves, weather, sounds,\n"
    "objects, music and the package entries. The scratch folder is removed afterwards.\n"
    "\n"
    "  --json   print one JSON object (texts converted from Windows-1252 to UTF-8)\n";

constexpr char kExtractUsage[] =
    "Usage: veldra extract SCENE DIR\n"
    "\n"
    "Writes every entry of the package in SCENE into DIR (made if missing) under the\n"
    "name its header gives, reduced to a bare file name so that nothing is written\n"
    "outside DIR, and prints the paths written. An entry that cannot be written\n"
    "(a full disk, say) is removed, named on standard error, and the exit code is 1.\n";

constexpr char kPackUsage[] =
    "Usage: veldra pack SCENEDIR -o OUT [--player FILE]\n"
    "\n"
    "Builds the project file and the package from a scene folder (see\n"
    "docs/scene-format.md: scene.ini, a picture, an area map painted in the six\n"
    "area colours, object pictures, sounds, music). With --player, OUT is a copy of\n"
    "the player FILE with the package appended: a runnable screen saver.\n";

constexpr char kRenderUsage[] =
    "Usage: veldra render SCENE [--out FILE.png] [--out-dir DIR] [--gif FILE.gif] [options]\n"
    "\n"
    "Unpacks and loads SCENE as the saver does, prepares the scene engine and renders\n"
    "frames on a clock driven by hand, so a render with --seed is reproducible.\n"
    "\n"
    "  --out FILE.png      write the last frame (the alpha byte is dropped)\n"
    "  --out-dir DIR       write every frame as DIR/frame-NNNN.png\n"
    "  --gif FILE.gif      write the frames as a looping animated GIF\n"
    "  --frames N          frames to render (default 1); 0 writes the plain picture Prepare leaves\n"
    "  --step-ms MS        milliseconds the clock advances before each frame (default 32)\n"
    "  --seed S            seed of the random generator (jitter, snow, rain)\n"
    "  --fit WxH           fit the picture to W x H first, as the Stretch setting does\n"
    "  --proportional      with --fit, keep the picture's aspect ratio\n"
    "  --speed PCT         speed percentage (default 100)\n"
    "  --weather on|off    switch the snow or rain on or off (default: as the scene says)\n"
    "\n"
    "At least one of --out, --out-dir and --gif is needed. Renders that take more than a\n"
    "second show a progress bar on a terminal.\n";

#ifndef _WIN32
constexpr char kInstallUsage[] =
    "Usage: veldra install SCENE [--name NAME] [--system] [--player FILE] [--dest DIR]\n"
    "\n"
    "Makes SCENE a screen saver: the player with the scene appended, named NAME (by\n"
    "default the scene's file name in lower case), with what XScreenSaver and MATE's\n"
    "screen saver need to list, describe and configure it:\n"
    "\n"
    "  for you (the default): the program in ~/.local/share/veldra/savers/, a line in\n"
    "    the programs: list of ~/.xscreensaver (every other line kept), MATE's\n"
    "    NAME.desktop in ~/.local/share/applications/screensavers/ and the manual page\n"
    "    NAME.6x in ~/.local/share/man/man6/ ($XDG_DATA_HOME stands for ~/.local/share);\n"
    "  --system (as root): the program in /usr/libexec/xscreensaver/, its settings\n"
    "    description in /usr/share/xscreensaver/config/NAME.xml, NAME.desktop in\n"
    "    /usr/share/applications/screensavers/ and NAME.6x in /usr/share/man/man6/.\n"
    "\n"
    "  --name NAME    letters, digits, '-', '_', '.' and '+', starting with a letter or digit\n"
    "  --player FILE  the player to build the saver from (default: veldra-player beside\n"
    "                 this tool, else /usr/bin/veldra-player)\n"
    "  --dest DIR     place everything under DIR instead of / (default: $VELDRA_INSTALL_ROOT)\n"
    "\n"
    "A saver of the same name installed before is replaced; a file that install did\n"
    "not make is never overwritten. 'veldra uninstall NAME' removes what was made.\n";

constexpr char kUninstallUsage[] =
    "Usage: veldra uninstall NAME [--system] [--dest DIR]\n"
    "\n"
    "Removes the saver NAME that 'veldra install' made (with --system: the one made\n"
    "for the system) and takes its line out of ~/.xscreensaver, which goes back to\n"
    "the very bytes it had when nothing else changed it since.\n";
#endif

bool WantsHelp(const std::vector<std::string>& args) {
  for (const auto& a : args)
    if (a == "--help" || a == "-h") return true;
  return false;
}

int UsageError(const char* usage, const std::string& message) {
  std::fprintf(stderr, "veldra: %s\n\n%s", message.c_str(), usage);
  return 2;
}

int RunInfo(const std::vector<std::string>& args) {
  if (WantsHelp(args)) return std::fputs(kInfoUsage, stdout), 0;
  std::string scene;
  bool json = false;
  for (const auto& a : args) {
    if (a == "--json")
      json = true;
    else if (!a.empty() && a[0] == '-')
      return UsageError(kInfoUsage, "unknown option " + a);
    else if (scene.empty())
      scene = a;
    else
      return UsageError(kInfoUsage, "too many arguments");
  }
  if (scene.empty()) return UsageError(kInfoUsage, "no scene given");
  if (!FileExists(scene)) return std::fprintf(stderr, "veldra: %s: no such file\n", scene.c_str()), 1;
  std::fputs((json ? SceneInfoJson(scene) : SceneInfoText(scene)).c_str(), stdout);
  return 0;
}

int RunExtract(const std::vector<std::string>& args) {
  if (WantsHelp(args)) return std::fputs(kExtractUsage, stdout), 0;
  if (args.size() != 2) return UsageError(kExtractUsage, "expected SCENE and DIR");
  if (!FileExists(args[0])) return std::fprintf(stderr, "veldra: %s: no such file\n", args[0].c_str()), 1;
  if (std::string reason; !MakeFolder(args[1], &reason))
    return std::fprintf(stderr, "veldra: cannot make %s: %s\n", args[1].c_str(), reason.c_str()), 1;
  const TSceneExtract r = ExtractSceneTo(args[0], args[1]);
  for (const auto& path : r.Written) std::printf("%s\n", path.c_str());
  // A disk that fills up must not pass for a complete extraction.
  for (const auto& failure : r.Failures) std::fprintf(stderr, "veldra: cannot write %s\n", failure.c_str());
  return r.Failures.empty() ? 0 : 1;
}

int RunPack(const std::vector<std::string>& args) {
  if (WantsHelp(args)) return std::fputs(kPackUsage, stdout), 0;
  std::string dir, out, player;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if ((a == "-o" || a == "--player") && i + 1 < args.size())
      (a == "-o" ? out : player) = args[++i];
    else if (!a.empty() && a[0] == '-')
      return UsageError(kPackUsage, "unknown option " + a);
    else if (dir.empty())
      dir = a;
    else
      return UsageError(kPackUsage, "too many arguments");
  }
  if (dir.empty() || out.empty()) return UsageError(kPackUsage, "expected SCENEDIR and -o OUT");
  std::vector<uint8_t> bytes;
  if (!player.empty()) {
    auto p = ReadWholeFile(player, size_t{1} << 30);
    if (!p) return std::fprintf(stderr, "veldra: cannot read player %s\n", player.c_str()), 1;
    // A scan finds the first package in a file, so a player that already
    // carries one would hide the new scene.
    if (LocatePackage(player))
      return std::fprintf(stderr, "veldra: %s already carries a scene package\n", player.c_str()), 1;
    bytes = std::move(*p);
  }
  std::vector<std::string> notes;
  const auto package = PackSceneFolder(dir, &notes);
  for (const auto& note : notes) std::printf("%s\n", note.c_str());
  bytes.insert(bytes.end(), package.begin(), package.end());
  if (!ReplaceFileAtomically(out, bytes)) return std::fprintf(stderr, "veldra: cannot write %s\n", out.c_str()), 1;
  if (!player.empty()) MarkExecutable(out);
  std::printf("%s: %zu bytes\n", out.c_str(), bytes.size());
  return 0;
}

// A whole number within lo..hi, or nothing.
std::optional<int64_t> ParseNumber(const std::string& text, int64_t lo, int64_t hi) {
  int64_t v = 0;
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, v);
  if (ec != std::errc() || p != end || v < lo || v > hi) return std::nullopt;
  return v;
}

// A progress bar on stderr that appears once a render has run for a second,
// and only on a terminal, so logs and pipes stay clean.
class TProgressBar {
 public:
  explicit TProgressBar(int32_t total) : FTotal(total), FStart(std::chrono::steady_clock::now()) {}
  ~TProgressBar() {
    if (FShown) std::fputc('\n', stderr);
  }
  void Update(int32_t done) {
    if (!FShown) {
      if (std::chrono::steady_clock::now() - FStart < std::chrono::seconds(1) || !::isatty(2)) return;
      FShown = true;
    }
    const int width = 40, filled = FTotal > 0 ? static_cast<int>(int64_t{done} * width / FTotal) : width;
    std::fprintf(stderr, "\rrendering [%s%s] %d/%d", std::string(static_cast<size_t>(filled), '#').c_str(),
                 std::string(static_cast<size_t>(width - filled), ' ').c_str(), done, FTotal);
    std::fflush(stderr);
  }

 private:
  int32_t FTotal;
  std::chrono::steady_clock::time_point FStart;
  bool FShown = false;
};

int RunRender(const std::vector<std::string>& args) {
  if (WantsHelp(args)) return std::fputs(kRenderUsage, stdout), 0;
  TRenderOptions options;
  std::string scene, out, outDir, gif;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool hasValue = i + 1 < args.size();
    auto number = [&](int64_t lo, int64_t hi) -> std::optional<int64_t> {
      return hasValue ? ParseNumber(args[++i], lo, hi) : std::nullopt;
    };
    if (a == "--out" || a == "--out-dir" || a == "--gif") {
      if (!hasValue) return UsageError(kRenderUsage, a + " needs a value");
      (a == "--out" ? out : a == "--out-dir" ? outDir : gif) = args[++i];
    } else if (a == "--frames") {
      auto v = number(0, 1000000);
      if (!v) return UsageError(kRenderUsage, "--frames needs a number from 0 to 1000000");
      options.Frames = static_cast<int32_t>(*v);
    } else if (a == "--step-ms") {
      auto v = number(0, 3600000);
      if (!v) return UsageError(kRenderUsage, "--step-ms needs a number from 0 to 3600000");
      options.StepMs = static_cast<uint32_t>(*v);
    } else if (a == "--seed") {
      auto v = number(0, INT64_MAX);
      if (!v) return UsageError(kRenderUsage, "--seed needs a non-negative number");
      options.Seed = static_cast<uint64_t>(*v);
    } else if (a == "--speed") {
      auto v = number(0, 100000);
      if (!v) return UsageError(kRenderUsage, "--speed needs a percentage from 0 to 100000");
      options.SpeedPercent = static_cast<int32_t>(*v);
    } else if (a == "--fit") {
      const std::string value = hasValue ? args[++i] : std::string();
      const size_t x = value.find('x');
      auto w = x == std::string::npos ? std::nullopt : ParseNumber(value.substr(0, x), 1, kMaxBitmapDimension);
      auto h = x == std::string::npos ? std::nullopt : ParseNumber(value.substr(x + 1), 1, kMaxBitmapDimension);
      if (!w || !h || !BitmapSizeAllowed(*w, *h))
        return UsageError(kRenderUsage, "--fit needs WIDTHxHEIGHT within the picture size limits");
      options.FitWidth = static_cast<int32_t>(*w);
      options.FitHeight = static_cast<int32_t>(*h);
    } else if (a == "--proportional") {
      options.Proportional = true;
    } else if (a == "--weather") {
      const std::string value = hasValue ? args[++i] : std::string();
      if (value != "on" && value != "off") return UsageError(kRenderUsage, "--weather needs on or off");
      options.Weather = value == "on" ? TWeatherChoice::On : TWeatherChoice::Off;
    } else if (!a.empty() && a[0] == '-') {
      return UsageError(kRenderUsage, "unknown option " + a);
    } else if (scene.empty()) {
      scene = a;
    } else {
      return UsageError(kRenderUsage, "too many arguments");
    }
  }
  if (scene.empty()) return UsageError(kRenderUsage, "no scene given");
  if (out.empty() && outDir.empty() && gif.empty()) return UsageError(kRenderUsage, "give --out, --out-dir or --gif");
  if (!FileExists(scene)) return std::fprintf(stderr, "veldra: %s: no such file\n", scene.c_str()), 1;
  if (std::string reason; !outDir.empty() && !MakeFolder(outDir, &reason))
    return std::fprintf(stderr, "veldra: cannot make %s: %s\n", outDir.c_str(), reason.c_str()), 1;

  std::unique_ptr<TGifWriter> gifWriter;
  TBitmap32 last;
  TProgressBar progress(options.Frames);
  RenderScene(scene, options, [&](int32_t frame, const TBitmap32& bitmap) {
    if (!outDir.empty()) {
      char name[32];
      std::snprintf(name, sizeof name, "/frame-%04d.png", frame);
      WritePng(outDir + name, bitmap);
    }
    if (!gif.empty() && !bitmap.Empty()) {
      if (!gifWriter)
        gifWriter = std::make_unique<TGifWriter>(gif, bitmap.Width(), bitmap.Height(),
                                                 static_cast<int32_t>((options.StepMs + 5) / 10));
      gifWriter->AddFrame(bitmap);
    }
    if (frame == options.Frames || options.Frames <= 0) last = bitmap;
    progress.Update(frame);
  });
  if (gifWriter) gifWriter->Close();
  if (!out.empty()) WritePng(out, last);
  if (!out.empty()) std::printf("%s\n", out.c_str());
  if (!gif.empty()) std::printf("%s\n", gif.c_str());
  if (!outDir.empty()) std::printf("%s\n", outDir.c_str());
  return 0;
}

#ifndef _WIN32
// The install target from --system, --dest and the environment.
TInstallTarget InstallTarget(bool system, const std::optional<std::string>& dest) {
  auto env = [](const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
  };
  TInstallTarget target;
  target.System = system;
  target.Dest = dest ? *dest : env("VELDRA_INSTALL_ROOT");
  target.Home = env("HOME");
  target.XdgDataHome = env("XDG_DATA_HOME");
  return target;
}

int RunInstall(const std::vector<std::string>& args) {
  if (WantsHelp(args)) return std::fputs(kInstallUsage, stdout), 0;
  TInstallRequest request;
  std::optional<std::string> dest;
  bool system = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--name" || a == "--player" || a == "--dest") {
      if (i + 1 >= args.size()) return UsageError(kInstallUsage, a + " needs a value");
      const std::string& value = args[++i];
      if (a == "--name") request.Name = value;
      if (a == "--player") request.Player = value;
      if (a == "--dest") dest = value;
    } else if (a == "--system") {
      system = true;
    } else if (!a.empty() && a[0] == '-') {
      return UsageError(kInstallUsage, "unknown option " + a);
    } else if (request.Scene.empty()) {
      request.Scene = a;
    } else {
      return UsageError(kInstallUsage, "too many arguments");
    }
  }
  if (request.Scene.empty()) return UsageError(kInstallUsage, "no scene given");
  if (!request.Name.empty() && !IsSafeSaverName(request.Name))
    return UsageError(kInstallUsage, "--name '" + request.Name + "' is not a safe saver name");
  if (!FileExists(request.Scene)) return std::fprintf(stderr, "veldra: %s: no such file\n", request.Scene.c_str()), 1;
  if (request.Player.empty()) {
    const auto player = FindPlayer();
    if (!player)
      return std::fprintf(stderr, "veldra: no veldra-player beside this tool or installed; give --player FILE\n"), 1;
    request.Player = *player;
  }
  request.Target = InstallTarget(system, dest);
  for (const auto& path : InstallSaver(request)) std::printf("%s\n", path.c_str());
  return 0;
}

int RunUninstall(const std::vector<std::string>& args) {
  if (WantsHelp(args)) return std::fputs(kUninstallUsage, stdout), 0;
  std::string name;
  std::optional<std::string> dest;
  bool system = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--dest") {
      if (i + 1 >= args.size()) return UsageError(kUninstallUsage, "--dest needs a value");
      dest = args[++i];
    } else if (a == "--system") {
      system = true;
    } else if (!a.empty() && a[0] == '-') {
      return UsageError(kUninstallUsage, "unknown option " + a);
    } else if (name.empty()) {
      name = a;
    } else {
      return UsageError(kUninstallUsage, "too many arguments");
    }
  }
  if (name.empty()) return UsageError(kUninstallUsage, "no saver name given");
  if (!IsSafeSaverName(name)) return UsageError(kUninstallUsage, "'" + name + "' is not a safe saver name");
  for (const auto& path : UninstallSaver(name, InstallTarget(system, dest))) std::printf("%s\n", path.c_str());
  return 0;
}
#endif

int Main(int argc, char** argv) {
  UseUtf8StandardStreams();
  std::vector<std::string> args = ProgramArguments(argc, argv);
  if (args.empty()) return UsageError(kUsage, "no command given");
  const std::string cmd = args[0];
  args.erase(args.begin());
  if (cmd == "--help" || cmd == "-h" || cmd == "help") return std::fputs(kUsage, stdout), 0;
  if (cmd == "--version") return std::printf("veldra %s\n", kVeldraVersion), 0;
  if (cmd == "info") return RunInfo(args);
  if (cmd == "extract") return RunExtract(args);
  if (cmd == "pack") return RunPack(args);
  if (cmd == "render") return RunRender(args);
#ifndef _WIN32
  if (cmd == "install") return RunInstall(args);
  if (cmd == "uninstall") return RunUninstall(args);
  if (cmd == "studio") return RunStudioCommand(args, ProgramFilePath());
#else
  // Windows installs a saver itself: right-click the .scr and choose Install.
  if (cmd == "install" || cmd == "uninstall")
    return std::fprintf(stderr,
                        "veldra: %s sets up a saver for a Linux desktop; on Windows right-click the saver (.scr) "
                        "and choose Install\n",
                        cmd.c_str()),
           1;
#endif
  return UsageError(kUsage, "unknown command " + cmd);
}

}  // namespace
}  // namespace veldra

int main(int argc, char** argv) {
  try {
    return veldra::Main(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "veldra: %s\n", e.what());
    return 1;
  }
}
