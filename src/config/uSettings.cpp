#include "config/uSettings.h"

#include "core/uIniText.h"
#include "core/uPaths.h"
#include "platform/uFileSys.h"

namespace veldra {
namespace {

std::string ReadText(const std::string& path) {
  auto data = ReadWholeFile(path, kMaxSettingsBytes);
  return data ? std::string(data->begin(), data->end()) : std::string();
}

}  // namespace

std::string SettingsPath(const std::string& programPath) {
  std::string name = ExtractFileName(programPath);
  const size_t dot = name.rfind('.');
  const std::string stem = dot == std::string::npos ? std::string() : name.substr(0, dot);
  return ExtractFilePath(programPath) + stem + ".ini";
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
    const std::string text = SetIniValue(current, kSettingsSection, key, value);
    if (!ReplaceFileAtomically(settingsPath, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size())))
      throw ESettingsWrite("Unable to write to " + settingsPath);
  }
}

}  // namespace veldra
