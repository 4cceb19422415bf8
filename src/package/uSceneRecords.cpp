/*
 * Converts the wave, weather and sound records to and from fixed little-endian byte layouts. Each
 * FromBytes reads the same offsets its ToBytes writes, so a record round-trips unchanged.
 * ReaderDefaults gives the wave values a reader starts from.
 */
#include "package/uSceneRecords.h"

#include <algorithm>

namespace veldra {

// The bytes are assembled unsigned and then cast, so FF FF FF FF reads as -1.
int32_t ReadLE32(const uint8_t* p) {
  return static_cast<int32_t>(uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24));
}

// Converting to uint32 keeps the two's-complement bits, so -1 writes FF FF FF FF.
void WriteLE32(uint8_t* p, int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  p[0] = static_cast<uint8_t>(u);
  p[1] = static_cast<uint8_t>(u >> 8);
  p[2] = static_cast<uint8_t>(u >> 16);
  p[3] = static_cast<uint8_t>(u >> 24);
}

TWaveParam TWaveParam::ReaderDefaults() {
  TWaveParam w;
  w.Amplitude = 6;
  w.WaveCount = 17;
  w.Speed = 15;
  w.Direction = 1;
  w.Horizontal = 0;
  w.Vertical = 1;
  w.Perspective = 1;
  w.Period = 360;
  w.Jitter = 0;
  return w;
}

// The layout is: int32 values at 0, 4, 8 and 12; single bytes at 16 to 19; int32 values at 20 and
// 24; bytes at 28 and 29; and a little-endian uint16 at 30.
TWaveParam TWaveParam::FromBytes(std::span<const uint8_t, kWaveRecordSize> b) {
  TWaveParam w;
  w.Amplitude = ReadLE32(&b[0]);
  w.WaveCount = ReadLE32(&b[4]);
  w.Speed = ReadLE32(&b[8]);
  w.Direction = ReadLE32(&b[12]);
  w.Horizontal = b[16];
  w.Vertical = b[17];
  w.Perspective = b[18];
  w.Filler = b[19];
  w.Period = ReadLE32(&b[20]);
  w.Jitter = ReadLE32(&b[24]);
  w.Reserved = b[28];
  w.Reflection = b[29];
  w.Filler2 = static_cast<uint16_t>(b[30] | (b[31] << 8));
  return w;
}

std::array<uint8_t, kWaveRecordSize> TWaveParam::ToBytes() const {
  std::array<uint8_t, kWaveRecordSize> b{};
  WriteLE32(&b[0], Amplitude);
  WriteLE32(&b[4], WaveCount);
  WriteLE32(&b[8], Speed);
  WriteLE32(&b[12], Direction);
  b[16] = Horizontal;
  b[17] = Vertical;
  b[18] = Perspective;
  b[19] = Filler;
  WriteLE32(&b[20], Period);
  WriteLE32(&b[24], Jitter);
  b[28] = Reserved;
  b[29] = Reflection;
  b[30] = static_cast<uint8_t>(Filler2);
  b[31] = static_cast<uint8_t>(Filler2 >> 8);
  return b;
}

// The six int32 values fill the members in declaration order, Kind through Opacity, matching
// ToBytes.
TWeatherParam TWeatherParam::FromBytes(std::span<const uint8_t, kWeatherRecordSize> b) {
  return {ReadLE32(&b[0]), ReadLE32(&b[4]), ReadLE32(&b[8]), ReadLE32(&b[12]), ReadLE32(&b[16]), ReadLE32(&b[20])};
}

std::array<uint8_t, kWeatherRecordSize> TWeatherParam::ToBytes() const {
  std::array<uint8_t, kWeatherRecordSize> b{};
  const int32_t v[6] = {Kind, Count, Speed, Angle, Length, Opacity};
  for (int i = 0; i < 6; ++i) WriteLE32(&b[4 * i], v[i]);
  return b;
}

TSoundEntry TSoundEntry::FromBytes(std::span<const uint8_t, kSoundEntrySize> b) {
  TSoundEntry s;
  // Byte 0 holds the name length, and the name bytes start at byte 1. A length of at most 255
  // stays within bytes 1 to 255, before the integers at 256.
  s.FileName.assign(reinterpret_cast<const char*>(&b[1]), b[0]);
  s.PlayMode = ReadLE32(&b[256]);
  s.Interval = ReadLE32(&b[260]);
  s.MaxInterval = ReadLE32(&b[264]);
  return s;
}

std::array<uint8_t, kSoundEntrySize> TSoundEntry::ToBytes() const {
  std::array<uint8_t, kSoundEntrySize> b{};
  // A longer name is cut to kMaxSoundFileName, and unused name bytes stay zero.
  const size_t n = std::min(FileName.size(), kMaxSoundFileName);
  b[0] = static_cast<uint8_t>(n);
  std::copy_n(FileName.begin(), n, b.begin() + 1);
  WriteLE32(&b[256], PlayMode);
  WriteLE32(&b[260], Interval);
  WriteLE32(&b[264], MaxInterval);
  return b;
}

}  // namespace veldra
