// The preview host on Windows: questions about the window the system names,
// and the picture drawn stretched onto that window's device context.
#pragma once

#include "platform/uPlatform.h"

namespace veldra {

class TWin32PreviewHost : public TPreviewHost {
 public:
  bool IsWindow(TWindowHandle window) override;
  bool IsWindowVisible(TWindowHandle window) override;
  void ProcessMessages() override;
  void WindowSize(TWindowHandle window, int32_t& width, int32_t& height) override;
  void DrawStretched(TWindowHandle window, const TBitmap32& picture, int32_t width, int32_t height) override;
};

}  // namespace veldra
