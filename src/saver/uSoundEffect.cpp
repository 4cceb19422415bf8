// The sound-effect player over the platform's sound output, and the schedule
// that starts each of a project's sound entries as a loop, after random waits
// or after fixed waits.
#include "saver/uSoundEffect.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "core/uRandom.h"
#include "core/uReport.h"
#include "package/uProject.h"
#include "platform/uFileSys.h"
#include "saver/uWaveFile.h"

namespace veldra {

namespace {

constexpr uint32_t kSimpleFlags = kSndAsync | kSndNoDefault;

bool ValidEntry(int entry) { return entry >= 0 && entry < kSoundChannels; }

// A random wait in whole seconds: at least the smaller of the two values and
// less than the larger, or exactly Interval when they are equal. A negative
// value counts as 0, a wait that has already passed: such an entry plays in
// every tick, as one with Interval 0 does. The clamp also keeps the span of
// the draw within what Random takes.
int64_t DrawWait(const TSoundEntry& e) {
  const int32_t interval = std::max(e.Interval, 0);
  const int32_t maxInterval = std::max(e.MaxInterval, 0);
  if (interval == maxInterval) return interval;
  const int32_t lo = std::min(interval, maxInterval);
  const int32_t hi = std::max(interval, maxInterval);
  return int64_t{lo} + Random(hi - lo);
}

}  // namespace

TSoundEffect::TSoundEffect(TSoundOutput& output) : FOutput(output) {
  FBackend = TSoundBackend::None;
  for (int i = 0; i < kSoundChannels; ++i) {
    std::unique_ptr<TSoundChannel> channel;
    try {
      channel = FOutput.OpenChannel();
    } catch (...) {
      // A channel that fails to open counts as one that is not there.
      ReportCurrentException("sound channel open");
      channel.reset();
    }
    if (!channel) {
      // The channels opened so far stay open but idle for the whole run.
      FBackend = TSoundBackend::None;
      break;
    }
    FChannels[static_cast<size_t>(i)] = std::move(channel);
    FBackend = TSoundBackend::DirectSound;
  }
  if (FBackend == TSoundBackend::None) FBackend = TSoundBackend::SimplePlayer;
}

TSoundEffect::~TSoundEffect() {
  for (std::string& f : FFiles) f.clear();
  try {
    StopAll();
  } catch (...) {
    ReportCurrentException("sound clean-up");
  }
  for (int i = kSoundChannels - 1; i >= 0; --i) FChannels[static_cast<size_t>(i)].reset();
}

void TSoundEffect::AddSound(int entry, const std::string& path) {
  if (!ValidEntry(entry)) throw std::runtime_error("Sound entry " + std::to_string(entry) + " is out of range");
  const size_t e = static_cast<size_t>(entry);
  FFiles[e] = path;
  if (FBackend != TSoundBackend::DirectSound) return;
  const TWaveData wave = ReadWaveFile(path);
  FChannels[e]->LoadSound(wave.Format, wave.Samples);
}

void TSoundEffect::Play(int entry, bool loop) {
  if (!ValidEntry(entry)) return;
  const size_t e = static_cast<size_t>(entry);
  if (FFiles[e].empty()) return;
  if (FBackend == TSoundBackend::DirectSound) {
    // Volume is a public field; the attenuation is worked out in 64 bits and
    // kept within what a channel takes (0 is full volume, -10000 silence).
    const int64_t attenuation = std::clamp<int64_t>(int64_t{Volume} * 40 - 4000, -10000, 0);
    FChannels[e]->SetVolume(static_cast<int32_t>(attenuation));
    FChannels[e]->Play(loop);
  } else if (FBackend == TSoundBackend::SimplePlayer && entry == 0) {
    FOutput.SimplePlay(FFiles[e], kSimpleFlags | (loop ? kSndLoop : 0));
  }
}

void TSoundEffect::StopAll() {
  if (FBackend == TSoundBackend::DirectSound) {
    for (auto& channel : FChannels)
      if (channel) channel->Stop();
  } else if (FBackend == TSoundBackend::SimplePlayer) {
    FOutput.SimplePlay(std::nullopt, kSimpleFlags);
  }
}

void TSoundSchedule::InitSounds(const TProject& project, TSoundEffect& effect, TTickClock& clock) {
  try {
    const int count = std::min(project.SoundCount(), kSoundChannels);
    for (int i = 0; i < count; ++i) {
      TSoundState& state = SoundStates[static_cast<size_t>(i)];
      const TSoundEntry& entry = project.Sounds[static_cast<size_t>(i)];
      state.Exists = false;
      state.Played = false;
      state.StartTick = int64_t{clock.GetTickCount()};
      if (!FileExists(entry.FileName)) continue;
      state.Exists = true;
      try {
        effect.AddSound(i, entry.FileName);
        if (entry.PlayMode == 1)
          state.WaitSeconds = DrawWait(entry);
        else if (entry.PlayMode == 2)
          state.WaitSeconds = entry.Interval;
      } catch (...) {
        // A sound that does not load stays silent; the others play.
        ReportCurrentException("sound start-up");
        state.Exists = false;
      }
    }
  } catch (...) {
    ReportCurrentException("sound start-up");
  }
}

// The start tick and the current tick are both the counter's unsigned value,
// so after the counter wraps (49.7 days of uptime) the difference is negative
// and a waiting entry stays silent until the counter passes its start tick
// again; a loop that has started is not affected.
void TSoundSchedule::TickSounds(const TProject& project, TSoundEffect& effect, TTickClock& clock,
                                const std::function<bool()>& afterPlay) {
  try {
    const int count = std::min(project.SoundCount(), kSoundChannels);
    for (int i = 0; i < count; ++i) {
      TSoundState& state = SoundStates[static_cast<size_t>(i)];
      const TSoundEntry& entry = project.Sounds[static_cast<size_t>(i)];
      const int64_t elapsed = (int64_t{clock.GetTickCount()} - state.StartTick) / 1000;
      if (!state.Exists) continue;
      bool played = false;
      if (entry.PlayMode == 0) {
        if (!state.Played) {
          state.Played = true;
          effect.Play(i, true);
          played = true;
        }
      } else if (entry.PlayMode == 1) {
        if (state.WaitSeconds <= elapsed) {
          state.StartTick = int64_t{clock.GetTickCount()};
          state.WaitSeconds = DrawWait(entry);
          effect.Play(i, false);
          played = true;
        }
      } else if (entry.PlayMode == 2) {
        if (entry.Interval <= elapsed) {
          state.StartTick = int64_t{clock.GetTickCount()};
          effect.Play(i, false);
          played = true;
        }
      }
      // The window may have closed while its messages were handled: then the
      // project, the player and this schedule are gone, and nothing more is touched.
      if (played && afterPlay && !afterPlay()) return;
    }
  } catch (...) {
    ReportCurrentException("sound tick");
  }
}

}  // namespace veldra
