// The WAVE and MIDI writers: plain byte layouts, with every value checked
// against its field before anything is written.
#include "uAudioWriter.h"

#include <algorithm>
#include <initializer_list>
#include <stdexcept>
#include <string>

namespace veldra {

namespace {

// Writes the low byte first, keeping only `bytes` bytes of v: PutLe(out, 0x12345678, 2) appends
// 0x78, 0x56.
void PutLe(std::vector<uint8_t>& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// Writes the high byte first of the low `bytes` bytes: PutBe(out, 500000, 3) appends 0x07, 0xA1,
// 0x20.
void PutBe(std::vector<uint8_t>& out, uint32_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// Copies characters up to the terminating zero but not the zero itself, so "RIFF" adds exactly
// four bytes.
void PutText(std::vector<uint8_t>& out, const char* text) {
  for (; *text; ++text) out.push_back(static_cast<uint8_t>(*text));
}
void PutBytes(std::vector<uint8_t>& out, std::initializer_list<uint8_t> bytes) {
  for (uint8_t b : bytes) out.push_back(b);
}

// A MIDI variable-length number: seven bits a byte, the high bit set on all
// but the last; at most four bytes, so at most 0x0FFFFFFF.
void PutVarLen(std::vector<uint8_t>& out, uint64_t v) {
  // This limit is what lets four seven-bit groups always hold the value.
  if (v > 0x0FFFFFFF) throw std::invalid_argument("MIDI delta time " + std::to_string(v) + " is too long");
  uint8_t groups[4];
  int n = 0;
  // A do-while loop, so a value of 0 still yields one byte, 0x00.
  do {
    groups[n++] = static_cast<uint8_t>(v & 0x7F);
    v >>= 7;
  } while (v != 0);
  while (n > 1) out.push_back(static_cast<uint8_t>(groups[--n] | 0x80));
  out.push_back(groups[0]);
}

void Check(bool ok, const std::string& what) {
  if (!ok) throw std::invalid_argument(what);
}

}  // namespace

std::vector<uint8_t> EncodeWave16(std::span<const int16_t> samples, uint16_t channels, uint32_t sampleRate) {
  Check(channels > 0, "WAV channel count 0");
  Check(sampleRate > 0, "WAV sample rate 0");
  // This check runs after the channel check, so the modulus is never zero; 5 samples over 2
  // channels fail here.
  Check(samples.size() % channels == 0,
        std::to_string(samples.size()) + " samples do not fill whole frames of " + std::to_string(channels));
  const uint64_t dataBytes = uint64_t{samples.size()} * 2;
  const uint64_t blockAlign = uint64_t{channels} * 2;
  // The 46 header bytes are 12 for RIFF, 26 for the fmt chunk and 8 for the data header; the
  // product must also fit the 32-bit bytes-a-second field.
  Check(dataBytes + 46 <= 0xFFFFFFFFu && blockAlign * sampleRate <= 0xFFFFFFFFu, "WAV file over 4 GiB");
  std::vector<uint8_t> out;
  out.reserve(static_cast<size_t>(dataBytes) + 46);
  PutText(out, "RIFF");
  // The RIFF size excludes the tag and the size field themselves: 100 samples give 200 data bytes
  // and 238.
  PutLe(out, static_cast<uint32_t>(dataBytes + 38),
        4);  // what follows: "WAVE", the fmt chunk (8 + 18), data header (8)
  PutText(out, "WAVE");
  PutText(out, "fmt ");
  PutLe(out, 18, 4);
  PutLe(out, 1, 2);  // PCM
  PutLe(out, channels, 2);
  PutLe(out, sampleRate, 4);
  PutLe(out, static_cast<uint32_t>(blockAlign * sampleRate), 4);  // bytes a second
  PutLe(out, static_cast<uint32_t>(blockAlign), 2);
  PutLe(out, 16, 2);  // bits per sample
  PutLe(out, 0, 2);   // cbSize: nothing follows
  PutText(out, "data");
  PutLe(out, static_cast<uint32_t>(dataBytes), 4);
  // The unsigned cast writes negatives in two's complement: -1 becomes 0xFF, 0xFF.
  for (int16_t s : samples) PutLe(out, static_cast<uint16_t>(s), 2);
  return out;
}

std::vector<uint8_t> EncodeMidi(const TMidiPiece& piece) {
  Check(piece.TicksPerQuarter >= 1 && piece.TicksPerQuarter <= 0x7FFF,
        "MIDI ticks per quarter " + std::to_string(piece.TicksPerQuarter) + " out of 1 .. 32767");
  Check(piece.MicrosPerQuarter >= 1 && piece.MicrosPerQuarter <= 0xFFFFFF,
        "MIDI tempo " + std::to_string(piece.MicrosPerQuarter) + " out of 1 .. 16777215");

  struct TEvent {
    uint64_t Tick;
    bool On;
    uint8_t Status, Key, Velocity;
  };
  std::vector<TEvent> events;
  for (const TMidiNote& n : piece.Notes) {
    Check(n.Key <= 127 && n.Velocity >= 1 && n.Velocity <= 127 && n.Channel <= 15 && n.Length >= 1,
          "MIDI note key " + std::to_string(n.Key) + " velocity " + std::to_string(n.Velocity) + " channel " +
              std::to_string(n.Channel) + " length " + std::to_string(n.Length) + " out of range");
    events.push_back({n.Start, true, static_cast<uint8_t>(0x90 | n.Channel), n.Key, n.Velocity});
    // The end tick is summed in 64 bits so that Start plus Length cannot wrap past 32 bits;
    // note-offs carry velocity 0x40.
    events.push_back({uint64_t{n.Start} + n.Length, false, static_cast<uint8_t>(0x80 | n.Channel), n.Key, 0x40});
  }
  // Ticks ascend; at equal ticks an off sorts before an on, and stable_sort keeps note order among
  // the rest.
  std::stable_sort(events.begin(), events.end(), [](const TEvent& a, const TEvent& b) {
    return a.Tick != b.Tick ? a.Tick < b.Tick : (!a.On && b.On);
  });

  std::vector<uint8_t> track;
  PutVarLen(track, 0);
  PutBytes(track, {0xFF, 0x51, 0x03});  // set tempo: three bytes of microseconds a quarter
  PutBe(track, piece.MicrosPerQuarter, 3);
  for (const TMidiProgram& p : piece.Programs) {
    Check(p.Channel <= 15 && p.Program <= 127,
          "MIDI program " + std::to_string(p.Program) + " on channel " + std::to_string(p.Channel) + " out of range");
    // Every program change gets delta 0, so all of them land at tick 0 before any note.
    PutVarLen(track, 0);
    track.push_back(static_cast<uint8_t>(0xC0 | p.Channel));
    track.push_back(p.Program);
  }
  uint64_t now = 0;
  for (const TEvent& e : events) {
    // Deltas are never negative because events are sorted; a gap over 0x0FFFFFFF throws inside
    // PutVarLen.
    PutVarLen(track, e.Tick - now);
    now = e.Tick;
    PutBytes(track, {e.Status, e.Key, e.Velocity});
  }
  PutVarLen(track, 0);
  PutBytes(track, {0xFF, 0x2F, 0x00});  // end of track

  Check(track.size() <= 0xFFFFFFFFu, "MIDI track over 4 GiB");
  std::vector<uint8_t> out;
  // The 22 bytes are the 14-byte MThd chunk and the 8-byte MTrk header.
  out.reserve(track.size() + 22);
  PutText(out, "MThd");
  PutBe(out, 6, 4);  // header length
  PutBe(out, 0, 2);  // format 0: one track
  PutBe(out, 1, 2);  // track count
  // The limit of 0x7FFF keeps the top bit clear, which marks the division as ticks per quarter
  // rather than SMPTE timing.
  PutBe(out, piece.TicksPerQuarter, 2);
  PutText(out, "MTrk");
  PutBe(out, static_cast<uint32_t>(track.size()), 4);
  for (uint8_t b : track) out.push_back(b);
  return out;
}

}  // namespace veldra
