// The Linux platform on SDL2: the saver's window (one of our own, or a window
// another program owns and lends us by its X11 id), the system services, and
// the platform object that ties them to the sound and music devices. The
// window reports its events through TWindowEvents and knows no controller.
#pragma once

#include <SDL.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frontend/sdl/uPosixInstanceLock.h"
#include "frontend/sdl/uSdlSound.h"
#include "frontend/sdl/uX11Display.h"
#include "frontend/sdl/uX11FrameExtents.h"
#include "platform/uPlatform.h"

namespace veldra {

class TSdlSystem : public TSystemServices {
 public:
  // A per-user lock file in the private temporary folder, held for the
  // process's life and removed when the player ends.
  TInstanceGuard AcquireInstanceGuard(const std::string& name) override;

 private:
  TPosixInstanceLock FInstanceLock;
};

// Frame counts and times the player reports with --stats.
struct TFrameStats {
  uint64_t Frames = 0;
  std::chrono::system_clock::time_point FirstFrame{};
  double CpuSecondsAtFirstFrame = 0;
  // Frames by the time since the frame before, in quarters of a millisecond;
  // the last slot holds every longer one.
  static constexpr size_t kIntervalSlots = 400;
  std::array<uint32_t, kIntervalSlots> IntervalQuarterMs{};
  std::chrono::steady_clock::time_point LastFrame{};
};

double ProcessCpuSeconds();

class TSdlWindow : public TSaverWindow {
 public:
  // A hidden window of our own at the saver window's design size.
  static std::unique_ptr<TSdlWindow> CreateOwn(const std::string& title);
  // Draws into a window another program owns; display watches it. Nothing
  // about that window is changed and no input is taken from it.
  static std::unique_ptr<TSdlWindow> CreateForeign(TWindowHandle window, TX11Display& display);
  ~TSdlWindow() override;

  void SetEvents(TWindowEvents* events) override { FEvents = events; }
  void Show() override;
  void Hide() override;
  void CoverOtherMonitors() override;
  void SetShowFps(bool show) override { FShowFps = show; }
  const TFrameStats& Stats() const { return FStats; }
  uint32_t NoticeEvent() const { return FNoticeEvent; }
  void SetNoticeEvent(uint32_t type) { FNoticeEvent = type; }

  void ProcessMessages() override;
  void WaitMessage() override;
  int32_t ScreenWidth() override;
  int32_t ScreenHeight() override;
  int32_t ClientWidth() override;
  int32_t ClientHeight() override;
  TScreenRect WorkArea() override;
  void SetStyle(TWindowStyle style) override;
  void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) override;
  void HideTaskbarButton() override {}
  void MakeTopmost() override;
  void ShowCursor(bool show) override;
  void SetCaption(const std::string& text) override;
  void PaintFrame(const TBitmap32& frame, int32_t x, int32_t y) override;
  // The window surface itself, when it is 32-bit XRGB in whole words: the
  // frame is composed straight into the image the system shows.
  bool OffersFrameTarget() override;
  bool FrameTarget(TFrameTarget& target) override;
  void PresentFrameTarget(const TFrameChanges& changes) override;
  TWindowHandle Handle() override;

 private:
  // A black window over a monitor other than the primary one, while the
  // saver covers every monitor; Offset is its place relative to the primary
  // display, so its input reaches the saver in the saver window's coordinates.
  struct TCover {
    SDL_Window* Window = nullptr;
    SDL_Point Offset{};
  };

  TSdlWindow(SDL_Window* window, TX11Display* foreign, TWindowHandle foreignId);
  void Dispatch(const SDL_Event& e);
  // The cover a window event or input event came from; null for any other window.
  const TCover* CoverOf(uint32_t windowId) const;
  void PaintCover(SDL_Window* window);
  // True once a close signal arrived or the X server went away.
  bool MustClose() const;
  // Shows the window surface again (after an expose).
  void Present();
  // Copies the frame-rate digits onto the surface, over the frame.
  void PaintFps(SDL_Surface* surface);
  // The counts of a frame shown either way, and the digits over it.
  void CountFrame(SDL_Surface* surface);
  // Notes the first frame's time once it is on the screen.
  void StampFirstShown();
  // The window surface when it can be lent: 32-bit XRGB, whole-word rows, no lock.
  SDL_Surface* LendableSurface();
  // True once the foreign window no longer exists; asked about once a second.
  bool ForeignWindowGone();

  SDL_Window* FWindow = nullptr;
  std::vector<TCover> FCovers;
  // The layout the window surface was last cleared for: a change of surface,
  // of its size or of where the frame goes clears it to black once.
  SDL_Surface* FClearedSurface = nullptr;
  int32_t FClearedWidth = 0, FClearedHeight = 0;
  SDL_Rect FFrameRect{};
  // The lent surface as it was last handed out. The generation changes with
  // the surface, its pixels or size, or a PaintFrame over it.
  SDL_Surface* FTargetSurface = nullptr;
  void* FTargetPixels = nullptr;
  int32_t FTargetWidth = 0, FTargetHeight = 0, FTargetPitch = 0;
  uint64_t FTargetGeneration = 0;
  bool FTargetStale = true;
  // The generation the X server was last sent whole; a new one is sent whole.
  uint64_t FShownGeneration = 0;
  std::vector<SDL_Rect> FShownRects;  // this frame's changed rectangles, reused
  // What the frame-rate digits covered on the lent surface, put back before
  // the next frame so that the image holds the last frame composed into it.
  std::vector<uint32_t> FUnderFps;
  SDL_Rect FUnderFpsRect{};
  TX11Display* FForeign = nullptr;
  TWindowHandle FForeignId = 0;
  uint32_t FLastWatchTick = 0;
  TWindowEvents* FEvents = nullptr;
  uint32_t FNoticeEvent = 0;

  int32_t FCursorCount = 0;
  bool FShowFps = false;
  // The frame the window manager said it will add, asked for before the window is shown.
  std::optional<TFrameExtents> FFrame;
  std::vector<uint32_t> FFpsPixels;
  uint32_t FFpsWindowStart = 0;
  uint32_t FFpsWindowFrames = 0;
  int32_t FFpsTenths = -1;
  TFrameStats FStats;
  bool FFirstShown = false;
};

class TSdlPlatform : public TSaverPlatform {
 public:
  // title heads the error message boxes; programName starts each error line.
  TSdlPlatform(std::string title, std::string programName);
  ~TSdlPlatform() override;

  // Starts SDL's video; false (with SDL's reason in error) when there is no display.
  bool InitVideo(std::string& error);
  // Installs the window the saver runs in (after InitVideo).
  TSdlWindow& SetWindow(std::unique_ptr<TSdlWindow> window);
  // Error messages also go to a message box while a display is open and this is on.
  void SetMessageBoxes(bool on) { FMessageBoxes = on; }

  TTickClock& Clock() override { return FClock; }
  TSystemServices& System() override { return FSystem; }
  TSaverWindow& Window() override { return *FWindow; }
  TSoundOutput& Sound() override { return *FSound; }
  TMusicDevice& Music() override { return *FMusic; }
  void ShowError(const std::string& text) override;

 private:
  const std::string FTitle;
  const std::string FProgramName;
  TSystemClock FClock;
  TSdlSystem FSystem;
  bool FVideo = false;
  bool FMessageBoxes = true;
  uint32_t FNoticeEvent = 0;
  std::unique_ptr<TSdlMixer> FMixer;
  std::unique_ptr<TSdlSoundOutput> FSound;
  std::unique_ptr<TSdlMusicDevice> FMusic;
  std::unique_ptr<TSdlWindow> FWindow;
};

}  // namespace veldra
