// Background music over the platform's music device: the piece is opened and
// played with a notice, and each notice that finds it at its end closes the
// device and starts the piece again on a freshly opened one.
#include "saver/uMusic.h"

#include "core/uReport.h"

namespace veldra {

bool TMusicPlayer::PlayMusic(const std::string& path) {
  try {
    // A notice is asked for on the open, which therefore posts one of its
    // own, and again on the play, for its end.
    FDevice.Open(path, true);
    FDevice.Play(true);
    return true;
  } catch (...) {
    // The scene runs on without its music.
    ReportCurrentException("music play");
    return false;
  }
}

// A piece whose length is 0 or less is never started again: it would be "at
// its end" at every notice, and each fresh open posts a notice of its own, so
// it would reopen for as long as the window runs.
void TMusicPlayer::MediaPlayerNotify(const std::string& musicFile) {
  try {
    const int64_t position = FDevice.Position();
    const int64_t length = FDevice.Length();  // throws when no device is open
    if (length > 0 && position >= length) {
      FDevice.Close();
      PlayMusic(musicFile);
    }
  } catch (...) {
    ReportCurrentException("music notice");
  }
}

void TMusicPlayer::Close() {
  try {
    FDevice.Close();
  } catch (...) {
    ReportCurrentException("music close");
  }
}

}  // namespace veldra
