/*
 * Hosts the saver's preview inside a window given by handle: OpenSurface creates a child surface
 * window in it, and ShowFrame or ShowText store what the surface shows. Paint draws the stored
 * frame, or black with the stored text, both from WM_PAINT and straight after ShowFrame.
 * WaitMessages pumps messages until its time runs out, a WM_QUIT arrives, or the surface or its
 * parent is gone. SurfaceProc clears FSurface when the surface is destroyed, which both
 * WaitMessages and the destructor rely on.
 */
#include "frontend/win32/uWin32Preview.h"

#include "frontend/win32/uWin32Dib.h"
#include "platform/win32/uWin32Text.h"

namespace veldra {
namespace {

constexpr wchar_t kSurfaceClass[] = L"TVeldraPreview";

HWND AsWindow(TWindowHandle window) { return reinterpret_cast<HWND>(window); }

}  // namespace

TWin32PreviewHost::~TWin32PreviewHost() {
  // Skipped when the surface has already been destroyed, for instance along with its parent, since
  // WM_DESTROY clears FSurface.
  if (FSurface) ::DestroyWindow(FSurface);
}

bool TWin32PreviewHost::IsWindow(TWindowHandle window) { return ::IsWindow(AsWindow(window)) != FALSE; }

bool TWin32PreviewHost::IsWindowVisible(TWindowHandle window) { return ::IsWindowVisible(AsWindow(window)) != FALSE; }

void TWin32PreviewHost::ProcessMessages() {
  MSG msg;
  while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
}

// The window rectangle includes any frame; both sizes are 0 when the handle is not a window.
void TWin32PreviewHost::WindowSize(TWindowHandle window, int32_t& width, int32_t& height) {
  RECT r{};
  width = height = 0;
  if (!::GetWindowRect(AsWindow(window), &r)) return;
  width = r.right - r.left;
  height = r.bottom - r.top;
}

void TWin32PreviewHost::DrawStretched(TWindowHandle window, const TBitmap32& picture, int32_t width, int32_t height) {
  if (picture.Empty() || width <= 0 || height <= 0) return;
  // A DC is taken and released on every call, so nothing is kept between calls.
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

bool TWin32PreviewHost::OpenSurface(TWindowHandle window, int32_t width, int32_t height) {
  const HINSTANCE instance = ::GetModuleHandleW(nullptr);
  WNDCLASSW c{};
  // The class is registered once per process; later calls find it through GetClassInfoW.
  if (!::GetClassInfoW(instance, kSurfaceClass, &c)) {
    c.lpfnWndProc = SurfaceProc;
    c.hInstance = instance;
    c.hCursor = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    c.lpszClassName = kSurfaceClass;
    if (!::RegisterClassW(&c)) return false;
  }
  FParent = AsWindow(window);
  // A child of the system's window: it moves, shows, hides and goes with it,
  // and the system's repaints of that window reach it as its own.
  FSurface = ::CreateWindowExW(0, kSurfaceClass, L"", WS_CHILD | WS_VISIBLE | WS_DISABLED, 0, 0, width, height, FParent,
                               nullptr, instance, this);
  return FSurface != nullptr;
}

void TWin32PreviewHost::ShowFrame(const TBitmap32& frame) {
  // A frame and text exclude each other; whichever was set last is what Paint shows.
  FText.clear();
  FFrame = frame;
  if (!FSurface) return;
  HDC dc = ::GetDC(FSurface);
  if (!dc) return;
  // A frame is painted at once through the window's DC, while text waits for WM_PAINT. The stored
  // frame lets later repaints draw it again.
  Paint(dc);
  ::ReleaseDC(FSurface, dc);
}

void TWin32PreviewHost::ShowText(const std::string& text) {
  FText = Utf8ToWide(text);
  FFrame = TBitmap32();
  if (FSurface) ::InvalidateRect(FSurface, nullptr, FALSE);
}

bool TWin32PreviewHost::WaitMessages(uint32_t ms) {
  const DWORD end = ::GetTickCount() + ms;
  for (;;) {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) return false;
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
    // The system's window may go without our surface hearing of it first.
    if (!FSurface || !::IsWindow(FParent)) return false;
    // The unsigned difference read as signed survives the tick counter's wrap. For example, with
    // end = 5 after the wrap and the counter at 0xFFFFFFF0, 21 ms are left.
    const LONG left = static_cast<LONG>(end - ::GetTickCount());
    if (left <= 0) return true;
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(left), QS_ALLINPUT);
  }
}

void TWin32PreviewHost::Paint(HDC dc) {
  RECT client{};
  ::GetClientRect(FSurface, &client);
  // With neither frame nor text, the surface is just black.
  if (FFrame.Empty()) {
    ::FillRect(dc, &client, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
    if (FText.empty()) return;
    // Stock objects: selected and put back, never deleted.
    const HGDIOBJ oldFont = ::SelectObject(dc, ::GetStockObject(DEFAULT_GUI_FONT));
    ::SetTextColor(dc, RGB(255, 255, 255));
    ::SetBkMode(dc, TRANSPARENT);
    RECT text = client;
    ::InflateRect(&text, -4, -4);
    ::DrawTextW(dc, FText.c_str(), static_cast<int>(FText.size()), &text, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
    ::SelectObject(dc, oldFont);
    return;
  }
  BITMAPINFO info = TopDownDibInfo(FFrame.Width(), FFrame.Height());
  ::SetStretchBltMode(dc, COLORONCOLOR);
  ::StretchDIBits(dc, 0, 0, client.right, client.bottom, 0, 0, FFrame.Width(), FFrame.Height(), FFrame.Bits(), &info,
                  DIB_RGB_COLORS, SRCCOPY);
}

LRESULT CALLBACK TWin32PreviewHost::SurfaceProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  // The host is null for messages that come before WM_NCCREATE.
  auto* host = reinterpret_cast<TWin32PreviewHost*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  switch (message) {
    case WM_ERASEBKGND:
      return 1;  // the paint covers every pixel
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = ::BeginPaint(window, &ps);
      if (host && dc) host->Paint(dc);
      ::EndPaint(window, &ps);
      return 0;
    }
    case WM_DESTROY:
      // A null FSurface makes WaitMessages return false and makes the destructor skip
      // DestroyWindow.
      if (host) host->FSurface = nullptr;
      return 0;
    default:
      return ::DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace veldra
