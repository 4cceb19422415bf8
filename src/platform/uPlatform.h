// The platform interface: what the saver window, the configuration dialog, the
// preview and the entry need of a system, as small abstract classes. Win32 and
// SDL fill them in; the tests fill them with fakes that record every call.
// Nothing here includes a system header.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/uBitmap32.h"
#include "core/uClock.h"
#include "core/uPixelView.h"

namespace veldra {

// A window as the system names it: an HWND on Windows, an X11 window id on Linux.
using TWindowHandle = intptr_t;

enum class TInstanceGuard { Acquired, AlreadyRunning, Unavailable };

// The screen-saver services of Windows that other systems lack: the 95/98/Me
// family's running flag and password check, and the password change. A system
// without them returns no such object from TSystemServices::SaverServices.
class TWindowsSaverServices {
 public:
  virtual ~TWindowsSaverServices() = default;
  // The Windows 95/98/Me family (platform identifier 1).
  virtual bool IsWin9xFamily() = 0;
  // The screen-saver running flag of the 95/98/Me family.
  virtual void SetScreenSaverRunning(bool running) = 0;

  // The screen-saver password change: true when the system's password library
  // and its entry point were found; the call is then made with the window.
  virtual bool HasPasswordChange() = 0;
  virtual void ChangePassword(TWindowHandle parent) = 0;

  // The password check's registry key ("Control Panel\Desktop" of the user),
  // opened for reading without creating it; false when it cannot be opened.
  virtual bool OpenDesktopKey() = 0;
  // "ScreenSaveUsePassword" as a 32-bit integer; no value when it is missing
  // or stored as another type.
  virtual std::optional<int32_t> ReadScreenSaveUsePassword() = 0;
  virtual void CloseDesktopKey() = 0;
  // The system's password question owned by the window: true when the user
  // may go back to the desktop; no value when the password library or its
  // verification function is missing.
  virtual std::optional<bool> VerifyScreenSavePassword(TWindowHandle owner) = 0;
};

// Process and system services.
class TSystemServices {
 public:
  virtual ~TSystemServices() = default;
  // Takes the named single-instance guard and holds it until the process
  // ends. AlreadyRunning when another process holds it; Unavailable when the
  // guard cannot be made, in which case the caller runs without it.
  virtual TInstanceGuard AcquireInstanceGuard(const std::string& name) = 0;
  // The Windows screen-saver services; null on a system that has none.
  virtual TWindowsSaverServices* SaverServices() { return nullptr; }
};

// What a window reports to the controller that owns it. A back end knows only
// this interface, never the controller behind it, so one back end serves the
// saver window and the settings dialog alike. Calls come on the main thread,
// from the message pump.
class TWindowEvents {
 public:
  virtual ~TWindowEvents() = default;
  // The window's own close: its close button, Alt+F4, a signal, the window
  // that was lent to us going away.
  virtual void WindowCloseRequested() = 0;
  // The client area changed size.
  virtual void WindowResized() = 0;
  // Input, in client coordinates.
  virtual void WindowMouseMove(int32_t x, int32_t y) = 0;
  virtual void WindowMouseDown() = 0;
  virtual void WindowKeyDown() = 0;
  // The music device's completion notice.
  virtual void MusicNotice() = 0;
};

// A window another program names, which the preview mode draws the scene's
// picture into.
class TPreviewHost {
 public:
  virtual ~TPreviewHost() = default;
  // False once the handle no longer names a window.
  virtual bool IsWindow(TWindowHandle window) = 0;
  virtual bool IsWindowVisible(TWindowHandle window) = 0;
  virtual void ProcessMessages() = 0;
  // The window's width and height (right minus left, bottom minus top).
  virtual void WindowSize(TWindowHandle window, int32_t& width, int32_t& height) = 0;
  // Draws the picture stretched into (0, 0, width, height) of the window.
  virtual void DrawStretched(TWindowHandle window, const TBitmap32& picture, int32_t width, int32_t height) = 0;
};

// A host whose preview stays: a surface of its own over the whole window,
// which it repaints from the last frame whenever the system repaints the
// window, until the window goes away.
class TLivePreviewHost : public TPreviewHost {
 public:
  // Makes the surface over (0, 0, width, height) of the window; false when it cannot.
  virtual bool OpenSurface(TWindowHandle window, int32_t width, int32_t height) = 0;
  // Shows the frame stretched over the surface and keeps it for repaints.
  virtual void ShowFrame(const TBitmap32& frame) = 0;
  // Shows a few lines of text on the surface instead of a frame.
  virtual void ShowText(const std::string& text) = 0;
  // Handles what arrives for ms milliseconds; false as soon as the window or
  // the surface is gone.
  virtual bool WaitMessages(uint32_t ms) = 0;
};

// The message pump of the application's main thread.
class TMessagePump {
 public:
  virtual ~TMessagePump() = default;
  // Handles every pending message (input, close requests, music notices);
  // returns when the queue is empty. Handlers may close the main window.
  virtual void ProcessMessages() = 0;
  // Blocks until a message arrives (or the application is told to end).
  virtual void WaitMessage() = 0;
};

enum class TWindowStyle { Borderless, Normal };

// A window's own image (X shared memory, a DIB section), lent for one frame
// so that the frame is composed straight into it instead of being copied.
struct TFrameTarget {
  TPixelView Pixels;  // the whole client area
  // Changes whenever the image may no longer hold what was last drawn into it
  // (a new or resized image, anything else drawn over it); the next frame is
  // then composed whole. A new generation starts black, except perhaps
  // inside Covered.
  uint64_t Generation = 0;
  // Set by the caller before FrameTarget: the client area's part that a
  // frame composed whole covers, which a window need not blacken first (a
  // 4K image is 32 MiB to fill for nothing). Empty: none.
  int32_t CoveredLeft = 0, CoveredTop = 0, CoveredWidth = 0, CoveredHeight = 0;
};

// A rectangle of the screen in pixels, in the coordinates SetBounds takes.
struct TScreenRect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  bool operator==(const TScreenRect&) const = default;
};

// What a frame changed in a window's lent image since the frame shown
// before, in client coordinates: the whole image, or only these rectangles,
// so that a window sends its screen only those.
struct TFrameChanges {
  bool Whole = true;
  std::span<const TScreenRect> Rects;
};

// The saver's window. Sizes are pixels; coordinates are the screen's for the
// window and the client area's for painting.
class TSaverWindow : public TMessagePump {
 public:
  // Where the window's events go; null drops them, and whatever is still
  // queued when the listener goes.
  virtual void SetEvents(TWindowEvents* events) = 0;
  // Shows the window, and the covers over the other monitors, once start-up
  // has placed and styled it; Hide takes them all off the screen.
  virtual void Show() = 0;
  virtual void Hide() = 0;
  // Puts a black window over every monitor but the primary one, which Show
  // then shows with the window; input on a cover is reported as input on
  // this window, in its coordinates.
  virtual void CoverOtherMonitors() = 0;
  // The measured frame rate drawn over every frame shown, or not.
  virtual void SetShowFps(bool show) = 0;
  // The primary display's size.
  virtual int32_t ScreenWidth() = 0;
  virtual int32_t ScreenHeight() = 0;
  virtual int32_t ClientWidth() = 0;
  virtual int32_t ClientHeight() = 0;
  // The part of the primary display a window's outer bounds may take without
  // going under a task bar or panel. A system that cannot tell offers the
  // whole display.
  virtual TScreenRect WorkArea() { return {0, 0, ScreenWidth(), ScreenHeight()}; }
  // Borderless for the full-screen saver; Normal is an ordinary sizable
  // window with a caption and normal stacking.
  virtual void SetStyle(TWindowStyle style) = 0;
  // Outer bounds. When this changes the client size the platform calls the
  // window's resize handler before returning.
  virtual void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) = 0;
  virtual void HideTaskbarButton() = 0;
  virtual void MakeTopmost() = 0;
  // A display count, as the system keeps it: each show adds one, each hide
  // takes one away, and the cursor shows while the count is not negative. So
  // a show followed by a hide changes nothing.
  virtual void ShowCursor(bool show) = 0;
  // Windows-1252 text, as the scene stores it.
  virtual void SetCaption(const std::string& text) = 0;
  // Copies the frame unscaled with its top-left corner at (x, y) of the client
  // area; what the frame does not cover stays black, and what falls outside
  // the client area is cut off.
  virtual void PaintFrame(const TBitmap32& frame, int32_t x, int32_t y) = 0;
  // A window that can lend its own image says so here; the default keeps
  // PaintFrame. Pixels the frame does not cover stay black.
  virtual bool OffersFrameTarget() { return false; }
  // The image for the next frame, which the window neither shows nor reads
  // until PresentFrameTarget; false when it cannot be had this time (the
  // frame is then painted with PaintFrame).
  virtual bool FrameTarget(TFrameTarget& target) {
    (void)target;
    return false;
  }
  // Shows what was drawn into the image of the last FrameTarget; of it,
  // only what changes names as changed since the frame shown before.
  virtual void PresentFrameTarget(const TFrameChanges& changes) { (void)changes; }
  virtual TWindowHandle Handle() = 0;
};

// The format of a WAV file's samples as its "fmt " chunk gives it.
struct TWaveFormat {
  uint16_t FormatTag = 0;
  uint16_t Channels = 0;
  uint32_t SamplesPerSec = 0;
  uint32_t AvgBytesPerSec = 0;
  uint16_t BlockAlign = 0;
  uint16_t BitsPerSample = 0;
  std::vector<uint8_t> Extra;  // the bytes after the first 16 (cbSize and what it counts)
  bool operator==(const TWaveFormat&) const = default;
};

// One sound-effect output channel holding one sound buffer.
class TSoundChannel {
 public:
  virtual ~TSoundChannel() = default;  // stops and releases
  // Makes the buffer anew with the format and exactly these samples. Throws
  // std::runtime_error when the buffer cannot be made.
  virtual void LoadSound(const TWaveFormat& format, std::span<const uint8_t> samples) = 0;
  // Attenuation in hundredths of a decibel (0 full volume, -800 is -8 dB).
  virtual void SetVolume(int32_t hundredthsOfDb) = 0;
  // Starts the buffer, looping or once; a buffer that is still playing goes on
  // and is not restarted.
  virtual void Play(bool loop) = 0;
  virtual void Stop() = 0;
};

// Simple-player flags, as the system's simple sound function takes them.
inline constexpr uint32_t kSndAsync = 1;
inline constexpr uint32_t kSndNoDefault = 2;
inline constexpr uint32_t kSndLoop = 8;

class TSoundOutput {
 public:
  virtual ~TSoundOutput() = default;
  // Opens one channel on the default output device, attached to the window;
  // null when it cannot be opened or reports itself not initialised.
  virtual std::unique_ptr<TSoundChannel> OpenChannel() = 0;
  // The system's simple sound function: plays the file (or stops with no path).
  virtual void SimplePlay(const std::optional<std::string>& path, uint32_t flags) = 0;
};

// The music device of the saver window. Completion notices reach the window's
// MediaPlayerNotify on the main thread, through the message pump.
class TMusicDevice {
 public:
  virtual ~TMusicDevice() = default;
  // Opens the device chosen by the file's type; with notify the open posts a
  // notice of its own. Throws std::runtime_error when the file is missing or
  // no device plays its type.
  virtual void Open(const std::string& path, bool notify) = 0;
  // Plays from the current position; with notify a notice follows when the
  // play ends, is superseded or fails. Throws when not open.
  virtual void Play(bool notify) = 0;
  // Position and length in the device's time format; throw when not open.
  virtual int64_t Position() = 0;
  virtual int64_t Length() = 0;
  virtual void Close() = 0;
  virtual bool IsOpen() = 0;
};

// Everything the saver window uses of the platform.
class TSaverPlatform {
 public:
  virtual ~TSaverPlatform() = default;
  virtual TTickClock& Clock() = 0;
  virtual TSystemServices& System() = 0;
  virtual TSaverWindow& Window() = 0;
  virtual TSoundOutput& Sound() = 0;
  virtual TMusicDevice& Music() = 0;
  // The platform's standard error message.
  virtual void ShowError(const std::string& text) = 0;
};

}  // namespace veldra
