// The SDL window, the Linux system services and the platform object. Frames
// are 0xAARRGGBB words, which is SDL's RGB888 layout (the top byte ignored),
// so a frame goes into one streaming texture as it is, once per frame.
#include "frontend/sdl/uSdlPlatform.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/uCodePage.h"
#include "core/uReport.h"
#include "frontend/sdl/uFpsDigits.h"
#include "frontend/sdl/uPosixProcess.h"
#include "platform/uFileSys.h"

// Last: it brings in Xlib, whose macros (None, Bool) clash with our names.
#include <SDL_syswm.h>
#include <X11/Xatom.h>

namespace veldra {

namespace {

// The saver window's design size, which start-up always overrides.
constexpr int kDesignWidth = 696;
constexpr int kDesignHeight = 480;
constexpr uint32_t kWatchIntervalMs = 1000;
// How long a wait for a message lasts before the close signal is looked at again.
constexpr int kWaitSliceMs = 50;

// The primary display's top-left corner on the desktop. The saver's
// coordinates have their origin there, as on a system whose primary monitor
// is always at (0, 0).
SDL_Point PrimaryOrigin() {
  SDL_Rect r{};
  if (SDL_GetDisplayBounds(0, &r) != 0) return {0, 0};
  return {r.x, r.y};
}

// True when a window manager that follows the desktop conventions runs on the
// window's screen (it names its check window on the root window).
bool WindowManagerRunning(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return true;
  Display* display = info.info.x11.display;
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == 0) return false;
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const int status = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                                        &format, &count, &after, &data);
  const bool running = status == Success && data != nullptr && count == 1;
  if (data) XFree(data);
  return running;
}

// The X connection SDL draws with, watched for the server going away.
void WatchSdlDisplay(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) WatchDisplayLoss(info.info.x11.display);
}

}  // namespace

double ProcessCpuSeconds() {
  // Every thread of the process, the object workers included.
  rusage usage{};
  if (::getrusage(RUSAGE_SELF, &usage) != 0) return 0;
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

TInstanceGuard TSdlSystem::AcquireInstanceGuard(const std::string& name) {
  try {
    return FInstanceLock.Acquire(TempFolder() + name + ".lock");
  } catch (const std::exception&) {
    // No private temporary folder: the player runs without the guard.
    ReportCurrentException("instance guard");
    return TInstanceGuard::Unavailable;
  }
}

// ---- TSdlWindow ----

TSdlWindow::TSdlWindow(SDL_Window* window, TX11Display* foreign, TWindowHandle foreignId)
    : FWindow(window), FForeign(foreign), FForeignId(foreignId) {}

std::unique_ptr<TSdlWindow> TSdlWindow::CreateOwn(const std::string& title) {
  SDL_Window* w = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kDesignWidth,
                                   kDesignHeight, SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
  if (!w) throw std::runtime_error(std::string("Cannot create the window: ") + SDL_GetError());
  WatchSdlDisplay(w);
  return std::unique_ptr<TSdlWindow>(new TSdlWindow(w, nullptr, 0));
}

std::unique_ptr<TSdlWindow> TSdlWindow::CreateForeign(TWindowHandle window, TX11Display& display) {
  // Painting goes through the window surface, which draws with the window's
  // own visual; nothing about a window that is not ours is replaced.
  SDL_Window* w = SDL_CreateWindowFrom(reinterpret_cast<const void*>(window));
  if (!w) throw std::runtime_error("Cannot use window " + WindowIdText(window) + ": " + SDL_GetError());
  WatchSdlDisplay(w);
  std::unique_ptr<TSdlWindow> result(new TSdlWindow(w, &display, window));
  if (!SDL_GetWindowSurface(w))
    throw std::runtime_error("Cannot draw in window " + WindowIdText(window) + ": " + SDL_GetError());
  return result;
}

TSdlWindow::~TSdlWindow() {
  // With the X server gone a window's destruction would wait for an answer
  // forever; the process is ending, and the server has freed it already.
  if (DisplayLost()) return;
  for (const TCover& cover : FCovers) SDL_DestroyWindow(cover.Window);
  // A foreign window is only let go of; SDL does not destroy it.
  if (FWindow) SDL_DestroyWindow(FWindow);
}

void TSdlWindow::Show() {
  if (FForeign) return;
  for (const TCover& cover : FCovers) {
    SDL_ShowWindow(cover.Window);
    PaintCover(cover.Window);
  }
  SDL_ShowWindow(FWindow);
}

void TSdlWindow::Hide() {
  // With the X server gone there is nothing left to hide, and no answer would come.
  if (FForeign || DisplayLost()) return;
  SDL_HideWindow(FWindow);
  for (const TCover& cover : FCovers) SDL_HideWindow(cover.Window);
}

bool TSdlWindow::MustClose() const { return CloseSignalReceived() != 0 || DisplayLost(); }

const TSdlWindow::TCover* TSdlWindow::CoverOf(uint32_t windowId) const {
  for (const TCover& cover : FCovers)
    if (SDL_GetWindowID(cover.Window) == windowId) return &cover;
  return nullptr;
}

void TSdlWindow::CoverOtherMonitors() {
  // Each monitor but the primary one gets a black borderless window of its
  // size, over everything, as the saver window covers the primary one. A
  // borrowed window has one screen: the window itself.
  if (FForeign || !FCovers.empty()) return;
  const SDL_Point origin = PrimaryOrigin();
  const int displays = SDL_GetNumVideoDisplays();
  const bool managed = WindowManagerRunning(FWindow);
  for (int i = 1; i < displays; ++i) {
    SDL_Rect r{};
    if (SDL_GetDisplayBounds(i, &r) != 0) continue;
    SDL_Window* w =
        SDL_CreateWindow("", r.x, r.y, r.w, r.h, SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALWAYS_ON_TOP);
    if (!w) {
      ReportFailure("covering the monitors", std::string("Cannot create a window: ") + SDL_GetError());
      continue;
    }
    if (managed) SDL_SetWindowFullscreen(w, SDL_WINDOW_FULLSCREEN_DESKTOP);
    FCovers.push_back({w, {r.x - origin.x, r.y - origin.y}});
  }
}

void TSdlWindow::PaintCover(SDL_Window* window) {
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (!surface) return;
  SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
  SDL_UpdateWindowSurface(window);
}

bool TSdlWindow::ForeignWindowGone() {
  if (!FForeign) return false;
  const uint32_t now = SDL_GetTicks();
  if (now - FLastWatchTick < kWatchIntervalMs) return false;
  FLastWatchTick = now;
  TX11WindowInfo info;
  return !FForeign->Query(FForeignId, info);
}

void TSdlWindow::Dispatch(const SDL_Event& e) {
  // A resize makes SDL replace the window surface on its next use, often at
  // the same address and size: a new, black image all the same.
  if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED &&
      e.window.windowID == SDL_GetWindowID(FWindow))
    FTargetStale = true;
  TWindowEvents* c = FEvents;
  if (!c) return;
  if (e.type == SDL_QUIT) {
    c->WindowCloseRequested();
  } else if (FNoticeEvent != 0 && e.type == FNoticeEvent) {
    c->MusicNotice();
  } else if (e.type == SDL_WINDOWEVENT && e.window.windowID == SDL_GetWindowID(FWindow)) {
    switch (e.window.event) {
      case SDL_WINDOWEVENT_CLOSE:
        c->WindowCloseRequested();
        break;
      case SDL_WINDOWEVENT_SIZE_CHANGED:
        c->WindowResized();
        break;
      case SDL_WINDOWEVENT_EXPOSED:
        Present();
        break;
      default:
        break;
    }
  } else if (e.type == SDL_WINDOWEVENT) {
    // A cover closes the saver as the saver window itself would.
    if (const TCover* cover = CoverOf(e.window.windowID)) {
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) c->WindowCloseRequested();
      if (e.window.event == SDL_WINDOWEVENT_EXPOSED) PaintCover(cover->Window);
    }
  } else if (FForeign) {
    // Input in a borrowed window belongs to its owner.
  } else if (e.type == SDL_MOUSEMOTION) {
    // Positions on a cover are given as the saver window's, so a pointer
    // crossing from one monitor to the next moves as far as it really did.
    const TCover* cover = CoverOf(e.motion.windowID);
    const SDL_Point offset = cover ? cover->Offset : SDL_Point{0, 0};
    c->WindowMouseMove(e.motion.x + offset.x, e.motion.y + offset.y);
  } else if (e.type == SDL_MOUSEBUTTONDOWN) {
    c->WindowMouseDown();
  } else if (e.type == SDL_KEYDOWN) {
    c->WindowKeyDown();
  }
}

void TSdlWindow::ProcessMessages() {
  SDL_Event e;
  while (SDL_PollEvent(&e)) Dispatch(e);
  // A close signal and the X server's end close the window like its own close.
  if ((MustClose() || ForeignWindowGone()) && FEvents) FEvents->WindowCloseRequested();
}

void TSdlWindow::WaitMessage() {
  for (;;) {
    if (MustClose()) return;
    // Peeks without taking the event, which ProcessMessages then handles.
    if (SDL_WaitEventTimeout(nullptr, kWaitSliceMs)) return;
    if (ForeignWindowGone()) {
      SDL_Event quit{};
      quit.type = SDL_QUIT;
      SDL_PushEvent(&quit);
      return;
    }
  }
}

int32_t TSdlWindow::ScreenWidth() {
  // A borrowed window is the whole screen the scene has.
  if (FForeign) return ClientWidth();
  SDL_DisplayMode mode{};
  return SDL_GetDesktopDisplayMode(0, &mode) == 0 ? mode.w : ClientWidth();
}

int32_t TSdlWindow::ScreenHeight() {
  if (FForeign) return ClientHeight();
  SDL_DisplayMode mode{};
  return SDL_GetDesktopDisplayMode(0, &mode) == 0 ? mode.h : ClientHeight();
}

TScreenRect TSdlWindow::WorkArea() {
  if (FForeign) return {0, 0, ClientWidth(), ClientHeight()};
  // The desktop's work area of the primary display (its panels left out),
  // less the frame a window manager adds around the client area, since the
  // bounds this window is given are its client area's.
  SDL_Rect r{};
  if (SDL_GetDisplayUsableBounds(0, &r) != 0) return TSaverWindow::WorkArea();
  const SDL_Point origin = PrimaryOrigin();
  int top = 0, left = 0, bottom = 0, right = 0;
  if (SDL_GetWindowBordersSize(FWindow, &top, &left, &bottom, &right) != 0) top = left = bottom = right = 0;
  if (top == 0 && left == 0 && (FFrame = PendingFrame(FWindow)))
    left = FFrame->Left, right = FFrame->Right, top = FFrame->Top, bottom = FFrame->Bottom;
  return {r.x - origin.x + left, r.y - origin.y + top, std::max(r.w - left - right, 1),
          std::max(r.h - top - bottom, 1)};
}

int32_t TSdlWindow::ClientWidth() {
  int w = 0, h = 0;
  SDL_GetWindowSize(FWindow, &w, &h);
  return w;
}

int32_t TSdlWindow::ClientHeight() {
  int w = 0, h = 0;
  SDL_GetWindowSize(FWindow, &w, &h);
  return h;
}

void TSdlWindow::SetStyle(TWindowStyle style) {
  if (FForeign) return;
  const bool normal = style == TWindowStyle::Normal;
  SDL_SetWindowBordered(FWindow, normal ? SDL_TRUE : SDL_FALSE);
  SDL_SetWindowResizable(FWindow, normal ? SDL_TRUE : SDL_FALSE);
  if (normal) SDL_SetWindowAlwaysOnTop(FWindow, SDL_FALSE);
}

void TSdlWindow::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  if (FForeign) return;
  const int32_t oldWidth = ClientWidth(), oldHeight = ClientHeight();
  // The size asked for is the client area's: window managers add their frame outside it.
  const SDL_Point origin = PrimaryOrigin();
  // Until the window is shown SDL knows no frame, and the manager puts the frame
  // where the client area was asked to go: the frame it will add comes off.
  int sdlTop = 0, sdlLeft = 0;
  SDL_GetWindowBordersSize(FWindow, &sdlTop, &sdlLeft, nullptr, nullptr);
  const bool unframed = FFrame && sdlTop == 0 && sdlLeft == 0;
  SDL_SetWindowPosition(FWindow, left + origin.x - (unframed ? FFrame->Left : 0),
                        top + origin.y - (unframed ? FFrame->Top : 0));
  SDL_SetWindowSize(FWindow, std::max(width, 1), std::max(height, 1));
  if ((ClientWidth() != oldWidth || ClientHeight() != oldHeight) && FEvents) FEvents->WindowResized();
}

void TSdlWindow::MakeTopmost() {
  if (FForeign) return;
  SDL_SetWindowAlwaysOnTop(FWindow, SDL_TRUE);
  // A window manager keeps panels above an ordinary window, however high; a
  // full-screen one covers them. Its size is the screen's, as placed. With no
  // window manager the borderless window already covers the screen, and
  // asking for full screen would only wait for an answer nobody gives.
  if (WindowManagerRunning(FWindow)) SDL_SetWindowFullscreen(FWindow, SDL_WINDOW_FULLSCREEN_DESKTOP);
}

void TSdlWindow::ShowCursor(bool show) {
  if (FForeign) return;
  // A display count, as the system keeps it: a show and a hide cancel out.
  FCursorCount += show ? 1 : -1;
  SDL_ShowCursor(FCursorCount >= 0 ? SDL_ENABLE : SDL_DISABLE);
}

void TSdlWindow::SetCaption(const std::string& text) {
  if (FForeign) return;
  SDL_SetWindowTitle(FWindow, Win1252ToUtf8(text).c_str());
}

TWindowHandle TSdlWindow::Handle() {
  if (FForeign) return FForeignId;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(FWindow, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
  return static_cast<TWindowHandle>(info.info.x11.window);
}

void TSdlWindow::PaintFrame(const TBitmap32& frame, int32_t x, int32_t y) {
  // The window surface is the frame buffer the system shows: the frame is
  // copied into it row by row and the changed part is handed over. No GPU
  // path is assumed, and no renderer clears or scales a whole screen per frame.
  SDL_Surface* surface = SDL_GetWindowSurface(FWindow);
  if (!surface) throw std::runtime_error(std::string("Cannot draw in the window: ") + SDL_GetError());
  const SDL_Rect frameRect{x, y, frame.Width(), frame.Height()};
  if (surface != FClearedSurface || surface->w != FClearedWidth || surface->h != FClearedHeight ||
      !SDL_RectEquals(&frameRect, &FFrameRect)) {
    // What the frame does not cover stays black; cleared once per layout.
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    FClearedSurface = surface;
    FClearedWidth = surface->w;
    FClearedHeight = surface->h;
    FFrameRect = frameRect;
  }
  if (!frame.Empty()) {
    SDL_Rect clip{};
    const SDL_Rect whole{0, 0, surface->w, surface->h};
    if (SDL_IntersectRect(&frameRect, &whole, &clip)) {
      const uint32_t f = surface->format->format;
      if (f == SDL_PIXELFORMAT_RGB888 || f == SDL_PIXELFORMAT_ARGB8888) {
        // Our 0xAARRGGBB words are this layout already: a plain copy per row.
        if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
        auto* base = static_cast<uint8_t*>(surface->pixels);
        for (int32_t row = 0; row < clip.h; ++row) {
          const uint32_t* in = frame.Row(clip.y - y + row) + (clip.x - x);
          std::memcpy(base + static_cast<size_t>(clip.y + row) * static_cast<size_t>(surface->pitch) +
                          static_cast<size_t>(clip.x) * 4,
                      in, static_cast<size_t>(clip.w) * 4);
        }
        if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
      } else {
        // Any other visual: SDL converts while it copies.
        SDL_Surface* source =
            SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(frame.Bits()), frame.Width(), frame.Height(), 32,
                                               frame.Width() * 4, SDL_PIXELFORMAT_RGB888);
        if (!source) throw std::runtime_error(std::string("Cannot convert the frame: ") + SDL_GetError());
        SDL_Rect at = frameRect;
        SDL_BlitSurface(source, nullptr, surface, &at);
        SDL_FreeSurface(source);
      }
    }
  }

  // Whatever was lent before no longer holds the last composed frame.
  FTargetStale = true;
  CountFrame(surface);
  Present();
  StampFirstShown();
}

void TSdlWindow::StampFirstShown() {
  // The first frame counts as shown once the X server has it (an update
  // waits for the server), not when it was composed.
  if (FFirstShown) return;
  FFirstShown = true;
  FStats.FirstFrame = std::chrono::system_clock::now();
  FStats.CpuSecondsAtFirstFrame = ProcessCpuSeconds();
}

void TSdlWindow::CountFrame(SDL_Surface* surface) {
  const uint32_t now = SDL_GetTicks();
  const auto shown = std::chrono::steady_clock::now();
  if (FStats.Frames > 0) {
    const auto quarters = std::chrono::duration_cast<std::chrono::microseconds>(shown - FStats.LastFrame).count() / 250;
    ++FStats.IntervalQuarterMs[static_cast<size_t>(
        std::clamp<int64_t>(quarters, 0, static_cast<int64_t>(TFrameStats::kIntervalSlots) - 1))];
  }
  FStats.LastFrame = shown;
  if (FStats.Frames == 0) FFpsWindowStart = now;
  ++FStats.Frames;
  ++FFpsWindowFrames;
  if (now - FFpsWindowStart >= 500) {
    // Frames over the last half second or more, in tenths of a frame a second.
    FFpsTenths = static_cast<int32_t>(uint64_t{FFpsWindowFrames} * 10000 / (now - FFpsWindowStart));
    FFpsWindowStart = now;
    FFpsWindowFrames = 0;
    if (FShowFps) FFpsPixels = DrawFpsDigits(FFpsTenths);
  }
  if (FShowFps) PaintFps(surface);
}

SDL_Surface* TSdlWindow::LendableSurface() {
  SDL_Surface* surface = SDL_GetWindowSurface(FWindow);
  if (!surface || SDL_MUSTLOCK(surface) || !surface->pixels || surface->w <= 0 || surface->h <= 0) return nullptr;
  const uint32_t f = surface->format->format;
  if ((f != SDL_PIXELFORMAT_RGB888 && f != SDL_PIXELFORMAT_ARGB8888) || surface->pitch % 4 != 0 ||
      surface->pitch / 4 < surface->w)
    return nullptr;
  return surface;
}

bool TSdlWindow::OffersFrameTarget() {
  // Asked before the window is shown: the surface itself is made only for the
  // first frame, as a surface made now would be replaced when the window
  // takes its size. FrameTarget still checks the surface it gets.
  const uint32_t f = SDL_GetWindowPixelFormat(FWindow);
  return f == SDL_PIXELFORMAT_RGB888 || f == SDL_PIXELFORMAT_ARGB8888;
}

bool TSdlWindow::FrameTarget(TFrameTarget& target) {
  SDL_Surface* surface = LendableSurface();
  if (!surface) return false;
  if (FTargetStale || surface != FTargetSurface || surface->pixels != FTargetPixels || surface->w != FTargetWidth ||
      surface->h != FTargetHeight || surface->pitch != FTargetPitch) {
    // A new image for the engine: its pages faulted in at once rather than
    // one by one as the first frame is composed, and black around that frame.
    PopulatePages(surface->pixels, static_cast<size_t>(surface->pitch) * static_cast<size_t>(surface->h));
    const SDL_Rect whole{0, 0, surface->w, surface->h};
    const SDL_Rect asked{target.CoveredLeft, target.CoveredTop, target.CoveredWidth, target.CoveredHeight};
    SDL_Rect in{};
    if (!SDL_IntersectRect(&asked, &whole, &in)) in = SDL_Rect{0, 0, 0, 0};
    const SDL_Rect around[] = {{0, 0, surface->w, in.y},
                               {0, in.y + in.h, surface->w, surface->h - in.y - in.h},
                               {0, in.y, in.x, in.h},
                               {in.x + in.w, in.y, surface->w - in.x - in.w, in.h}};
    for (const SDL_Rect& r : around)
      if (r.w > 0 && r.h > 0) SDL_FillRect(surface, &r, SDL_MapRGB(surface->format, 0, 0, 0));
    FTargetSurface = surface;
    FTargetPixels = surface->pixels;
    FTargetWidth = surface->w;
    FTargetHeight = surface->h;
    FTargetPitch = surface->pitch;
    FTargetStale = false;
    ++FTargetGeneration;
    FUnderFps.clear();
    FClearedSurface = nullptr;  // a later PaintFrame clears again
  } else if (!FUnderFps.empty()) {
    // The digits go; the last frame is whole again under them.
    auto* base = static_cast<uint8_t*>(surface->pixels);
    const SDL_Rect& r = FUnderFpsRect;
    for (int32_t row = 0; row < r.h; ++row)
      std::memcpy(
          base + static_cast<size_t>(r.y + row) * static_cast<size_t>(surface->pitch) + static_cast<size_t>(r.x) * 4,
          FUnderFps.data() + static_cast<size_t>(row) * static_cast<size_t>(r.w), static_cast<size_t>(r.w) * 4);
    FUnderFps.clear();
  }
  target.Pixels = TPixelView(static_cast<uint32_t*>(surface->pixels), surface->pitch / 4, surface->w, surface->h);
  target.Generation = FTargetGeneration;
  return true;
}

void TSdlWindow::PresentFrameTarget(const TFrameChanges& changes) {
  SDL_Surface* surface = FTargetSurface;
  if (FShowFps && surface && !FTargetStale) {
    // Keeps what the digits will cover, to put back before the next frame.
    const SDL_Rect r{4, 4, std::min(kFpsWidth, surface->w - 4), std::min(kFpsHeight, surface->h - 4)};
    if (r.w > 0 && r.h > 0) {
      FUnderFps.resize(static_cast<size_t>(r.w) * static_cast<size_t>(r.h));
      const auto* base = static_cast<const uint8_t*>(surface->pixels);
      for (int32_t row = 0; row < r.h; ++row)
        std::memcpy(
            FUnderFps.data() + static_cast<size_t>(row) * static_cast<size_t>(r.w),
            base + static_cast<size_t>(r.y + row) * static_cast<size_t>(surface->pitch) + static_cast<size_t>(r.x) * 4,
            static_cast<size_t>(r.w) * 4);
      FUnderFpsRect = r;
    }
  }
  if (surface) CountFrame(surface);
  // Only the changed rectangles go to the X server (a shared-memory put each),
  // unless it has not yet been sent this image whole.
  if (changes.Whole || !surface || FShownGeneration != FTargetGeneration) {
    FShownGeneration = FTargetGeneration;
    Present();
    StampFirstShown();
    return;
  }
  FShownRects.clear();
  for (const TScreenRect& r : changes.Rects) FShownRects.push_back(SDL_Rect{r.Left, r.Top, r.Width, r.Height});
  if (FShowFps) FShownRects.push_back(SDL_Rect{4, 4, kFpsWidth, kFpsHeight});
  SDL_UpdateWindowSurfaceRects(FWindow, FShownRects.data(), static_cast<int>(FShownRects.size()));
}

void TSdlWindow::Present() { SDL_UpdateWindowSurface(FWindow); }

void TSdlWindow::PaintFps(SDL_Surface* surface) {
  const uint32_t f = surface->format->format;
  if (FFpsPixels.empty() || (f != SDL_PIXELFORMAT_RGB888 && f != SDL_PIXELFORMAT_ARGB8888)) return;
  const int32_t w = std::min(kFpsWidth, surface->w - 4);
  const int32_t h = std::min(kFpsHeight, surface->h - 4);
  if (w <= 0 || h <= 0) return;
  if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
  auto* base = static_cast<uint8_t*>(surface->pixels);
  for (int32_t row = 0; row < h; ++row)
    std::memcpy(base + static_cast<size_t>(4 + row) * static_cast<size_t>(surface->pitch) + 16,
                FFpsPixels.data() + static_cast<size_t>(row) * kFpsWidth, static_cast<size_t>(w) * 4);
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
}

// ---- TSdlPlatform ----

TSdlPlatform::TSdlPlatform(std::string title, std::string programName)
    : FTitle(std::move(title)), FProgramName(std::move(programName)), FMixer(std::make_unique<TSdlMixer>()) {
  FNoticeEvent = SDL_RegisterEvents(1);
  if (FNoticeEvent == static_cast<uint32_t>(-1)) FNoticeEvent = 0;
  FSound = std::make_unique<TSdlSoundOutput>(*FMixer);
  FMusic = std::make_unique<TSdlMusicDevice>(*FMixer, FNoticeEvent);
}

TSdlPlatform::~TSdlPlatform() {
  // The window before the devices, the devices before the mixer, SDL last.
  FWindow.reset();
  FMusic.reset();
  FSound.reset();
  FMixer.reset();
  // SDL's video would close its connection to a server that is gone.
  if (FVideo && !DisplayLost()) SDL_Quit();
}

bool TSdlPlatform::InitVideo(std::string& error) {
  if (FVideo) return true;
  // A full-screen saver that loses the focus stays where it is.
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  // The desktop's compositor keeps running under the saver.
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  // The window surface is the system's own shared-memory image, not a GL
  // texture: a frame is one copy, and no GL driver (a software one on a
  // machine without a GPU, with its threads and memory) is loaded for it.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // A screen saver must never keep the display awake: by default SDL
  // suspends the X screen saver and resets the idle time every 30 seconds
  // while a window is open, so the monitor would never power off and an
  // idle locker never start, under a manager or in a settings preview.
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  // The close signals are the player's own (frontend/sdl/uPosixProcess.h).
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    error = SDL_GetError();
    return false;
  }
  FVideo = true;
  return true;
}

TSdlWindow& TSdlPlatform::SetWindow(std::unique_ptr<TSdlWindow> window) {
  FWindow = std::move(window);
  FWindow->SetNoticeEvent(FNoticeEvent);
  return *FWindow;
}

void TSdlPlatform::ShowError(const std::string& text) {
  std::fprintf(stderr, "%s: %s\n", FProgramName.c_str(), text.c_str());
  // No parent: a full-screen saver window on top would hide a child box.
  if (FVideo && FMessageBoxes) SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, FTitle.c_str(), text.c_str(), nullptr);
}

}  // namespace veldra
