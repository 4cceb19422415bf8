#include "core/uMidiLength.h"

#include <algorithm>
#include <map>

namespace veldra {

namespace {

constexpr uint32_t kDefaultMicrosPerQuarter = 500000;  // 120 beats a minute
constexpr uint64_t kMaxPieceMs = uint64_t{24} * 3600 * 1000;

class TMidiCursor {
 public:
  explicit TMidiCursor(std::span<const uint8_t> data) : FData(data) {}
  bool AtEnd() const { return FAt >= FData.size(); }
  size_t Left() const { return FData.size() - FAt; }
  std::optional<uint8_t> Byte() {
    if (AtEnd()) return std::nullopt;
    return FData[FAt++];
  }
  std::optional<uint32_t> Big(int bytes) {
    if (Left() < static_cast<size_t>(bytes)) return std::nullopt;
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) value = value << 8 | FData[FAt++];
    return value;
  }
  // A variable-length quantity: at most four bytes, seven bits each.
  std::optional<uint32_t> Quantity() {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      const auto b = Byte();
      if (!b) return std::nullopt;
      value = value << 7 | (*b & 0x7F);
      if ((*b & 0x80) == 0) return value;
    }
    return std::nullopt;
  }
  bool Skip(size_t count) {
    if (Left() < count) return false;
    FAt += count;
    return true;
  }
  std::span<const uint8_t> Take(size_t count) {
    const auto part = FData.subspan(FAt, count);
    FAt += count;
    return part;
  }

 private:
  std::span<const uint8_t> FData;
  size_t FAt = 0;
};

// Walks one track's events: its end in ticks, its tempo changes added to tempos.
std::optional<uint64_t> TrackEnd(std::span<const uint8_t> track, std::map<uint64_t, uint32_t>& tempos) {
  TMidiCursor in(track);
  uint64_t tick = 0;
  uint8_t running = 0;
  while (!in.AtEnd()) {
    const auto delta = in.Quantity();
    auto status = in.Byte();
    if (!delta || !status) return std::nullopt;
    tick += *delta;
    if (*status == 0xFF) {
      const auto type = in.Byte();
      const auto length = in.Quantity();
      if (!type || !length || in.Left() < *length) return std::nullopt;
      const auto data = in.Take(*length);
      if (*type == 0x2F) return tick;
      if (*type == 0x51 && data.size() == 3) tempos[tick] = uint32_t{data[0]} << 16 | uint32_t{data[1]} << 8 | data[2];
      continue;
    }
    if (*status == 0xF0 || *status == 0xF7) {
      const auto length = in.Quantity();
      if (!length || !in.Skip(*length)) return std::nullopt;
      continue;
    }
    size_t dataBytes = 0;
    if (*status & 0x80) {
      if (*status >= 0xF0) return std::nullopt;  // no other system message belongs in a file
      running = *status;
    } else {
      if (running == 0) return std::nullopt;
      dataBytes = 1;  // the byte read was the first data byte, under running status
    }
    const uint8_t kind = running & 0xF0;
    const size_t needed = (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
    if (!in.Skip(needed - dataBytes)) return std::nullopt;
  }
  return std::nullopt;  // a track must close with its end event
}

}  // namespace

std::optional<uint32_t> MidiPieceMs(std::span<const uint8_t> file) {
  if (file.size() > kMaxMidiLengthBytes) return std::nullopt;
  TMidiCursor in(file);
  const auto tag = in.Big(4);
  const auto headerLength = in.Big(4);
  if (!tag || *tag != 0x4D546864 || !headerLength || *headerLength < 6) return std::nullopt;  // "MThd"
  const auto format = in.Big(2);
  const auto tracks = in.Big(2);
  const auto division = in.Big(2);
  if (!format || *format > 1 || !tracks || *tracks == 0 || !division || (*division & 0x8000) || *division == 0)
    return std::nullopt;
  if (!in.Skip(*headerLength - 6)) return std::nullopt;

  std::map<uint64_t, uint32_t> tempos;
  uint64_t endTick = 0;
  for (uint32_t found = 0; found < *tracks;) {
    const auto chunk = in.Big(4);
    const auto length = in.Big(4);
    if (!chunk || !length || in.Left() < *length) return std::nullopt;
    const auto body = in.Take(*length);
    if (*chunk != 0x4D54726B) continue;  // not "MTrk": chunks of other kinds are passed over
    const auto end = TrackEnd(body, tempos);
    if (!end) return std::nullopt;
    endTick = std::max(endTick, *end);
    ++found;
  }

  if (endTick > (uint64_t{1} << 38)) return std::nullopt;  // days at any tempo; keeps the sums below in range
  // Ticks to microseconds, piece by piece between tempo changes.
  uint64_t micros = 0;
  uint64_t at = 0;
  uint32_t tempo = kDefaultMicrosPerQuarter;
  for (const auto& [tick, next] : tempos) {
    if (tick >= endTick) break;
    micros += (tick - at) * tempo / *division;
    at = tick;
    tempo = next;
  }
  micros += (endTick - at) * tempo / *division;
  const uint64_t ms = (micros + 500) / 1000;
  if (ms > kMaxPieceMs) return std::nullopt;
  return static_cast<uint32_t>(ms);
}

}  // namespace veldra
