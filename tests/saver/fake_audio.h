// Fakes of the platform's sound output and music device for the saver tests,
// and a builder of WAV bytes. Every call is written to one log, in order, as a
// short line of text, so a test can compare the whole conversation at once.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/uPlatform.h"

namespace veldra {

using TCallLog = std::vector<std::string>;

class TFakeChannel : public TSoundChannel {
 public:
  TFakeChannel(int index, TCallLog& log) : FIndex(index), FLog(log) {}
  ~TFakeChannel() override { Log("release"); }
  void LoadSound(const TWaveFormat& format, std::span<const uint8_t> samples) override {
    Log("load " + std::to_string(format.SamplesPerSec) + " Hz " + std::to_string(samples.size()) + " bytes");
    Format = format;
    Samples.assign(samples.begin(), samples.end());
  }
  void SetVolume(int32_t hundredthsOfDb) override { Log("volume " + std::to_string(hundredthsOfDb)); }
  void Play(bool loop) override {
    Log(loop ? "play loop" : "play once");
    if (ThrowOnPlay) throw std::runtime_error("buffer lost");
  }
  void Stop() override { Log("stop"); }

  TWaveFormat Format;
  std::vector<uint8_t> Samples;
  bool ThrowOnPlay = false;

 private:
  void Log(const std::string& what) { FLog.push_back("ch" + std::to_string(FIndex) + " " + what); }
  int FIndex;
  TCallLog& FLog;
};

class TFakeSoundOutput : public TSoundOutput {
 public:
  TFakeSoundOutput() : Log(FOwnLog) {}
  // Writes into a log shared with other fakes, so the order across them shows.
  explicit TFakeSoundOutput(TCallLog& shared) : Log(shared) {}

  // The channel with this number (counting from 0) fails to open; -1 for none.
  int FailChannel = -1;
  TCallLog& Log;
  std::vector<TFakeChannel*> Channels;  // owned by the player

  std::unique_ptr<TSoundChannel> OpenChannel() override {
    const int index = FOpened++;
    Log.push_back("open " + std::to_string(index));
    if (index == FailChannel) return nullptr;
    auto channel = std::make_unique<TFakeChannel>(index, Log);
    Channels.push_back(channel.get());
    return channel;
  }
  void SimplePlay(const std::optional<std::string>& path, uint32_t flags) override {
    Log.push_back("simple " + path.value_or("(none)") + " " + std::to_string(flags));
  }
  // Forgets everything but FailChannel; only once the channels are released.
  void Reset() {
    FOpened = 0;
    Channels.clear();
    Log.clear();
  }

 private:
  TCallLog FOwnLog;
  int FOpened = 0;
};

// A music device over a set of playable files: Open fails for any other path;
// Position and Length are set by the test and fail while nothing is open.
class TFakeMusicDevice : public TMusicDevice {
 public:
  TFakeMusicDevice() : Log(FOwnLog) {}
  // Writes into a shared log, each line after the prefix.
  TFakeMusicDevice(TCallLog& shared, std::string prefix) : Log(shared), FPrefix(std::move(prefix)) {}

  std::vector<std::string> Playable;
  int64_t Pos = 0;
  int64_t Len = 30000;
  TCallLog& Log;

  void Open(const std::string& path, bool notify) override {
    Log.push_back(FPrefix + "open " + path + (notify ? " notify" : ""));
    if (std::find(Playable.begin(), Playable.end(), path) == Playable.end())
      throw std::runtime_error("no device for " + path);
    FOpen = true;
    Pos = 0;
  }
  void Play(bool notify) override {
    Log.push_back(FPrefix + (notify ? "play notify" : "play"));
    if (!FOpen) throw std::runtime_error("not open");
  }
  int64_t Position() override {
    if (!FOpen) throw std::runtime_error("not open");
    return Pos;
  }
  int64_t Length() override {
    if (!FOpen) throw std::runtime_error("not open");
    return Len;
  }
  void Close() override {
    Log.push_back(FPrefix + "close");
    FOpen = false;
  }
  bool IsOpen() override { return FOpen; }

 private:
  TCallLog FOwnLog;
  std::string FPrefix;
  bool FOpen = false;
};

// --- WAV bytes ------------------------------------------------------------

inline void PutLe(std::vector<uint8_t>& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

struct TChunk {
  TChunk(std::string id, std::vector<uint8_t> body, std::optional<uint32_t> size = std::nullopt)
      : Id(std::move(id)), Body(std::move(body)), Size(size) {}
  std::string Id;  // four characters
  std::vector<uint8_t> Body;
  std::optional<uint32_t> Size;  // the size written, when it is to differ from the body's
};

// "RIFF", the size of what follows, the form type, then each chunk as its
// identifier, its 32-bit little-endian size and its body, with no padding.
inline std::vector<uint8_t> Riff(const std::vector<TChunk>& chunks, const char* form = "WAVE") {
  std::vector<uint8_t> body(form, form + 4);
  for (const TChunk& c : chunks) {
    body.insert(body.end(), c.Id.begin(), c.Id.end());
    PutLe(body, c.Size.value_or(static_cast<uint32_t>(c.Body.size())), 4);
    body.insert(body.end(), c.Body.begin(), c.Body.end());
  }
  std::vector<uint8_t> out = {'R', 'I', 'F', 'F'};
  PutLe(out, static_cast<uint32_t>(body.size()), 4);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// The 16 fixed bytes of a sample format.
inline std::vector<uint8_t> FmtBody(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits) {
  const uint16_t blockAlign = static_cast<uint16_t>(channels * bits / 8);
  std::vector<uint8_t> b;
  PutLe(b, tag, 2);                // format tag: 1 is PCM
  PutLe(b, channels, 2);           // channels
  PutLe(b, rate, 4);               // samples per second
  PutLe(b, rate * blockAlign, 4);  // average bytes per second
  PutLe(b, blockAlign, 2);         // bytes in one sample of all channels
  PutLe(b, bits, 2);               // bits per sample
  return b;
}

// A 16-bit mono PCM file at 22050 Hz with the given number of samples, each
// sample a different value so that a copy that shifts or cuts shows.
inline std::vector<uint8_t> PcmWave(uint32_t sampleCount) {
  std::vector<uint8_t> fmt = FmtBody(1, 1, 22050, 16);
  PutLe(fmt, 0, 2);  // cbSize: nothing follows
  std::vector<uint8_t> data;
  for (uint32_t i = 0; i < sampleCount; ++i) PutLe(data, i * 977u, 2);
  return Riff({{"fmt ", fmt}, {"data", data}});
}

// A WAV file of any sample format with dataBytes bytes of samples; block
// align and byte rate follow from channels and bits (FmtBody), cbSize 0.
inline std::vector<uint8_t> WaveOfFormat(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits,
                                         size_t dataBytes) {
  std::vector<uint8_t> fmt = FmtBody(tag, channels, rate, bits);
  PutLe(fmt, 0, 2);  // cbSize
  return Riff({{"fmt ", fmt}, {"data", std::vector<uint8_t>(dataBytes, 0x40)}});
}

// A GSM 6.10 WAV as converters write it: 65-byte blocks of 320 samples, a
// 20-byte format ending in the samples per block, and a "fact" chunk.
inline std::vector<uint8_t> GsmWave() {
  std::vector<uint8_t> fmt;
  PutLe(fmt, 0x0031, 2);  // GSM 6.10
  PutLe(fmt, 1, 2);       // mono
  PutLe(fmt, 8000, 4);    // samples per second
  PutLe(fmt, 1625, 4);    // bytes per second: 8000 / 320 * 65
  PutLe(fmt, 65, 2);      // block align
  PutLe(fmt, 0, 2);       // bits per sample: none for a compressed format
  PutLe(fmt, 2, 2);       // cbSize
  PutLe(fmt, 320, 2);     // samples per block
  std::vector<uint8_t> fact;
  PutLe(fact, 640, 4);  // samples in the file
  return Riff({{"fmt ", fmt}, {"fact", fact}, {"data", std::vector<uint8_t>(130, 0x55)}});
}

// The first page of an Ogg stream: capture pattern, version, a
// beginning-of-stream flag, and the start of a Vorbis identification header.
inline std::vector<uint8_t> OggStart() {
  std::vector<uint8_t> b = {'O', 'g', 'g', 'S', 0, 2};  // capture pattern, version 0, first page
  b.resize(b.size() + 8 + 4 + 4 + 4, 0);                // granule position, serial, page number, checksum
  b.insert(b.end(), {1, 30});                           // one segment of 30 bytes
  b.insert(b.end(), {1, 'v', 'o', 'r', 'b', 'i', 's'});
  b.resize(b.size() + 23, 0);
  return b;
}

// A FLAC stream's marker and its STREAMINFO block header (the last block).
inline std::vector<uint8_t> FlacStart() {
  std::vector<uint8_t> b = {'f', 'L', 'a', 'C', 0x80, 0, 0, 34};
  b.resize(b.size() + 34, 0);
  return b;
}

}  // namespace veldra
