// The Linux player's command line: which scene, which way to show it (a window,
// the full screen, or drawing into a window someone else owns), and the
// screen-saver words the entry understands. A pure function of the arguments
// and the environment, so every rule is tested without a display.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "config/uSettings.h"
#include "core/uOptionTable.h"
#include "platform/uPlatform.h"

namespace veldra {

enum class TPlayerAction {
  Entry,    // run the entry with EntryArgs on ProgramPath (window, full screen, /p, /c, /a, ...)
  Hack,     // draw into HackWindow (or the root window) until killed or the window goes away
  Help,     // print the usage and end
  Version,  // print the version and end
  Error     // print Error and the usage, end with status 2
};

struct TPlayerCommand {
  TPlayerAction Action = TPlayerAction::Entry;
  // The file whose appended package plays: the scene given, else the player itself.
  std::string ProgramPath;
  // What the entry sees as the program's arguments.
  std::vector<std::string> EntryArgs;
  // Forces windowed (true) or full screen (false); unset lets the program
  // file's extension decide, as it does for the screen-saver words.
  std::optional<bool> ExeMode;
  bool HackRoot = false;         // the root window (or the virtual root the environment names)
  TWindowHandle HackWindow = 0;  // the window to draw into when not HackRoot
  bool ShowFps = false;
  // Failures the player handles and goes on from are printed on standard error.
  bool Verbose = false;
  std::string StatsFile;  // hidden: frame statistics written here at exit
  // The settings options (--speed, --fit, --no-sound, --no-music).
  TSettingsOverrides Settings;
  // Hidden: print the settings the saver would run with and end.
  bool DumpSettings = false;
  // A hack's options it went on without (unknown ones, bad values), one text
  // each: a manager's settings program may pass options this player does not
  // know, and a black screen helps nobody. Elsewhere they are errors.
  std::vector<std::string> Ignored;
  std::string Error;
  bool operator==(const TPlayerCommand&) const = default;
};

using TGetEnv = std::function<std::optional<std::string>(const std::string& name)>;

// args without the program name; playerPath is the player's own file.
TPlayerCommand ParsePlayerArgs(const std::vector<std::string>& args, const std::string& playerPath,
                               const TGetEnv& getEnv);

// An X11 window id as screen-saver managers pass it: decimal or 0x-hex, non-zero,
// at most 32 bits. No value otherwise.
std::optional<TWindowHandle> ParseWindowId(const std::string& text);

// A hack window smaller than this on either axis is a settings preview: the
// scene runs there without sound or music.
inline constexpr int32_t kPreviewSizedWidth = 640;
inline constexpr int32_t kPreviewSizedHeight = 480;
inline bool IsPreviewSized(int32_t width, int32_t height) {
  return width < kPreviewSizedWidth || height < kPreviewSizedHeight;
}

// The private package folder of one hack process: it never meets the folder of
// a saver or another hack playing the same scene. tempFolder ends in "/".
std::string HackPackageFolder(const std::string& tempFolder, int64_t processId, const std::string& programPath);

// The usage text under the program's own name (a built saver has its own).
std::string PlayerUsage(const std::string& programName = "veldra-player");

// The player's options and synopsis forms, for the docs generated from them
// (the manual page, the README).
TOptionTable PlayerOptionTable();
const std::vector<std::string>& PlayerSynopsis();

// The options that override the settings file, as a sentence's list:
// "--speed, --fit, --no-sound and --no-music".
std::string PlayerSettingsOptionNames();

// --- The options every program that plays a scene shares ------------------
// An option means the same in every program that takes it: the player and
// `veldra render` take --speed and --fit from here.

// How the picture meets the screen, as the settings' Stretch and Proportional
// say it: stretched to it, stretched keeping its proportions, or unscaled.
enum class TFitMode { Stretch, Proportional, Center };
const std::vector<std::string>& FitModeWords();  // "stretch", "proportional", "center", in the order above
std::optional<TFitMode> ParseFitMode(const std::string& word);
inline constexpr char kFitModeHelp[] = "stretch, proportional (stretched, proportions kept) or center (unscaled)";

// --speed PCT: the animation speed in percent of normal, from min to max.
TOption SpeedOption(int64_t min, int64_t max, std::string help, std::function<void(int64_t)> set);

}  // namespace veldra
