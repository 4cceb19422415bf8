// The preview host on Windows: questions about the window the system names,
// the picture drawn stretched onto that window's device context, and the live
// preview's surface: a child window of ours over the whole of the system's
// window, which repaints the last frame whenever it is asked to.
#pragma once

#include <windows.h>

#include <string>

#include "platform/uPlatform.h"

namespace veldra {

class TWin32PreviewHost : public TLivePreviewHost {
 public:
  TWin32PreviewHost() = default;
  // The surface goes with the host, should the system's window still be there.
  ~TWin32PreviewHost() override;
  TWin32PreviewHost(const TWin32PreviewHost&) = delete;
  TWin32PreviewHost& operator=(const TWin32PreviewHost&) = delete;

  bool IsWindow(TWindowHandle window) override;
  bool IsWindowVisible(TWindowHandle window) override;
  void ProcessMessages() override;
  void WindowSize(TWindowHandle window, int32_t& width, int32_t& height) override;
  void DrawStretched(TWindowHandle window, const TBitmap32& picture, int32_t width, int32_t height) override;

  bool OpenSurface(TWindowHandle window, int32_t width, int32_t height) override;
  void ShowFrame(const TBitmap32& frame) override;
  void ShowText(const std::string& text) override;
  bool WaitMessages(uint32_t ms) override;

  HWND Surface() const { return FSurface; }

 private:
  static LRESULT CALLBACK SurfaceProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  // Draws the last frame, or the text, over the surface's client area.
  void Paint(HDC dc);

  HWND FParent = nullptr;
  HWND FSurface = nullptr;
  TBitmap32 FFrame;
  std::wstring FText;
};

}  // namespace veldra
