// Background music over the platform's music device: the piece is opened and
// played with a notice, and each notice that finds it at its end closes the
// device and starts the piece again on a freshly opened one, unless it played
// for no time at all.
#include "saver/uMusic.h"

#include "core/uReport.h"

namespace veldra {

bool TMusicPlayer::PlayMusic(const std::string& path) {
  if (FOff) return false;
  try {
    // A notice is asked for on the open, which therefore posts one of its
    // own, and again on the play, for its end.
    FStartTick = FClock.GetTickCount();
    FDevice.Open(path, true);
    FDevice.Play(true);
    return true;
  } catch (...) {
    // The scene runs on without its music.
    ReportCurrentException("music play");
    FOff = true;
    return false;
  }
}

// A piece whose length is 0 or less would be "at its end" at every notice,
// and each fresh open posts a notice of its own, so it would reopen for as
// long as the window runs; so would one the device opens but ends at once.
void TMusicPlayer::MediaPlayerNotify(const std::string& musicFile) {
  if (FOff) return;
  try {
    const int64_t position = FDevice.Position();
    const int64_t length = FDevice.Length();  // throws when no device is open
    if (length <= 0) {
      SwitchOff(musicFile + " has no length");
      return;
    }
    if (position < length) return;
    const uint32_t played = TicksSince(FStartTick, FClock.GetTickCount());
    if (played < kShortestMusicMs) {
      SwitchOff(musicFile + " ended " + std::to_string(played) + " ms after it started");
      return;
    }
    FDevice.Close();
    PlayMusic(musicFile);
  } catch (...) {
    ReportCurrentException("music notice");
  }
}

void TMusicPlayer::SwitchOff(const std::string& why) {
  FOff = true;
  ReportFailure("music", why + "; the music stays off");
  FDevice.Close();
}

void TMusicPlayer::Close() {
  try {
    FDevice.Close();
  } catch (...) {
    ReportCurrentException("music close");
  }
}

}  // namespace veldra
