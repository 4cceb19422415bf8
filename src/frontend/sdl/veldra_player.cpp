// veldra-player: the Linux player. Reads the command line, then runs the saver
// window in a window or on the full screen (one player at a time, through the
// entry), the preview into a named window, or the screen-saver hack that draws
// into a window a screen-saver manager lends it. This file is the Linux
// player's composition root: the one place that knows both the SDL back end
// and the controllers, and wires the window's events to the saver window.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/uEntry.h"
#include "app/uPlayerArgs.h"
#include "app/uPreview.h"
#include "config/uSettings.h"
#include "core/uPaths.h"
#include "core/uReport.h"
#include "core/uVersion.h"
#include "frontend/sdl/uAlsaMessages.h"
#include "frontend/sdl/uPosixFolderClaim.h"
#include "frontend/sdl/uPosixProcess.h"
#include "frontend/sdl/uSdlPlatform.h"
#include "frontend/sdl/uSdlPreview.h"
#include "frontend/sdl/uX11Display.h"
#include "package/uPackageReader.h"
#include "package/uProjectExtractor.h"
#include "platform/uFileSys.h"
#include "saver/FStndAlneScr.h"
#include "saver/uApplication.h"
#include "saver/uSaverRun.h"

namespace veldra {
namespace {

// The settings dialog's program: beside the player, or where the package puts it.
constexpr char kSettingsDialogName[] = "veldra-settings";
constexpr char kInstalledSettingsDialog[] = "/usr/libexec/veldra/veldra-settings";

struct TRunSettings {
  std::string ProgramPath;
  TSaverOptions Options;
  bool ShowFps = false;
  std::string StatsFile;
};

int64_t UnixNanoseconds(std::chrono::system_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

// The peak resident memory of the process in KiB, from the kernel's own count.
int64_t PeakResidentKib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atoll(line.c_str() + 6);
  return 0;
}

// The time from one frame to the next that 99 frames in 100 keep within, in
// milliseconds: how late the turns that a mean frame rate hides come.
double IntervalP99Ms(const TFrameStats& stats) {
  uint64_t total = 0, seen = 0;
  for (uint32_t n : stats.IntervalQuarterMs) total += n;
  for (size_t slot = 0; slot < stats.IntervalQuarterMs.size(); ++slot) {
    seen += stats.IntervalQuarterMs[slot];
    if (seen * 100 >= total * 99) return static_cast<double>(slot + 1) / 4;
  }
  return 0;
}

// Written at exit for measuring: the frames painted, when the first one was
// (Unix time, so a caller can measure from the launch), the process's CPU time
// in all threads then and at the end, the peak resident memory and the 99th
// percentile of the time between frames.
void WriteStats(const std::string& path, const TFrameStats& stats) {
  std::ofstream out(path);
  out << "interval_p99_ms " << IntervalP99Ms(stats) << "\n";
  out << "frames " << stats.Frames << "\n"
      << "first_frame_unix_ns " << (stats.Frames ? UnixNanoseconds(stats.FirstFrame) : 0) << "\n"
      << "end_unix_ns " << UnixNanoseconds(std::chrono::system_clock::now()) << "\n"
      << "cpu_seconds_at_first_frame " << stats.CpuSecondsAtFirstFrame << "\n"
      << "cpu_seconds " << ProcessCpuSeconds() << "\n"
      << "vm_hwm_kib " << PeakResidentKib() << "\n";
}

// The saver window's life; placed, sized and made full screen while still
// unmapped, the window maps once in its final state instead of waiting on
// the window manager for each change.
void RunSaverWindow(TSdlPlatform& platform, TSdlWindow& window, const TRunSettings& run) {
  TApplication application(window);
  TSaverRun(platform, application, run.ProgramPath, run.Options, run.ShowFps ? TFpsOverlay::Shown : TFpsOverlay::Hidden)
      .Execute();
  if (!run.StatsFile.empty()) WriteStats(run.StatsFile, window.Stats());
}

void InitVideoOrThrow(TSdlPlatform& platform) {
  // The player takes no text, yet the X input method it is given at start
  // parses the locale's whole compose table, a tenth of the launch. It gets an
  // empty one, unless the user named one; programs started later get the
  // environment as it was.
  const bool composeNamed = std::getenv("XCOMPOSEFILE") != nullptr;
  if (!composeNamed) ::setenv("XCOMPOSEFILE", "/dev/null", 1);
  std::string error;
  const bool ok = platform.InitVideo(error);
  if (!composeNamed) ::unsetenv("XCOMPOSEFILE");
  if (!ok) throw std::runtime_error("No display to show the scene on: " + error);
}

int RunHack(TSdlPlatform& platform, const TPlayerCommand& command) {
  // A manager's window is drawn into beside anything else; a message box
  // would sit on top of the screen saver, so errors go to standard error only.
  platform.SetMessageBoxes(false);
  TX11Display display;
  if (!display.IsOpen()) throw std::runtime_error("Cannot open the X display");
  const TWindowHandle target = command.HackRoot ? display.RootWindowId() : command.HackWindow;
  TX11WindowInfo info;
  if (!display.Query(target, info)) throw std::runtime_error("There is no window " + WindowIdText(target));

  InitVideoOrThrow(platform);
  TSdlWindow& window = platform.SetWindow(TSdlWindow::CreateForeign(target, display));

  TRunSettings run;
  run.ProgramPath = command.ProgramPath;
  run.ShowFps = command.ShowFps;
  run.StatsFile = command.StatsFile;
  // Screen-saver painting sized to the window, in a package folder of this
  // process alone, and quiet in a settings preview. No single-instance guard:
  // the manager runs a hack beside a saver and in its own preview.
  run.Options.ExeMode = false;
  run.Options.PackageFolderOverride = HackPackageFolder(TempFolder(), ::getpid(), command.ProgramPath);
  run.Options.Settings = command.Settings;
  const bool quiet = IsPreviewSized(info.Width, info.Height);
  run.Options.SoundAllowed = !quiet;
  run.Options.MusicAllowed = !quiet;
  const TFolderClaim claim(TempFolder(), run.Options.PackageFolderOverride);
  RunSaverWindow(platform, window, run);
  return 0;
}

int RunEntryModes(TSdlPlatform& platform, const TPlayerCommand& command) {
  TEntryActions actions;
  actions.RunSaver = [&] {
    // Claimed (and the folders of killed players removed) before anything else starts.
    const TFolderClaim claim(TempFolder(), PackageFolderFor(command.ProgramPath));
    InitVideoOrThrow(platform);
    TSdlWindow& window = platform.SetWindow(TSdlWindow::CreateOwn(kSaverTitle));
    TRunSettings run;
    run.ProgramPath = command.ProgramPath;
    run.Options.ExeMode = command.ExeMode;
    run.Options.Settings = command.Settings;
    run.ShowFps = command.ShowFps;
    run.StatsFile = command.StatsFile;
    RunSaverWindow(platform, window, run);
  };
  actions.RunPreview = [&](const std::string& windowArg) {
    TX11Display display;
    if (!display.IsOpen()) throw std::runtime_error("Cannot open the X display");
    InitVideoOrThrow(platform);
    TSdlPreviewHost host(display);
    RunPreviewMode(windowArg, command.ProgramPath, TempFolder(), host);
  };
  actions.RunConfig = [&] {
    // The dialog is a program of its own, so a saver's start never loads its
    // toolkit. It is looked for at fixed places only: beside this player,
    // then where the package installs it.
    const std::string self = ProgramFilePath();
    for (const std::string& dialog : {self.empty() ? std::string() : ExtractFilePath(self) + kSettingsDialogName,
                                      std::string(kInstalledSettingsDialog)}) {
      if (dialog.empty() || ::access(dialog.c_str(), X_OK) != 0) continue;
      // "--": a scene named "-odd.scr" is the program, not an option.
      std::vector<char*> argv = {const_cast<char*>(dialog.c_str()), const_cast<char*>("--"),
                                 const_cast<char*>(command.ProgramPath.c_str()), nullptr};
      pid_t pid = 0;
      if (::posix_spawn(&pid, dialog.c_str(), nullptr, nullptr, argv.data(), environ) != 0) continue;
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      return;
    }
    const TSettingsFiles files = SettingsFiles(command.ProgramPath);
    std::printf(
        "The settings dialog (%s) is not installed.\n"
        "The settings of %s are this user's file:\n  %s\n",
        kSettingsDialogName, command.ProgramPath.c_str(), files.UserFile.c_str());
    if (!files.FallbackFile.empty())
      std::printf("While it does not exist they are read from the file beside the scene:\n  %s\n",
                  files.FallbackFile.c_str());
    std::printf(
        "Keys in its [%s] section: Speed (percent), Stretch, Proportional, Sound, Music (0 or 1).\n"
        "The options %s override them for one run.\n",
        kSettingsSection, PlayerSettingsOptionNames().c_str());
  };
  return RunEntry(command.EntryArgs, command.ProgramPath, platform.System(), actions);
}

// What is wrong with the scene file, when it holds no scene to play.
std::optional<std::string> SceneProblem(const std::string& path) {
  if (TPackageReader(path).Found()) return std::nullopt;
  if (!FileExists(path)) return "cannot read the scene " + path;
  return path + " holds no scene: give a scene file, or play a saver that has one appended";
}

// The settings a saver of the scene starts with, as key=value lines: the
// file read, then the five keys after the command line's overrides.
void DumpSettings(const TPlayerCommand& command) {
  const TPackageReader package(command.ProgramPath);
  const bool musicDefault = package.Header().ReadBool(kHeaderSection, kHeaderMusicKey, false);
  const std::string file = SettingsReadPath(command.ProgramPath);
  const TSettings s = ApplyOverrides(ReadSettings(file, musicDefault), command.Settings);
  std::printf("File=%s\nSpeed=%d\nStretch=%d\nProportional=%d\nSound=%d\nMusic=%d\nFps=%d\n", file.c_str(),
              static_cast<int>(s.Speed), s.Stretch, s.Proportional, s.Sound, s.Music, command.ShowFps);
}

int Main(int argc, char** argv) {
  // Before any thread exists, so every one of them keeps the priority given.
  KeepGivenPriority();
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::string playerPath = ProgramFilePath();
  if (playerPath.empty() && argc > 0) playerPath = argv[0];
  // A built saver speaks under its own name.
  std::string programName = argc > 0 ? ExtractFileName(argv[0]) : std::string();
  if (programName.empty()) programName = ExtractFileName(playerPath);
  if (programName.empty()) programName = "veldra-player";
  const TPlayerCommand command = ParsePlayerArgs(args, playerPath, [](const std::string& name) {
    const char* value = std::getenv(name.c_str());
    return value ? std::optional<std::string>(value) : std::nullopt;
  });

  switch (command.Action) {
    case TPlayerAction::Help:
      std::fputs(PlayerUsage(programName).c_str(), stdout);
      return 0;
    case TPlayerAction::Version:
      std::printf("%s %s\n", programName.c_str(), kVeldraVersion);
      return 0;
    case TPlayerAction::Error:
      std::fprintf(stderr, "%s: %s\n%s", programName.c_str(), command.Error.c_str(), PlayerUsage(programName).c_str());
      return 2;
    default:
      break;
  }
  for (const std::string& ignored : command.Ignored)
    std::fprintf(stderr, "%s: ignored: %s\n", programName.c_str(), ignored.c_str());

  // Failures the controllers swallow (a frame that did not paint, a sound that
  // did not load) are silent unless asked for.
  if (command.Verbose)
    SetReportSink([programName](const std::string& line) {
      std::fprintf(stderr, "%s: %s\n", programName.c_str(), line.c_str());
    });
  else
    SilenceAlsaMessages();

  // Without a scene there is nothing to show in any mode: a black screen
  // that runs forever would only hide the mistake.
  if (const auto problem = SceneProblem(command.ProgramPath)) {
    std::fprintf(stderr, "%s: %s\n", programName.c_str(), problem->c_str());
    return 1;
  }
  if (command.DumpSettings) {
    DumpSettings(command);
    return 0;
  }

  InstallCloseSignals();
  PreventSessionBusLaunch();
  TSdlPlatform platform(kSaverTitle, programName);
  try {
    if (command.Action == TPlayerAction::Hack) return RunHack(platform, command);
    return RunEntryModes(platform, command);
  } catch (const std::exception& e) {
    platform.ShowError(e.what());
    return 1;
  }
}

}  // namespace
}  // namespace veldra

int main(int argc, char** argv) { return veldra::Main(argc, argv); }
