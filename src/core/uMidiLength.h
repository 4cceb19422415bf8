// The playing time of a Standard MIDI File, from its own events: the last
// track's end, in ticks, turned into time through every tempo change on the
// way. Decoders that play MIDI through a synthesiser report a piece's end
// only after its last notes have died away, seconds late; a loop timed by
// this length restarts where the piece itself ends.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace veldra {

// Files larger than this are not read for their length.
inline constexpr size_t kMaxMidiLengthBytes = size_t{16} << 20;

// The piece's length in milliseconds, or nothing for data that is not a
// whole MIDI file of format 0 or 1 with ticks per quarter note (a cut track,
// a SMPTE time base, format 2's separate patterns).
std::optional<uint32_t> MidiPieceMs(std::span<const uint8_t> file);

}  // namespace veldra
