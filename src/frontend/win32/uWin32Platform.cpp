/*
 * Implements the Windows system services, the saver window with its monitor covers, and the
 * platform object that owns the window and the sound and music devices. Messages for the saver
 * window and every cover go through one window procedure to HandleMessage, which passes them on to
 * whatever TWindowEvents was last set. A frame reaches the screen in one of two ways. PaintFrame
 * blits a bitmap directly. Otherwise FrameTarget lends a DIB section that the engine writes into,
 * and PresentFrameTarget blits it. Two generation counters decide whether that blit covers the
 * whole image or only the changed rectangles. Password change and verification call into system
 * libraries loaded by full path.
 */
#include "frontend/win32/uWin32Platform.h"

#include <windowsx.h>

#include <algorithm>
#include <stdexcept>

#include "frontend/win32/uWin32Dib.h"
#include "platform/win32/uWin32Text.h"

namespace veldra {
namespace {

// The saver window's design size, which start-up always overrides.
constexpr int kDesignWidth = 696;
constexpr int kDesignHeight = 480;

constexpr wchar_t kSaverClass[] = L"TfmStndAlneScr";
constexpr wchar_t kCoverClass[] = L"TVeldraCover";

HINSTANCE Instance() { return ::GetModuleHandleW(nullptr); }

// Both classes share the procedure passed in. The static flag makes later windows reuse the
// registration, and it is set only after both registrations succeed.
void RegisterWindowClasses(WNDPROC procedure) {
  static bool registered = false;
  if (registered) return;
  WNDCLASSEXW c{};
  c.cbSize = sizeof c;
  c.lpfnWndProc = procedure;
  c.hInstance = Instance();
  c.hIcon = ::LoadIconW(Instance(), MAKEINTRESOURCEW(1));
  c.hCursor = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  c.hbrBackground = static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH));
  c.lpszClassName = kSaverClass;
  c.style = CS_OWNDC | CS_HREDRAW | CS_VREDRAW;
  if (!::RegisterClassExW(&c)) throw std::runtime_error("Cannot register the saver window's class");
  // The same structure is reused with only the name and style changed, so covers get the same
  // icon, cursor, black background and procedure.
  c.lpszClassName = kCoverClass;
  c.style = 0;
  if (!::RegisterClassExW(&c)) throw std::runtime_error("Cannot register the monitor cover's class");
  registered = true;
}

}  // namespace

std::wstring SystemFolder() {
  wchar_t buf[MAX_PATH] = {};
  const UINT n = ::GetSystemDirectoryW(buf, MAX_PATH);
  // n is the copied length on success. It is 0 on failure, and MAX_PATH or more when the buffer is
  // too small; both of those cases give an empty folder.
  std::wstring folder(buf, n < MAX_PATH ? n : 0);
  if (!folder.empty() && folder.back() != L'\\') folder.push_back(L'\\');
  return folder;
}

void ShowErrorBox(const std::string& title, const std::string& text) {
  ::MessageBoxW(nullptr, Utf8ToWide(text).c_str(), Utf8ToWide(title).c_str(),
                MB_OK | MB_ICONERROR | MB_TASKMODAL | MB_TOPMOST | MB_SETFOREGROUND);
}

// ---- TSystemLibrary ----

TSystemLibrary::TSystemLibrary(const wchar_t* name) {
  const std::wstring path = SystemFolder() + name;
  // FModule stays null when loading fails, and Find then returns nullptr for every entry.
  FModule = ::LoadLibraryW(path.c_str());
}

TSystemLibrary::~TSystemLibrary() {
  if (FModule) ::FreeLibrary(FModule);
}

FARPROC TSystemLibrary::Find(const char* entry) const { return FModule ? ::GetProcAddress(FModule, entry) : nullptr; }

// ---- TWin32System ----

TWin32System::~TWin32System() {
  CloseDesktopKey();
  if (FGuard) ::CloseHandle(FGuard);
}

TInstanceGuard TWin32System::AcquireInstanceGuard(const std::string& name) {
  ::SetLastError(ERROR_SUCCESS);
  // A named semaphore that already exists is opened rather than created, and GetLastError then
  // reports ERROR_ALREADY_EXISTS. The error was cleared first so that an older code cannot be
  // mistaken for it.
  HANDLE guard = ::CreateSemaphoreW(nullptr, 0, 1, Utf8ToWide(name).c_str());
  // Creation failed outright, so nothing is held and the caller cannot tell whether another copy
  // runs.
  if (!guard) return TInstanceGuard::Unavailable;
  if (::GetLastError() == ERROR_ALREADY_EXISTS) {
    ::CloseHandle(guard);
    return TInstanceGuard::AlreadyRunning;
  }
  // Held, never waited on, until the process ends.
  FGuard = guard;
  return TInstanceGuard::Acquired;
}

// VER_PLATFORM_WIN32_WINDOWS marks the 95/98/Me line. The NT line and a failed call both give
// false.
bool TWin32System::IsWin9xFamily() {
  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof version;
  return ::GetVersionExW(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS;
}

void TWin32System::SetScreenSaverRunning(bool running) {
  ::SystemParametersInfoA(SPI_SETSCREENSAVERRUNNING, running ? 1 : 0, nullptr, 0);
}

bool TWin32System::HasPasswordChange() {
  // The library stays loaded, together with the entry point, until ChangePassword uses it. A
  // second call replaces the earlier library.
  FPasswordLibrary = std::make_unique<TSystemLibrary>(L"MPR.DLL");
  FPwdChangePassword = FPasswordLibrary->Find("PwdChangePasswordA");
  // Without the entry, the library is unloaded at once, so it is only kept while there is
  // something to call.
  if (!FPwdChangePassword) FPasswordLibrary.reset();
  return FPwdChangePassword != nullptr;
}

void TWin32System::ChangePassword(TWindowHandle parent) {
  // A password change happens once per HasPasswordChange. After the call, the pointer and library
  // are dropped, so a repeated call does nothing.
  if (!FPwdChangePassword) return;
  using TPwdChangePassword = DWORD(WINAPI*)(LPCSTR, HWND, UINT, UINT);
  // The entry is cast through void* to its real signature and called with the provider name and
  // the parent window; its result is ignored.
  reinterpret_cast<TPwdChangePassword>(reinterpret_cast<void*>(FPwdChangePassword))(
      "SCRSAVE", reinterpret_cast<HWND>(parent), 0, 0);
  // The pointer is cleared before the library is unloaded, so it never points into an unloaded
  // module.
  FPwdChangePassword = nullptr;
  FPasswordLibrary.reset();
}

bool TWin32System::OpenDesktopKey() {
  // An earlier key is closed first, so opening twice does not leave a handle behind.
  CloseDesktopKey();
  return ::RegOpenKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", 0, KEY_READ, &FDesktopKey) == ERROR_SUCCESS;
}

std::optional<int32_t> TWin32System::ReadScreenSaveUsePassword() {
  // Empty unless OpenDesktopKey succeeded. A missing value, a type other than REG_DWORD, or a size
  // other than 4 bytes also gives an empty result.
  if (!FDesktopKey) return std::nullopt;
  DWORD type = 0, value = 0, size = sizeof value;
  if (::RegQueryValueExW(FDesktopKey, L"ScreenSaveUsePassword", nullptr, &type, reinterpret_cast<BYTE*>(&value),
                         &size) != ERROR_SUCCESS ||
      type != REG_DWORD || size != sizeof value)
    return std::nullopt;
  return static_cast<int32_t>(value);
}

void TWin32System::CloseDesktopKey() {
  if (FDesktopKey) ::RegCloseKey(FDesktopKey);
  // Resetting to null lets the destructor call this again without closing a handle twice.
  FDesktopKey = nullptr;
}

std::optional<bool> TWin32System::VerifyScreenSavePassword(TWindowHandle owner) {
  // The library lives only for this call. The verifier has returned before it is unloaded, because
  // the result is computed first.
  TSystemLibrary library(L"PASSWORD.CPL");
  const FARPROC verify = library.Find("VerifyScreenSavePwd");
  // Empty when the library or its entry is not there, so the caller can tell "no verifier" from
  // "wrong password".
  if (!verify) return std::nullopt;
  using TVerifyScreenSavePwd = BOOL(WINAPI*)(HWND);
  return reinterpret_cast<TVerifyScreenSavePwd>(reinterpret_cast<void*>(verify))(reinterpret_cast<HWND>(owner)) !=
         FALSE;
}

// ---- TWin32Window ----

TWin32Window::TWin32Window(const std::string& caption) {
  RegisterWindowClasses(&TWin32Window::WindowProc);
  // The window is centred on the primary screen; on a 1024x768 screen, left = (1024-696)/2 = 164
  // and top = (768-480)/2 = 144.
  const int left = (::GetSystemMetrics(SM_CXSCREEN) - kDesignWidth) / 2;
  const int top = (::GetSystemMetrics(SM_CYSCREEN) - kDesignHeight) / 2;
  const std::wstring title = Utf8ToWide(caption);
  // No WS_VISIBLE, so the window stays hidden until Show. Passing this lets WindowProc attach the
  // object at WM_NCCREATE.
  FWindow = ::CreateWindowExW(WS_EX_TOPMOST, kSaverClass, title.c_str(), WS_OVERLAPPEDWINDOW, left, top, kDesignWidth,
                              kDesignHeight, nullptr, nullptr, Instance(), this);
  if (!FWindow) throw std::runtime_error("Cannot create the saver window");
  FDC = ::GetDC(FWindow);
}

TWin32Window::~TWin32Window() {
  // Cleared first, so messages sent while the windows are destroyed reach no events object.
  FEvents = nullptr;
  ReleaseTarget();
  // Covers are owned by the saver window and are destroyed before it.
  for (HWND cover : FCovers) ::DestroyWindow(cover);
  if (FWindow) ::DestroyWindow(FWindow);
}

LRESULT CALLBACK TWin32Window::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  // Messages that arrive before WM_NCCREATE find no object and go to the default procedure. Covers
  // were created with the same this pointer, so their messages land here too, told apart by
  // window.
  auto* self = reinterpret_cast<TWin32Window*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!self) return ::DefWindowProcW(window, message, wParam, lParam);
  return self->HandleMessage(window, message, wParam, lParam);
}

LRESULT TWin32Window::HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  TWindowEvents* events = FEvents;
  switch (message) {
    case WM_MOUSEMOVE:
      if (events) {
        // A monitor cover reports in the saver window's coordinates, so the
        // pointer's path is counted as one across every monitor.
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        // A cover's coordinates are mapped into the saver window's. For example, (10,20) in a
        // cover at screen (1920,0) becomes (1930,20) when the saver client starts at screen (0,0).
        if (window != FWindow) ::MapWindowPoints(window, FWindow, &p, 1);
        events->WindowMouseMove(p.x, p.y);
      }
      return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      if (events) events->WindowMouseDown();
      return 0;
    case WM_XBUTTONDOWN:
      if (events) events->WindowMouseDown();
      // X buttons are the one mouse-button message where the system expects TRUE from a handler.
      return TRUE;
    case WM_KEYDOWN:
      if (events) events->WindowKeyDown();
      return 0;
    case WM_SYSKEYDOWN:
      // Keys pressed with Alt count as keys; the system still sees them, so
      // Alt+F4 closes an ordinary window the usual way.
      if (events) events->WindowKeyDown();
      break;
    case WM_CLOSE:
      // The close query decides; the window is destroyed only when the program ends.
      if (events) events->WindowCloseRequested();
      return 0;
    case WM_SIZE:
      // Covers are sized once at creation, so only the saver window's resizes are reported.
      if (events && window == FWindow) events->WindowResized();
      return 0;
    case MM_MCINOTIFY:
      // The music device reports to this window, so its MCI notices arrive here.
      if (events) events->MusicNotice();
      return 0;
    case WM_PAINT:
      // Uncovered: the next frame is blitted whole, since only changes are otherwise.
      if (window == FWindow) FShownGeneration = 0;
      break;
    default:
      break;
  }
  return ::DefWindowProcW(window, message, wParam, lParam);
}

// Only non-primary monitors get a cover; the saver window is left to cover the primary. A cover
// that fails to be created is skipped, and all covers stay hidden until Show.
void TWin32Window::CoverOtherMonitors() {
  struct TCollect {
    static BOOL CALLBACK Monitor(HMONITOR monitor, HDC, RECT*, LPARAM data) {
      MONITORINFO info{};
      info.cbSize = sizeof info;
      if (::GetMonitorInfoW(monitor, &info) && !(info.dwFlags & MONITORINFOF_PRIMARY))
        reinterpret_cast<std::vector<RECT>*>(data)->push_back(info.rcMonitor);
      // TRUE keeps the enumeration going over every monitor.
      return TRUE;
    }
  };
  std::vector<RECT> monitors;
  ::EnumDisplayMonitors(nullptr, nullptr, &TCollect::Monitor, reinterpret_cast<LPARAM>(&monitors));
  for (const RECT& r : monitors) {
    HWND cover = ::CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, kCoverClass, L"", WS_POPUP, r.left, r.top,
                                   r.right - r.left, r.bottom - r.top, FWindow, nullptr, Instance(), this);
    if (cover) FCovers.push_back(cover);
  }
}

void TWin32Window::Show() {
  // Covers appear without taking activation, so the saver window, shown last, ends up in front
  // with the focus.
  for (HWND cover : FCovers) ::ShowWindow(cover, SW_SHOWNOACTIVATE);
  ::ShowWindow(FWindow, SW_SHOW);
  ::SetForegroundWindow(FWindow);
  ::UpdateWindow(FWindow);
}

void TWin32Window::Hide() {
  ::ShowWindow(FWindow, SW_HIDE);
  for (HWND cover : FCovers) ::ShowWindow(cover, SW_HIDE);
}

void TWin32Window::ProcessMessages() {
  MSG msg;
  while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // Someone asked the whole program to end: the window's own close.
      if (FEvents) FEvents->WindowCloseRequested();
      // The queue is drained to the end; the program does not leave the loop on WM_QUIT itself.
      continue;
    }
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
}

void TWin32Window::WaitMessage() { ::WaitMessage(); }

int32_t TWin32Window::ScreenWidth() { return ::GetSystemMetrics(SM_CXSCREEN); }

int32_t TWin32Window::ScreenHeight() { return ::GetSystemMetrics(SM_CYSCREEN); }

int32_t TWin32Window::ClientWidth() {
  RECT r{};
  ::GetClientRect(FWindow, &r);
  return r.right - r.left;
}

int32_t TWin32Window::ClientHeight() {
  RECT r{};
  ::GetClientRect(FWindow, &r);
  return r.bottom - r.top;
}

void TWin32Window::SetStyle(TWindowStyle style) {
  // Only WS_VISIBLE survives from the old style; every other style bit is replaced.
  // SWP_FRAMECHANGED makes the system recompute the frame for the new style.
  const LONG_PTR visible = ::GetWindowLongPtrW(FWindow, GWL_STYLE) & WS_VISIBLE;
  if (style == TWindowStyle::Borderless) {
    ::SetWindowLongPtrW(FWindow, GWL_STYLE, WS_POPUP | visible);
    ::SetWindowPos(FWindow, nullptr, 0, 0, 0, 0,
                   SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  } else {
    ::SetWindowLongPtrW(FWindow, GWL_STYLE, WS_OVERLAPPEDWINDOW | visible);
    ::SetWindowPos(FWindow, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
}

void TWin32Window::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  // WM_SIZE comes before SetWindowPos returns, and with it the resize handler.
  ::SetWindowPos(FWindow, nullptr, left, top, std::max(width, 0), std::max(height, 0), SWP_NOZORDER | SWP_NOACTIVATE);
}

void TWin32Window::HideTaskbarButton() {
  // A tool window gets no taskbar button; the window is not shown yet, so
  // the style counts from its first appearance on.
  const LONG_PTR ex = ::GetWindowLongPtrW(FWindow, GWL_EXSTYLE);
  ::SetWindowLongPtrW(FWindow, GWL_EXSTYLE, (ex | WS_EX_TOOLWINDOW) & ~static_cast<LONG_PTR>(WS_EX_APPWINDOW));
}

void TWin32Window::MakeTopmost() {
  ::SetWindowPos(FWindow, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void TWin32Window::ShowCursor(bool show) {
  // The system keeps the display count this interface describes.
  ::ShowCursor(show ? TRUE : FALSE);
}

// Unlike the constructor's caption, which goes through Utf8ToWide, this text is read as
// Windows-1252.
void TWin32Window::SetCaption(const std::string& text) { ::SetWindowTextW(FWindow, Win1252ToWide(text).c_str()); }

void TWin32Window::PaintFrame(const TBitmap32& frame, int32_t x, int32_t y) {
  // An empty frame draws nothing and leaves the lent image's state unchanged.
  if (frame.Empty()) return;
  // The frame's own pixels are the device-independent bitmap: 0xAARRGGBB
  // words from the top row down are a top-down 32-bit DIB as they stand, so
  // a frame is one blit and no copy. GDI clips what falls outside.
  const BITMAPINFO info = TopDownDibInfo(frame.Width(), frame.Height());
  ::StretchDIBits(FDC, x, y, frame.Width(), frame.Height(), 0, 0, frame.Width(), frame.Height(), frame.Bits(), &info,
                  DIB_RGB_COLORS, SRCCOPY);
  FTargetStale = true;  // the lent image no longer matches what is shown
}

// The old bitmap is put back before the DC is deleted, and only then is the DIB section deleted.
// FTargetGeneration is not reset here, so generations keep rising across rebuilds.
void TWin32Window::ReleaseTarget() {
  if (FTargetDC) {
    ::SelectObject(FTargetDC, FTargetOldBitmap);
    ::DeleteDC(FTargetDC);
  }
  if (FTargetBitmap) ::DeleteObject(FTargetBitmap);
  FTargetDC = nullptr;
  FTargetBitmap = nullptr;
  FTargetOldBitmap = nullptr;
  FTargetBits = nullptr;
  FTargetWidth = FTargetHeight = 0;
}

// Returns false for an empty client area (for example a minimised window) or when the image cannot
// be made; the caller then falls back to PaintFrame. The image is rebuilt only when the client
// size changes.
bool TWin32Window::FrameTarget(TFrameTarget& target) {
  const int32_t w = ClientWidth(), h = ClientHeight();
  if (w <= 0 || h <= 0) return false;
  if (!FTargetBitmap || w != FTargetWidth || h != FTargetHeight) {
    ReleaseTarget();
    BITMAPINFO info = TopDownDibInfo(w, h);
    void* bits = nullptr;
    FTargetBitmap = ::CreateDIBSection(FDC, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    // A DC is made only when the bitmap exists; the check below releases whatever part was made.
    if (FTargetBitmap) FTargetDC = ::CreateCompatibleDC(FDC);
    if (!FTargetBitmap || !FTargetDC || !bits) {
      // No image this time: the frame is painted the ordinary way.
      ReleaseTarget();
      return false;
    }
    FTargetOldBitmap = ::SelectObject(FTargetDC, FTargetBitmap);
    FTargetBits = static_cast<uint32_t*>(bits);
    FTargetWidth = w;
    FTargetHeight = h;
    // A new image has never been cleared or shown, so it starts a new generation.
    FTargetStale = true;
  }
  // GDI may still be drawing from the image; the engine writes it directly.
  ::GdiFlush();
  if (FTargetStale) {
    // A new generation starts black; 32-bit rows have no padding.
    std::fill_n(FTargetBits, static_cast<size_t>(w) * static_cast<size_t>(h), 0u);
    ++FTargetGeneration;
    FTargetStale = false;
  }
  // The stride equals the width, because 32-bit rows carry no padding.
  target.Pixels = TPixelView(FTargetBits, w, w, h);
  target.Generation = FTargetGeneration;
  return true;
}

void TWin32Window::PresentFrameTarget(const TFrameChanges& changes) {
  // Nothing is shown until a FrameTarget call has succeeded.
  if (!FTargetDC) return;
  // Only what changed is blitted, unless the window has not had this image whole.
  if (changes.Whole || FShownGeneration != FTargetGeneration) {
    // After a WM_PAINT has set the shown generation to 0, it differs from every lent generation,
    // so the next present is a whole blit.
    FShownGeneration = FTargetGeneration;
    ::BitBlt(FDC, 0, 0, FTargetWidth, FTargetHeight, FTargetDC, 0, 0, SRCCOPY);
    return;
  }
  // Rectangles are in client coordinates, which are the same in the window and in the image.
  for (const TScreenRect& r : changes.Rects)
    ::BitBlt(FDC, r.Left, r.Top, r.Width, r.Height, FTargetDC, r.Left, r.Top, SRCCOPY);
}

// ---- TWin32Platform ----

TWin32Platform::TWin32Platform(TWin32System& system, std::string title) : FTitle(std::move(title)), FSystem(system) {
  // The window comes first because the sound and music devices are built on it and report to it.
  FWindow = std::make_unique<TWin32Window>(FTitle);
  FSound = std::make_unique<TWin32SoundOutput>(*FWindow);
  FMusic = std::make_unique<TWin32MusicDevice>(*FWindow);
}

TWin32Platform::~TWin32Platform() {
  // The devices before the window they report to.
  FMusic.reset();
  FSound.reset();
  FWindow.reset();
}

// Error boxes carry the same title as the window.
void TWin32Platform::ShowError(const std::string& text) { ShowErrorBox(FTitle, text); }

}  // namespace veldra
