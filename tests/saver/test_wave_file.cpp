// The WAV reader: well-formed files with chunks in any order and chunks to
// step over, then a table of malformed files that each fail with a message
// naming the fault, the sample formats both players play and those they do
// not, and reading from disk.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <type_traits>
#include <vector>

#include "core/uBadInput.h"
#include "fake_audio.h"
#include "saver/uWaveFile.h"
#include "support/temp_folder.h"

namespace veldra {
namespace {

// A damaged sound is bad input like any reader's, for the boundaries that take any.
static_assert(std::is_base_of_v<EBadInput, EWaveFile>);

std::vector<uint8_t> Bytes(std::initializer_list<uint8_t> b) { return b; }

// The 18-byte format of the fixtures: 16-bit mono PCM at 22050 Hz, cbSize 0.
std::vector<uint8_t> Fmt18() {
  auto f = FmtBody(1, 1, 22050, 16);
  PutLe(f, 0, 2);  // cbSize
  return f;
}

std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(WaveFile, ReadsTheFormatFieldsAndTheSamples) {
  // Stereo 8-bit at 11025 Hz: block align 2 * 8 / 8 = 2, 11025 * 2 = 22050 bytes a second.
  auto fmt = FmtBody(1, 2, 11025, 8);
  PutLe(fmt, 0, 2);  // cbSize
  const auto data = Bytes({1, 2, 3, 4, 5, 6});
  const TWaveData w = ParseWave(Riff({{"fmt ", fmt}, {"data", data}}));
  EXPECT_EQ(w.Format.FormatTag, 1);
  EXPECT_EQ(w.Format.Channels, 2);
  EXPECT_EQ(w.Format.SamplesPerSec, 11025u);
  EXPECT_EQ(w.Format.AvgBytesPerSec, 22050u);
  EXPECT_EQ(w.Format.BlockAlign, 2);
  EXPECT_EQ(w.Format.BitsPerSample, 8);
  EXPECT_EQ(w.Format.Extra, Bytes({0, 0}));
  EXPECT_EQ(w.Samples, data);
}

// Each well-formed file must give the same format and samples.
TEST(WaveFile, StepsOverOtherChunksInAnyOrder) {
  // 36 samples: the size's low byte is '$', so in a file without pad bytes the
  // bytes one past an odd chunk ("ata$") read as an identifier too.
  std::vector<uint8_t> data;
  for (uint8_t i = 0; i < 36; ++i) data.push_back(static_cast<uint8_t>(10 + i));
  const auto list = Bytes({'I', 'N', 'F', 'O', 'I', 'N', 'A', 'M', 1, 0, 0, 0, 'x'});
  struct TCase {
    const char* Name;
    std::vector<uint8_t> File;
  } cases[] = {
      {"plain", Riff({{"fmt ", Fmt18()}, {"data", data}})},
      {"data before fmt", Riff({{"data", data}, {"fmt ", Fmt18()}})},
      {"chunks around",
       Riff({{"LIST", list}, {"fmt ", Fmt18()}, {"fact", {4, 0, 0, 0}}, {"data", data}, {"cue ", {}}})},
      // An odd-size chunk is followed by a pad byte; writers that leave it out
      // are read as well.
      {"odd LIST padded", Riff({{"fmt ", Fmt18()}, {"LIST", Concat(list, {0}), 13}, {"data", data}})},
      {"odd LIST unpadded", Riff({{"fmt ", Fmt18()}, {"LIST", list}, {"data", data}})},
      {"odd fmt padded", Riff({{"fmt ", Concat(FmtBody(1, 1, 22050, 16), {0, 0, 7, 0}), 19}, {"data", data}})},
      // A pad byte that is not zero is still skipped when the identifier follows it.
      {"odd chunk with a stray pad", Riff({{"fmt ", Fmt18()}, {"junk", {1, 2, 3, 0xEE}, 3}, {"data", data}})},
      {"odd chunk unpadded", Riff({{"fmt ", Fmt18()}, {"junk", {1, 2, 3}}, {"data", data}})},
      // Four zero bytes end the walk; what follows is never looked at.
      {"zero id then garbage",
       Concat(Riff({{"fmt ", Fmt18()}, {"data", data}}), Bytes({0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 'd', 'a'}))},
      // A tail too short to be a chunk header ends the walk.
      {"short tail", Concat(Riff({{"fmt ", Fmt18()}, {"data", data}}), Bytes({'d', 'a', 't', 'a', 9}))},
      // The data chunk's size runs past the end: the bytes that are there are taken.
      {"data cut short", Riff({{"fmt ", Fmt18()}, {"data", data, 1000}})},
      // A second data chunk replaces the first.
      {"two data chunks", Riff({{"fmt ", Fmt18()}, {"data", {9, 9}}, {"data", data}})},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TWaveData w = ParseWave(c.File);
    EXPECT_EQ(w.Format.SamplesPerSec, 22050u);
    EXPECT_EQ(w.Format.BlockAlign, 2);
    EXPECT_EQ(w.Samples, data);
  }
}

TEST(WaveFile, IgnoresTheRiffSize) {
  auto file = Riff({{"fmt ", Fmt18()}, {"data", {7, 7}}});
  file[4] = file[5] = file[6] = file[7] = 0;  // RIFF size 0
  EXPECT_EQ(ParseWave(file).Samples, Bytes({7, 7}));
}

// The bytes after the 16 fixed ones are cbSize and the bytes it counts; a
// plain 16-byte format has none, and chunk bytes past what cbSize counts are dropped.
TEST(WaveFile, KeepsCbSizeAndTheBytesItCounts) {
  const auto data = Bytes({1, 2});
  EXPECT_TRUE(ParseWave(Riff({{"fmt ", FmtBody(1, 1, 8000, 16)}, {"data", data}})).Format.Extra.empty());
  auto fmt = FmtBody(2, 1, 8000, 4);
  fmt[12] = 0;  // block align 256 (low byte, then high byte)
  fmt[13] = 1;
  PutLe(fmt, 2, 2);                                 // cbSize: two bytes follow
  fmt.insert(fmt.end(), {0xF4, 0x01, 0xEE, 0xEE});  // samples per block 500, then two stray bytes
  EXPECT_EQ(ParseWave(Riff({{"fmt ", fmt}, {"data", data}})).Format.Extra, Bytes({2, 0, 0xF4, 0x01}));
}

TEST(WaveFile, RefusesWhatNoBufferCanBeMadeFrom) {
  const auto data = Bytes({1, 2, 3, 4});
  auto withField = [](size_t offset, uint32_t value, int bytes) {
    auto f = Fmt18();
    for (int i = 0; i < bytes; ++i) f[offset + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
    return f;
  };
  auto cbSizeTooLarge = Fmt18();
  cbSizeTooLarge[16] = 5;  // cbSize 5 with nothing after it
  auto riffOnly = Riff({});
  riffOnly.resize(11);
  auto notRiff = Riff({{"fmt ", Fmt18()}, {"data", data}});
  notRiff[3] = 'X';  // "RIFX"
  struct TCase {
    const char* Name;
    std::vector<uint8_t> File;
    const char* Message;  // a part of the message
  } cases[] = {
      {"empty", {}, "does not begin with"},
      {"shorter than the header", riffOnly, "does not begin with"},
      {"not RIFF", notRiff, "does not begin with"},
      {"not WAVE", Riff({{"fmt ", Fmt18()}, {"data", data}}, "AVI "), "does not begin with"},
      {"no chunks", Riff({}), "no \"fmt \""},
      {"no fmt", Riff({{"data", data}}), "no \"fmt \""},
      {"no data", Riff({{"fmt ", Fmt18()}, {"LIST", data}}), "no \"data\""},
      {"empty data", Riff({{"fmt ", Fmt18()}, {"data", {}}}), "holds no samples"},
      {"fmt of 14 bytes", Riff({{"fmt ", std::vector<uint8_t>(14, 1)}, {"data", data}}), "holds 14 bytes"},
      {"fmt cut short at the end", Riff({{"data", data}, {"fmt ", Bytes({1, 0, 1, 0}), 16}}), "holds 4 bytes"},
      {"no channels", Riff({{"fmt ", withField(2, 0, 2)}, {"data", data}}), "0 channels"},
      {"no block align", Riff({{"fmt ", withField(12, 0, 2)}, {"data", data}}), "block align of 0"},
      {"no sample rate", Riff({{"fmt ", withField(4, 0, 4)}, {"data", data}}), "sample rate of 0"},
      {"cbSize past the chunk", Riff({{"fmt ", cbSizeTooLarge}, {"data", data}}), "format size 5"},
      // A chunk to step over whose size runs past the end swallows the rest.
      {"skipped chunk runs past the end", Riff({{"fmt ", Fmt18()}, {"LIST", {1}, 0xFFFFFFFF}, {"data", data}}),
       "no \"data\""},
      // Four zero bytes end the walk before the data chunk is reached.
      {"zero id before data",
       Concat(Riff({{"fmt ", Fmt18()}}), Bytes({0, 0, 0, 0, 'd', 'a', 't', 'a', 4, 0, 0, 0, 1, 2, 3, 4})),
       "no \"data\""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    try {
      ParseWave(c.File);
      ADD_FAILURE() << "accepted";
    } catch (const EWaveFile& e) {
      EXPECT_NE(std::string(e.what()).find(c.Message), std::string::npos) << e.what();
    }
  }
}

// Both players play PCM of 8 or 16 bits in one or two channels; the edges of
// the rate range are taken.
TEST(WaveFile, PlaysEightAndSixteenBitPcm) {
  const struct {
    uint16_t Channels;
    uint32_t Rate;
    uint16_t Bits;
    size_t Bytes;
  } cases[] = {{1, 8000, 8, 1}, {2, 44100, 16, 400}, {1, 100, 16, 6}, {2, 100000, 8, 10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.Channels) + " channels, " + std::to_string(c.Bits) + " bits");
    const TWaveData w = ParsePlayableWave(WaveOfFormat(1, c.Channels, c.Rate, c.Bits, c.Bytes));
    EXPECT_EQ(w.Samples.size(), c.Bytes);
  }
}

// Sounds neither player can play are refused by the rule the players and the
// packer share, each with its reason; the plain reader still reads them.
TEST(WaveFile, RefusesWhatThePlayersCannotPlay) {
  auto badBlock = WaveOfFormat(1, 2, 22050, 16, 8);
  badBlock[32] = 2;  // block align 2 for stereo 16-bit, which needs 4
  const struct {
    const char* Name;
    std::vector<uint8_t> File;
    const char* Message;  // a part of the message
    bool Readable;        // ParseWave reads it
  } cases[] = {
      {"Ogg", OggStart(), "Not a WAV file: it is an Ogg file", false},
      {"FLAC", FlacStart(), "Not a WAV file: it is a FLAC file", false},
      {"MP3", {'I', 'D', '3', 4, 0, 0, 0, 0, 0, 0, 0, 0}, "it is an MP3 file", false},
      {"64-bit float", WaveOfFormat(3, 1, 44100, 64, 64), "WAV samples are 64-bit floating point", true},
      {"32-bit float", WaveOfFormat(3, 2, 44100, 32, 64), "WAV samples are 32-bit floating point", true},
      {"GSM", GsmWave(), "WAV samples are in GSM 6.10 (format 0x0031)", true},
      {"IMA ADPCM", WaveOfFormat(0x11, 2, 22050, 4, 256), "in IMA ADPCM (format 0x0011)", true},
      {"extensible", WaveOfFormat(0xFFFE, 2, 44100, 16, 64), "the extensible format record (format 0xFFFE)", true},
      {"24-bit PCM", WaveOfFormat(1, 2, 48000, 24, 60), "WAV samples are 24-bit PCM", true},
      {"six channels", WaveOfFormat(1, 6, 48000, 16, 120), "has 6 channels", true},
      {"block align", badBlock, "block align 2 does not match 2 channel(s) of 16 bits (4)", true},
      {"rate too low", WaveOfFormat(1, 1, 99, 8, 64), "sample rate 99 Hz is outside 100 to 100000 Hz", true},
      {"rate too high", WaveOfFormat(1, 1, 192000, 16, 64), "sample rate 192000 Hz", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(c.Readable, [&] {
      try {
        ParseWave(c.File);
        return true;
      } catch (const EWaveFile&) {
        return false;
      }
    }());
    try {
      ParsePlayableWave(c.File);
      ADD_FAILURE() << "accepted";
    } catch (const EWaveFile& e) {
      EXPECT_NE(std::string(e.what()).find(c.Message), std::string::npos) << e.what();
    }
  }
}

TEST(WaveFile, ReadsAFileAndNamesThePathOnFailure) {
  const testsupport::TTempFolder folder("veldra-wave-");
  const std::string stem = folder / "veldra-wave";
  const std::string good = stem + "-good.wav";
  const std::string bad = stem + "-bad.wav";
  const auto bytes = PcmWave(5);
  std::ofstream(good, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::ssize(bytes));
  std::ofstream(bad, std::ios::binary) << "RIFF....WAVE";
  const std::string floating = stem + "-float.wav";
  const auto floatBytes = WaveOfFormat(3, 1, 44100, 32, 64);
  std::ofstream(floating, std::ios::binary)
      .write(reinterpret_cast<const char*>(floatBytes.data()), std::ssize(floatBytes));
  // Five samples of 16 bits: 10 bytes.
  EXPECT_EQ(ReadWaveFile(good).Samples.size(), 10u);
  // The players read through the same rule as the packer.
  for (const std::string& path : {bad, floating, stem + "-missing.wav"}) {
    try {
      ReadWaveFile(path);
      ADD_FAILURE() << path << " accepted";
    } catch (const EWaveFile& e) {
      EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace veldra
