// Xlib calls behind TX11Display. The error handler is process-wide (Xlib has
// only one), so SDL's own requests on a vanished window are caught as well.
#include "frontend/sdl/uX11Display.h"

#include <X11/Xlib.h>

#include <atomic>
#include <cstdio>

namespace veldra {

namespace {

std::atomic<bool> gDisplayLost{false};

int IgnoreXError(Display*, XErrorEvent*) { return 0; }

// Xlib calls this first on a fatal connection error; the default would print
// a line and leave the rest to the exit handler below.
int NoteIOError(Display*) {
  gDisplayLost = true;
  return 0;
}

// Called after NoteIOError instead of exit(): the connection stays dead and
// the main loop sees DisplayLost().
void KeepRunningAfterIOError(Display*, void*) { gDisplayLost = true; }

}  // namespace

std::string WindowIdText(TWindowHandle window) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(window));
  return text;
}

void WatchDisplayLoss(_XDisplay* display) {
  if (!display) return;
  XSetIOErrorHandler(&NoteIOError);
  XSetIOErrorExitHandler(display, &KeepRunningAfterIOError, nullptr);
}

bool DisplayLost() { return gDisplayLost.load(); }

TX11Display::TX11Display() {
  FDisplay = XOpenDisplay(nullptr);
  if (FDisplay) {
    XSetErrorHandler(&IgnoreXError);
    WatchDisplayLoss(FDisplay);
  }
}

TX11Display::~TX11Display() {
  // A lost connection is left as it is: closing it would wait on the server.
  if (FDisplay && !DisplayLost()) XCloseDisplay(FDisplay);
}

TWindowHandle TX11Display::RootWindowId() const {
  return FDisplay ? static_cast<TWindowHandle>(DefaultRootWindow(FDisplay)) : 0;
}

bool TX11Display::Query(TWindowHandle window, TX11WindowInfo& info) {
  if (!FDisplay || window <= 0) return false;
  XWindowAttributes attributes{};
  // A round trip: a window that is gone makes it fail (and the error lands in
  // the handler above), so the answer is current.
  if (!XGetWindowAttributes(FDisplay, static_cast<Window>(window), &attributes)) return false;
  info.Width = attributes.width;
  info.Height = attributes.height;
  info.Viewable = attributes.map_state == IsViewable;
  return true;
}

}  // namespace veldra
