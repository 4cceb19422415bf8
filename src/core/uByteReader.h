// A bounded little-endian reader over bytes in memory, for every reader of
// outside data: each read is checked against what is left before anything is
// taken or allocated, and a failed read consumes nothing.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "core/uBadInput.h"

namespace veldra {

// Bytes that end before a read, or a value read from them that is out of range.
class EReadError : public EBadInput {
 public:
  using EBadInput::EBadInput;
};

class TByteReader {
 public:
  explicit TByteReader(std::span<const uint8_t> data, const char* endMessage = "Read beyond end of data")
      : FData(data), FEndMessage(endMessage) {}

  // Exactly n bytes; a negative n counts as more than are left.
  std::span<const uint8_t> ReadBytes(int64_t n) {
    if (n < 0 || static_cast<uint64_t>(n) > Remaining()) throw EReadError(FEndMessage);
    const auto out = FData.subspan(FPos, static_cast<size_t>(n));
    FPos += static_cast<size_t>(n);
    return out;
  }
  uint8_t ReadU8() { return ReadBytes(1)[0]; }
  uint16_t ReadU16() {
    const auto b = ReadBytes(2);
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
  }
  uint32_t ReadU32() {
    const auto b = ReadBytes(4);
    return uint32_t{b[0]} | (uint32_t{b[1]} << 8) | (uint32_t{b[2]} << 16) | (uint32_t{b[3]} << 24);
  }
  int32_t ReadI32() { return static_cast<int32_t>(ReadU32()); }
  void Skip(int64_t n) { ReadBytes(n); }
  // Moves to an absolute position within the data.
  void Seek(size_t pos) {
    if (pos > FData.size()) throw EReadError(FEndMessage);
    FPos = pos;
  }

  size_t Position() const { return FPos; }
  size_t Remaining() const { return FData.size() - FPos; }
  bool AtEnd() const { return FPos >= FData.size(); }

 private:
  std::span<const uint8_t> FData;
  size_t FPos = 0;
  const char* FEndMessage;
};

}  // namespace veldra
