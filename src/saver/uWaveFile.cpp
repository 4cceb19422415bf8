// The RIFF WAVE reader: a header check, then a walk over the chunks that keeps
// the sample format and the samples and steps over everything else. Every read
// is bounded by the data given; a file that cannot give a sound buffer is
// refused with a message that names the bad value.
#include "saver/uWaveFile.h"

#include <cstdio>
#include <cstring>
#include <optional>

#include "core/uByteReader.h"
#include "platform/uFileSys.h"

namespace veldra {

namespace {

constexpr size_t kFormatFieldBytes = 16;  // the fixed fields of the sample format

bool IdIs(std::span<const uint8_t> id, const char* text) { return std::memcmp(id.data(), text, 4) == 0; }

// Chunk identifiers are four printable characters ("fmt ", "LIST", "data").
bool LooksLikeId(std::span<const uint8_t> bytes, size_t at) {
  if (at > bytes.size() || bytes.size() - at < 4) return false;
  for (size_t i = at; i < at + 4; ++i)
    if (bytes[i] < 0x20 || bytes[i] > 0x7E) return false;
  return true;
}

// After a chunk of odd size the next chunk should start one byte later, past
// a pad byte; some writers leave the pad out. The pad is taken when a chunk
// identifier follows it and none starts where the pad would be, since a real
// pad byte is zero and cannot begin one.
bool SkipPadByte(std::span<const uint8_t> bytes, size_t padAt) {
  return LooksLikeId(bytes, padAt + 1) && !LooksLikeId(bytes, padAt);
}

TWaveFormat ReadFormat(std::span<const uint8_t> body) {
  if (body.size() < kFormatFieldBytes)
    throw EWaveFile("WAV \"fmt \" chunk holds " + std::to_string(body.size()) + " bytes; at least 16 are needed");
  TByteReader r(body);
  TWaveFormat f;
  f.FormatTag = r.ReadU16();
  f.Channels = r.ReadU16();
  f.SamplesPerSec = r.ReadU32();
  f.AvgBytesPerSec = r.ReadU32();
  f.BlockAlign = r.ReadU16();
  f.BitsPerSample = r.ReadU16();
  // After the fixed fields comes cbSize, the count of the bytes after it. A
  // single stray byte cannot be a cbSize and is dropped; bytes beyond what
  // cbSize counts are chunk padding and are dropped too. A cbSize that counts
  // more than the chunk holds is refused, since whoever builds the system's
  // format record from Extra would trust it and read past the end.
  if (r.Remaining() >= 2) {
    const auto rest = body.subspan(kFormatFieldBytes);
    const uint16_t cbSize = static_cast<uint16_t>(rest[0] | (rest[1] << 8));
    if (size_t{cbSize} > rest.size() - 2)
      throw EWaveFile("WAV format size " + std::to_string(cbSize) + " counts more than the " +
                      std::to_string(rest.size() - 2) + " bytes the \"fmt \" chunk holds after it");
    f.Extra.assign(rest.begin(), rest.begin() + 2 + cbSize);
  }
  // A buffer cannot be made for a format without channels, blocks or a rate.
  if (f.Channels == 0) throw EWaveFile("WAV format has 0 channels");
  if (f.BlockAlign == 0) throw EWaveFile("WAV format has a block align of 0");
  if (f.SamplesPerSec == 0) throw EWaveFile("WAV format has a sample rate of 0");
  return f;
}

// Files that are often taken for sounds but are no WAV files, named in the
// refusal so that the author knows what to convert.
const char* OtherSoundFormat(std::span<const uint8_t> bytes) {
  auto starts = [&](const char* magic) {
    const size_t n = std::strlen(magic);
    return bytes.size() >= n && std::memcmp(bytes.data(), magic, n) == 0;
  };
  if (starts("OggS")) return "an Ogg file";
  if (starts("fLaC")) return "a FLAC file";
  if (starts("ID3") || (bytes.size() >= 2 && bytes[0] == 0xFF && (bytes[1] & 0xE0) == 0xE0)) return "an MP3 file";
  if (starts("MThd")) return "a MIDI file";
  if (starts("FORM") && bytes.size() >= 12 && (IdIs(bytes.subspan(8, 4), "AIFF") || IdIs(bytes.subspan(8, 4), "AIFC")))
    return "an AIFF file";
  return nullptr;
}

// The sample formats that come up in real files, by their format tag.
std::string FormatName(uint16_t tag) {
  switch (tag) {
    case 0x0002:
      return "MS ADPCM";
    case 0x0006:
      return "A-law";
    case 0x0007:
      return "mu-law";
    case 0x0011:
      return "IMA ADPCM";
    case 0x0031:
      return "GSM 6.10";
    case 0x0055:
      return "MP3";
    case 0xFFFE:
      return "the extensible format record";
    default:
      return "an unknown compression";
  }
}

std::string Hex4(uint16_t v) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", v);
  return text;
}

}  // namespace

// The limits of the players' output: DirectSound's secondary buffers take
// plain PCM at 8 or 16 bits in one or two channels, at rates from
// DSBFREQUENCY_MIN to DSBFREQUENCY_MAX; the mixer of the Linux player plays
// all of that as well.
void CheckPlayableWave(const TWaveData& wave) {
  constexpr uint16_t kPcm = 1;
  constexpr uint16_t kFloat = 3;
  constexpr uint32_t kMinRate = 100;
  constexpr uint32_t kMaxRate = 100000;
  const std::string only = "; sound effects must be 8- or 16-bit PCM";
  const TWaveFormat& f = wave.Format;
  if (f.FormatTag == kFloat)
    throw EWaveFile("WAV samples are " + std::to_string(f.BitsPerSample) + "-bit floating point" + only);
  if (f.FormatTag != kPcm)
    throw EWaveFile("WAV samples are in " + FormatName(f.FormatTag) + " (format " + Hex4(f.FormatTag) + ")" + only);
  if (f.BitsPerSample != 8 && f.BitsPerSample != 16)
    throw EWaveFile("WAV samples are " + std::to_string(f.BitsPerSample) + "-bit PCM" + only);
  if (f.Channels > 2)
    throw EWaveFile("WAV sound has " + std::to_string(f.Channels) + " channels; sound effects must be mono or stereo");
  const uint32_t block = uint32_t{f.Channels} * f.BitsPerSample / 8;
  if (f.BlockAlign != block)
    throw EWaveFile("WAV block align " + std::to_string(f.BlockAlign) + " does not match " +
                    std::to_string(f.Channels) + " channel(s) of " + std::to_string(f.BitsPerSample) + " bits (" +
                    std::to_string(block) + ")");
  if (f.SamplesPerSec < kMinRate || f.SamplesPerSec > kMaxRate)
    throw EWaveFile("WAV sample rate " + std::to_string(f.SamplesPerSec) + " Hz is outside " +
                    std::to_string(kMinRate) + " to " + std::to_string(kMaxRate) + " Hz");
}

// The walk follows the sizes exactly as written:
// - The RIFF size after "RIFF" is not trusted; the walk goes to the end of the
//   bytes or to a chunk identifier of four zero bytes, whichever comes first.
// - A chunk of odd size is followed by a pad byte, which is skipped when a
//   chunk identifier comes after it; otherwise the next chunk is read right
//   after the body, for writers that leave the pad out (SkipPadByte).
// - A chunk whose size runs past the end takes the bytes that are there and
//   ends the walk. A file cut short (a copy that stopped, or a writer that
//   never went back to fill in the size) still plays the samples it has, and
//   nothing past the end is read. A "fmt " cut below 16 bytes is then refused.
// - A tail too short for a chunk header (under 8 bytes) ends the walk.
// - A second "fmt " or "data" replaces the first, as the walk reads each in turn.
// - A missing "fmt " or "data", or a "data" with no bytes, is refused: no
//   buffer can be made from it.
TWaveData ParseWave(std::span<const uint8_t> bytes) {
  TByteReader r(bytes);
  if (bytes.size() < 12 || !IdIs(bytes.first(4), "RIFF") || !IdIs(bytes.subspan(8, 4), "WAVE")) {
    if (const char* other = OtherSoundFormat(bytes)) throw EWaveFile(std::string("Not a WAV file: it is ") + other);
    throw EWaveFile("Not a WAV file: it does not begin with \"RIFF\", a size and \"WAVE\"");
  }
  r.Skip(12);

  std::optional<TWaveFormat> format;
  std::optional<std::span<const uint8_t>> samples;
  while (r.Remaining() >= 8) {
    const auto id = r.ReadBytes(4);
    if (id[0] == 0 && id[1] == 0 && id[2] == 0 && id[3] == 0) break;
    const uint32_t size = r.ReadU32();
    const bool cutShort = size > r.Remaining();
    const auto body = r.ReadBytes(cutShort ? static_cast<int64_t>(r.Remaining()) : static_cast<int64_t>(size));
    if (IdIs(id, "fmt "))
      format = ReadFormat(body);
    else if (IdIs(id, "data"))
      samples = body;
    if (cutShort) break;
    if (size % 2 == 1 && SkipPadByte(bytes, r.Position())) r.Skip(1);
  }
  if (!format) throw EWaveFile("WAV file has no \"fmt \" chunk");
  if (!samples) throw EWaveFile("WAV file has no \"data\" chunk");
  if (samples->empty()) throw EWaveFile("WAV \"data\" chunk holds no samples");
  return TWaveData{std::move(*format), std::vector<uint8_t>(samples->begin(), samples->end())};
}

TWaveData ParsePlayableWave(std::span<const uint8_t> bytes) {
  TWaveData wave = ParseWave(bytes);
  CheckPlayableWave(wave);
  return wave;
}

TWaveData ReadWaveFile(const std::string& path) {
  const auto bytes = ReadWholeFile(path, kMaxWaveFileBytes);
  if (!bytes)
    throw EWaveFile("Cannot read WAV file " + path + ": missing, not a plain file or larger than " +
                    std::to_string(kMaxWaveFileBytes >> 20) + " MiB");
  try {
    return ParsePlayableWave(*bytes);
  } catch (const EWaveFile& e) {
    throw EWaveFile(path + ": " + e.what());
  }
}

}  // namespace veldra
