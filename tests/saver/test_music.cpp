// The music player against a fake device: start, the loop at the end of the
// piece, notices that change nothing, failures that stay silent but are
// reported, and notices that arrive after the close.
#include <gtest/gtest.h>

#include "core/report_log.h"
#include "fake_audio.h"
#include "saver/uMusic.h"

namespace veldra {
namespace {

const std::string kPiece = "/pkg/music.mid";

TEST(Music, OpensWithANoticeAndPlaysFromTheStart) {
  TFakeMusicDevice device;
  device.Playable = {kPiece};
  TMusicPlayer music(device);
  EXPECT_TRUE(music.PlayMusic(kPiece));
  EXPECT_EQ(device.Log, (TCallLog{"open /pkg/music.mid notify", "play notify"}));
  EXPECT_TRUE(device.IsOpen());
}

// A file without a device for its type (or missing) leaves the music silent,
// and the notices that may still come find nothing open.
TEST(Music, AFailedStartIsSilentForTheRestOfTheRun) {
  test::TReportLog reports;
  TFakeMusicDevice device;
  TMusicPlayer music(device);
  EXPECT_FALSE(music.PlayMusic("/pkg/music"));
  music.MediaPlayerNotify("/pkg/music");
  EXPECT_EQ(device.Log, (TCallLog{"open /pkg/music notify"}));
  EXPECT_FALSE(device.IsOpen());
  EXPECT_EQ(reports.Lines(),
            (std::vector<std::string>{"music play: no device for /pkg/music", "music notice: not open"}));
}

TEST(Music, TheEndOfThePieceReopensItAndOtherNoticesChangeNothing) {
  TFakeMusicDevice device;
  device.Playable = {kPiece};
  TMusicPlayer music(device);
  music.PlayMusic(kPiece);
  device.Log.clear();
  // The open's own notice and a superseded play come before the end.
  for (int64_t pos : {int64_t{0}, int64_t{12000}, int64_t{29999}}) {
    device.Pos = pos;
    music.MediaPlayerNotify(kPiece);
  }
  EXPECT_EQ(device.Log, TCallLog{});
  device.Pos = 30000;  // the length: played to the end
  music.MediaPlayerNotify(kPiece);
  EXPECT_EQ(device.Log, (TCallLog{"close", "open /pkg/music.mid notify", "play notify"}));
  EXPECT_EQ(device.Pos, 0);
  // A position past the length counts as the end too.
  device.Log.clear();
  device.Pos = 30500;
  music.MediaPlayerNotify(kPiece);
  EXPECT_EQ(device.Log, (TCallLog{"close", "open /pkg/music.mid notify", "play notify"}));
}

// The file went away between two plays: the reopen fails and the music stops,
// the user not told; later notices do nothing.
TEST(Music, AFailedReopenEndsTheMusicSilently) {
  TFakeMusicDevice device;
  device.Playable = {kPiece};
  TMusicPlayer music(device);
  music.PlayMusic(kPiece);
  device.Playable.clear();
  device.Pos = device.Len;
  EXPECT_NO_THROW(music.MediaPlayerNotify(kPiece));
  EXPECT_FALSE(device.IsOpen());
  device.Log.clear();
  music.MediaPlayerNotify(kPiece);
  EXPECT_EQ(device.Log, TCallLog{});
}

// A piece of no length would be at its end at every notice, its own open's
// included, and reopen for good; it is left alone.
TEST(Music, APieceOfNoLengthIsNotRestarted) {
  TFakeMusicDevice device;
  device.Playable = {kPiece};
  device.Len = 0;
  TMusicPlayer music(device);
  music.PlayMusic(kPiece);
  device.Log.clear();
  music.MediaPlayerNotify(kPiece);
  EXPECT_EQ(device.Log, TCallLog{});
}

TEST(Music, ANoticeAfterTheCloseDoesNothing) {
  TFakeMusicDevice device;
  device.Playable = {kPiece};
  TMusicPlayer music(device);
  music.PlayMusic(kPiece);
  music.Close();
  device.Pos = device.Len;
  music.MediaPlayerNotify(kPiece);
  EXPECT_EQ(device.Log, (TCallLog{"open /pkg/music.mid notify", "play notify", "close"}));
}

}  // namespace
}  // namespace veldra
