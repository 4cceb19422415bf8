// The Windows platform: the saver's window (a real Win32 window painted with
// one device-independent blit per frame), the system services with the
// screen-saver protocol of Windows, and the platform object that ties them to
// the sound and music devices.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "frontend/win32/uWin32Sound.h"
#include "platform/uPlatform.h"

namespace veldra {

// A system library loaded by its full path in the system folder, so a file
// of the same name beside the program or in the current folder is never
// picked up instead. Unloaded on destruction.
class TSystemLibrary {
 public:
  explicit TSystemLibrary(const wchar_t* name);
  ~TSystemLibrary();
  TSystemLibrary(const TSystemLibrary&) = delete;
  TSystemLibrary& operator=(const TSystemLibrary&) = delete;
  bool Loaded() const { return FModule != nullptr; }
  FARPROC Find(const char* entry) const;

 private:
  HMODULE FModule = nullptr;
};

class TWin32System : public TSystemServices, public TWindowsSaverServices {
 public:
  ~TWin32System() override;

  TInstanceGuard AcquireInstanceGuard(const std::string& name) override;
  TWindowsSaverServices* SaverServices() override { return this; }

  bool IsWin9xFamily() override;
  void SetScreenSaverRunning(bool running) override;
  bool HasPasswordChange() override;
  void ChangePassword(TWindowHandle parent) override;
  bool OpenDesktopKey() override;
  std::optional<int32_t> ReadScreenSaveUsePassword() override;
  void CloseDesktopKey() override;
  std::optional<bool> VerifyScreenSavePassword(TWindowHandle owner) override;

 private:
  HANDLE FGuard = nullptr;
  HKEY FDesktopKey = nullptr;
  std::unique_ptr<TSystemLibrary> FPasswordLibrary;
  FARPROC FPwdChangePassword = nullptr;
};

class TWin32Window : public TSaverWindow {
 public:
  // A hidden window at the saver window's design size, centred on the
  // primary screen, with the stay-on-top style.
  // A hidden window of our own at the saver window's design size, with the
  // application's title as its first caption.
  explicit TWin32Window(const std::string& caption);
  ~TWin32Window() override;
  TWin32Window(const TWin32Window&) = delete;
  TWin32Window& operator=(const TWin32Window&) = delete;

  void SetEvents(TWindowEvents* events) override { FEvents = events; }
  // Black topmost windows; input on them is reported as input on this window.
  void CoverOtherMonitors() override;
  void Show() override;
  void Hide() override;
  // The Windows saver takes no command line that asks for the digits, so
  // there is none to draw.
  void SetShowFps(bool show) override { (void)show; }
  HWND Hwnd() const { return FWindow; }

  void ProcessMessages() override;
  void WaitMessage() override;
  int32_t ScreenWidth() override;
  int32_t ScreenHeight() override;
  int32_t ClientWidth() override;
  int32_t ClientHeight() override;
  void SetStyle(TWindowStyle style) override;
  void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) override;
  void HideTaskbarButton() override;
  void MakeTopmost() override;
  void ShowCursor(bool show) override;
  void SetCaption(const std::string& text) override;
  void PaintFrame(const TBitmap32& frame, int32_t x, int32_t y) override;
  // A top-down 32-bit DIB section of the client area's size: the frame is
  // composed straight into it and shown with one blit.
  bool OffersFrameTarget() override { return true; }
  bool FrameTarget(TFrameTarget& target) override;
  void PresentFrameTarget(const TFrameChanges& changes) override;
  TWindowHandle Handle() override { return reinterpret_cast<TWindowHandle>(FWindow); }

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  HWND FWindow = nullptr;
  // The window class keeps one device context per window (CS_OWNDC), taken
  // once: a frame costs no allocation and no context set-up.
  HDC FDC = nullptr;
  std::vector<HWND> FCovers;
  TWindowEvents* FEvents = nullptr;
  // Describes the frame to the blit; only its size changes between frames.
  // The lent image, kept while the client size stays; a new one, or a
  // PaintFrame since the last frame, starts a new generation.
  void ReleaseTarget();
  HDC FTargetDC = nullptr;
  HBITMAP FTargetBitmap = nullptr;
  HGDIOBJ FTargetOldBitmap = nullptr;
  uint32_t* FTargetBits = nullptr;
  int32_t FTargetWidth = 0, FTargetHeight = 0;
  uint64_t FTargetGeneration = 0;
  uint64_t FShownGeneration = 0;  // the generation last blitted whole
  bool FTargetStale = false;
};

// The system's own millisecond counter, as the pacing and schedules expect it.
class TWin32Clock : public TTickClock {
 public:
  uint32_t GetTickCount() override { return ::GetTickCount(); }
  void Sleep(uint32_t ms) override { ::Sleep(ms); }
};

class TWin32Platform : public TSaverPlatform {
 public:
  // The system services outlive the platform: the entry takes the
  // single-instance guard before any window exists.
  TWin32Platform(TWin32System& system, std::string title);
  ~TWin32Platform() override;

  TWin32Window& SaverWindow() { return *FWindow; }

  TTickClock& Clock() override { return FClock; }
  TSystemServices& System() override { return FSystem; }
  TSaverWindow& Window() override { return *FWindow; }
  TSoundOutput& Sound() override { return *FSound; }
  TMusicDevice& Music() override { return *FMusic; }
  void ShowError(const std::string& text) override;

 private:
  const std::string FTitle;  // the application title, on the window and on error boxes
  TWin32Clock FClock;
  TWin32System& FSystem;
  std::unique_ptr<TWin32Window> FWindow;
  std::unique_ptr<TWin32SoundOutput> FSound;
  std::unique_ptr<TWin32MusicDevice> FMusic;
};

// The system folder with a trailing backslash, as the system reports it.
std::wstring SystemFolder();

// The run time's error report: a message box titled with the application's
// title, on top of everything (a saver window may be topmost).
void ShowErrorBox(const std::string& title, const std::string& text);

}  // namespace veldra
