/*
 * Holds a whole project file in memory and reads it through a bounded byte reader. LoadFromStream
 * takes the fixed part in order (signature, title, description, thumbnail, four waves, area-map
 * runs, picture, single sound, weather), throwing EReadError on any fault there. It then reads the
 * later fields until the file ends or one falls short. DecodeAreaMap expands the stored run list
 * into a map bitmap.
 */
#include "package/uFileLoader.h"

#include <algorithm>
#include <cstring>

#include "core/uJpegCodec.h"
#include "platform/uFileSys.h"

namespace veldra {

TMyStream::TMyStream(const std::string& path) {
  auto data = ReadWholeFile(path, kMaxProjectFileBytes);
  if (!data) throw EReadError("Cannot open project file " + path);
  FData = std::move(*data);
  // The member initializer bound the reader to the still-empty vector, so it is rebuilt here over
  // the data just moved in.
  FReader = TByteReader(FData, "Read beyond end of file");
}

std::span<const uint8_t> TMyStream::ReadBytes(int64_t n) { return FReader.ReadBytes(n); }

int32_t TMyStream::ReadInt() { return FReader.ReadI32(); }

std::string TMyStream::ReadSignature() {
  auto b = ReadBytes(8);
  return std::string(b.begin(), b.end());
}

std::vector<uint8_t> TMyStream::ReadToStream(int64_t n) {
  auto b = ReadBytes(n);
  return std::vector<uint8_t>(b.begin(), b.end());
}

std::string TMyStream::ReadSizedText() {
  const int32_t len = ReadInt();
  auto b = ReadBytes(len);
  return std::string(b.begin(), b.end());
}

void TFileLoader::LoadFromFile(const std::string& path) {
  TMyStream stream(path);
  LoadFromStream(stream);
}

void TFileLoader::LoadFromStream(TMyStream& s) {
  // Every wave is reset first, so waves the file does not reach keep the reader defaults.
  for (auto& w : Waves) w = TWaveParam::ReaderDefaults();
  if (s.ReadSignature() != kProjectSignature) throw EReadError("Incorrect Project File!");
  Title = s.ReadSizedText();
  Description = s.ReadSizedText();
  ThumbnailJpeg = s.ReadToStream(s.ReadInt());
  int32_t w = 0, h = 0;
  // Only checks the JPEG header; the width and height are thrown away.
  ReadJpegSize(ThumbnailJpeg, w, h);  // a bad header fails while the file is read
  s.ReadInt();                        // the count of the four records that follow
  for (int i = 0; i < 4; ++i) Waves[i] = TWaveParam::FromBytes(s.ReadBytes(kWaveRecordSize).first<kWaveRecordSize>());
  const int32_t c = s.ReadInt();
  // The count is checked against the bytes left before anything is resized. For example, c = 1000
  // needs 4000 bytes. The product is taken in 64 bits, so a huge count cannot wrap.
  if (c < 0 || static_cast<uint64_t>(c) * 4 > s.Remaining()) throw EReadError("Read beyond end of file");
  auto runBytes = s.ReadBytes(int64_t{c} * 4);
  AreaMapData.resize(static_cast<size_t>(c));
  for (int32_t i = 0; i < c; ++i) AreaMapData[i] = ReadLE32(runBytes.data() + 4 * i);
  PictureJpeg = s.ReadToStream(s.ReadInt());
  ReadJpegSize(PictureJpeg, w, h);
  SingleSound = s.ReadSizedText();
  Weather = TWeatherParam::FromBytes(s.ReadBytes(kWeatherRecordSize).first<kWeatherRecordSize>());

  // The later part grew over time: each field is read only when every field
  // before it could be, and a field cut short is not taken at all.
  try {
    // A file that ends after the weather record is complete.
    if (s.AtEnd()) return;
    auto soundBytes = s.ReadBytes(int64_t{kSoundCount} * kSoundEntrySize);
    for (int i = 0; i < kSoundCount; ++i)
      Sounds[i] = TSoundEntry::FromBytes(soundBytes.subspan(i * kSoundEntrySize).first<kSoundEntrySize>());
    ObjectsText = s.ReadSizedText();
    BuildSettingsText = s.ReadSizedText();
    const int32_t n = s.ReadInt();
    // The model holds eight waves: records beyond wave 7 are left unread.
    for (int32_t i = 0; i < n && i < kWaveCount - 4; ++i) {
      Waves[4 + i] = TWaveParam::FromBytes(s.ReadBytes(kWaveRecordSize).first<kWaveRecordSize>());
      // This is set after each record, so a record cut short leaves the count of whole records
      // read.
      ExtraWaveCount = i + 1;
    }
  } catch (const EReadError&) {
  }
}

uint32_t AreaCodePixel(int32_t code) {
  static constexpr uint32_t kPixels[10] = {0, 0x0000FF, 0xFF00FF, 0xFF0000, 0xFFFF00, 0x00FF00, 0x00FFFF, 0, 0, 0};
  return code >= 0 && code <= 9 ? kPixels[code] : 0;
}

void DecodeAreaMap(const TDynIntArray& runs, TBitmap32& map) {
  if (runs.size() < 2) throw EReadError("area map run list has fewer than two values");
  const int32_t width = runs[0], height = runs[1];
  if (!BitmapSizeAllowed(width, height))
    throw EReadError("area map with bad dimensions (" + std::to_string(width) + "x" + std::to_string(height) + ")");
  map.SetSize(width, height);
  if (height == 0) throw EReadError("area map with height 0");
  const int64_t total = int64_t{width} * height;
  int64_t pos = 0;
  uint32_t* bits = map.Bits();
  for (size_t i = 2; i < runs.size(); ++i) {
    // Each value packs length × 10 + code. For example, 53 is 5 pixels of code 3, which is
    // 0xFF0000. Lengths of zero or below are skipped.
    const int32_t length = runs[i] / 10;
    if (length <= 0) continue;
    // Checked before the fill, so no write goes past the bitmap.
    if (pos + length > total) throw EReadError("area map runs go past the last pixel");
    std::fill_n(bits + pos, length, AreaCodePixel(runs[i] % 10));
    pos += length;
  }
}

}  // namespace veldra
