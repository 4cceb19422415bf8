// The per-program settings file: "Config" section of an INI file named after
// the program. On Windows it lies next to the program; elsewhere each user has
// their own under the XDG configuration folder, and the file next to the
// program is only read while the user has none (savers are installed in system
// folders users cannot write). The saver reads it at start-up, the
// configuration dialog reads it when it opens and writes it on OK.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace veldra {

inline constexpr char kSettingsSection[] = "Config";
inline constexpr size_t kMaxSettingsBytes = size_t{1} << 20;
// The folder of the per-user files inside the user's configuration folder.
inline constexpr char kUserSettingsFolder[] = "veldra";

struct TSettings {
  int32_t Speed = 100;
  bool Stretch = true;
  bool Proportional = false;
  bool Sound = true;
  bool Music = true;
  bool operator==(const TSettings&) const = default;
};

// Values given on the command line, which win over the file's; unset ones
// leave the file's value.
struct TSettingsOverrides {
  std::optional<int32_t> Speed;
  std::optional<bool> Stretch;
  std::optional<bool> Proportional;
  std::optional<bool> Sound;
  std::optional<bool> Music;
  bool operator==(const TSettingsOverrides&) const = default;
};

TSettings ApplyOverrides(TSettings settings, const TSettingsOverrides& overrides);

class ESettingsWrite : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The settings file's name: the program's file name cut before its last dot,
// or the whole name when it has no dot (a leading dot starts no extension),
// + ".ini".
std::string SettingsFileName(const std::string& programPath);

enum class TSettingsRule {
  BesideProgram,  // Windows: the program's folder
  PerUser         // the user's XDG configuration folder, the program's folder as the fall-back
};

using TSettingsEnv = std::function<std::optional<std::string>(const std::string& name)>;

struct TSettingsFiles {
  std::string UserFile;      // read first and written; the file beside the program where users have none
  std::string FallbackFile;  // read when UserFile does not exist; empty when there is no other
  bool operator==(const TSettingsFiles&) const = default;
};

// The files of a program under a rule. PerUser: $XDG_CONFIG_HOME/veldra/, or
// $HOME/.config/veldra/ when that is unset or not an absolute path; with
// neither, the file beside the program alone.
TSettingsFiles SettingsFilesFor(const std::string& programPath, TSettingsRule rule, const TSettingsEnv& getEnv);

// This system's rule with the process's environment.
TSettingsFiles SettingsFiles(const std::string& programPath);
// The file written: the per-user one (beside the program on Windows).
std::string SettingsPath(const std::string& programPath);
// The file read: the per-user one when it exists, else the one beside the program.
std::string SettingsReadPath(const std::string& programPath);

// Reads the five keys with their defaults; "Music" defaults to musicDefault.
// Never fails: a missing or unreadable file gives the defaults.
TSettings ReadSettings(const std::string& settingsPath, bool musicDefault);

// Writes "Speed", "Stretch", "Proportional", "Sound", "Music" in this order,
// each as its own replace of the whole file, keeping every other line. A new
// file has the system's line ends (CR LF on Windows, LF elsewhere); an
// existing file keeps its own. A
// missing folder on the way to the file is made first (the per-user folder
// does not exist before the first write). Throws
// ESettingsWrite("Unable to write to <path>") at the first failure.
void WriteSettings(const std::string& settingsPath, const TSettings& settings);

}  // namespace veldra
