// Sound and music files written by our own code for demo scenes and test
// seeds: 16-bit PCM WAVE files and single-track (format 0) MIDI files.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace veldra {

// A 16-bit PCM WAVE file: "RIFF", its size, "WAVE", an 18-byte "fmt " chunk
// and the "data" chunk. Samples of several channels are interleaved. Throws
// std::invalid_argument for no channels, a rate of 0, samples that do not
// fill whole frames, or a file over 4 GiB.
std::vector<uint8_t> EncodeWave16(std::span<const int16_t> samples, uint16_t channels, uint32_t sampleRate);

struct TMidiNote {
  uint32_t Start = 0;     // ticks from the start of the piece
  uint32_t Length = 0;    // ticks, at least 1
  uint8_t Key = 60;       // 0 .. 127; 60 is middle C
  uint8_t Velocity = 64;  // 1 .. 127
  uint8_t Channel = 0;    // 0 .. 15
};

struct TMidiProgram {
  uint8_t Channel = 0;  // 0 .. 15
  uint8_t Program = 0;  // 0 .. 127, the General MIDI instrument numbered from 0
};

struct TMidiPiece {
  uint16_t TicksPerQuarter = 480;      // 1 .. 0x7FFF
  uint32_t MicrosPerQuarter = 500000;  // the tempo, 1 .. 0xFFFFFF; 500000 is 120 beats a minute
  std::vector<TMidiProgram> Programs;  // set at the start, in this order
  std::vector<TMidiNote> Notes;
};

// A format 0 MIDI file: the header, then one track with the tempo, the
// program changes and every note as a note-on and a note-off, in time order
// (at one tick, offs before ons, so a repeated key is not cut short), and the
// end of the track. Throws std::invalid_argument for a value out of its range.
std::vector<uint8_t> EncodeMidi(const TMidiPiece& piece);

}  // namespace veldra
