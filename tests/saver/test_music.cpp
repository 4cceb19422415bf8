// The music player against a fake device and a manual clock: start, the loop
// at the end of the piece, notices that change nothing, failures and pieces
// that end at once switching the music off with one report, and notices that
// arrive after the close.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/report_log.h"
#include "fake_audio.h"
#include "saver/uMusic.h"

namespace veldra {
namespace {

const std::string kPiece = "/pkg/music.mid";

class MusicTest : public ::testing::Test {
 protected:
  MusicTest() { device.Playable = {kPiece}; }
  // The device reaches the end of the piece ms after the last start.
  void EndAfter(uint32_t ms) {
    clock.Advance(ms);
    device.Pos = device.Len;
  }

  test::TReportLog reports;
  TFakeMusicDevice device;
  TManualClock clock{4000};
  TMusicPlayer music{device, clock};
};

TEST_F(MusicTest, OpensWithANoticeAndPlaysFromTheStart) {
  EXPECT_TRUE(music.PlayMusic(kPiece));
  EXPECT_EQ(device.Log, (TCallLog{"open /pkg/music.mid notify", "play notify"}));
  EXPECT_TRUE(device.IsOpen());
  EXPECT_FALSE(music.Off());
}

// A file without a device for its type (or missing) leaves the music off: the
// notices that may still come and a later start do nothing, and the failure
// is reported once.
TEST_F(MusicTest, AFailedStartIsSilentForTheRestOfTheRun) {
  EXPECT_FALSE(music.PlayMusic("/pkg/music"));
  music.MediaPlayerNotify("/pkg/music");
  EXPECT_FALSE(music.PlayMusic(kPiece));
  EXPECT_EQ(device.Log, (TCallLog{"open /pkg/music notify"}));
  EXPECT_FALSE(device.IsOpen());
  EXPECT_TRUE(music.Off());
  EXPECT_EQ(reports.Lines(), (std::vector<std::string>{"music play: no device for /pkg/music"}));
}

TEST_F(MusicTest, TheEndOfThePieceReopensItAndOtherNoticesChangeNothing) {
  music.PlayMusic(kPiece);
  device.Log.clear();
  // The open's own notice and a superseded play come before the end.
  for (int64_t pos : {int64_t{0}, int64_t{12000}, int64_t{29999}}) {
    device.Pos = pos;
    music.MediaPlayerNotify(kPiece);
  }
  EXPECT_EQ(device.Log, TCallLog{});
  EndAfter(30000);
  music.MediaPlayerNotify(kPiece);
  EXPECT_EQ(device.Log, (TCallLog{"close", "open /pkg/music.mid notify", "play notify"}));
  EXPECT_EQ(device.Pos, 0);
  // A position past the length counts as the end too.
  device.Log.clear();
  clock.Advance(30000);
  device.Pos = 30500;
  music.MediaPlayerNotify(kPiece);
  EXPECT_EQ(device.Log, (TCallLog{"close", "open /pkg/music.mid notify", "play notify"}));
  EXPECT_EQ(reports.Lines(), std::vector<std::string>{});
}

// The file went away between two plays: the reopen fails and the music stops;
// later notices do nothing.
TEST_F(MusicTest, AFailedReopenEndsTheMusic) {
  music.PlayMusic(kPiece);
  device.Playable.clear();
  EndAfter(30000);
  EXPECT_NO_THROW(music.MediaPlayerNotify(kPiece));
  EXPECT_FALSE(device.IsOpen());
  EXPECT_TRUE(music.Off());
  device.Log.clear();
  music.MediaPlayerNotify(kPiece);
  EXPECT_EQ(device.Log, TCallLog{});
}

// A damaged piece the device opens but cannot play ends at once, and one of
// no length is at its end at every notice: either would reopen the device at
// every notice for the whole run. It is closed, with one report, and stays off.
TEST_F(MusicTest, APieceThatEndsAtOnceSwitchesTheMusicOff) {
  const struct {
    const char* Name;
    int64_t Length;
    uint32_t PlayedMs;
    const char* Report;  // nullptr: the piece loops
  } cases[] = {
      {"no length", 0, 0, "music: /pkg/music.mid has no length; the music stays off"},
      {"ends with its open", 30000, 0, "music: /pkg/music.mid ended 0 ms after it started; the music stays off"},
      {"ends after 48 ms", 30000, 48, "music: /pkg/music.mid ended 48 ms after it started; the music stays off"},
      {"just short", 30000, kShortestMusicMs - 1,
       "music: /pkg/music.mid ended 499 ms after it started; the music stays off"},
      {"short but played", 400, kShortestMusicMs, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    reports.Clear();
    TFakeMusicDevice piece;
    piece.Playable = {kPiece};
    piece.Len = c.Length;
    TMusicPlayer player(piece, clock);
    player.PlayMusic(kPiece);
    // Notices as a device sends them for such a piece: one at its end after
    // every open, about 21 a second for as long as it is reopened.
    for (int i = 0; i < 21; ++i) {
      clock.Advance(i == 0 ? c.PlayedMs : 48);
      piece.Pos = piece.Len;
      player.MediaPlayerNotify(kPiece);
      if (!c.Report) clock.Advance(kShortestMusicMs);
    }
    const auto opens = std::count(piece.Log.begin(), piece.Log.end(), "open /pkg/music.mid notify");
    if (c.Report) {
      EXPECT_EQ(opens, 1);
      EXPECT_FALSE(piece.IsOpen());
      EXPECT_TRUE(player.Off());
      EXPECT_EQ(reports.Lines(), std::vector<std::string>{c.Report});
    } else {
      EXPECT_EQ(opens, 22);
      EXPECT_TRUE(piece.IsOpen());
      EXPECT_EQ(reports.Lines(), std::vector<std::string>{});
    }
  }
}

TEST_F(MusicTest, ANoticeAfterTheCloseDoesNothing) {
  music.PlayMusic(kPiece);
  music.Close();
  EndAfter(30000);
  music.MediaPlayerNotify(kPiece);
  EXPECT_EQ(device.Log, (TCallLog{"open /pkg/music.mid notify", "play notify", "close"}));
}

}  // namespace
}  // namespace veldra
