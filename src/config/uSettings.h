// The per-program settings file: "Config" section of an INI file next to the
// program, named after it. The saver reads it at start-up, the configuration
// dialog reads it when it opens and writes it on OK.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace veldra {

inline constexpr char kSettingsSection[] = "Config";
inline constexpr size_t kMaxSettingsBytes = size_t{1} << 20;

struct TSettings {
  int32_t Speed = 100;
  bool Stretch = true;
  bool Proportional = false;
  bool Sound = true;
  bool Music = true;
  bool operator==(const TSettings&) const = default;
};

class ESettingsWrite : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The program's folder + its file name cut before the last dot + ".ini".
std::string SettingsPath(const std::string& programPath);

// Reads the five keys with their defaults; "Music" defaults to musicDefault.
// Never fails: a missing or unreadable file gives the defaults.
TSettings ReadSettings(const std::string& settingsPath, bool musicDefault);

// Writes "Speed", "Stretch", "Proportional", "Sound", "Music" in this order,
// each as its own replace of the whole file, keeping every other line.
// Throws ESettingsWrite("Unable to write to <path>") at the first failure.
void WriteSettings(const std::string& settingsPath, const TSettings& settings);

}  // namespace veldra
