// Byte layouts of the records a project file stores: the 32-byte wave record,
// the 24-byte weather record and the 268-byte sound entry.
#include <gtest/gtest.h>

#include <string>

#include "package/uSceneRecords.h"

namespace veldra {
namespace {

// WriteLE32 stores the low byte first: -2 is 0xFFFFFFFE in two's complement, so byte 0 is 0xFE and
// the others are 0xFF. ReadLE32 returns a signed value, so a top byte of 0x80 over zeros reads as
// INT32_MIN, not as a large positive number.
TEST(Records, LittleEndianIntegers) {
  uint8_t b[4];
  WriteLE32(b, -2);
  EXPECT_EQ(b[0], 0xFE);
  EXPECT_EQ(b[1], 0xFF);
  EXPECT_EQ(b[3], 0xFF);
  EXPECT_EQ(ReadLE32(b), -2);
  const uint8_t c[4] = {0x78, 0x56, 0x34, 0x12};
  EXPECT_EQ(ReadLE32(c), 0x12345678);
  const uint8_t top[4] = {0x00, 0x00, 0x00, 0x80};
  EXPECT_EQ(ReadLE32(top), INT32_MIN);
}

// The 32-byte layout: four little-endian integers at 0, 4, 8 and 12, the three flags as single
// bytes at 16 to 18, a filler at 19, Period from 20 (360 is 0x0168, so bytes 20 and 21 are 0x68
// and 0x01), Jitter from 24, reserved at 28, Reflection at 29.
TEST(Records, WaveRecordLayout) {
  TWaveParam w;
  w.Amplitude = 0x01020304;
  w.WaveCount = -1;
  w.Speed = 15;
  w.Direction = 0x0A0B0C0D;
  w.Horizontal = 1;
  w.Vertical = 0;
  w.Perspective = 1;
  w.Period = 360;
  w.Jitter = 7;
  w.Reflection = 1;
  const auto b = w.ToBytes();
  ASSERT_EQ(b.size(), 32u);
  EXPECT_EQ(b[0], 0x04);  // Amplitude, little-endian
  EXPECT_EQ(b[3], 0x01);
  EXPECT_EQ(b[4], 0xFF);         // WaveCount
  EXPECT_EQ(b[8], 15);           // Speed
  EXPECT_EQ(b[12], 0x0D);        // Direction
  EXPECT_EQ(b[16], 1);           // Horizontal
  EXPECT_EQ(b[17], 0);           // Vertical
  EXPECT_EQ(b[18], 1);           // Perspective
  EXPECT_EQ(b[19], 0);           // filler
  EXPECT_EQ(b[20], 360 & 0xFF);  // Period
  EXPECT_EQ(b[21], 360 >> 8);
  EXPECT_EQ(b[24], 7);  // Jitter
  EXPECT_EQ(b[28], 0);  // reserved
  EXPECT_EQ(b[29], 1);  // Reflection
  EXPECT_EQ(b[30], 0);
  EXPECT_EQ(b[31], 0);
  EXPECT_EQ(TWaveParam::FromBytes(b), w);
}

// FromBytes takes Reflection from byte 29 alone; a 1 in the reserved byte 28 leaves it 0.
TEST(Records, WaveReflectionIsByte29NotTheReservedByte28) {
  std::array<uint8_t, kWaveRecordSize> b{};
  b[28] = 1;
  EXPECT_EQ(TWaveParam::FromBytes(b).Reflection, 0);
  b[28] = 0;
  b[29] = 1;
  EXPECT_EQ(TWaveParam::FromBytes(b).Reflection, 1);
  // The three flags are single bytes at 16, 17 and 18.
  b = {};
  // With only byte 17 set, only Vertical reads 1, and Period, which starts at 20, picks up nothing
  // from the flag bytes.
  b[17] = 1;
  const TWaveParam w = TWaveParam::FromBytes(b);
  EXPECT_EQ(w.Horizontal, 0);
  EXPECT_EQ(w.Vertical, 1);
  EXPECT_EQ(w.Perspective, 0);
  EXPECT_EQ(w.Period, 0);
}

// ReaderDefaults is non-zero, while a default-constructed record writes out as 32 zero bytes.
TEST(Records, ReaderDefaultsAndANewWaveIsZero) {
  const TWaveParam d = TWaveParam::ReaderDefaults();
  const int32_t got[] = {d.Amplitude, d.WaveCount,   d.Speed,  d.Direction, d.Horizontal,
                         d.Vertical,  d.Perspective, d.Period, d.Jitter};
  const int32_t expected[] = {6, 17, 15, 1, 0, 1, 1, 360, 0};
  for (size_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(got[i], expected[i]) << "field " << i;
  EXPECT_EQ(d.Reflection, 0);
  EXPECT_EQ(d.Reserved, 0);
  const std::array<uint8_t, kWaveRecordSize> zero{};
  EXPECT_EQ(TWaveParam().ToBytes(), zero);
}

// Offsets 0, 4, ... 20; the -30 checks that a negative value survives the round trip.
TEST(Records, WeatherRecordIsSixIntegersInOrder) {
  const TWeatherParam w{1, 500, 10, -30, 25, 7};
  const auto b = w.ToBytes();
  ASSERT_EQ(b.size(), 24u);
  const int32_t expected[] = {1, 500, 10, -30, 25, 7};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(ReadLE32(&b[4 * i]), expected[i]) << "field " << i;
  EXPECT_EQ(TWeatherParam::FromBytes(b), w);
}

// Name bytes run from 1 to 255 at most, so they end exactly where the three integers begin at 256.
TEST(Records, SoundEntryLayout) {
  TSoundEntry s;
  s.FileName = "C:\\Sounds\\bell.wav";
  s.PlayMode = 2;
  s.Interval = 30;
  s.MaxInterval = -1;
  const auto b = s.ToBytes();
  ASSERT_EQ(b.size(), 268u);
  EXPECT_EQ(b[0], s.FileName.size());  // length byte, then the characters
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[1]), s.FileName.size()), s.FileName);
  EXPECT_EQ(ReadLE32(&b[256]), 2);
  EXPECT_EQ(ReadLE32(&b[260]), 30);
  EXPECT_EQ(ReadLE32(&b[264]), -1);
  EXPECT_EQ(TSoundEntry::FromBytes(b), s);
}

TEST(Records, SoundNameTakesOnlyItsLengthAndIsCappedAt255) {
  std::array<uint8_t, kSoundEntrySize> b{};
  b[0] = 3;
  for (int i = 1; i <= 255; ++i) b[i] = 'x';  // bytes after the length mean nothing
  b[1] = 'a';
  b[2] = 'b';
  b[3] = 'c';
  EXPECT_EQ(TSoundEntry::FromBytes(b).FileName, "abc");
  b[0] = 0;
  EXPECT_EQ(TSoundEntry::FromBytes(b).FileName, "");  // an empty entry
  b[0] = 255;
  EXPECT_EQ(TSoundEntry::FromBytes(b).FileName.size(), 255u);

  // ToBytes cuts the 300-character name to 255, the most a length byte can hold, so PlayMode at
  // 256 is not overwritten.
  TSoundEntry longName;
  longName.FileName = std::string(300, 'n');
  longName.PlayMode = 1;
  const auto out = longName.ToBytes();
  EXPECT_EQ(out[0], 255);
  EXPECT_EQ(ReadLE32(&out[256]), 1);  // the name does not run into PlayMode
  EXPECT_EQ(TSoundEntry::FromBytes(out).FileName, std::string(255, 'n'));
}

}  // namespace
}  // namespace veldra
