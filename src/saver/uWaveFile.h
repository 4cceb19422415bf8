// The reader of RIFF WAVE sound files for the sound-effect channels: the
// sample format of the "fmt " chunk and the samples of the "data" chunk,
// taken from bytes that may be anything.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "package/uPackageNames.h"
#include "platform/uPlatform.h"

namespace veldra {

class EWaveFile : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TWaveData {
  TWaveFormat Format;
  std::vector<uint8_t> Samples;
};

// The largest sound file read whole into memory.
inline constexpr size_t kMaxWaveFileBytes = kMaxSoundFileBytes;  // shared with the packer

// Reads a whole WAVE file from memory. Throws EWaveFile, naming the fault,
// when the bytes are not one a sound buffer can be made from.
TWaveData ParseWave(std::span<const uint8_t> bytes);
// Reads the file (at most kMaxWaveFileBytes) and parses it; throws EWaveFile.
TWaveData ReadWaveFile(const std::string& path);

}  // namespace veldra
