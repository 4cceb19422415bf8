// The frame a window manager will put around a window, asked for before the
// window is shown. A window sized to the work area by its client size alone
// ends up larger than the work area once the manager adds its title bar and
// borders, its bottom rows off the screen.
#pragma once

#include <optional>

struct _XDisplay;
struct SDL_Window;

namespace veldra {

struct TFrameExtents {
  int Left = 0, Right = 0, Top = 0, Bottom = 0;
};

// Asks the window manager, through the desktop's window-manager protocol,
// for the frame it will give window, and waits up to timeoutMs for the
// answer. Nothing when no manager runs or it does not answer that question.
std::optional<TFrameExtents> RequestFrameExtents(_XDisplay* display, unsigned long window, int timeoutMs);

// The same for an SDL window on X11 that wants a frame (not borderless),
// waiting up to half a second; nothing elsewhere.
std::optional<TFrameExtents> PendingFrame(SDL_Window* window);

}  // namespace veldra
