// Sound and music on Windows: DirectSound loaded at run time from the system
// folder (the program does not import it, so it starts where DirectSound is
// missing), the simple sound function as the fall-back, and the media control
// interface for music, whose notices go to the saver window.
#pragma once

#include <windows.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/uPlatform.h"

struct IDirectSound;

namespace veldra {

class TSystemLibrary;

class TWin32SoundOutput : public TSoundOutput {
 public:
  // Channels attach to the window; its handle is read when a channel opens.
  explicit TWin32SoundOutput(TSaverWindow& window);
  ~TWin32SoundOutput() override;

  // A DirectSound device object of its own on the default device, with the
  // normal cooperative level on the window and its primary buffer; null when
  // DirectSound is missing or any of that fails.
  std::unique_ptr<TSoundChannel> OpenChannel() override;
  void SimplePlay(const std::optional<std::string>& path, uint32_t flags) override;

 private:
  using TDirectSoundCreate = HRESULT(WINAPI*)(const GUID*, IDirectSound**, IUnknown*);

  TSaverWindow& FWindow;
  // Loaded at the first channel and kept until every channel is gone (the
  // saver window's player is destroyed before the platform).
  std::unique_ptr<TSystemLibrary> FLibrary;
  TDirectSoundCreate FCreate = nullptr;
  bool FTried = false;
};

// The media control interface on one device at a time, opened by the file's
// type; notices (MM_MCINOTIFY) go to the saver window, which reports them.
class TWin32MusicDevice : public TMusicDevice {
 public:
  explicit TWin32MusicDevice(TSaverWindow& window) : FWindow(window) {}
  ~TWin32MusicDevice() override;

  void Open(const std::string& path, bool notify) override;
  void Play(bool notify) override;
  int64_t Position() override;
  int64_t Length() override;
  void Close() override;
  bool IsOpen() override { return FDevice != 0; }

 private:
  int64_t Status(DWORD item);

  TSaverWindow& FWindow;
  UINT FDevice = 0;
};

}  // namespace veldra
