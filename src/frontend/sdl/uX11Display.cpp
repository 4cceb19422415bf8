// Xlib calls behind TX11Display. The error handler is process-wide (Xlib has
// only one), so SDL's own requests on a vanished window are caught as well.
#include "frontend/sdl/uX11Display.h"

#include <X11/Xlib.h>

namespace veldra {

namespace {

int IgnoreXError(Display*, XErrorEvent*) { return 0; }

}  // namespace

TX11Display::TX11Display() {
  FDisplay = XOpenDisplay(nullptr);
  if (FDisplay) XSetErrorHandler(&IgnoreXError);
}

TX11Display::~TX11Display() {
  if (FDisplay) XCloseDisplay(FDisplay);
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
