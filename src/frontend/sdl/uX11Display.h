// A connection of our own to the X server, for what SDL does not tell: the
// root window, and whether a window another program owns still exists and how
// big it is. Its errors are caught, never fatal.
#pragma once

#include <cstdint>

#include "platform/uPlatform.h"

struct _XDisplay;

namespace veldra {

struct TX11WindowInfo {
  int32_t Width = 0;
  int32_t Height = 0;
  bool Viewable = false;
};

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
  TWindowHandle RootWindowId() const;
  // False when the window does not exist (or the display is not open).
  bool Query(TWindowHandle window, TX11WindowInfo& info);

 private:
  _XDisplay* FDisplay = nullptr;
};

}  // namespace veldra
