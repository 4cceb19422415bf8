// The project-file reader: a bounded byte stream over the file and the loader
// that takes a fixed first part every file has, then the later fields one
// after another until the file ends, plus the decoding of the wave-area map.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/uBitmap32.h"
#include "core/uByteReader.h"
#include "package/uSceneRecords.h"

namespace veldra {

inline constexpr char kProjectSignature[] = "QV060697";
// Largest project file read; the pictures inside are capped again when decoded.
inline constexpr size_t kMaxProjectFileBytes = size_t{512} << 20;

// A file read as a plain sequence of bytes. The whole file is held in memory
// (capped), so every length is checked against what is left before anything
// is allocated.
class TMyStream {
 public:
  // Opens an existing file for reading; throws EReadError when it cannot.
  explicit TMyStream(const std::string& path);
  explicit TMyStream(std::vector<uint8_t> data) : FData(std::move(data)) {}
  TMyStream(const TMyStream&) = delete;
  TMyStream& operator=(const TMyStream&) = delete;

  // Reads exactly n bytes; throws "Read beyond end of file" when fewer are left
  // (a negative n counts as more than are left) and then consumes nothing.
  std::span<const uint8_t> ReadBytes(int64_t n);
  int32_t ReadInt();
  std::string ReadSignature();
  std::vector<uint8_t> ReadToStream(int64_t n);
  std::string ReadSizedText();
  bool AtEnd() const { return FReader.AtEnd(); }
  size_t Remaining() const { return FReader.Remaining(); }

 private:
  std::vector<uint8_t> FData;
  TByteReader FReader{FData, "Read beyond end of file"};
};

class TFileLoader {
 public:
  // Reads one project file. Throws on any failure in the fixed part; stops
  // silently, keeping what was read, anywhere in the later part.
  void LoadFromFile(const std::string& path);
  void LoadFromStream(TMyStream& stream);

  TDynIntArray AreaMapData;
  std::vector<uint8_t> PictureJpeg;
  std::vector<uint8_t> ThumbnailJpeg;
  TWeatherParam Weather;
  std::array<TWaveParam, kWaveCount> Waves;
  std::array<TSoundEntry, kSoundCount> Sounds;
  std::string ObjectsText;
  std::string Title;
  std::string Description;
  std::string SingleSound;
  std::string BuildSettingsText;
  // How many extra wave records (for waves 4 ..) the file held; for tools.
  int32_t ExtraWaveCount = 0;
};

// Area codes 1..6 and the map pixel value that names each (0 for codes 0 and 7..9).
uint32_t AreaCodePixel(int32_t code);

// Decodes a run list into a map bitmap. Throws EReadError for fewer than two
// values, a bad size or runs past the last pixel; the bitmap is then left as
// sized by the list (or untouched when the size itself is bad).
void DecodeAreaMap(const TDynIntArray& runs, TBitmap32& map);

}  // namespace veldra
