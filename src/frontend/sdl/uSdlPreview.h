// Preview mode on X11: the scene's picture drawn once, stretched, into a
// window another program names by its id.
#pragma once

#include "frontend/sdl/uX11Display.h"
#include "platform/uPlatform.h"

namespace veldra {

class TSdlPreviewHost : public TPreviewHost {
 public:
  explicit TSdlPreviewHost(TX11Display& display) : FDisplay(display) {}
  bool IsWindow(TWindowHandle window) override;
  bool IsWindowVisible(TWindowHandle window) override;
  void ProcessMessages() override;
  void WindowSize(TWindowHandle window, int32_t& width, int32_t& height) override;
  void DrawStretched(TWindowHandle window, const TBitmap32& picture, int32_t width, int32_t height) override;

 private:
  TX11Display& FDisplay;
};

}  // namespace veldra
