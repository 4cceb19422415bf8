// Reads the X server's idle time through the MIT-SCREEN-SAVER extension, for
// the player's tests: "x11_idle_probe" prints the milliseconds since the last
// input and whether the server's own screen saver is on; "x11_idle_probe
// timeout S" sets the server's screen-saver timeout to S seconds first (0
// turns it off), and "x11_idle_probe reset" ends an active one.
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "no display\n");
    return 1;
  }
  int event = 0, error = 0;
  if (!XScreenSaverQueryExtension(display, &event, &error)) {
    std::fprintf(stderr, "no MIT-SCREEN-SAVER extension\n");
    return 1;
  }
  if (argc == 3 && std::strcmp(argv[1], "timeout") == 0) {
    XSetScreenSaver(display, std::atoi(argv[2]), 0, DontPreferBlanking, AllowExposures);
    XSync(display, False);
  }
  if (argc == 2 && std::strcmp(argv[1], "reset") == 0) {
    XForceScreenSaver(display, ScreenSaverReset);
    XSync(display, False);
  }
  XScreenSaverInfo* info = XScreenSaverAllocInfo();
  XScreenSaverQueryInfo(display, DefaultRootWindow(display), info);
  std::printf("%lu %s\n", info->idle, info->state == ScreenSaverOn ? "on" : "off");
  XFree(info);
  XCloseDisplay(display);
  return 0;
}
