/*
 * Builds the byte forms that the readers take apart: the project file field by field in a fixed
 * order, area-map run lists, the package header text, and the package bytes. Every integer is
 * 32-bit little-endian through WriteLE32. Every variable-length field is written by PutSized as a
 * length followed by its bytes.
 */
#include "package/uProjectWriter.h"

#include <cstring>
#include <limits>

#include "package/uFileLoader.h"
#include "package/uPackageNames.h"
#include "package/uPackageReader.h"

namespace veldra {
namespace {

void PutInt(std::vector<uint8_t>& out, int32_t v) {
  uint8_t b[4];
  WriteLE32(b, v);
  out.insert(out.end(), b, b + 4);
}

template <typename Bytes>
void PutBytes(std::vector<uint8_t>& out, const Bytes& bytes) {
  // Appended by resize and copy: GCC 12 warns falsely on a ranged insert here.
  const size_t old = out.size();
  out.resize(old + bytes.size());
  if (bytes.size() > 0) std::memcpy(out.data() + old, bytes.data(), bytes.size());
}

template <typename Bytes>
void PutSized(std::vector<uint8_t>& out, const Bytes& bytes) {
  PutInt(out, static_cast<int32_t>(bytes.size()));
  PutBytes(out, bytes);
}

}  // namespace

std::array<TWaveParam, kWaveCount> TProjectFileData::DefaultWaves() {
  std::array<TWaveParam, kWaveCount> w;
  w.fill(TWaveParam::ReaderDefaults());
  return w;
}

// The order is: the signature with no length, title, description, thumbnail, a wave count of 4 and
// four wave records, the area-map count and its integers, the picture, the single sound, and
// weather. Form then stops after weather, sounds, objects or build settings.
std::vector<uint8_t> WriteProjectFile(const TProjectFileData& d) {
  std::vector<uint8_t> out;
  PutBytes(out, std::string_view(kProjectSignature));
  PutSized(out, d.Title);
  PutSized(out, d.Description);
  PutSized(out, d.ThumbnailJpeg);
  PutInt(out, 4);
  for (int i = 0; i < 4; ++i) PutBytes(out, d.Waves[i].ToBytes());
  PutInt(out, static_cast<int32_t>(d.AreaMapData.size()));
  for (int32_t v : d.AreaMapData) PutInt(out, v);
  PutSized(out, d.PictureJpeg);
  PutSized(out, d.SingleSound);
  PutBytes(out, d.Weather.ToBytes());
  if (d.Form == TProjectForm::EndAfterWeather) return out;
  for (const auto& s : d.Sounds) PutBytes(out, s.ToBytes());
  if (d.Form == TProjectForm::EndAfterSounds) return out;
  PutSized(out, d.ObjectsText);
  if (d.Form == TProjectForm::EndAfterObjects) return out;
  PutSized(out, d.BuildSettingsText);
  if (d.Form == TProjectForm::EndAfterBuildSettings) return out;
  PutInt(out, d.ExtraWaveCount);
  // Extra records start at wave 4 and wrap modulo kWaveCount. With ExtraWaveCount 6, waves 4, 5,
  // 6, 7, 0 and 1 are written.
  for (int32_t i = 0; i < d.ExtraWaveCount; ++i) PutBytes(out, d.Waves[(4 + i) % kWaveCount].ToBytes());
  return out;
}

// The list starts with width and height, then one value per run: length × 10 + code. Codes
// {3,3,3,0,12} give {w, h, 33, 20}, because 12 counts as 0 and joins the run of the 0 before it.
TDynIntArray EncodeAreaMap(int32_t width, int32_t height, const std::vector<uint8_t>& codes) {
  TDynIntArray runs = {width, height};
  // A run value is length x 10 + code in 32 bits, so very long runs are split.
  constexpr int64_t kMaxRun = std::numeric_limits<int32_t>::max() / 10;
  size_t i = 0;
  while (i < codes.size()) {
    const uint8_t code = codes[i] <= 9 ? codes[i] : 0;
    size_t j = i + 1;
    while (j < codes.size() && (codes[j] <= 9 ? codes[j] : 0) == code && static_cast<int64_t>(j - i) < kMaxRun) ++j;
    runs.push_back(static_cast<int32_t>((j - i) * 10 + code));
    i = j;
  }
  return runs;
}

// The top byte is masked off, and only these exact colours give a code.
int32_t AreaCodeOfImageColor(uint32_t rgb) {
  switch (rgb & 0xFFFFFF) {
    case 0xFF0000:
      return 1;  // red
    case 0xFF00FF:
      return 2;  // fuchsia
    case 0x0000FF:
      return 3;  // blue
    case 0x00FFFF:
      return 4;  // aqua
    case 0x00FF00:
      return 5;  // lime
    case 0xFFFF00:
      return 6;  // yellow
    default:
      return 0;
  }
}

// Lines end in CR LF. ResCount is names.size(), which counts the header itself, and entry k's key
// comes from HeaderEntryKey(k).
std::string BuildPackageHeader(const std::vector<std::string>& names, bool music, const std::string& musicFile,
                               bool sound) {
  auto line = [](std::string_view key, const std::string& value) { return std::string(key) + "=" + value + "\r\n"; };
  std::string h = "[";  // built by appends: GCC 12 warns falsely on "[" + name + "]"
  h.append(kHeaderSection).append("]\r\n");
  h += line(kHeaderResCountKey, std::to_string(names.size()));
  for (size_t k = 0; k < names.size(); ++k) h += line(HeaderEntryKey(static_cast<int32_t>(k)), names[k]);
  h += line(kHeaderMusicKey, music ? "1" : "0");
  h += line(kHeaderMusicFileKey, musicFile);
  h += line(kHeaderSoundKey, sound ? "1" : "0");
  return h;
}

std::vector<uint8_t> WritePackageBytes(const std::vector<std::vector<uint8_t>>& entries) {
  std::vector<uint8_t> out;
  PutBytes(out, PackageMarker());
  PutInt(out, static_cast<int32_t>(entries.size()));
  for (const auto& e : entries) PutSized(out, e);
  return out;
}

// The header is entry 0 under kHeaderFileName, so the first given entry becomes entry 1, which is
// where the extractor loads the project from.
std::vector<uint8_t> WritePackage(const std::vector<TPackageEntry>& entries, bool music, const std::string& musicFile,
                                  bool sound) {
  std::vector<std::string> names = {kHeaderFileName};
  for (const auto& e : entries) names.push_back(e.Name);
  const std::string header = BuildPackageHeader(names, music, musicFile, sound);
  std::vector<std::vector<uint8_t>> all = {std::vector<uint8_t>(header.begin(), header.end())};
  for (const auto& e : entries) all.push_back(e.Data);
  return WritePackageBytes(all);
}

}  // namespace veldra
