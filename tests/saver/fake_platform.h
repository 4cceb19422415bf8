// A fake platform for the saver window, with the sound and music fakes of
// fake_audio.h: every call is written to one log in order, time moves only when a test or a Sleep moves it, and
// messages are actions a test queues for the next ProcessMessages. The window
// reports its resizes to its TWindowEvents, as a back end does.
#pragma once

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/uClock.h"
#include "platform/uPlatform.h"
#include "saver/fake_audio.h"

namespace veldra::test {

// A manual clock that logs its sleeps.
class TFakeClock : public TTickClock {
 public:
  explicit TFakeClock(TCallLog& log) : FLog(log) {}
  uint32_t GetTickCount() override { return Tick; }
  void Sleep(uint32_t ms) override {
    FLog.push_back("Sleep " + std::to_string(ms));
    Tick += ms;
  }
  uint32_t Tick = 100000;

 private:
  TCallLog& FLog;
};

// A system with the Windows screen-saver services, or (WindowsServices false)
// one without them, as on Linux.
class TFakeSystem : public TSystemServices, public TWindowsSaverServices {
 public:
  explicit TFakeSystem(TCallLog& log) : FLog(log) {}
  TWindowsSaverServices* SaverServices() override { return WindowsServices ? this : nullptr; }
  bool IsWin9xFamily() override { return Win9x; }
  TInstanceGuard AcquireInstanceGuard(const std::string& name) override {
    FLog.push_back("Guard " + name);
    return Guard;
  }
  void SetScreenSaverRunning(bool running) override {
    FLog.push_back(std::string("SaverRunning ") + (running ? "1" : "0"));
  }
  bool HasPasswordChange() override { return PasswordChangeFound; }
  void ChangePassword(TWindowHandle parent) override { FLog.push_back("ChangePassword " + std::to_string(parent)); }
  bool OpenDesktopKey() override {
    FLog.push_back("OpenKey");
    return KeyOpens;
  }
  std::optional<int32_t> ReadScreenSaveUsePassword() override {
    FLog.push_back("ReadUsePassword");
    return UsePassword;
  }
  void CloseDesktopKey() override { FLog.push_back("CloseKey"); }
  std::optional<bool> VerifyScreenSavePassword(TWindowHandle owner) override {
    FLog.push_back("Verify " + std::to_string(owner));
    return Verified;
  }

  bool WindowsServices = true;
  bool Win9x = false;
  TInstanceGuard Guard = TInstanceGuard::Acquired;
  bool PasswordChangeFound = false;
  bool KeyOpens = true;
  std::optional<int32_t> UsePassword = 1;
  std::optional<bool> Verified = true;

 private:
  TCallLog& FLog;
};

// A window without a frame: its outer size is its client size. Screen is its
// client area as shown, whichever way frames reach it: painted (black, with
// the frame copied in) or, with OfferTarget, composed in place as its image.
class TFakeWindow : public TSaverWindow {
 public:
  explicit TFakeWindow(TCallLog& log) : FLog(log) {}
  void SetEvents(TWindowEvents* events) override { Events = events; }
  void Show() override { Stages.push_back("Show"); }
  void Hide() override {
    Stages.push_back("Hide");
    if (OnHide) OnHide();
  }
  void CoverOtherMonitors() override { Stages.push_back("Cover"); }
  void SetShowFps(bool show) override { ShowFps = show; }
  void ProcessMessages() override {
    while (!Pending.empty()) {
      auto action = std::move(Pending.front());
      Pending.pop_front();
      action();
    }
  }
  void WaitMessage() override { FLog.push_back("WaitMessage"); }
  int32_t ScreenWidth() override { return ScreenW; }
  int32_t ScreenHeight() override { return ScreenH; }
  int32_t ClientWidth() override { return ClientW; }
  int32_t ClientHeight() override { return ClientH; }
  TScreenRect WorkArea() override { return Work ? *Work : TSaverWindow::WorkArea(); }
  void SetStyle(TWindowStyle style) override {
    FLog.push_back(style == TWindowStyle::Borderless ? "Style Borderless" : "Style Normal");
  }
  void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) override {
    FLog.push_back("Bounds " + std::to_string(left) + "," + std::to_string(top) + " " + std::to_string(width) + "x" +
                   std::to_string(height));
    const bool resized = width != ClientW || height != ClientH;
    ClientW = width;
    ClientH = height;
    if (resized && Events) Events->WindowResized();
  }
  void HideTaskbarButton() override { FLog.push_back("HideTaskbar"); }
  void MakeTopmost() override { FLog.push_back("Topmost"); }
  void ShowCursor(bool show) override {
    CursorCount += show ? 1 : -1;
    FLog.push_back(std::string("Cursor ") + (show ? "show" : "hide"));
  }
  void SetCaption(const std::string& text) override { FLog.push_back("Caption " + text); }
  void PaintFrame(const TBitmap32& frame, int32_t x, int32_t y) override {
    if (PaintFails) throw std::runtime_error("the window cannot be drawn in");
    ++Paints;
    LastFrame = frame;
    LastX = x;
    LastY = y;
    Screen.SetSize(ClientW, ClientH);
    ++Generation;  // the image no longer holds what was composed into it
    for (int32_t row = std::max(0, -y); row < frame.Height() && int64_t{row} + y < ClientH; ++row)
      for (int32_t col = std::max(0, -x); col < frame.Width() && int64_t{col} + x < ClientW; ++col)
        Screen.SetPixel(col + x, row + y, frame.Pixel(col, row));
    Shown = Screen;
  }
  bool OffersFrameTarget() override { return OfferTarget; }
  bool FrameTarget(TFrameTarget& target) override {
    if (!OfferTarget) return false;
    if (Screen.Width() != ClientW || Screen.Height() != ClientH) {
      // A new image: black, but for what the caller says it covers, which
      // holds noise that only a frame composed whole hides.
      Screen.SetSize(ClientW, ClientH);
      for (int32_t y = std::max(0, target.CoveredTop);
           y < std::min<int64_t>(ClientH, int64_t{target.CoveredTop} + target.CoveredHeight); ++y)
        for (int32_t x = std::max(0, target.CoveredLeft);
             x < std::min<int64_t>(ClientW, int64_t{target.CoveredLeft} + target.CoveredWidth); ++x)
          Screen.SetPixel(x, y, 0xFFDEADBEu ^ static_cast<uint32_t>(x * 31 + y));
      ++Generation;
    }
    target.Pixels = TPixelView(Screen);
    target.Generation = Generation;
    return true;
  }
  void PresentFrameTarget(const TFrameChanges& changes) override {
    if (PaintFails) throw std::runtime_error("the window cannot be drawn in");
    ++Paints;
    ++Presents;
    // Only what the changes name reaches Shown, as a window sends no more.
    if (changes.Whole) Shown = Screen;
    if (changes.Whole) ++WholePresents;
    for (const TScreenRect& r : changes.Rects)
      for (int32_t y = r.Top; y < r.Top + r.Height; ++y)
        for (int32_t x = r.Left; x < r.Left + r.Width; ++x) Shown.SetPixel(x, y, Screen.Pixel(x, y));
  }
  TWindowHandle Handle() override { return 4711; }

  int32_t ScreenW = 1024, ScreenH = 768;
  int32_t ClientW = 696, ClientH = 480;  // the design size
  std::optional<TScreenRect> Work;       // unset: the whole screen, as the interface's default
  std::deque<std::function<void()>> Pending;
  TWindowEvents* Events = nullptr;
  bool PaintFails = false;
  bool ShowFps = false;
  // The window's showing and hiding and the covers, apart from the log that
  // the start-up's own steps go to.
  std::vector<std::string> Stages;
  std::function<void()> OnHide;
  int CursorCount = 0;
  int Paints = 0;  // frames shown either way
  bool OfferTarget = false;
  TBitmap32 Screen;
  TBitmap32 Shown;  // what the screen shows: Screen as painted or presented
  int WholePresents = 0;
  uint64_t Generation = 0;
  int Presents = 0;
  TBitmap32 LastFrame;
  int32_t LastX = 0, LastY = 0;

 private:
  TCallLog& FLog;
};

class TFakePlatform : public TSaverPlatform {
 public:
  TTickClock& Clock() override { return FakeClock; }
  TSystemServices& System() override { return FakeSystem; }
  TSaverWindow& Window() override { return FakeWindow; }
  TSoundOutput& Sound() override { return FakeSound; }
  TMusicDevice& Music() override { return FakeMusic; }
  void ShowError(const std::string& text) override { Log.push_back("Error " + text); }

  TCallLog Log;
  TFakeClock FakeClock{Log};
  TFakeSystem FakeSystem{Log};
  TFakeWindow FakeWindow{Log};
  TFakeSoundOutput FakeSound{Log};
  TFakeMusicDevice FakeMusic{Log, "music "};
};

}  // namespace veldra::test
