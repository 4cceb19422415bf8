// Sound effects and music on SDL2_mixer, loaded when the device first opens:
// eight mixer channels for the effects, a ninth for the simple player, and the
// music stream whose end is reported to the main thread as an SDL user event.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/uPlatform.h"

struct Mix_Chunk;
typedef struct _Mix_Music Mix_Music;

namespace veldra {

struct TMixerLibrary;

// The mixer device, opened on first use (the first sound loaded, the first
// piece opened) and shared by sounds and music. The mixer library is loaded
// by its name then too, so a run that plays nothing never loads it.
class TSdlMixer {
 public:
  TSdlMixer();
  // soname: the mixer library to load in place of the system's.
  explicit TSdlMixer(std::string soname);
  ~TSdlMixer();
  // False when there is no audio device or no mixer library; the caller
  // then stays silent.
  bool EnsureOpen();
  // The mixer's functions; only once EnsureOpen has returned true.
  const TMixerLibrary& Library() const { return *FLibrary; }

 private:
  std::string FSoname;
  std::unique_ptr<TMixerLibrary> FLibrary;
  bool FTried = false;
  bool FOpen = false;
};

class TSdlSoundOutput : public TSoundOutput {
 public:
  explicit TSdlSoundOutput(TSdlMixer& mixer) : FMixer(mixer) {}
  ~TSdlSoundOutput() override;
  std::unique_ptr<TSoundChannel> OpenChannel() override;
  void SimplePlay(const std::optional<std::string>& path, uint32_t flags) override;

  void ReleaseChannel(int index) { FUsed &= ~(1u << index); }

 private:
  TSdlMixer& FMixer;
  uint32_t FUsed = 0;  // one bit per effect channel in use
  Mix_Chunk* FSimpleChunk = nullptr;
};

// The mixer volume (0 to 128) for an attenuation in hundredths of a decibel:
// 128 * 10^(dB / 20), rounded, 0 dB and above full, far below silent.
int32_t MixVolumeFromHundredthsOfDb(int32_t hundredthsOfDb);

// A whole RIFF WAVE file in memory for a format and its samples, which the
// mixer then converts to the device's format.
std::string BuildWaveImage(const TWaveFormat& format, std::span<const uint8_t> samples);

class TSdlMusicDevice : public TMusicDevice {
 public:
  // notifyEvent: the SDL user event type the main thread turns into the
  // window's music notification.
  TSdlMusicDevice(TSdlMixer& mixer, uint32_t notifyEvent);
  ~TSdlMusicDevice() override;
  void Open(const std::string& path, bool notify) override;
  void Play(bool notify) override;
  int64_t Position() override;
  int64_t Length() override;
  void Close() override;
  bool IsOpen() override;

 private:
  static void MusicFinished();
  // The timer at a MIDI piece's own end: param is the play it was set for.
  static uint32_t PieceEnded(uint32_t interval, void* param);
  void PostNotice();
  void LoadInBackground(std::string path);
  // Starts the open piece; FLock is held.
  void StartPlay(bool notify);
  // The piece's length in ms as the looping rule sees it; FLock is held.
  int64_t PlayedLength();

  TSdlMixer& FMixer;
  uint32_t FNotifyEvent;
  // A new piece is decoded on a thread of its own: a MIDI decoder reads its
  // whole sound font first, which would hold up the first frame. Until it is
  // ready the device counts as open, at position 0 of an endless piece, and a
  // play asked for meanwhile starts when it is.
  std::thread FLoader;
  std::mutex FLock;  // guards the fields from here to FMusic
  bool FLoading = false;
  bool FCancelled = false;
  bool FPlayPending = false;
  bool FPlayNotify = false;
  bool FOpenNotify = false;
  Mix_Music* FMusic = nullptr;
  std::string FOpenPath;
  // The last piece closed, stopped, kept for a reopen of the same file.
  Mix_Music* FKept = nullptr;
  std::string FKeptPath;
  std::atomic<bool> FNotifyOnEnd{false};
  // Set on the audio thread when the piece has played to its end.
  std::atomic<bool> FFinished{false};
  uint32_t FPlayStartTick = 0;        // SDL ticks when the play began
  std::atomic<int64_t> FPlayedMs{0};  // how long the piece played, set at its end
  // A MIDI piece's length from its own events, 0 when unknown: the
  // synthesiser tells its end only after the last notes died away, seconds
  // late, so the end is timed from here. FKeptPieceMs goes with FKept.
  std::atomic<uint32_t> FPieceMs{0};
  uint32_t FKeptPieceMs = 0;
  int FEndTimer = 0;                      // the SDL timer at the piece's end, 0 when none
  std::atomic<uintptr_t> FPlayNumber{0};  // counts plays, so a late timer of an old one is ignored
};

}  // namespace veldra
