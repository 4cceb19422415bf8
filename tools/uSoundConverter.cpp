// Sound conversion through libsndfile. The bytes are read from memory through
// a virtual file of our own, whose every read and seek stays inside them; the
// decoded frames are mixed down, brought into the players' rates and written
// as 16-bit PCM by our own WAVE writer.
#include "uSoundConverter.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "uAudioWriter.h"

namespace veldra {
namespace {

// The rates the players take (CheckPlayableWave).
constexpr uint32_t kMinRate = 100;
constexpr uint32_t kMaxRate = 100000;
// Frames asked of libsndfile per read; the chunk buffer holds this many frames of every source
// channel before mixing.
constexpr sf_count_t kChunkFrames = 4096;

// The virtual file's state. The bytes are only viewed, so they must outlive the SNDFILE opened
// over them. Pos is the one cursor that seek, read and tell share.
struct TMemoryInput {
  std::span<const uint8_t> Bytes;
  sf_count_t Pos = 0;
  sf_count_t Size() const { return static_cast<sf_count_t>(Bytes.size()); }
};

sf_count_t InputLength(void* user) { return static_cast<TMemoryInput*>(user)->Size(); }

// A position past the end is allowed, as in a file; reads there give nothing.
sf_count_t InputSeek(sf_count_t offset, int whence, void* user) {
  auto* in = static_cast<TMemoryInput*>(user);
  // Any whence other than SEEK_CUR or SEEK_END is taken as SEEK_SET.
  const sf_count_t base = whence == SEEK_CUR ? in->Pos : whence == SEEK_END ? in->Size() : 0;
  // Refuses a target below zero and one past the sf_count_t range. With Pos 10, SEEK_CUR and
  // offset -11, it returns -1 and leaves Pos as it was.
  if (offset < -base || (offset > 0 && offset > INT64_MAX - base)) return -1;
  in->Pos = base + offset;
  return in->Pos;
}

sf_count_t InputRead(void* out, sf_count_t count, void* user) {
  auto* in = static_cast<TMemoryInput*>(user);
  if (count <= 0 || in->Pos >= in->Size()) return 0;
  // A read near the end returns fewer bytes. With 100 bytes and Pos 96, asking for 10 copies 4 and
  // leaves Pos at 100.
  const sf_count_t n = std::min(count, in->Size() - in->Pos);
  std::copy_n(in->Bytes.data() + in->Pos, n, static_cast<uint8_t*>(out));
  in->Pos += n;
  return n;
}

// The file is opened only for reading, so a write reports nothing written.
sf_count_t InputWrite(const void*, sf_count_t, void*) { return 0; }
sf_count_t InputTell(void* user) { return static_cast<TMemoryInput*>(user)->Pos; }

// Lets unique_ptr close the handle on every exit, including the throws that follow the open.
struct TSndFileCloser {
  void operator()(SNDFILE* file) const { sf_close(file); }
};

std::string FormatName(int format) {
  SF_FORMAT_INFO info{};
  info.format = format;
  // Asks libsndfile for the format's name; when it has none, the hex number still identifies the
  // format in the message.
  if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) == 0 && info.name) return info.name;
  char text[32];
  std::snprintf(text, sizeof text, "format 0x%06X", static_cast<unsigned>(format));
  return text;
}

std::string ChannelsText(int channels) {
  return channels == 1 ? "mono" : channels == 2 ? "stereo" : std::to_string(channels) + " channels";
}

// The decoded frames, mixed down to one or two channels as they are read.
struct TMixed {
  int Channels = 0;
  std::vector<float> Samples;  // interleaved
  // Channels is 1 or 2 once ReadMixed has set it, before any sample is added, so the division has
  // a nonzero divisor.
  int64_t Frames() const { return static_cast<int64_t>(Samples.size()) / Channels; }
};

TMixed ReadMixed(SNDFILE* file, int channels) {
  TMixed mixed;
  mixed.Channels = std::min(channels, 2);
  // Each channel past the first two goes half to either side; the sum is
  // scaled so that full-scale channels together stay within full scale.
  const float scale = channels > 2 ? 1.0f / (1.0f + 0.5f * static_cast<float>(channels - 2)) : 1.0f;
  std::vector<float> chunk(static_cast<size_t>(kChunkFrames) * static_cast<size_t>(channels));
  for (;;) {
    const sf_count_t got = sf_readf_float(file, chunk.data(), kChunkFrames);
    // sf_readf_float returns 0 at the end; a negative count also ends the loop.
    if (got <= 0) break;
    // The limit is checked before a chunk is appended, so an overlong sound is refused rather than
    // cut short.
    if (mixed.Frames() + got > kMaxConvertedFrames)
      throw ESoundConversion("the sound is longer than " + std::to_string(kMaxConvertedFrames) + " frames");
    for (sf_count_t f = 0; f < got; ++f) {
      const float* in = chunk.data() + f * channels;
      if (channels <= 2) {
        mixed.Samples.insert(mixed.Samples.end(), in, in + channels);
        continue;
      }
      float left = in[0], right = in[1];
      for (int c = 2; c < channels; ++c) {
        left += 0.5f * in[c];
        right += 0.5f * in[c];
      }
      mixed.Samples.push_back(left * scale);
      mixed.Samples.push_back(right * scale);
    }
  }
  if (mixed.Samples.empty()) throw ESoundConversion("the sound holds no samples that decode");
  return mixed;
}

// Linear interpolation between the two source frames around each output frame.
std::vector<float> Resample(const TMixed& mixed, uint32_t fromRate, uint32_t toRate) {
  const int64_t inFrames = mixed.Frames();
  // 1000 frames at 50 Hz become 1000*100/50 = 2000 frames at 100 Hz. The max with 1 keeps a lone
  // frame at 200000 Hz from becoming 0 frames at 100000 Hz.
  const int64_t outFrames = std::max<int64_t>(1, inFrames * toRate / fromRate);
  if (outFrames > kMaxConvertedFrames)
    throw ESoundConversion("the sound at " + std::to_string(toRate) + " Hz would be longer than " +
                           std::to_string(kMaxConvertedFrames) + " frames");
  std::vector<float> out(static_cast<size_t>(outFrames * mixed.Channels));
  for (int64_t i = 0; i < outFrames; ++i) {
    // The output frame's position in source frames. From 200000 Hz to 100000 Hz, output frame 3
    // sits at source 6.0, so t is 0 and it takes frame 6 as it is.
    const double at = static_cast<double>(i) * fromRate / toRate;
    // Both neighbours are clamped to the last frame, so the tail repeats the final sample instead
    // of reading past the end.
    const int64_t j = std::min<int64_t>(static_cast<int64_t>(at), inFrames - 1);
    const int64_t k = std::min<int64_t>(j + 1, inFrames - 1);
    const float t = static_cast<float>(at - static_cast<double>(j));
    for (int c = 0; c < mixed.Channels; ++c) {
      const float a = mixed.Samples[static_cast<size_t>(j * mixed.Channels + c)];
      const float b = mixed.Samples[static_cast<size_t>(k * mixed.Channels + c)];
      out[static_cast<size_t>(i * mixed.Channels + c)] = a + (b - a) * t;
    }
  }
  return out;
}

int16_t ToPcm16(float v) {
  // NaN has no place in the clamp's ordering, so it is mapped to silence first.
  if (std::isnan(v)) return 0;
  // Scaling by 32767 maps -1 and 1 to -32767 and 32767, symmetrically.
  return static_cast<int16_t>(std::lrint(std::clamp(v, -1.0f, 1.0f) * 32767.0f));
}

}  // namespace

// This source is the libsndfile build, so it converts.
bool SoundConversionAvailable() { return true; }

TConvertedSound ConvertSound(std::span<const uint8_t> bytes) {
  TMemoryInput input{bytes};
  SF_VIRTUAL_IO io{InputLength, InputSeek, InputRead, InputWrite, InputTell};
  SF_INFO info{};
  // sf_open_virtual fills info with the format, channels and rate. input is declared first, so it
  // outlives file, whose closer may still read it.
  const std::unique_ptr<SNDFILE, TSndFileCloser> file(sf_open_virtual(&io, SFM_READ, &info, &input));
  // sf_strerror(nullptr) reports the last failed open, since there is no handle to ask.
  if (!file) throw ESoundConversion(std::string("libsndfile does not read it (") + sf_strerror(nullptr) + ")");
  if (info.channels < 1 || info.channels > kMaxConvertedChannels)
    throw ESoundConversion("the sound has " + std::to_string(info.channels) + " channels; at most " +
                           std::to_string(kMaxConvertedChannels) + " are converted");
  if (info.samplerate <= 0) throw ESoundConversion("the sound has a sample rate of " + std::to_string(info.samplerate));
  const uint32_t rate = static_cast<uint32_t>(info.samplerate);
  // 8000 Hz stays 8000, 50 Hz becomes 100 and 192000 Hz becomes 100000; only the last two are
  // resampled.
  const uint32_t toRate = std::clamp(rate, kMinRate, kMaxRate);
  const TMixed mixed = ReadMixed(file.get(), info.channels);
  const std::vector<float> samples = toRate == rate ? mixed.Samples : Resample(mixed, rate, toRate);
  std::vector<int16_t> pcm(samples.size());
  std::transform(samples.begin(), samples.end(), pcm.begin(), ToPcm16);

  TConvertedSound out;
  out.Wave = EncodeWave16(pcm, static_cast<uint16_t>(mixed.Channels), toRate);
  // From describes the source as read (container, coding, its own channels and rate); To describes
  // what was written.
  out.From = FormatName(info.format & SF_FORMAT_TYPEMASK) + ", " + FormatName(info.format & SF_FORMAT_SUBMASK) + ", " +
             ChannelsText(info.channels) + " at " + std::to_string(rate) + " Hz";
  out.To = "16-bit PCM, " + ChannelsText(mixed.Channels) + " at " + std::to_string(toRate) + " Hz";
  return out;
}

}  // namespace veldra
