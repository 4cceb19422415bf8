// The `veldra` command-line tool: describe, unpack and build scene packages,
// always through the player's own package and project code, and install a
// scene as a screen saver for the desktop's daemons.
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <map>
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
#include "uSaverSettings.h"
#include "uSystemSaverList.h"
#endif
#include "uPng.h"
#include "uSceneInfo.h"
#include "uScenePack.h"
#include "uSceneRender.h"
#include "uStudioLaunch.h"
#include "uToolArgs.h"

namespace veldra {
namespace {

// Prints the message, a blank line and the usage to stderr, and returns 2 for a wrong command
// line; failures of the work itself return 1.
int UsageError(const std::string& usage, const std::string& message) {
  std::fprintf(stderr, "veldra: %s\n\n%s", message.c_str(), usage.c_str());
  return 2;
}

// Every call passes a name that is in the command table of this build, so the lookup does not come
// back null.
int UsageError(const char* command, const std::string& message) {
  return UsageError(ToolCommandUsage(*FindToolCommand(command)), message);
}

int RunInfo(const std::vector<std::string>& args) {
  TInfoArgs a;
  if (const std::string error = ParseInfoArgs(args, a); !error.empty()) return UsageError("info", error);
  // The comma expression prints the message and then yields 1 in a single return.
  if (!FileExists(a.Scene)) return std::fprintf(stderr, "veldra: %s: no such file\n", a.Scene.c_str()), 1;
  std::fputs((a.Json ? SceneInfoJson(a.Scene) : SceneInfoText(a.Scene)).c_str(), stdout);
  return 0;
}

int RunExtract(const std::vector<std::string>& args) {
  TExtractArgs a;
  if (const std::string error = ParseExtractArgs(args, a); !error.empty()) return UsageError("extract", error);
  if (!FileExists(a.Scene)) return std::fprintf(stderr, "veldra: %s: no such file\n", a.Scene.c_str()), 1;
  // MakeFolder fills reason when it fails; a DIR that already exists is fine.
  if (std::string reason; !MakeFolder(a.Dir, &reason))
    return std::fprintf(stderr, "veldra: cannot make %s: %s\n", a.Dir.c_str(), reason.c_str()), 1;
  const TSceneExtract r = ExtractSceneTo(a.Scene, a.Dir);
  for (const auto& path : r.Written) std::printf("%s\n", path.c_str());
  // A disk that fills up must not pass for a complete extraction.
  for (const auto& failure : r.Failures) std::fprintf(stderr, "veldra: cannot write %s\n", failure.c_str());
  // Any write failure makes the exit code 1, even when other entries were written.
  return r.Failures.empty() ? 0 : 1;
}

int RunPack(const std::vector<std::string>& args) {
  TPackArgs a;
  if (const std::string error = ParsePackArgs(args, a); !error.empty()) return UsageError("pack", error);
  const std::string &dir = a.Dir, &out = a.Out, &player = a.Player;
  std::vector<uint8_t> bytes;
  if (!player.empty()) {
    // The player is read whole, with a 1 GiB limit passed to ReadWholeFile.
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
  // The package goes after the player's bytes, or stands alone when no player was given. The whole
  // file is then written in one atomic replacement.
  bytes.insert(bytes.end(), package.begin(), package.end());
  if (!ReplaceFileAtomically(out, bytes)) return std::fprintf(stderr, "veldra: cannot write %s\n", out.c_str()), 1;
  // Only output built on a player is a program, so only that output is marked executable.
  if (!player.empty()) MarkExecutable(out);
  std::printf("%s: %zu bytes\n", out.c_str(), bytes.size());
  return 0;
}

// A progress bar on stderr that appears once a render has run for a second,
// and only on a terminal, so logs and pipes stay clean.
class TProgressBar {
 public:
  // The clock starts at construction, so the one-second delay counts from before the first frame.
  explicit TProgressBar(int32_t total) : FTotal(total), FStart(std::chrono::steady_clock::now()) {}
  ~TProgressBar() {
    // Ends the bar's line so that later output starts on a fresh line; prints nothing if the bar
    // never showed.
    if (FShown) std::fputc('\n', stderr);
  }
  void Update(int32_t done) {
    if (!FShown) {
      // Until the bar is shown, each update checks the elapsed time and whether stderr (fd 2) is a
      // terminal. Once shown, it keeps redrawing until the end.
      if (std::chrono::steady_clock::now() - FStart < std::chrono::seconds(1) || !::isatty(2)) return;
      FShown = true;
    }
    // The filled cells are done*40/total, worked out in 64 bits; for example, 250 of 1000 frames
    // gives 10 '#'. A total of 0 or less draws a full bar. The leading \r redraws the line in
    // place.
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
  TRenderArgs a;
  if (const std::string error = ParseRenderArgs(args, a); !error.empty()) return UsageError("render", error);
  const TRenderOptions& options = a.Options;
  const std::string &scene = a.Scene, &out = a.Out, &outDir = a.OutDir, &gif = a.Gif;
  if (!FileExists(scene)) return std::fprintf(stderr, "veldra: %s: no such file\n", scene.c_str()), 1;
  if (std::string reason; !outDir.empty() && !MakeFolder(outDir, &reason))
    return std::fprintf(stderr, "veldra: cannot make %s: %s\n", outDir.c_str(), reason.c_str()), 1;

  std::unique_ptr<TGifWriter> gifWriter;
  TBitmap32 last;
  TProgressBar progress(options.Frames);
  // RenderScene calls back with each frame's number and picture. A frame may be written as a PNG
  // into the folder and added to the GIF, and it is kept as last when it is the final frame.
  RenderScene(scene, options, [&](int32_t frame, const TBitmap32& bitmap) {
    if (!outDir.empty()) {
      char name[32];
      // Frame numbers are zero-padded to four digits, so frame 7 becomes DIR/frame-0007.png.
      // Larger numbers widen, and even the widest int32 fits the 32-byte buffer.
      std::snprintf(name, sizeof name, "/frame-%04d.png", frame);
      WritePng(outDir + name, bitmap);
    }
    // The GIF writer is made at the first non-empty frame and takes that frame's size. The delay
    // is the step in hundredths of a second, rounded: 32 ms gives (32+5)/10 = 3.
    if (!gif.empty() && !bitmap.Empty()) {
      if (!gifWriter)
        gifWriter = std::make_unique<TGifWriter>(gif, bitmap.Width(), bitmap.Height(),
                                                 static_cast<int32_t>((options.StepMs + 5) / 10));
      gifWriter->AddFrame(bitmap);
    }
    // Keeps the frame numbered Frames, the last of a normal run. When Frames is 0 or less, every
    // frame delivered is kept, so the last one delivered wins.
    if (frame == options.Frames || options.Frames <= 0) last = bitmap;
    progress.Update(frame);
  });
  // Close finishes the GIF file before its path is printed.
  if (gifWriter) gifWriter->Close();
  if (!out.empty()) WritePng(out, last);
  if (!out.empty()) std::printf("%s\n", out.c_str());
  if (!gif.empty()) std::printf("%s\n", gif.c_str());
  if (!outDir.empty()) std::printf("%s\n", outDir.c_str());
  return 0;
}

int RunStudio(const std::vector<std::string>& args) {
  TStudioArgs a;
  if (const std::string error = ParseStudioArgs(args, a); !error.empty()) return UsageError("studio", error);
  if (a.Scene.empty() && !FileExists("scene.ini"))
    return UsageError("studio", "no scene given, and the current folder holds no scene.ini");
  try {
    // RunStudioServer is given this program's own path. A runtime_error from it becomes a message
    // and exit code 1; other exceptions go on to main.
    return RunStudioServer(a.Scene, !a.NoBrowser, ProgramFilePath());
  } catch (const std::runtime_error& e) {
    return std::fprintf(stderr, "veldra: %s\n", e.what()), 1;
  }
}

#ifndef _WIN32
// The install target from --system, --dest and the environment.
TInstallTarget InstallTarget(bool system, const std::optional<std::string>& dest) {
  // An unset variable reads as an empty string.
  auto env = [](const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
  };
  TInstallTarget target;
  target.System = system;
  // --dest wins over $VELDRA_INSTALL_ROOT; with neither set, Dest is empty.
  target.Dest = dest ? *dest : env("VELDRA_INSTALL_ROOT");
  target.Home = env("HOME");
  target.XdgDataHome = env("XDG_DATA_HOME");
  target.XdgConfigHome = env("XDG_CONFIG_HOME");
  return target;
}

int RunInstall(const std::vector<std::string>& args) {
  TInstallArgs a;
  if (const std::string error = ParseInstallArgs(args, a); !error.empty()) return UsageError("install", error);
  TInstallRequest& request = a.Request;
  // With --for-me, Scene holds a saver's name and the user's own list is changed, so the target
  // here is never the system's. An exception from a missing system saver goes on to main.
  if (a.ForMe)
    return std::printf("%s\n", AddSystemSaverForUser(request.Scene, InstallTarget(false, a.Dest)).c_str()), 0;
  if (!FileExists(request.Scene)) return std::fprintf(stderr, "veldra: %s: no such file\n", request.Scene.c_str()), 1;
  // Without --player, FindPlayer's answer fills in the player before the target is set and the
  // install runs.
  if (request.Player.empty()) {
    const auto player = FindPlayer();
    if (!player)
      return std::fprintf(stderr, "veldra: no veldra-player beside this tool or installed; give --player FILE\n"), 1;
    request.Player = *player;
  }
  request.Target = InstallTarget(a.System, a.Dest);
  std::string nextStep;
  // InstallSaver returns the paths it wrote and fills nextStep with what the user should do next;
  // both are printed.
  for (const auto& path : InstallSaver(request, &nextStep)) std::printf("%s\n", path.c_str());
  std::printf("%s\n", nextStep.c_str());
  return 0;
}

// Opens the settings dialog of an installed saver: its own program with /c,
// so the dialog reads and writes the file that saver reads.
int RunSettings(const std::vector<std::string>& args) {
  TUninstallArgs a;
  if (const std::string error = ParseSettingsArgs(args, a); !error.empty()) return UsageError("settings", error);
  const auto program = InstalledSaverProgram(a.Name, InstallTarget(a.System, a.Dest));
  if (!program)
    return std::fprintf(stderr, "veldra: no saver named %s is installed (veldra install makes one)\n", a.Name.c_str()),
           1;
  // stdout is flushed because execl replaces the process, and anything still buffered would be
  // lost.
  std::fflush(stdout);
  ::execl(program->c_str(), program->c_str(), "/c", static_cast<char*>(nullptr));
  // This line runs only when execl fails, and errno says why.
  return std::fprintf(stderr, "veldra: cannot run %s: %s\n", program->c_str(), std::strerror(errno)), 1;
}

int RunUninstall(const std::vector<std::string>& args) {
  TUninstallArgs a;
  if (const std::string error = ParseUninstallArgs(args, a); !error.empty()) return UsageError("uninstall", error);
  // --for-me takes the entry out of the user's list only; the system's saver stays installed.
  if (a.ForMe) return std::printf("%s\n", RemoveSystemSaverForUser(a.Name, InstallTarget(false, a.Dest)).c_str()), 0;
  // Prints each path that UninstallSaver reports removing.
  for (const auto& path : UninstallSaver(a.Name, InstallTarget(a.System, a.Dest))) std::printf("%s\n", path.c_str());
  return 0;
}
#endif

int Main(int argc, char** argv) {
  UseUtf8StandardStreams();
  std::vector<std::string> args = ProgramArguments(argc, argv);
  // args holds the words after the program name. The first is the command, which is removed so
  // each runner sees only its own arguments.
  if (args.empty()) return UsageError(ToolUsage(), "no command given");
  const std::string cmd = args[0];
  args.erase(args.begin());
  // Top-level help and the version are handled before the lookup, since neither is a command in
  // the table.
  if (cmd == "--help" || cmd == "-h" || cmd == "help") return std::fputs(ToolUsage().c_str(), stdout), 0;
  if (cmd == "--version") return std::printf("veldra %s\n", kVeldraVersion), 0;
#ifdef _WIN32
  // Windows installs a saver itself: right-click the .scr and choose Install.
  if (cmd == "install" || cmd == "uninstall" || cmd == "settings")
    return std::fprintf(stderr,
                        "veldra: %s sets up a saver for a Linux desktop; on Windows right-click the saver (.scr) "
                        "and choose Install\n",
                        cmd.c_str()),
           1;
#endif
  const TToolCommand* command = FindToolCommand(cmd);
  if (!command) return UsageError(ToolUsage(), "unknown command " + cmd);
  // Help is checked before parsing, so 'veldra render --frames x --help' still shows render's
  // help.
  if (WantsHelp(args)) return std::fputs(ToolCommandUsage(*command).c_str(), stdout), 0;
  using TRunner = int (*)(const std::vector<std::string>&);
  // Every command in this build's table has a runner here, and FindToolCommand has already found
  // cmd, so at() does not throw.
  static const std::map<std::string, TRunner> kRunners = {
      {"info", RunInfo},       {"extract", RunExtract},     {"pack", RunPack},
      {"render", RunRender},   {"studio", RunStudio},
#ifndef _WIN32
      {"install", RunInstall}, {"uninstall", RunUninstall}, {"settings", RunSettings},
#endif
  };
  return kRunners.at(cmd)(args);
}

}  // namespace
}  // namespace veldra

// Any exception that escapes Main, such as AddSystemSaverForUser's runtime_error, is printed as
// "veldra: message" and gives exit code 1.
int main(int argc, char** argv) {
  try {
    return veldra::Main(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "veldra: %s\n", e.what());
    return 1;
  }
}
