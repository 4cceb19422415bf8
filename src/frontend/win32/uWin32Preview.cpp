#include "frontend/win32/uWin32Preview.h"

#include <windows.h>

#include "frontend/win32/uWin32Dib.h"

namespace veldra {
namespace {

HWND AsWindow(TWindowHandle window) { return reinterpret_cast<HWND>(window); }

}  // namespace

bool TWin32PreviewHost::IsWindow(TWindowHandle window) { return ::IsWindow(AsWindow(window)) != FALSE; }

bool TWin32PreviewHost::IsWindowVisible(TWindowHandle window) { return ::IsWindowVisible(AsWindow(window)) != FALSE; }

void TWin32PreviewHost::ProcessMessages() {
  MSG msg;
  while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
}

void TWin32PreviewHost::WindowSize(TWindowHandle window, int32_t& width, int32_t& height) {
  RECT r{};
  width = height = 0;
  if (!::GetWindowRect(AsWindow(window), &r)) return;
  width = r.right - r.left;
  height = r.bottom - r.top;
}

void TWin32PreviewHost::DrawStretched(TWindowHandle window, const TBitmap32& picture, int32_t width, int32_t height) {
  if (picture.Empty() || width <= 0 || height <= 0) return;
  HDC dc = ::GetDC(AsWindow(window));
  if (!dc) return;
  BITMAPINFO info = TopDownDibInfo(picture.Width(), picture.Height());
  // Whole pixels, neither blended nor dropped by colour: the picture's own
  // colours at every size.
  ::SetStretchBltMode(dc, COLORONCOLOR);
  ::StretchDIBits(dc, 0, 0, width, height, 0, 0, picture.Width(), picture.Height(), picture.Bits(), &info,
                  DIB_RGB_COLORS, SRCCOPY);
  ::GdiFlush();
  ::ReleaseDC(AsWindow(window), dc);
}

}  // namespace veldra
