// A connection of our own to the X server, for what SDL does not tell: the
// root window, and whether a window another program owns still exists and how
// big it is. Its errors are caught, never fatal.
#pragma once

#include <cstdint>
#include <string>

#include "platform/uPlatform.h"

struct _XDisplay;

namespace veldra {

struct TX11WindowInfo {
  int32_t Width = 0;
  int32_t Height = 0;
  bool Viewable = false;
};

// A window id as screen-saver managers write it: "0x" and hex digits.
std::string WindowIdText(TWindowHandle window);

// The X server's end (a logout while the saver runs, the server killed) is a
// close like any other: Xlib's fatal I/O error on a connection watched here
// marks the display lost and returns instead of ending the process, so the
// saver closes and cleans up through its usual path. Every later request on
// the lost connection fails at once.
void WatchDisplayLoss(_XDisplay* display);
bool DisplayLost();

class TX11Display {
 public:
  // Opens $DISPLAY and installs an error handler for the whole process that
  // records X errors instead of ending the process: a foreign window may go
  // away at any moment, and drawing into it must then fail quietly.
  TX11Display();
  ~TX11Display();
  TX11Display(const TX11Display&) = delete;
  TX11Display& operator=(const TX11Display&) = delete;

  bool IsOpen() const { return FDisplay != nullptr; }
  _XDisplay* Handle() const { return FDisplay; }
  TWindowHandle RootWindowId() const;
  // False when the window does not exist (or the display is not open).
  bool Query(TWindowHandle window, TX11WindowInfo& info);

 private:
  _XDisplay* FDisplay = nullptr;
};

}  // namespace veldra
