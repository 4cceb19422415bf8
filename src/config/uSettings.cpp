#include "config/uSettings.h"

#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "core/uIniText.h"
#include "core/uPaths.h"
#include "platform/uFileSys.h"

namespace veldra {
namespace {

std::string ReadText(const std::string& path) {
  auto data = ReadWholeFile(path, kMaxSettingsBytes);
  return data ? std::string(data->begin(), data->end()) : std::string();
}

// The configuration folder the XDG rules name, without a trailing separator;
// empty when the environment names none. Relative paths do not count.
std::string UserConfigFolder(const TSettingsEnv& getEnv) {
  const auto absolute = [](const std::optional<std::string>& value) { return value && value->starts_with('/'); };
  if (!getEnv) return {};
  if (auto xdg = getEnv("XDG_CONFIG_HOME"); absolute(xdg)) return *xdg;
  if (auto home = getEnv("HOME"); absolute(home)) return (*home == "/" ? std::string() : *home) + "/.config";
  return {};
}

// A new settings file takes the system's own line ends; an existing one keeps its own.
#ifdef _WIN32
constexpr std::string_view kLineEnd = "\r\n";
#else
constexpr std::string_view kLineEnd = "\n";
#endif

std::optional<std::string> ProcessEnv(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value ? std::optional<std::string>(value) : std::nullopt;
}

}  // namespace

TSettings ApplyOverrides(TSettings s, const TSettingsOverrides& o) {
  if (o.Speed) s.Speed = *o.Speed;
  if (o.Stretch) s.Stretch = *o.Stretch;
  if (o.Proportional) s.Proportional = *o.Proportional;
  if (o.Sound) s.Sound = *o.Sound;
  if (o.Music) s.Music = *o.Music;
  return s;
}

std::string SettingsFileName(const std::string& programPath) {
  const std::string name = ExtractFileName(programPath);
  const size_t dot = name.rfind('.');
  // Without this every program without an extension in a folder would share ".ini".
  const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  return stem + ".ini";
}

TSettingsFiles SettingsFilesFor(const std::string& programPath, TSettingsRule rule, const TSettingsEnv& getEnv) {
  const std::string beside = ExtractFilePath(programPath) + SettingsFileName(programPath);
  if (rule == TSettingsRule::BesideProgram) return {beside, {}};
  const std::string folder = UserConfigFolder(getEnv);
  if (folder.empty()) return {beside, {}};
  return {folder + "/" + kUserSettingsFolder + "/" + SettingsFileName(programPath), beside};
}

TSettingsFiles SettingsFiles(const std::string& programPath) {
#ifdef _WIN32
  return SettingsFilesFor(programPath, TSettingsRule::BesideProgram, ProcessEnv);
#else
  return SettingsFilesFor(programPath, TSettingsRule::PerUser, ProcessEnv);
#endif
}

std::string SettingsPath(const std::string& programPath) { return SettingsFiles(programPath).UserFile; }

std::string SettingsReadPath(const std::string& programPath) {
  const TSettingsFiles files = SettingsFiles(programPath);
  if (files.FallbackFile.empty() || FileExists(files.UserFile)) return files.UserFile;
  return files.FallbackFile;
}

TSettings ReadSettings(const std::string& settingsPath, bool musicDefault) {
  const TIniText ini(ReadText(settingsPath), TQuoteRule::StripOuterPair);
  TSettings s;
  s.Speed = ini.ReadInteger(kSettingsSection, "Speed", 100);
  s.Stretch = ini.ReadBool(kSettingsSection, "Stretch", true);
  s.Proportional = ini.ReadBool(kSettingsSection, "Proportional", false);
  s.Sound = ini.ReadBool(kSettingsSection, "Sound", true);
  s.Music = ini.ReadBool(kSettingsSection, "Music", musicDefault);
  return s;
}

void WriteSettings(const std::string& settingsPath, const TSettings& settings) {
  const std::string folder = ExtractFilePath(settingsPath);
  if (!folder.empty()) {
    // An existing folder is left as it is; one that cannot be made shows as the write failing.
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
  }
  const std::pair<const char*, std::string> keys[] = {
      {"Speed", std::to_string(settings.Speed)},
      {"Stretch", settings.Stretch ? "1" : "0"},
      {"Proportional", settings.Proportional ? "1" : "0"},
      {"Sound", settings.Sound ? "1" : "0"},
      {"Music", settings.Music ? "1" : "0"},
  };
  for (const auto& [key, value] : keys) {
    // A file that exists but cannot be read must not be replaced by one holding only our keys.
    const bool exists = FileExists(settingsPath);
    auto old = ReadWholeFile(settingsPath, kMaxSettingsBytes);
    if (exists && !old) throw ESettingsWrite("Unable to write to " + settingsPath);
    const std::string current = old ? std::string(old->begin(), old->end()) : std::string();
    const std::string text = SetIniValue(current, kSettingsSection, key, value, kLineEnd);
    if (!ReplaceFileAtomically(settingsPath, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size())))
      throw ESettingsWrite("Unable to write to " + settingsPath);
  }
}

}  // namespace veldra
