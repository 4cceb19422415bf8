// The playing time of MIDI files our own writer makes, and of hand-made
// tracks for what it does not write: tempo changes, running status, a second
// track that ends later, a cut file.
#include <gtest/gtest.h>

#include "core/uMidiLength.h"
#include "uAudioWriter.h"

namespace veldra {
namespace {

std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
  std::vector<uint8_t> out;
  for (int v : values) out.push_back(static_cast<uint8_t>(v));
  return out;
}

// A format 1 file of the given tracks (each the events, end included), 96 ticks a quarter.
std::vector<uint8_t> Format1(const std::vector<std::vector<uint8_t>>& tracks) {
  std::vector<uint8_t> file = Bytes({'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, static_cast<int>(tracks.size()), 0, 96});
  for (const auto& track : tracks) {
    const size_t n = track.size();
    const auto head = Bytes({'M', 'T', 'r', 'k', 0, 0, static_cast<int>(n >> 8), static_cast<int>(n & 0xFF)});
    file.insert(file.end(), head.begin(), head.end());
    file.insert(file.end(), track.begin(), track.end());
  }
  return file;
}

TEST(MidiLengthTest, WrittenPiecesLastUntilTheirLastNoteEnds) {
  struct TCase {
    uint32_t MicrosPerQuarter;
    uint32_t LastTick;  // 480 ticks a quarter
    uint32_t Ms;
  };
  for (const TCase& c :
       {TCase{500000, 2400, 2500}, TCase{500000, 3840, 4000}, TCase{250000, 960, 500}, TCase{1000000, 48, 100}}) {
    TMidiPiece piece;
    piece.MicrosPerQuarter = c.MicrosPerQuarter;
    piece.Programs = {{0, 5}};
    piece.Notes = {{0, c.LastTick / 4, 60, 90, 0}, {c.LastTick / 2, c.LastTick / 2, 64, 90, 1}};
    EXPECT_EQ(MidiPieceMs(EncodeMidi(piece)), c.Ms) << c.LastTick;
  }
}

TEST(MidiLengthTest, TempoChangesRunningStatusAndTheLongestTrackCount) {
  // Track 1: a quarter at 120 bpm, then the tempo halves for two quarters.
  const auto tempo = Bytes({0, 0xFF, 0x51, 3, 0x07, 0xA1, 0x20,   // 500000
                            96, 0xFF, 0x51, 3, 0x0F, 0x42, 0x40,  // 1000000 after one quarter
                            0, 0xFF, 0x2F, 0});
  // Track 2: notes under running status, a sysex, a two-byte delta (240) and
  // the end after three quarters.
  const auto notes = Bytes({0,    0x90, 60,   90, 48, 62, 90, 0, 0xC0, 7,    0,    0xF0, 2, 0x7E, 0xF7,  //
                            0x81, 0x70, 0x80, 60, 0,  0,  62, 0, 0,    0xFF, 0x2F, 0});
  // 96 ticks at 0.5 s a quarter, then 192 at 1 s a quarter.
  EXPECT_EQ(MidiPieceMs(Format1({tempo, notes})), 2500u);
  EXPECT_EQ(MidiPieceMs(Format1({notes})), 1500u);
}

TEST(MidiLengthTest, FilesThatAreNotWholeGiveNothing) {
  const auto whole = Format1({Bytes({0, 0x90, 60, 90, 96, 0x80, 60, 0, 0, 0xFF, 0x2F, 0})});
  ASSERT_EQ(MidiPieceMs(whole), 500u);
  std::vector<std::vector<uint8_t>> bad = {
      {},
      std::vector<uint8_t>(whole.begin(), whole.end() - 3),             // cut inside the track
      Format1({Bytes({0, 0x90, 60, 90, 96, 0x80, 60, 0})}),             // no end event
      Format1({Bytes({0, 60, 90, 0, 0xFF, 0x2F, 0})}),                  // data before any status
      Format1({Bytes({0x8F, 0x8F, 0x8F, 0x8F, 0x7F, 0xFF, 0x2F, 0})}),  // a five-byte quantity
      Format1({Bytes({0, 0xFF, 0x2F, 40})}),                            // a meta longer than the track
  };
  auto smpte = whole;
  smpte[12] = 0xE7;  // a SMPTE time base
  bad.push_back(smpte);
  auto format2 = whole;
  format2[9] = 2;
  bad.push_back(format2);
  for (size_t i = 0; i < bad.size(); ++i) EXPECT_EQ(MidiPieceMs(bad[i]), std::nullopt) << i;
}

}  // namespace
}  // namespace veldra
