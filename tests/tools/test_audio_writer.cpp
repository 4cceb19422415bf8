// The WAVE and MIDI writers of the tools: small files compared byte for byte
// with layouts written out by hand, then values out of their fields refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "uAudioWriter.h"

namespace veldra {
namespace {

TEST(AudioWriter, WritesA16BitPcmWave) {
  const std::vector<int16_t> samples = {1, -1, 0x1234, -32768};  // two stereo frames
  const std::vector<uint8_t> expected = {
      'R',  'I',  'F',  'F',  46,   0,    0,    0,     // RIFF, 4 + 26 + 8 + 8 data bytes = 46
      'W',  'A',  'V',  'E',                           //
      'f',  'm',  't',  ' ',  18,   0,    0,    0,     // fmt chunk of 18 bytes
      1,    0,                                         // PCM
      2,    0,                                         // two channels
      0x44, 0xAC, 0,    0,                             // 44100 Hz
      0x10, 0xB1, 2,    0,                             // 44100 * 4 = 176400 bytes a second
      4,    0,                                         // block align: 2 channels * 2 bytes
      16,   0,                                         // bits per sample
      0,    0,                                         // cbSize
      'd',  'a',  't',  'a',  8,    0,    0,    0,     // data chunk of 8 bytes
      1,    0,    0xFF, 0xFF, 0x34, 0x12, 0x00, 0x80,  // the samples, low byte first
  };
  EXPECT_EQ(EncodeWave16(samples, 2, 44100), expected);
}

// Two notes, the second starting on the tick the first ends, on another
// channel; its length of 200 needs two bytes of delta time.
TEST(AudioWriter, WritesAFormatZeroMidiFile) {
  TMidiPiece piece;
  piece.TicksPerQuarter = 96;
  piece.MicrosPerQuarter = 600000;  // 0x0927C0: 100 beats a minute
  piece.Programs = {{0, 73}};
  piece.Notes = {{96, 200, 64, 90, 1}, {0, 96, 60, 100, 0}};  // given out of order
  const std::vector<uint8_t> expected = {
      'M',  'T',  'h',  'd',  0,    0,    0,    6,   // header of 6 bytes
      0,    0,    0,    1,    0,    96,              // format 0, one track, 96 ticks a quarter
      'M',  'T',  'r',  'k',  0,    0,    0,    31,  // track of 31 bytes
      0,    0xFF, 0x51, 3,    0x09, 0x27, 0xC0,      // tempo
      0,    0xC0, 73,                                // channel 0 plays program 73
      0,    0x90, 60,   100,                         // tick 0: key 60 on
      96,   0x80, 60,   0x40,                        // tick 96: key 60 off first,
      0,    0x91, 64,   90,                          //   then key 64 on, channel 1
      0x81, 0x48, 0x81, 64,   0x40,                  // 200 = 1 * 128 + 72 ticks later: key 64 off
      0,    0xFF, 0x2F, 0,                           // end of track
  };
  EXPECT_EQ(EncodeMidi(piece), expected);
}

TEST(AudioWriter, RefusesValuesOutOfTheirFields) {
  const std::vector<int16_t> three = {1, 2, 3};
  EXPECT_THROW(EncodeWave16(three, 0, 22050), std::invalid_argument);
  EXPECT_THROW(EncodeWave16(three, 1, 0), std::invalid_argument);
  EXPECT_THROW(EncodeWave16(three, 2, 22050), std::invalid_argument);  // one frame and a half

  const TMidiNote good{0, 10, 60, 64, 0};
  auto withNote = [](TMidiNote n) {
    TMidiPiece p;
    p.Notes = {n};
    return p;
  };
  std::vector<TMidiPiece> bad = {
      withNote({0, 10, 128, 64, 0}),          // key
      withNote({0, 10, 60, 0, 0}),            // velocity 0 would be a note-off
      withNote({0, 10, 60, 128, 0}),          // velocity
      withNote({0, 10, 60, 64, 16}),          // channel
      withNote({0, 0, 60, 64, 0}),            // no length
      withNote({0x10000000, 10, 60, 64, 0}),  // a delta time over four bytes
  };
  TMidiPiece p = withNote(good);
  p.Programs = {{0, 128}};
  bad.push_back(p);
  p = withNote(good);
  p.TicksPerQuarter = 0;
  bad.push_back(p);
  p = withNote(good);
  p.MicrosPerQuarter = 0x1000000;
  bad.push_back(p);
  for (size_t i = 0; i < bad.size(); ++i) EXPECT_THROW(EncodeMidi(bad[i]), std::invalid_argument) << i;
  EXPECT_NO_THROW(EncodeMidi(withNote(good)));
}

}  // namespace
}  // namespace veldra
