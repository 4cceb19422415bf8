// The sound converter: each coding and format libsndfile reads, written here
// from a tone, comes out as 16-bit PCM that the players' own WAV reader takes,
// with the tone where it was; channels are mixed down and rates brought into
// the players' range; bytes that are no sound are refused by name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "saver/uWaveFile.h"
#include "tools/sound_fixtures.h"
#include "uSoundConverter.h"

namespace veldra {
namespace {

// The largest sample of one channel of 16-bit PCM, as a fraction of full scale.
double Peak(const TWaveData& wave, int channel) {
  const size_t channels = wave.Format.Channels;
  int peak = 0;
  for (size_t i = 2 * static_cast<size_t>(channel); i + 1 < wave.Samples.size(); i += 2 * channels)
    peak = std::max(peak, std::abs(static_cast<int16_t>(wave.Samples[i] | wave.Samples[i + 1] << 8)));
  return peak / 32767.0;
}

struct TVariant {
  const char* Name;
  int Format;
  int Channels;
  int Rate;
  int ToChannels;
  int ToRate;
  double Level;      // the tone's peak after conversion, on the left
  double Tolerance;  // lossy codings come back near it
};

class ConvertedSound : public ::testing::TestWithParam<TVariant> {};

TEST_P(ConvertedSound, IsSixteenBitPcmThePlayersReadWithTheToneInPlace) {
  const TVariant& v = GetParam();
  const std::vector<uint8_t> bytes = WriteSoundFile(v.Format, v.Channels, v.Rate);
  ASSERT_FALSE(bytes.empty()) << "libsndfile cannot write " << v.Name;
  EXPECT_THROW(ParsePlayableWave(bytes), EWaveFile) << "the players take it as it is";
  const TConvertedSound sound = ConvertSound(bytes);
  const TWaveData wave = ParsePlayableWave(sound.Wave);
  EXPECT_EQ(wave.Format.FormatTag, 1);
  EXPECT_EQ(wave.Format.BitsPerSample, 16);
  EXPECT_EQ(wave.Format.Channels, v.ToChannels);
  EXPECT_EQ(wave.Format.SamplesPerSec, static_cast<uint32_t>(v.ToRate));
  EXPECT_NEAR(Peak(wave, 0), v.Level, v.Tolerance);
  if (v.ToChannels == 2 && v.Channels == 2) {
    EXPECT_LT(Peak(wave, 1), 0.02);
  }
  // About as long as it was, in time.
  const double seconds = static_cast<double>(wave.Samples.size()) / (2.0 * v.ToChannels * v.ToRate);
  EXPECT_NEAR(seconds, 4000.0 / v.Rate, 0.1 * 4000.0 / v.Rate + 0.06);
  EXPECT_NE(sound.To.find("16-bit PCM"), std::string::npos) << sound.To;
}

constexpr int kWav = SF_FORMAT_WAV;
constexpr double kExact = 0.002;
// With more than two channels the first goes to the left, scaled so that six
// full channels stay within full scale: 1 / (1 + 4 / 2).
const TVariant kVariants[] = {
    {"Pcm24", kWav | SF_FORMAT_PCM_24, 2, 48000, 2, 48000, 0.5, kExact},
    {"Pcm32", kWav | SF_FORMAT_PCM_32, 1, 44100, 1, 44100, 0.5, kExact},
    {"Float32", kWav | SF_FORMAT_FLOAT, 2, 22050, 2, 22050, 0.5, kExact},
    {"Float64", kWav | SF_FORMAT_DOUBLE, 1, 22050, 1, 22050, 0.5, kExact},
    {"ALaw", kWav | SF_FORMAT_ALAW, 1, 8000, 1, 8000, 0.5, 0.02},
    {"MuLaw", kWav | SF_FORMAT_ULAW, 1, 8000, 1, 8000, 0.5, 0.02},
    {"ImaAdpcm", kWav | SF_FORMAT_IMA_ADPCM, 1, 11025, 1, 11025, 0.5, 0.05},
    {"MsAdpcm", kWav | SF_FORMAT_MS_ADPCM, 2, 11025, 2, 11025, 0.5, 0.05},
    {"Gsm", kWav | SF_FORMAT_GSM610, 1, 8000, 1, 8000, 0.5, 0.1},
    {"Extensible", SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 2, 44100, 2, 44100, 0.5, kExact},
    {"SixChannels", kWav | SF_FORMAT_PCM_16, 6, 44100, 2, 44100, 0.5 / 3, kExact},
    {"RateAbove", kWav | SF_FORMAT_PCM_16, 1, 192000, 1, 100000, 0.5, 0.01},
    {"RateBelow", kWav | SF_FORMAT_PCM_16, 1, 50, 1, 100, 0.5, 0.01},
    {"Flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, 44100, 1, 44100, 0.5, kExact},
    {"OggVorbis", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2, 44100, 2, 44100, 0.5, 0.05},
    {"Mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 1, 44100, 1, 44100, 0.5, 0.05},
};
INSTANTIATE_TEST_SUITE_P(EachCoding, ConvertedSound, ::testing::ValuesIn(kVariants),
                         [](const auto& variant) { return std::string(variant.param.Name); });

TEST(SoundConverter, SaysWhatItConvertedFromAndTo) {
  const TConvertedSound sound = ConvertSound(WriteSoundFile(kWav | SF_FORMAT_PCM_24, 6, 48000));
  EXPECT_EQ(sound.From, "WAV (Microsoft), Signed 24 bit PCM, 6 channels at 48000 Hz");
  EXPECT_EQ(sound.To, "16-bit PCM, stereo at 48000 Hz");
}

// Bytes libsndfile cannot read, or a sound it reads with nothing in it, or
// too many channels: each refused with its reason, never half converted.
TEST(SoundConverter, BytesThatAreNoSoundAreRefused) {
  std::vector<uint8_t> cut = WriteSoundFile(kWav | SF_FORMAT_PCM_24, 1, 8000);
  cut.resize(44);  // the header alone
  const struct {
    const char* Name;
    std::vector<uint8_t> Bytes;
    const char* Reason;
  } cases[] = {
      {"empty", {}, "libsndfile does not read it"},
      {"text", std::vector<uint8_t>(100, 'x'), "libsndfile does not read it"},
      {"no samples", cut, "no samples"},
      {"too many channels", WriteSoundFile(kWav | SF_FORMAT_PCM_16, 65, 8000, 10), "65 channels"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    try {
      ConvertSound(c.Bytes);
      ADD_FAILURE() << "converted";
    } catch (const ESoundConversion& e) {
      EXPECT_NE(std::string(e.what()).find(c.Reason), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace veldra
