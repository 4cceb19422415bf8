// Background music: one piece played from its start and opened afresh each
// time it reaches its end, for as long as the saver window runs.
#pragma once

#include <string>

#include "platform/uPlatform.h"

namespace veldra {

class TMusicPlayer {
 public:
  explicit TMusicPlayer(TMusicDevice& device) : FDevice(device) {}

  // Opens the file and plays it from the start, asking for notices. False on
  // any failure; the music then stays silent.
  bool PlayMusic(const std::string& path);
  // Every notice of the device: at the end of the piece it starts it again
  // from musicFile; other notices change nothing. Failures are swallowed.
  void MediaPlayerNotify(const std::string& musicFile);
  // Closes the device; a notice after this finds nothing open.
  void Close();

 private:
  TMusicDevice& FDevice;
};

}  // namespace veldra
