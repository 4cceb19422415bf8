// The records a project file stores and the engine reads: water waves,
// weather and sound entries, with their fixed byte layouts.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "package/uPackageNames.h"

namespace veldra {

// A growable array of 32-bit signed integers (the wave-area run list).
using TDynIntArray = std::vector<int32_t>;

inline constexpr int kWaveCount = 8;
inline constexpr size_t kWaveRecordSize = 32;
inline constexpr size_t kWeatherRecordSize = 24;
inline constexpr size_t kSoundEntrySize = 268;

// One water wave; a new record is all zeros.
struct TWaveParam {
  int32_t Amplitude = 0;
  int32_t WaveCount = 0;
  int32_t Speed = 0;
  int32_t Direction = 0;
  uint8_t Horizontal = 0;
  uint8_t Vertical = 0;
  uint8_t Perspective = 0;
  uint8_t Filler = 0;
  int32_t Period = 0;
  int32_t Jitter = 0;
  uint8_t Reserved = 0;
  uint8_t Reflection = 0;
  uint16_t Filler2 = 0;

  // The values a reader gives every wave before it reads a file.
  static TWaveParam ReaderDefaults();
  static TWaveParam FromBytes(std::span<const uint8_t, kWaveRecordSize> bytes);
  std::array<uint8_t, kWaveRecordSize> ToBytes() const;
  bool operator==(const TWaveParam&) const = default;
};

// Snow or rain; a new record is all zeros.
struct TWeatherParam {
  int32_t Kind = 0;  // 0 none, 1 snow, 2 rain
  int32_t Count = 0;
  int32_t Speed = 0;  // index into the speed table
  int32_t Angle = 0;
  int32_t Length = 0;
  int32_t Opacity = 0;

  static TWeatherParam FromBytes(std::span<const uint8_t, kWeatherRecordSize> bytes);
  std::array<uint8_t, kWeatherRecordSize> ToBytes() const;
  bool operator==(const TWeatherParam&) const = default;
};

enum : int32_t { kWeatherNone = 0, kWeatherSnow = 1, kWeatherRain = 2 };

// One sound entry; an empty FileName marks an empty entry.
struct TSoundEntry {
  std::string FileName;  // at most 255 characters
  int32_t PlayMode = 0;  // 0 loop, 1 random interval, 2 fixed interval
  int32_t Interval = 0;
  int32_t MaxInterval = 0;

  static TSoundEntry FromBytes(std::span<const uint8_t, kSoundEntrySize> bytes);
  std::array<uint8_t, kSoundEntrySize> ToBytes() const;
  bool operator==(const TSoundEntry&) const = default;
};

int32_t ReadLE32(const uint8_t* p);
void WriteLE32(uint8_t* p, int32_t v);

}  // namespace veldra
