// Background music: one piece played from its start and opened afresh each
// time it reaches its end, for as long as the saver window runs. A piece that
// cannot be played, or that ends as soon as it starts (a damaged file the
// device opens but cannot play), switches the music off for the rest of the run.
#pragma once

#include <cstdint>
#include <string>

#include "core/uClock.h"
#include "platform/uPlatform.h"

namespace veldra {

// A piece that reaches its end sooner than this after it was started is taken
// as one that cannot be played: looping it would reopen the device many times
// a second for the whole run.
inline constexpr uint32_t kShortestMusicMs = 500;

class TMusicPlayer {
 public:
  TMusicPlayer(TMusicDevice& device, TTickClock& clock) : FDevice(device), FClock(clock) {}

  // Opens the file and plays it from the start, asking for notices. False on
  // any failure, and from then on the music stays off; false at once when it
  // is off already.
  bool PlayMusic(const std::string& path);
  // Every notice of the device: at the end of the piece it starts it again
  // from musicFile; other notices change nothing. A piece of no length, or one
  // that ended within kShortestMusicMs of its start, is closed instead and the
  // music stays off, with one report. Failures are swallowed.
  void MediaPlayerNotify(const std::string& musicFile);
  // Closes the device; a notice after this finds nothing open.
  void Close();

  // The music was switched off for good by a failure or a piece that ended at once.
  bool Off() const { return FOff; }

 private:
  void SwitchOff(const std::string& why);

  TMusicDevice& FDevice;
  TTickClock& FClock;
  uint32_t FStartTick = 0;
  bool FOff = false;
};

}  // namespace veldra
