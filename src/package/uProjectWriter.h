// The writers, inverse of the readers: a project file and a package. The
// `veldra pack` tool and the test fixtures build scenes through them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/uBitmap32.h"
#include "package/uSceneRecords.h"

namespace veldra {

// How far a project file goes: older files end after the weather record or
// after one of the later fields.
enum class TProjectForm { EndAfterWeather, EndAfterSounds, EndAfterObjects, EndAfterBuildSettings, Current };

struct TProjectFileData {
  std::string Title;
  std::string Description;
  std::vector<uint8_t> ThumbnailJpeg;
  std::vector<uint8_t> PictureJpeg;
  std::array<TWaveParam, kWaveCount> Waves = DefaultWaves();
  TDynIntArray AreaMapData;
  std::string SingleSound;
  TWeatherParam Weather;
  std::array<TSoundEntry, kSoundCount> Sounds;
  std::string ObjectsText;
  std::string BuildSettingsText;
  // Records written in the last field, for waves 4 ..; more than four are
  // written as given (a reader keeps the first four).
  int32_t ExtraWaveCount = 4;
  TProjectForm Form = TProjectForm::Current;

  static std::array<TWaveParam, kWaveCount> DefaultWaves();
};

std::vector<uint8_t> WriteProjectFile(const TProjectFileData& data);

// A run list for a map of area codes (0..9 per pixel, any other value as 0).
TDynIntArray EncodeAreaMap(int32_t width, int32_t height, const std::vector<uint8_t>& codes);
// The area code whose colour an image pixel (0xRRGGBB) shows: red 1,
// fuchsia 2, blue 3, aqua 4, lime 5, yellow 6; any other colour 0.
int32_t AreaCodeOfImageColor(uint32_t rgb);

struct TPackageEntry {
  std::string Name;
  std::vector<uint8_t> Data;
};

// The header text naming every entry, entry 0 being the header itself.
std::string BuildPackageHeader(const std::vector<std::string>& names, bool music, const std::string& musicFile,
                               bool sound);
// Marker, count and length-prefixed entries exactly as given (entry 0 must be the header).
std::vector<uint8_t> WritePackageBytes(const std::vector<std::vector<uint8_t>>& entries);
// A whole package: the header built from the names, then the project file and the resources.
std::vector<uint8_t> WritePackage(const std::vector<TPackageEntry>& entries, bool music, const std::string& musicFile,
                                  bool sound);

}  // namespace veldra
