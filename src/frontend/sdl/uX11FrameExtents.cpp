/*
 * Asks the window manager, through the EWMH protocol, for the frame it will put around a window.
 * It checks that the root window's _NET_SUPPORTED lists _NET_REQUEST_FRAME_EXTENTS, sends that
 * request to the root window, then reads the window's _NET_FRAME_EXTENTS every 5 ms until four
 * values appear or the time runs out. PendingFrame takes the X display and window from SDL and
 * asks only for framed X11 windows.
 */
#include "frontend/sdl/uX11FrameExtents.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <thread>
#include <vector>

namespace veldra {

namespace {

// The cardinals of a property, or nothing when it is not set as such.
std::optional<std::vector<long>> Cardinals(Display* display, Window window, Atom property, long count) {
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, property, 0, count, False, AnyPropertyType, &type, &format, &items, &after,
                         &data) != Success)
    return std::nullopt;
  std::optional<std::vector<long>> values;
  // Only 32-bit cardinals or atoms count. Xlib returns such items as one long each, so the cast
  // holds on 64-bit too. Any other type gives nothing, and the buffer is freed either way.
  if (data && format == 32 && (type == XA_CARDINAL || type == XA_ATOM))
    values = std::vector<long>(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + items);
  if (data) XFree(data);
  return values;
}

// A manager that says it answers the request: _NET_SUPPORTED names it.
bool ManagerAnswers(Display* display, Atom request) {
  // Reads at most 4096 entries of the list.
  const auto supported =
      Cardinals(display, DefaultRootWindow(display), XInternAtom(display, "_NET_SUPPORTED", False), 4096);
  if (!supported) return false;
  for (const long atom : *supported)
    if (static_cast<Atom>(atom) == request) return true;
  return false;
}

}  // namespace

std::optional<TFrameExtents> RequestFrameExtents(_XDisplay* display, unsigned long window, int timeoutMs) {
  if (display == nullptr || window == 0) return std::nullopt;
  const Atom request = XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", False);
  const Atom extents = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
  if (!ManagerAnswers(display, request)) return std::nullopt;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = request;
  event.xclient.format = 32;
  // The window being asked about travels inside the event. The event goes to the root window with
  // both substructure masks, which is where the manager listens.
  XSendEvent(display, DefaultRootWindow(display), False, SubstructureNotifyMask | SubstructureRedirectMask, &event);
  XFlush(display);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // do-while: the property is read at least once, even with a timeout of 0 or less. A property
  // holding fewer than four values is read again.
  do {
    if (const auto values = Cardinals(display, window, extents, 4); values && values->size() == 4)
      return TFrameExtents{static_cast<int>((*values)[0]), static_cast<int>((*values)[1]),
                           static_cast<int>((*values)[2]), static_cast<int>((*values)[3])};
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  } while (std::chrono::steady_clock::now() < deadline);
  return std::nullopt;
}

std::optional<TFrameExtents> PendingFrame(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if ((SDL_GetWindowFlags(window) & SDL_WINDOW_BORDERLESS) != 0 || !SDL_GetWindowWMInfo(window, &info) ||
      info.subsystem != SDL_SYSWM_X11)
    return std::nullopt;
  return RequestFrameExtents(info.info.x11.display, info.info.x11.window, 500);
}

}  // namespace veldra
