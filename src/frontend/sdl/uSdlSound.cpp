// SDL2_mixer behind the sound and music interfaces, its functions taken
// through the table of the library loaded at the first open. Effect channel i
// is mixer channel i; mixer channel 8 belongs to the simple player. The
// music's end is seen on the audio thread, which only flags it and posts an
// event; a MIDI piece's end is seen by a timer set to its length.
#include "frontend/sdl/uSdlSound.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>

#include "core/uMidiLength.h"
#include "core/uReport.h"
#include "frontend/sdl/uAlsaMessages.h"
#include "frontend/sdl/uMixerLibrary.h"
#include "platform/uFileSys.h"

namespace veldra {

namespace {

constexpr int kEffectChannels = 8;
constexpr int kSimpleChannel = 8;
// General MIDI sound fonts, the smallest first: a scene's short piece needs
// no studio font, and the whole font is held in memory while music plays.
constexpr const char* kGeneralMidiFonts[] = {"/usr/share/sounds/sf2/TimGM6mb.sf2",
                                             "/usr/share/sounds/sf2/FluidR3_GM.sf2"};

// The device whose piece is playing; the audio thread's hook reads it.
std::atomic<TSdlMusicDevice*> gPlayingMusic{nullptr};

void PutLe32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void PutLe16(std::string& out, uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}

// The device opens with the first sound loaded, not with the channel: a run
// whose sounds are off (a settings preview, --no-sound) opens no device.
class TSdlSoundChannel : public TSoundChannel {
 public:
  TSdlSoundChannel(TSdlSoundOutput& output, TSdlMixer& mixer, int index)
      : FOutput(output), FMixer(mixer), FIndex(index) {}
  ~TSdlSoundChannel() override {
    if (FChunk) {
      FMixer.Library().HaltChannel(FIndex);
      FMixer.Library().FreeChunk(FChunk);
    }
    FOutput.ReleaseChannel(FIndex);
  }

  void LoadSound(const TWaveFormat& format, std::span<const uint8_t> samples) override {
    if (!FMixer.EnsureOpen()) throw std::runtime_error("There is no audio device for the sounds");
    const std::string image = BuildWaveImage(format, samples);
    SDL_RWops* rw = SDL_RWFromConstMem(image.data(), static_cast<int>(image.size()));
    if (!rw) throw std::runtime_error(std::string("Cannot read the sound: ") + SDL_GetError());
    Mix_Chunk* chunk = FMixer.Library().LoadWAV_RW(rw, 1);
    if (!chunk) throw std::runtime_error(std::string("Cannot make the sound buffer: ") + Mix_GetError());
    FMixer.Library().HaltChannel(FIndex);
    if (FChunk) FMixer.Library().FreeChunk(FChunk);
    FChunk = chunk;
    FMixer.Library().Volume(FIndex, FVolume);
  }

  void SetVolume(int32_t hundredthsOfDb) override {
    FVolume = MixVolumeFromHundredthsOfDb(hundredthsOfDb);
    if (FChunk) FMixer.Library().Volume(FIndex, FVolume);
  }

  void Play(bool loop) override {
    if (!FChunk || FMixer.Library().Playing(FIndex)) return;
    FMixer.Library().PlayChannel(FIndex, FChunk, loop ? -1 : 0);
  }

  void Stop() override {
    if (FChunk) FMixer.Library().HaltChannel(FIndex);
  }

 private:
  TSdlSoundOutput& FOutput;
  TSdlMixer& FMixer;
  const int FIndex;
  Mix_Chunk* FChunk = nullptr;
  int FVolume = MIX_MAX_VOLUME;
};

}  // namespace

TSdlMixer::TSdlMixer() : TSdlMixer(kMixerSoname) {}

TSdlMixer::TSdlMixer(std::string soname) : FSoname(std::move(soname)) {}

TSdlMixer::~TSdlMixer() {
  if (FOpen) {
    FLibrary->HaltMusic();
    FLibrary->HaltChannel(-1);
    FLibrary->CloseAudio();
    FLibrary->Quit();
  }
  if (FTried) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool TSdlMixer::EnsureOpen() {
  if (FTried) return FOpen;
  FTried = true;
  ApplyAlsaSilence();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  // A system without the mixer library, or with one too old, is a system
  // without an audio device; --verbose tells which.
  auto library = std::make_unique<TMixerLibrary>();
  if (const std::optional<std::string> problem = library->Load(FSoname.c_str())) {
    ReportFailure("sound device", *problem);
    return false;
  }
  FLibrary = std::move(library);
  // MIDI pieces need a General MIDI sound font; the user's own choice stands.
  if (const char* own = std::getenv("SDL_SOUNDFONTS"); own && *own) {
    FLibrary->SetSoundFonts(own);
  } else {
    for (const char* font : kGeneralMidiFonts)
      if (FileExists(font)) {
        FLibrary->SetSoundFonts(font);
        break;
      }
  }
  FLibrary->Init(MIX_INIT_MID | MIX_INIT_OGG | MIX_INIT_MP3);
  if (FLibrary->OpenAudio(MIX_DEFAULT_FREQUENCY, MIX_DEFAULT_FORMAT, 2, 2048) != 0) return false;
  FLibrary->AllocateChannels(kEffectChannels + 1);
  FOpen = true;
  return true;
}

int32_t MixVolumeFromHundredthsOfDb(int32_t hundredthsOfDb) {
  if (hundredthsOfDb >= 0) return MIX_MAX_VOLUME;
  // 10^(h / 2000) is the amplitude ratio of h hundredths of a decibel.
  const double v = MIX_MAX_VOLUME * std::pow(10.0, static_cast<double>(hundredthsOfDb) / 2000.0);
  return static_cast<int32_t>(std::nearbyint(v));
}

std::string BuildWaveImage(const TWaveFormat& format, std::span<const uint8_t> samples) {
  const uint64_t fmtSize = 16 + format.Extra.size();
  const uint64_t fmtPadded = fmtSize + (fmtSize & 1);
  const uint64_t dataPadded = samples.size() + (samples.size() & 1);
  const uint64_t riffSize = 4 + 8 + fmtPadded + 8 + dataPadded;
  // The mixer reads the image from one int-sized block.
  if (riffSize + 8 > static_cast<uint64_t>(std::numeric_limits<int>::max()))
    throw std::runtime_error("The sound is too large for a buffer");
  std::string out;
  out.reserve(static_cast<size_t>(riffSize + 8));
  out += "RIFF";
  PutLe32(out, static_cast<uint32_t>(riffSize));
  out += "WAVEfmt ";
  PutLe32(out, static_cast<uint32_t>(fmtSize));
  PutLe16(out, format.FormatTag);
  PutLe16(out, format.Channels);
  PutLe32(out, format.SamplesPerSec);
  PutLe32(out, format.AvgBytesPerSec);
  PutLe16(out, format.BlockAlign);
  PutLe16(out, format.BitsPerSample);
  out.append(format.Extra.begin(), format.Extra.end());
  if (fmtSize & 1) out.push_back('\0');
  out += "data";
  PutLe32(out, static_cast<uint32_t>(samples.size()));
  out.append(samples.begin(), samples.end());
  if (samples.size() & 1) out.push_back('\0');
  return out;
}

TSdlSoundOutput::~TSdlSoundOutput() {
  if (FSimpleChunk) {
    FMixer.Library().HaltChannel(kSimpleChannel);
    FMixer.Library().FreeChunk(FSimpleChunk);
  }
}

std::unique_ptr<TSoundChannel> TSdlSoundOutput::OpenChannel() {
  for (int i = 0; i < kEffectChannels; ++i) {
    if (FUsed & (1u << i)) continue;
    FUsed |= 1u << i;
    return std::make_unique<TSdlSoundChannel>(*this, FMixer, i);
  }
  return nullptr;
}

void TSdlSoundOutput::SimplePlay(const std::optional<std::string>& path, uint32_t flags) {
  if (FSimpleChunk) {
    FMixer.Library().HaltChannel(kSimpleChannel);
    FMixer.Library().FreeChunk(FSimpleChunk);
    FSimpleChunk = nullptr;
  }
  // A stop needs no device; a play opens it.
  if (!path || !FMixer.EnsureOpen()) return;
  FSimpleChunk = FMixer.Library().LoadWAV(path->c_str());
  // A file that cannot be played is skipped silently, as the system's simple player does.
  if (!FSimpleChunk) return;
  const bool loop = (flags & kSndLoop) != 0;
  if (FMixer.Library().PlayChannel(kSimpleChannel, FSimpleChunk, loop ? -1 : 0) < 0) return;
  // Without the asynchronous flag the call returns when the sound has ended.
  if (!loop && !(flags & kSndAsync))
    while (FMixer.Library().Playing(kSimpleChannel)) SDL_Delay(10);
}

TSdlMusicDevice::TSdlMusicDevice(TSdlMixer& mixer, uint32_t notifyEvent) : FMixer(mixer), FNotifyEvent(notifyEvent) {}

TSdlMusicDevice::~TSdlMusicDevice() {
  Close();
  if (FKept) FMixer.Library().FreeMusic(FKept);
}

void TSdlMusicDevice::PostNotice() {
  SDL_Event e{};
  e.type = FNotifyEvent;
  SDL_PushEvent(&e);
}

// Runs on the audio thread with the mixer locked: no mixer calls here.
void TSdlMusicDevice::MusicFinished() {
  TSdlMusicDevice* device = gPlayingMusic.load();
  if (!device) return;
  device->FPlayedMs = static_cast<int64_t>(SDL_GetTicks() - device->FPlayStartTick);
  device->FFinished = true;
  if (device->FNotifyOnEnd) device->PostNotice();
}

uint32_t TSdlMusicDevice::PieceEnded(uint32_t, void* param) {
  TSdlMusicDevice* device = gPlayingMusic.load();
  if (!device || device->FPlayNumber.load() != reinterpret_cast<uintptr_t>(param)) return 0;
  device->FPlayedMs = device->FPieceMs.load();
  device->FFinished = true;
  if (device->FNotifyOnEnd) device->PostNotice();
  return 0;
}

namespace {

// A MIDI piece's own length, 0 for any other kind or a file that does not tell.
uint32_t MidiLengthOf(const TMixerLibrary& mix, Mix_Music* music, const std::string& path) {
  if (mix.GetMusicType(music) != MUS_MID) return 0;
  const std::optional<std::vector<uint8_t>> bytes = ReadWholeFile(path, kMaxMidiLengthBytes);
  if (!bytes) return 0;
  return MidiPieceMs(*bytes).value_or(0);
}

}  // namespace

void TSdlMusicDevice::Open(const std::string& path, bool notify) {
  Close();
  if (!FileExists(path)) throw std::runtime_error("The music file " + path + " is missing");
  if (!FMixer.EnsureOpen()) throw std::runtime_error("There is no audio device for the music");
  std::lock_guard<std::mutex> lock(FLock);
  FOpenPath = path;
  FFinished = false;
  // Reopening the piece that was just closed (the loop at its end) takes the
  // decoder kept from it: a MIDI decoder reloads its whole sound font, a
  // pause of a second or more in the music and the animation.
  if (FKept && path == FKeptPath) {
    FMusic = FKept;
    FPieceMs = FKeptPieceMs;
    FKept = nullptr;
    if (notify) PostNotice();
    return;
  }
  if (FKept) FMixer.Library().FreeMusic(FKept);
  FKept = nullptr;
  FLoading = true;
  FCancelled = false;
  FPlayPending = false;
  FOpenNotify = notify;
  FLoader = std::thread([this, path] { LoadInBackground(path); });
}

void TSdlMusicDevice::LoadInBackground(std::string path) {
  Mix_Music* music = FMixer.Library().LoadMUS(path.c_str());
  // SDL keeps its error text per thread: this is the load's own.
  const std::string loadError = music ? std::string() : Mix_GetError();
  const uint32_t pieceMs = music ? MidiLengthOf(FMixer.Library(), music, path) : 0;
  std::lock_guard<std::mutex> lock(FLock);
  FLoading = false;
  if (FCancelled || !music) {
    // Closed meanwhile, or no decoder for the file: the music stays silent,
    // as a failed open does.
    if (music) FMixer.Library().FreeMusic(music);
    if (!music && !FCancelled) ReportFailure("music open", "Cannot open " + path + ": " + loadError);
    return;
  }
  FMusic = music;
  FPieceMs = pieceMs;
  if (FOpenNotify) PostNotice();
  if (FPlayPending) {
    try {
      StartPlay(FPlayNotify);
    } catch (const std::exception&) {
      // A play that fails leaves the music silent.
      ReportCurrentException("music play");
    }
  }
}

void TSdlMusicDevice::Play(bool notify) {
  std::lock_guard<std::mutex> lock(FLock);
  if (FLoading) {
    FPlayPending = true;
    FPlayNotify = notify;
    return;
  }
  if (!FMusic) throw std::runtime_error("The music device is not open");
  StartPlay(notify);
}

void TSdlMusicDevice::StartPlay(bool notify) {
  FNotifyOnEnd = notify;
  FFinished = false;
  FPlayStartTick = SDL_GetTicks();
  gPlayingMusic = this;
  FMixer.Library().HookMusicFinished(&TSdlMusicDevice::MusicFinished);
  if (FMixer.Library().PlayMusic(FMusic, 0) != 0)
    throw std::runtime_error(std::string("Cannot play the music: ") + Mix_GetError());
  if (FEndTimer != 0) SDL_RemoveTimer(FEndTimer);
  FEndTimer = 0;
  if (FPieceMs > 0)
    FEndTimer = SDL_AddTimer(FPieceMs, &TSdlMusicDevice::PieceEnded, reinterpret_cast<void*>(++FPlayNumber));
}

bool TSdlMusicDevice::IsOpen() {
  std::lock_guard<std::mutex> lock(FLock);
  return FLoading || FMusic != nullptr;
}

int64_t TSdlMusicDevice::Position() {
  std::lock_guard<std::mutex> lock(FLock);
  if (FLoading) return 0;
  if (!FMusic) throw std::runtime_error("The music device is not open");
  // Once the piece has ended it stands at its end, whatever the decoder says.
  if (FFinished) return PlayedLength();
  const double seconds = FMixer.Library().GetMusicPosition(FMusic);
  if (!(seconds > 0)) return 0;
  return static_cast<int64_t>(seconds * 1000.0);
}

int64_t TSdlMusicDevice::Length() {
  std::lock_guard<std::mutex> lock(FLock);
  if (FLoading) return std::numeric_limits<int64_t>::max();
  if (!FMusic) throw std::runtime_error("The music device is not open");
  return PlayedLength();
}

int64_t TSdlMusicDevice::PlayedLength() {
  if (FPieceMs > 0) return FPieceMs;
  const double seconds = FMixer.Library().MusicDuration(FMusic);
  if (seconds > 0 && seconds < 1e9) return static_cast<int64_t>(seconds * 1000.0);
  // Some decoders (MIDI among them) cannot tell the length: the piece is then
  // endless while it plays, and as long as it played once it has ended, so
  // the looping rule (position at or past a length above 0) still holds.
  if (!FFinished) return std::numeric_limits<int64_t>::max();
  return std::max<int64_t>(1, FPlayedMs.load());
}

void TSdlMusicDevice::Close() {
  {
    std::lock_guard<std::mutex> lock(FLock);
    if (FLoading) FCancelled = true;
  }
  // A load in progress finishes first (a decoder cannot be interrupted); it
  // then sees the cancel and frees what it made.
  if (FLoader.joinable()) FLoader.join();
  std::lock_guard<std::mutex> lock(FLock);
  if (!FMusic) return;
  // Taking the hook away waits for the audio thread, so no end is reported
  // for the halt below or for a piece that is gone.
  FMixer.Library().HookMusicFinished(nullptr);
  gPlayingMusic = nullptr;
  ++FPlayNumber;  // a timer already running finds its play gone
  if (FEndTimer != 0) SDL_RemoveTimer(FEndTimer);
  FEndTimer = 0;
  FMixer.Library().HaltMusic();
  FKept = FMusic;
  FKeptPieceMs = FPieceMs.load();
  FPieceMs = 0;
  FKeptPath = FOpenPath;
  FMusic = nullptr;
  FNotifyOnEnd = false;
  FFinished = false;
}

}  // namespace veldra
