#include "frontend/win32/uWin32ConfigWindow.h"

#include "frontend/win32/uWin32Dib.h"

// After windows.h, which they build on.
#include <commctrl.h>

#include <algorithm>
#include <stdexcept>

#include "platform/win32/uWin32Text.h"

namespace veldra {
namespace {

constexpr wchar_t kFormClass[] = L"TfmCOnfig";
constexpr wchar_t kPanelClass[] = L"TVeldraPanel";
constexpr wchar_t kCaption[] = L"Configuration";
constexpr UINT_PTR kTimerId = 1;
constexpr UINT kPreviewInterval = 1;  // ms; the system delivers as fast as it can

constexpr DWORD kFormStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr DWORD kFormExStyle = WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE | WS_EX_CONTROLPARENT;

// The form at 96 DPI, in pixels of its client area.
constexpr int kClientWidth = 397;
constexpr int kClientHeight = 322;
constexpr int kFontPoints = 8;  // Tahoma 8: height -11 at 96 DPI

struct TDesignRect {
  int Left, Top, Width, Height;
};

// Panel1 on the form; what it holds is placed relative to it.
constexpr TDesignRect kPanel1 = {9, 11, 280, 306};
constexpr TDesignRect kShadowOuter = {10, 7, 259, 197};
constexpr TDesignRect kShadowInner = {11, 9, 257, 194};
constexpr TDesignRect kPanel4 = {8, 7, 259, 195};
// Panel2 at (8, 8) in Panel4, filled by imgPreview.
constexpr TDesignRect kPreview = {8 + 8, 7 + 8, 243, 180};
constexpr TDesignRect kTitleBox = {8, 210, 259, 17};
constexpr TDesignRect kTitleLabel = {11, 212, 257, 13};
constexpr TDesignRect kDescriptionBox = {8, 231, 259, 65};
constexpr TDesignRect kDescriptionLabel = {12, 233, 251, 54};

// Panel3 on the form, painted by the form; its controls are the form's own
// children at Panel3's place plus their offset in it.
constexpr int kPanel3Left = 289, kPanel3Top = 19;
constexpr TDesignRect kPanel3 = {kPanel3Left, kPanel3Top, 99, 190};
constexpr TDesignRect kSpeedLabel = {kPanel3Left + 33, kPanel3Top + 6, 60, 13};
constexpr TDesignRect kSeparator = {kPanel3Left + 5, kPanel3Top + 158, 89, 1};

constexpr COLORREF kFormColor = RGB(240, 240, 240);
constexpr COLORREF kShadowFill = RGB(232, 232, 232);
constexpr COLORREF kShadowOuterBorder = RGB(224, 224, 224);
constexpr COLORREF kBoxBorder = RGB(208, 208, 208);
constexpr COLORREF kPanel4Color = RGB(248, 248, 248);
constexpr COLORREF kSilver = RGB(192, 192, 192);
constexpr COLORREF kWhite = RGB(255, 255, 255);

constexpr int kPanel1Id = 100;

struct TControlDesign {
  TConfigControl Control;
  int Id;
  const wchar_t* Class;
  const wchar_t* Text;
  DWORD Style;
  TDesignRect Rect;
  bool OnPanel3;
};

// In reading order, which is the Tab order: the order of creation.
const TControlDesign kControls[] = {
    {TConfigControl::Speed,
     101,
     TRACKBAR_CLASSW,
     L"",
     TBS_HORZ | TBS_AUTOTICKS | TBS_BOTTOM | TBS_FIXEDLENGTH,
     {kPanel3Left + 5, kPanel3Top + 25, 88, 20},
     true},
    {TConfigControl::Reset,
     102,
     WC_BUTTONW,
     L"Reset",
     BS_PUSHBUTTON,
     {kPanel3Left + 23, kPanel3Top + 51, 56, 19},
     true},
    {TConfigControl::Stretch,
     103,
     WC_BUTTONW,
     L"Stretch",
     BS_AUTOCHECKBOX,
     {kPanel3Left + 7, kPanel3Top + 80, 90, 17},
     true},
    {TConfigControl::Proportional,
     104,
     WC_BUTTONW,
     L"Proportional",
     BS_AUTOCHECKBOX,
     {kPanel3Left + 7, kPanel3Top + 98, 90, 17},
     true},
    {TConfigControl::Sound,
     105,
     WC_BUTTONW,
     L"Sound",
     BS_AUTOCHECKBOX,
     {kPanel3Left + 7, kPanel3Top + 117, 90, 17},
     true},
    {TConfigControl::Music,
     106,
     WC_BUTTONW,
     L"Music",
     BS_AUTOCHECKBOX,
     {kPanel3Left + 7, kPanel3Top + 135, 90, 17},
     true},
    {TConfigControl::AutoPreview,
     107,
     WC_BUTTONW,
     L"Auto Preview",
     BS_AUTOCHECKBOX,
     {kPanel3Left + 7, kPanel3Top + 166, 90, 17},
     true},
    {TConfigControl::OK, IDOK, WC_BUTTONW, L"OK", BS_DEFPUSHBUTTON, {300, 250, 75, 25}, false},
    {TConfigControl::Cancel, IDCANCEL, WC_BUTTONW, L"Cancel", BS_PUSHBUTTON, {300, 280, 75, 25}, false},
};

// tbSpeed: positions 0 to 20, a tick every 5, a thumb 15 long.
constexpr int kSliderMax = 20;
constexpr int kSliderTickEvery = 5;
constexpr int kSliderPage = 2;
constexpr int kThumbLength = 15;

HINSTANCE Instance() { return ::GetModuleHandleW(nullptr); }

// The per-monitor DPI functions exist from Windows 10 on; before that the
// system's DPI is every window's.
template <typename T>
T User32Function(const char* name) {
  return reinterpret_cast<T>(reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"user32.dll"), name)));
}

UINT WindowDpi(HWND window) {
  static const auto getDpiForWindow = User32Function<UINT(WINAPI*)(HWND)>("GetDpiForWindow");
  if (getDpiForWindow)
    if (const UINT dpi = getDpiForWindow(window)) return dpi;
  HDC screen = ::GetDC(nullptr);
  const int dpi = screen ? ::GetDeviceCaps(screen, LOGPIXELSY) : 0;
  if (screen) ::ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

// The window's outer size for a client size, with the caption and frame at that DPI.
SIZE OuterSize(int clientWidth, int clientHeight, UINT dpi) {
  static const auto adjustForDpi =
      User32Function<BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT)>("AdjustWindowRectExForDpi");
  RECT r{0, 0, clientWidth, clientHeight};
  if (!adjustForDpi || !adjustForDpi(&r, kFormStyle, FALSE, kFormExStyle, dpi))
    ::AdjustWindowRectEx(&r, kFormStyle, FALSE, kFormExStyle);
  return {r.right - r.left, r.bottom - r.top};
}

void RegisterClasses(WNDPROC form, WNDPROC panel) {
  static bool registered = false;
  if (registered) return;
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
  ::InitCommonControlsEx(&controls);
  WNDCLASSEXW c{};
  c.cbSize = sizeof c;
  c.lpfnWndProc = form;
  // The dialog manager keeps its state here: default button, focus, Tab and Enter.
  c.cbWndExtra = DLGWINDOWEXTRA;
  c.hInstance = Instance();
  c.hIcon = ::LoadIconW(Instance(), MAKEINTRESOURCEW(1));
  c.hCursor = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  c.lpszClassName = kFormClass;
  if (!::RegisterClassExW(&c)) throw std::runtime_error("Cannot register the settings dialog's class");
  c.lpfnWndProc = panel;
  c.cbWndExtra = 0;
  c.hIcon = nullptr;
  c.lpszClassName = kPanelClass;
  if (!::RegisterClassExW(&c)) throw std::runtime_error("Cannot register the settings panel's class");
  registered = true;
}

void Fill(HDC dc, const RECT& r, COLORREF color) {
  ::SetDCBrushColor(dc, color);
  ::FillRect(dc, &r, static_cast<HBRUSH>(::GetStockObject(DC_BRUSH)));
}

// A border of the given thickness inside the rectangle.
void Frame(HDC dc, const RECT& r, COLORREF color, int thickness) {
  Fill(dc, {r.left, r.top, r.right, r.top + thickness}, color);
  Fill(dc, {r.left, r.bottom - thickness, r.right, r.bottom}, color);
  Fill(dc, {r.left, r.top, r.left + thickness, r.bottom}, color);
  Fill(dc, {r.right - thickness, r.top, r.right, r.bottom}, color);
}

// A label's text, not word-wrapped, clipped to its rectangle.
void Label(HDC dc, const std::wstring& text, RECT r, HFONT font) {
  const HGDIOBJ old = ::SelectObject(dc, font);
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, ::GetSysColor(COLOR_WINDOWTEXT));
  ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_LEFT | DT_TOP | DT_NOPREFIX | DT_EXPANDTABS);
  ::SelectObject(dc, old);
}

}  // namespace

TWin32ConfigWindow::TWin32ConfigWindow(HWND owner) {
  RegisterClasses(&TWin32ConfigWindow::FormProc, &TWin32ConfigWindow::PanelProc);
  FFormBrush = ::CreateSolidBrush(kFormColor);
  FWhiteBrush = ::CreateSolidBrush(kWhite);
  // An unowned dialog is the program's main window and has a taskbar button.
  const DWORD exStyle = kFormExStyle | (owner ? 0 : WS_EX_APPWINDOW);
  FWindow = ::CreateWindowExW(exStyle, kFormClass, kCaption, kFormStyle, 0, 0, kClientWidth, kClientHeight, owner,
                              nullptr, Instance(), this);
  if (!FWindow) throw std::runtime_error("Cannot create the settings dialog");
  CreateControls();
  // The window lies on the primary monitor now, so this is that monitor's DPI.
  Layout(WindowDpi(FWindow));
  RECT r{};
  ::GetWindowRect(FWindow, &r);
  const int width = r.right - r.left, height = r.bottom - r.top;
  ::SetWindowPos(FWindow, nullptr, (::GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                 (::GetSystemMetrics(SM_CYSCREEN) - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

TWin32ConfigWindow::~TWin32ConfigWindow() {
  FEvents = nullptr;
  if (FWindow) {
    ::KillTimer(FWindow, kTimerId);
    ::DestroyWindow(FWindow);
  }
  for (HGDIOBJ object : {static_cast<HGDIOBJ>(FFont), static_cast<HGDIOBJ>(FBoldFont), static_cast<HGDIOBJ>(FFormBrush),
                         static_cast<HGDIOBJ>(FWhiteBrush)})
    if (object) ::DeleteObject(object);
}

void TWin32ConfigWindow::CreateControls() {
  FPanel1 = ::CreateWindowExW(0, kPanelClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, FWindow,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(kPanel1Id)), Instance(), this);
  for (const TControlDesign& d : kControls) {
    HWND control = ::CreateWindowExW(0, d.Class, d.Text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | d.Style, 0, 0, 0, 0,
                                     FWindow, reinterpret_cast<HMENU>(static_cast<INT_PTR>(d.Id)), Instance(), nullptr);
    if (!control || !FPanel1) throw std::runtime_error("Cannot create the settings dialog's controls");
    FControls[static_cast<size_t>(d.Control)] = control;
  }
  HWND slider = Control(TConfigControl::Speed);
  ::SendMessageW(slider, TBM_SETRANGE, FALSE, MAKELPARAM(0, kSliderMax));
  ::SendMessageW(slider, TBM_SETTICFREQ, kSliderTickEvery, 0);
  ::SendMessageW(slider, TBM_SETPAGESIZE, 0, kSliderPage);
  ::SendMessageW(slider, TBM_SETPOS, TRUE, 0);
}

int TWin32ConfigWindow::Scale(int value) const { return ::MulDiv(value, static_cast<int>(FDpi), 96); }

RECT TWin32ConfigWindow::ScaleRect(int left, int top, int width, int height) const {
  // Edges are scaled, not sizes, so neighbours that touch at 96 DPI still touch.
  return {Scale(left), Scale(top), Scale(left + width), Scale(top + height)};
}

void TWin32ConfigWindow::Layout(UINT dpi) {
  FDpi = dpi;
  const HFONT oldFont = FFont, oldBold = FBoldFont;
  const int height = -::MulDiv(kFontPoints, static_cast<int>(FDpi), 72);
  FFont = ::CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                        CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"Tahoma");
  FBoldFont = ::CreateFontW(height, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                            CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"Tahoma");

  const RECT panel = ScaleRect(kPanel1.Left, kPanel1.Top, kPanel1.Width, kPanel1.Height);
  ::SetWindowPos(FPanel1, nullptr, panel.left, panel.top, panel.right - panel.left, panel.bottom - panel.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  for (const TControlDesign& d : kControls) {
    HWND control = Control(d.Control);
    const RECT r = ScaleRect(d.Rect.Left, d.Rect.Top, d.Rect.Width, d.Rect.Height);
    ::SetWindowPos(control, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
    ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(FFont), FALSE);
  }
  ::SendMessageW(Control(TConfigControl::Speed), TBM_SETTHUMBLENGTH, static_cast<WPARAM>(Scale(kThumbLength)), 0);

  const int clientWidth = Scale(kClientWidth), clientHeight = Scale(kClientHeight);
  SIZE outer = OuterSize(clientWidth, clientHeight, FDpi);
  ::SetWindowPos(FWindow, nullptr, 0, 0, outer.cx, outer.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // A system that draws the frame at another DPI than it reports (Wine
  // draws it at the system's) gives another client size: the frame is
  // measured and the window sized again.
  RECT client{};
  ::GetClientRect(FWindow, &client);
  if (client.right != clientWidth || client.bottom != clientHeight) {
    outer.cx += clientWidth - client.right;
    outer.cy += clientHeight - client.bottom;
    ::SetWindowPos(FWindow, nullptr, 0, 0, outer.cx, outer.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  ::RedrawWindow(FWindow, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
  // The controls hold the old fonts until now.
  if (oldFont) ::DeleteObject(oldFont);
  if (oldBold) ::DeleteObject(oldBold);
}

bool TWin32ConfigWindow::OnPanel3(HWND control) const {
  for (const TControlDesign& d : kControls)
    if (Control(d.Control) == control) return d.OnPanel3;
  return false;
}

// ---- the controls ----

int TWin32ConfigWindow::SliderPosition() const {
  return static_cast<int>(::SendMessageW(Control(TConfigControl::Speed), TBM_GETPOS, 0, 0));
}

void TWin32ConfigWindow::SetSliderPosition(int position) {
  ::SendMessageW(Control(TConfigControl::Speed), TBM_SETPOS, TRUE, position);
  FSliderPosition = SliderPosition();
}

bool TWin32ConfigWindow::Checked(TConfigControl box) const {
  return ::SendMessageW(Control(box), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void TWin32ConfigWindow::SetChecked(TConfigControl box, bool checked) {
  ::SendMessageW(Control(box), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

bool TWin32ConfigWindow::Enabled(TConfigControl box) const { return ::IsWindowEnabled(Control(box)) != FALSE; }

void TWin32ConfigWindow::SetEnabled(TConfigControl box, bool enabled) { ::EnableWindow(Control(box), enabled); }

void TWin32ConfigWindow::SetTitle(const std::string& text) {
  FTitle = Win1252ToWide(text);
  ::InvalidateRect(FPanel1, nullptr, FALSE);
}

void TWin32ConfigWindow::SetDescription(const std::string& text) {
  FDescription = Win1252ToWide(text);
  ::InvalidateRect(FPanel1, nullptr, FALSE);
}

void TWin32ConfigWindow::ShowPreview(const TBitmap32& picture) {
  FPreview = picture;
  if (HDC dc = ::GetDC(FPanel1)) {
    PaintPreview(dc);
    ::GdiFlush();
    ::ReleaseDC(FPanel1, dc);
  }
}

void TWin32ConfigWindow::FocusPanel1() { ::SetFocus(FPanel1); }

void TWin32ConfigWindow::SetTimerEnabled(bool enabled) {
  if (enabled == FTimerOn) return;
  FTimerOn = enabled;
  if (enabled)
    ::SetTimer(FWindow, kTimerId, kPreviewInterval, nullptr);
  else
    ::KillTimer(FWindow, kTimerId);
}

void TWin32ConfigWindow::ShowError(const std::string& title, const std::string& text) {
  ::MessageBoxW(FWindow, Utf8ToWide(text).c_str(), Utf8ToWide(title).c_str(), MB_OK | MB_ICONERROR);
}

// ---- the window's life ----

void TWin32ConfigWindow::Show() {
  ::ShowWindow(FWindow, SW_SHOW);
  ::SetForegroundWindow(FWindow);
  ::UpdateWindow(FWindow);
  ::SetFocus(Control(TConfigControl::Speed));
}

void TWin32ConfigWindow::Hide() { ::ShowWindow(FWindow, SW_HIDE); }

void TWin32ConfigWindow::RunUntilClosed() {
  MSG msg;
  while (!FClosed) {
    if (::GetMessageW(&msg, nullptr, 0, 0) <= 0) {
      // The session or someone else asked the program to end.
      FClosed = true;
      break;
    }
    // Tab, Enter, Esc and the arrow keys as in every dialog.
    if (::IsDialogMessageW(FWindow, &msg)) continue;
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
}

void TWin32ConfigWindow::Close() {
  FClosed = true;
  // Wakes the loop when the close comes from outside a message.
  ::PostMessageW(FWindow, WM_NULL, 0, 0);
}

LRESULT CALLBACK TWin32ConfigWindow::FormProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<TWin32ConfigWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!self || !self->FWindow) return ::DefDlgProcW(window, message, wParam, lParam);
  return self->HandleMessage(message, wParam, lParam);
}

LRESULT CALLBACK TWin32ConfigWindow::PanelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<TWin32ConfigWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  switch (message) {
    case WM_ERASEBKGND:
      return 1;  // the paint covers every pixel
    case WM_PAINT:
      if (self) {
        PAINTSTRUCT ps;
        HDC dc = ::BeginPaint(window, &ps);
        self->PaintPanel1(dc);
        ::EndPaint(window, &ps);
        return 0;
      }
      break;
    default:
      break;
  }
  return ::DefWindowProcW(window, message, wParam, lParam);
}

LRESULT TWin32ConfigWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      if (HIWORD(wParam) == BN_CLICKED)
        for (const TControlDesign& d : kControls)
          if (d.Id == LOWORD(wParam) && d.Control != TConfigControl::Speed) {
            if (FEvents) FEvents->ControlChanged(d.Control);
            return 0;
          }
      break;
    case WM_HSCROLL:
      if (reinterpret_cast<HWND>(lParam) == Control(TConfigControl::Speed)) {
        // A drag reports every step and its end; only a new position is a change.
        const int position = SliderPosition();
        if (position != FSliderPosition) {
          FSliderPosition = position;
          if (FEvents) FEvents->ControlChanged(TConfigControl::Speed);
        }
        return 0;
      }
      break;
    case WM_TIMER:
      if (wParam == kTimerId) {
        if (FTimerOn && FEvents) FEvents->TimerFired();
        return 0;
      }
      break;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
      // Controls on Panel3 stand on white, the others on the form.
      const bool white = OnPanel3(reinterpret_cast<HWND>(lParam));
      ::SetBkColor(reinterpret_cast<HDC>(wParam), white ? kWhite : kFormColor);
      return reinterpret_cast<LRESULT>(white ? FWhiteBrush : FFormBrush);
    }
    case WM_CTLCOLORDLG:
      return reinterpret_cast<LRESULT>(FFormBrush);
    case WM_ERASEBKGND: {
      RECT r{};
      ::GetClientRect(FWindow, &r);
      ::FillRect(reinterpret_cast<HDC>(wParam), &r, FFormBrush);
      return 1;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = ::BeginPaint(FWindow, &ps);
      PaintForm(dc);
      ::EndPaint(FWindow, &ps);
      return 0;
    }
    case WM_DPICHANGED: {
      // Moved to a monitor of another DPI: the whole form at the new DPI,
      // where the system suggests (or where it is, when it suggests nothing).
      Layout(LOWORD(wParam));
      if (const auto* suggested = reinterpret_cast<const RECT*>(lParam))
        ::SetWindowPos(FWindow, nullptr, suggested->left, suggested->top, 0, 0,
                       SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_CLOSE:
      // The caption's button and Alt+F4 close without writing; the dialog
      // manager would turn them into Cancel.
      Close();
      return 0;
    default:
      break;
  }
  return ::DefDlgProcW(FWindow, message, wParam, lParam);
}

// ---- painting ----

void TWin32ConfigWindow::PaintForm(HDC dc) {
  const int line = std::max(1, Scale(1));
  const RECT panel3 = ScaleRect(kPanel3.Left, kPanel3.Top, kPanel3.Width, kPanel3.Height);
  Fill(dc, panel3, kWhite);
  Frame(dc, panel3, kBoxBorder, line);
  Label(dc, L"Speed", ScaleRect(kSpeedLabel.Left, kSpeedLabel.Top, kSpeedLabel.Width, kSpeedLabel.Height), FFont);
  RECT separator = ScaleRect(kSeparator.Left, kSeparator.Top, kSeparator.Width, kSeparator.Height);
  separator.bottom = separator.top + line;
  Fill(dc, separator, kBoxBorder);
}

void TWin32ConfigWindow::PaintPanel1(HDC dc) {
  const int line = std::max(1, Scale(1));
  const auto rect = [&](const TDesignRect& d) { return ScaleRect(d.Left, d.Top, d.Width, d.Height); };
  RECT all{};
  ::GetClientRect(FPanel1, &all);
  Fill(dc, all, kFormColor);
  // The preview's frame: two shadows, then Panel4 over them.
  Fill(dc, rect(kShadowOuter), kShadowFill);
  Frame(dc, rect(kShadowOuter), kShadowOuterBorder, line);
  Fill(dc, rect(kShadowInner), kShadowFill);
  Frame(dc, rect(kShadowInner), kBoxBorder, line);
  Fill(dc, rect(kPanel4), kPanel4Color);
  Frame(dc, rect(kPanel4), kSilver, line);
  PaintPreview(dc);
  Fill(dc, rect(kTitleBox), kWhite);
  Frame(dc, rect(kTitleBox), kBoxBorder, line);
  Label(dc, FTitle, rect(kTitleLabel), FBoldFont);
  Fill(dc, rect(kDescriptionBox), kWhite);
  Frame(dc, rect(kDescriptionBox), kBoxBorder, line);
  Label(dc, FDescription, rect(kDescriptionLabel), FFont);
}

void TWin32ConfigWindow::PaintPreview(HDC dc) {
  const RECT r = ScaleRect(kPreview.Left, kPreview.Top, kPreview.Width, kPreview.Height);
  if (FPreview.Empty()) {
    Fill(dc, r, kWhite);  // Panel2
    return;
  }
  BITMAPINFO info = TopDownDibInfo(FPreview.Width(), FPreview.Height());
  const int width = r.right - r.left, height = r.bottom - r.top;
  // At 96 DPI the buffer's own pixels; scaled up, smoothed.
  const bool exact = width == FPreview.Width() && height == FPreview.Height();
  ::SetStretchBltMode(dc, exact ? COLORONCOLOR : HALFTONE);
  ::SetBrushOrgEx(dc, 0, 0, nullptr);
  ::StretchDIBits(dc, r.left, r.top, width, height, 0, 0, FPreview.Width(), FPreview.Height(), FPreview.Bits(), &info,
                  DIB_RGB_COLORS, SRCCOPY);
}

}  // namespace veldra
