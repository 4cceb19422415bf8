/*
 * Plays sound and music through three system interfaces. TWin32SoundOutput loads the DirectSound
 * library once, at the first OpenChannel, and gives each channel a device object of its own with a
 * primary buffer. A channel holds one secondary buffer for its current sound, replaced at each
 * LoadSound, and releases buffer, primary and device in that order. SimplePlay hands a path
 * straight to the simple sound function. TWin32MusicDevice keeps one media control device open at
 * a time: Open closes any earlier one, and Play, Position and Length throw when none is open.
 */
#include "frontend/win32/uWin32Sound.h"

#include <mmsystem.h>
// After mmsystem.h, which it builds on.
#include <dsound.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "frontend/win32/uWin32Platform.h"
#include "platform/win32/uWin32Text.h"

namespace veldra {
namespace {

// DirectSound's WAVEFORMATEX as the file's "fmt " chunk gives it: the 16
// bytes of the plain record, then cbSize and the bytes it counts. A chunk
// shorter than the full record gets cbSize 0; one whose cbSize claims more
// than the chunk holds is padded with zeros, so DirectSound never reads past it.
std::vector<uint8_t> WaveFormatBytes(const TWaveFormat& f) {
  size_t cbSize = 0;
  // The first two extra bytes are the chunk's own cbSize, stored low byte first.
  if (f.Extra.size() >= 2) cbSize = size_t{f.Extra[0]} | size_t{f.Extra[1]} << 8;
  // The buffer is the larger of the full record that cbSize claims and what the chunk holds, and
  // it starts zero-filled: extra bytes of 4 with cbSize 22 give max(18 + 22, 16 + 4) = 40 bytes,
  // of which only 2 come from the chunk.
  std::vector<uint8_t> bytes(std::max(sizeof(WAVEFORMATEX) + cbSize, 16 + f.Extra.size()), 0);
  WAVEFORMATEX head{};
  head.wFormatTag = f.FormatTag;
  head.nChannels = f.Channels;
  head.nSamplesPerSec = f.SamplesPerSec;
  head.nAvgBytesPerSec = f.AvgBytesPerSec;
  head.nBlockAlign = f.BlockAlign;
  head.wBitsPerSample = f.BitsPerSample;
  head.cbSize = static_cast<WORD>(cbSize);
  std::memcpy(bytes.data(), &head, sizeof head);
  // Copying starts two bytes into the extra bytes, because cbSize has already been written from
  // them into the record.
  if (f.Extra.size() > 2) std::memcpy(bytes.data() + sizeof head, f.Extra.data() + 2, f.Extra.size() - 2);
  return bytes;
}

// Releases a pointer at most once and nulls it, so the destructor may call it again after
// LoadSound has released the same buffer.
template <typename T>
void Release(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

// One device object with its primary buffer and the sound buffer of its entry.
class TDirectSoundChannel : public TSoundChannel {
 public:
  TDirectSoundChannel(IDirectSound* device, IDirectSoundBuffer* primary) : FDevice(device), FPrimary(primary) {}
  ~TDirectSoundChannel() override {
    // The buffer stops before it is released, and it goes before the primary buffer and the device
    // it was made from.
    if (FBuffer) FBuffer->Stop();
    Release(FBuffer);
    Release(FPrimary);
    Release(FDevice);
  }

  void LoadSound(const TWaveFormat& format, std::span<const uint8_t> samples) override {
    // The earlier sound goes first, so a failure below leaves the channel with no sound rather
    // than with the old one.
    Release(FBuffer);
    if (samples.size() < DSBSIZE_MIN || samples.size() > DSBSIZE_MAX)
      throw std::runtime_error("A sound of " + std::to_string(samples.size()) + " bytes cannot be buffered");
    std::vector<uint8_t> formatBytes = WaveFormatBytes(format);
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_CTRLFREQUENCY | DSBCAPS_GLOBALFOCUS;
    desc.dwBufferBytes = static_cast<DWORD>(samples.size());
    desc.lpwfxFormat = reinterpret_cast<WAVEFORMATEX*>(formatBytes.data());
    // Nulling on failure keeps a partly written out-pointer from being released later by Release.
    if (FAILED(FDevice->CreateSoundBuffer(&desc, &FBuffer, nullptr)) || !FBuffer) {
      FBuffer = nullptr;
      throw std::runtime_error("Cannot make a sound buffer");
    }
    void* part1 = nullptr;
    void* part2 = nullptr;
    DWORD size1 = 0, size2 = 0;
    // The whole buffer is locked from offset 0; the lock may come back in two parts.
    if (FAILED(FBuffer->Lock(0, desc.dwBufferBytes, &part1, &size1, &part2, &size2, 0))) {
      Release(FBuffer);
      throw std::runtime_error("Cannot fill a sound buffer");
    }
    // Each part is filled only as far as the samples reach; the second part is copied only when
    // the first is shorter than the samples.
    std::memcpy(part1, samples.data(), std::min<size_t>(size1, samples.size()));
    if (part2 && samples.size() > size1)
      std::memcpy(part2, samples.data() + size1, std::min<size_t>(size2, samples.size() - size1));
    FBuffer->Unlock(part1, size1, part2, size2);
  }

  void SetVolume(int32_t hundredthsOfDb) override {
    // Out-of-range volumes are clamped, not refused.
    if (FBuffer) FBuffer->SetVolume(std::clamp<LONG>(hundredthsOfDb, DSBVOLUME_MIN, DSBVOLUME_MAX));
  }

  void Play(bool loop) override {
    if (!FBuffer) return;
    DWORD status = 0;
    // A sound that is already playing is left alone, so repeated Play calls do not restart it; a
    // failed status read counts as not playing.
    if (SUCCEEDED(FBuffer->GetStatus(&status)) && (status & DSBSTATUS_PLAYING)) return;
    // A one-shot sound that has ended starts again from its beginning.
    FBuffer->SetCurrentPosition(0);
    FBuffer->Play(0, 0, loop ? DSBPLAY_LOOPING : 0);
  }

  void Stop() override {
    if (FBuffer) FBuffer->Stop();
  }

 private:
  IDirectSound* FDevice = nullptr;
  IDirectSoundBuffer* FPrimary = nullptr;
  IDirectSoundBuffer* FBuffer = nullptr;
};

}  // namespace

TWin32SoundOutput::TWin32SoundOutput(TSaverWindow& window) : FWindow(window) {}

TWin32SoundOutput::~TWin32SoundOutput() = default;

std::unique_ptr<TSoundChannel> TWin32SoundOutput::OpenChannel() {
  // FTried makes the load happen only at the first call, whatever its outcome; if no entry point
  // is found, FCreate stays null and this call and every later one return null.
  if (!FTried) {
    FTried = true;
    FLibrary = std::make_unique<TSystemLibrary>(L"DSound.dll");
    FCreate = reinterpret_cast<TDirectSoundCreate>(reinterpret_cast<void*>(FLibrary->Find("DirectSoundCreate")));
  }
  if (!FCreate) return nullptr;
  IDirectSound* device = nullptr;
  // A null GUID asks for the default device.
  if (FAILED(FCreate(nullptr, &device, nullptr)) || !device) return nullptr;
  const HWND window = reinterpret_cast<HWND>(FWindow.Handle());
  IDirectSoundBuffer* primary = nullptr;
  DSBUFFERDESC desc{};
  desc.dwSize = sizeof desc;
  desc.dwFlags = DSBCAPS_PRIMARYBUFFER;
  // On either failure the device is released here, since no channel owns it yet.
  if (FAILED(device->SetCooperativeLevel(window, DSSCL_NORMAL)) ||
      FAILED(device->CreateSoundBuffer(&desc, &primary, nullptr)) || !primary) {
    device->Release();
    return nullptr;
  }
  return std::make_unique<TDirectSoundChannel>(device, primary);
}

// A null path passes null, which tells the simple sound function to stop the sound it is playing.
void TWin32SoundOutput::SimplePlay(const std::optional<std::string>& path, uint32_t flags) {
  // The wide form of the simple sound function: the file lies in the package
  // folder, under the user's profile, whatever its name.
  if (path) {
    ::sndPlaySoundW(Utf8ToWide(*path).c_str(), flags);
  } else {
    ::sndPlaySoundW(nullptr, flags);
  }
}

TWin32MusicDevice::~TWin32MusicDevice() { Close(); }

void TWin32MusicDevice::Open(const std::string& path, bool notify) {
  // Any device still open is closed first, so only one is held at a time.
  Close();
  // No device type: the system chooses the device by the file's type.
  const std::wstring element = Utf8ToWide(path);
  MCI_OPEN_PARMSW open{};
  open.dwCallback = static_cast<DWORD_PTR>(FWindow.Handle());
  open.lpstrElementName = element.c_str();
  // MCI_WAIT makes the call return only once the device is open; with notify, the notice goes to
  // the window whose handle is in dwCallback.
  const DWORD flags = MCI_OPEN_ELEMENT | MCI_WAIT | (notify ? MCI_NOTIFY : 0);
  if (::mciSendCommandW(0, MCI_OPEN, flags, reinterpret_cast<DWORD_PTR>(&open)) != 0)
    throw std::runtime_error("Cannot open the music " + path);
  // A nonzero device id is what IsOpen and the other calls take to mean open.
  FDevice = open.wDeviceID;
}

void TWin32MusicDevice::Play(bool notify) {
  if (!FDevice) throw std::runtime_error("No music is open");
  MCI_PLAY_PARMS play{};
  play.dwCallback = static_cast<DWORD_PTR>(FWindow.Handle());
  // Without MCI_WAIT the call returns as soon as playing starts; with notify, the saver window
  // receives MM_MCINOTIFY when the play finishes.
  if (::mciSendCommandW(FDevice, MCI_PLAY, notify ? MCI_NOTIFY : 0, reinterpret_cast<DWORD_PTR>(&play)) != 0)
    throw std::runtime_error("Cannot play the music");
}

int64_t TWin32MusicDevice::Status(DWORD item) {
  if (!FDevice) throw std::runtime_error("No music is open");
  MCI_STATUS_PARMS status{};
  status.dwItem = item;
  if (::mciSendCommandW(FDevice, MCI_STATUS, MCI_STATUS_ITEM | MCI_WAIT, reinterpret_cast<DWORD_PTR>(&status)) != 0)
    throw std::runtime_error("Cannot read the music's status");
  // The value is in whatever time format the device is using.
  return static_cast<int64_t>(status.dwReturn);
}

int64_t TWin32MusicDevice::Position() { return Status(MCI_STATUS_POSITION); }

int64_t TWin32MusicDevice::Length() { return Status(MCI_STATUS_LENGTH); }

void TWin32MusicDevice::Close() {
  if (!FDevice) return;
  ::mciSendCommandW(FDevice, MCI_CLOSE, MCI_WAIT, 0);
  FDevice = 0;
}

}  // namespace veldra
