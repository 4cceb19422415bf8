// Sound effects: the eight-channel player over the platform's sound output,
// with the simple player as its fall-back, and the schedule that decides when
// each of a project's sound entries plays.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/uClock.h"
#include "platform/uPlatform.h"

namespace veldra {

class TProject;

inline constexpr int kSoundChannels = 8;

enum class TSoundBackend { None, DirectSound, SimplePlayer };

// Channel i plays sound entry i. One channel that fails to open sends the
// whole run to the simple player, which sounds entry 0 only.
class TSoundEffect {
 public:
  explicit TSoundEffect(TSoundOutput& output);
  // Stops every sound and releases the channels, last to first; failures are ignored.
  ~TSoundEffect();
  TSoundEffect(const TSoundEffect&) = delete;
  TSoundEffect& operator=(const TSoundEffect&) = delete;

  // Records the file for the entry and, on channels, loads it. Throws
  // EWaveFile or std::runtime_error when it cannot be read or buffered.
  void AddSound(int entry, const std::string& path);
  void Play(int entry, bool loop);
  void StopAll();

  TSoundBackend Backend() const { return FBackend; }
  int32_t Volume = 80;  // percent; channels get Volume * 40 - 4000 hundredths of a dB

 private:
  TSoundOutput& FOutput;
  std::array<std::unique_ptr<TSoundChannel>, kSoundChannels> FChannels;
  std::array<std::string, kSoundChannels> FFiles;
  TSoundBackend FBackend = TSoundBackend::None;
};

struct TSoundState {
  bool Exists = false;
  bool Played = false;
  int64_t StartTick = 0;    // milliseconds of the tick counter when the current wait began
  int64_t WaitSeconds = 0;  // the current wait of a random or fixed entry
};

// The schedule the saver window keeps: set up once, then one tick per turn.
class TSoundSchedule {
 public:
  std::array<TSoundState, kSoundChannels> SoundStates{};

  void InitSounds(const TProject& project, TSoundEffect& effect, TTickClock& clock);
  // afterPlay runs after every play: it lets the platform handle pending
  // messages and returns false when the window closed meanwhile, in which
  // case the tick returns at once without touching project or player again.
  void TickSounds(const TProject& project, TSoundEffect& effect, TTickClock& clock,
                  const std::function<bool()>& afterPlay);
};

}  // namespace veldra
