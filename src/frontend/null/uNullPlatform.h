// The headless platform: a window without a screen that hands every painted
// frame to whoever drives it, a clock that moves only when told, and no sound
// or music. `veldra render` runs the saver window on it, so what it renders
// is what the saver shows. Like every back end it knows no controller.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/uPlatform.h"

namespace veldra {

// Time passes only through Advance. A turn's pacing sleep takes none of the
// driver's time: the driver says how far the clock moves between frames.
class TNullClock : public TTickClock {
 public:
  uint32_t GetTickCount() override { return FTick; }
  void Sleep(uint32_t ms) override { (void)ms; }
  void Advance(uint32_t ms) { FTick += ms; }

 private:
  uint32_t FTick = 0;
};

class TNullSystem : public TSystemServices {
 public:
  // Nothing else shares a headless window's screen.
  TInstanceGuard AcquireInstanceGuard(const std::string& name) override;
};

// A window of a fixed screen size without a frame: its outer size is its
// client size. Its only messages are those its driver posts; with none
// posted nothing would ever come, so a turn that finds none closes it.
class TNullWindow : public TSaverWindow {
 public:
  using TPaintSink = std::function<void(const TBitmap32& frame, int32_t x, int32_t y)>;

  TNullWindow(int32_t screenWidth, int32_t screenHeight);

  // Queues a message for the next ProcessMessages; a message may post the next.
  void Post(std::function<void()> message) { FPending.push_back(std::move(message)); }
  // Queues the window's own close.
  void PostClose();
  // Receives each frame as painted, with its place in the client area.
  void SetPaintSink(TPaintSink sink) { FPaintSink = std::move(sink); }
  bool Visible() const { return FVisible; }
  const std::string& Caption() const { return FCaption; }

  void SetEvents(TWindowEvents* events) override { FEvents = events; }
  void Show() override { FVisible = true; }
  void Hide() override { FVisible = false; }
  // There is one screen, and no frame-rate digits to draw on frames kept as painted.
  void CoverOtherMonitors() override {}
  void SetShowFps(bool show) override { (void)show; }
  void ProcessMessages() override;
  void WaitMessage() override;
  int32_t ScreenWidth() override { return FScreenWidth; }
  int32_t ScreenHeight() override { return FScreenHeight; }
  int32_t ClientWidth() override { return FClientWidth; }
  int32_t ClientHeight() override { return FClientHeight; }
  void SetStyle(TWindowStyle style) override { (void)style; }
  void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) override;
  void HideTaskbarButton() override {}
  void MakeTopmost() override {}
  void ShowCursor(bool show) override { (void)show; }
  void SetCaption(const std::string& text) override { FCaption = text; }
  void PaintFrame(const TBitmap32& frame, int32_t x, int32_t y) override;
  TWindowHandle Handle() override { return 0; }

 private:
  const int32_t FScreenWidth, FScreenHeight;
  int32_t FClientWidth, FClientHeight;
  std::deque<std::function<void()>> FPending;
  TWindowEvents* FEvents = nullptr;
  TPaintSink FPaintSink;
  bool FVisible = false;
  std::string FCaption;
};

// No output device: a sound channel never opens, the simple player is silent.
class TNullSoundOutput : public TSoundOutput {
 public:
  std::unique_ptr<TSoundChannel> OpenChannel() override { return nullptr; }
  void SimplePlay(const std::optional<std::string>& path, uint32_t flags) override;
};

// No device plays any type of file.
class TNullMusicDevice : public TMusicDevice {
 public:
  void Open(const std::string& path, bool notify) override;
  void Play(bool notify) override;
  int64_t Position() override;
  int64_t Length() override;
  void Close() override {}
  bool IsOpen() override { return false; }
};

class TNullPlatform : public TSaverPlatform {
 public:
  TNullPlatform(int32_t screenWidth, int32_t screenHeight) : FWindow(screenWidth, screenHeight) {}

  TNullClock& NullClock() { return FClock; }
  TNullWindow& NullWindow() { return FWindow; }
  // Every error shown, in order, for the driver to report as it sees fit.
  const std::vector<std::string>& Errors() const { return FErrors; }

  TTickClock& Clock() override { return FClock; }
  TSystemServices& System() override { return FSystem; }
  TSaverWindow& Window() override { return FWindow; }
  TSoundOutput& Sound() override { return FSound; }
  TMusicDevice& Music() override { return FMusic; }
  void ShowError(const std::string& text) override { FErrors.push_back(text); }

 private:
  TNullClock FClock;
  TNullSystem FSystem;
  TNullWindow FWindow;
  TNullSoundOutput FSound;
  TNullMusicDevice FMusic;
  std::vector<std::string> FErrors;
};

}  // namespace veldra
