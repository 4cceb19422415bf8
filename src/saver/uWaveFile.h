// The reader of RIFF WAVE sound files for the sound-effect channels: the
// sample format of the "fmt " chunk and the samples of the "data" chunk,
// taken from bytes that may be anything.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/uBadInput.h"
#include "package/uPackageNames.h"
#include "platform/uPlatform.h"

namespace veldra {

class EWaveFile : public EBadInput {
 public:
  using EBadInput::EBadInput;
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
// Whether both sound-effect players play these samples. The Linux player
// hands them to its mixer; the Windows player makes a DirectSound secondary
// buffer of exactly this format, which takes 8- or 16-bit PCM of one or two
// channels (the system has no converter in that path), so that is the rule
// for both: PCM of 8 or 16 bits, mono or stereo, a block of one sample of
// every channel and a rate of 100 to 100000 Hz. Throws EWaveFile with the
// reason otherwise.
void CheckPlayableWave(const TWaveData& wave);

// ParseWave, then CheckPlayableWave: the sound players and the scene packer
// take a sound through this, so a packed sound is one the players play.
TWaveData ParsePlayableWave(std::span<const uint8_t> bytes);
// Reads the file (at most kMaxWaveFileBytes) and parses it as
// ParsePlayableWave does; throws EWaveFile naming the path.
TWaveData ReadWaveFile(const std::string& path);

}  // namespace veldra
