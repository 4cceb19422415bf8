#include "frontend/win32/uWin32ConfigWindow.h"

#include "frontend/win32/uWin32Dib.h"

// After windows.h, which they build on.
#include <commctrl.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "platform/win32/uWin32Text.h"

namespace veldra {
namespace {

const TConfigFormDesign& kDesign = kConfigFormDesign;
constexpr wchar_t kFormClass[] = L"TfmCOnfig";
constexpr wchar_t kPanelClass[] = L"TVeldraPanel";
constexpr UINT_PTR kTimerId = 1;

constexpr DWORD kFormStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr DWORD kFormExStyle = WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE | WS_EX_CONTROLPARENT;

// The controls' ids: the dialog manager's own for OK and Cancel (Enter and
// Esc press them), the others in design order after the scene panel's; the
// painted parts that are windows (the speed value, the description) by part.
constexpr int kScenePanelId = 100, kFirstPartId = 120;
int ControlId(TConfigControl role) {
  if (role == TConfigControl::Ok) return IDOK;
  if (role == TConfigControl::Cancel) return IDCANCEL;
  return kScenePanelId + 1 + static_cast<int>(role);
}

HMENU PartId(TPaintedPart part) {
  return reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFirstPartId + static_cast<int>(part)));
}

// The parts a window shows through a control of the system's: the value
// beside the slider a static text, the description a read-only edit box
// that wraps at word boundaries and scrolls.
bool IsPartWindow(const TPaintedDesign& part) {
  return part.Kind == TPaintKind::ValueText || part.Kind == TPaintKind::ScrollText;
}

// The description's edit box as the dialog manager sees it: a multi-line
// edit box asks for every key, so Enter and Esc would stop at it instead of
// pressing OK and Cancel; it keeps the arrows and the characters it reads.
LRESULT CALLBACK DescriptionProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  const auto original = reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  const LRESULT result = ::CallWindowProcW(original, window, message, wParam, lParam);
  return message == WM_GETDLGCODE ? result & ~static_cast<LRESULT>(DLGC_WANTALLKEYS) : result;
}

// Line breaks as an edit box shows them: CR LF.
std::wstring WithCrLf(const std::wstring& text) {
  std::wstring out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const wchar_t c = text[i];
    if (c == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') continue;  // its LF adds both
    if (c == L'\r' || c == L'\n')
      out += L"\r\n";
    else
      out += c;
  }
  return out;
}

struct TControlClass {
  const wchar_t* Class;
  DWORD Style;
};

TControlClass ControlClass(TControlKind kind) {
  switch (kind) {
    case TControlKind::Slider:
      return {TRACKBAR_CLASSW, TBS_HORZ | TBS_AUTOTICKS | TBS_BOTTOM | TBS_FIXEDLENGTH};
    case TControlKind::Button:
      return {WC_BUTTONW, BS_PUSHBUTTON};
    case TControlKind::DefaultButton:
      return {WC_BUTTONW, BS_DEFPUSHBUTTON};
    case TControlKind::CheckBox:
      break;
  }
  return {WC_BUTTONW, BS_AUTOCHECKBOX};
}

COLORREF ColorOf(TDesignColour c) { return RGB(c >> 16 & 0xFF, c >> 8 & 0xFF, c & 0xFF); }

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

void Fill(HDC dc, const RECT& r, TDesignColour color) {
  ::SetDCBrushColor(dc, ColorOf(color));
  ::FillRect(dc, &r, static_cast<HBRUSH>(::GetStockObject(DC_BRUSH)));
}

// A border of the given thickness inside the rectangle.
void Frame(HDC dc, const RECT& r, TDesignColour color, int thickness) {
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

TWin32ConfigWindow::TWin32ConfigWindow(HWND owner, std::string errorTitle)
    : FErrorTitle(std::move(errorTitle)), FTitle(Utf8ToWide(PaintedDesign(TPaintedPart::Title).Text)) {
  RegisterClasses(&TWin32ConfigWindow::FormProc, &TWin32ConfigWindow::ScenePanelProc);
  FFormBrush = ::CreateSolidBrush(ColorOf(kDesign.Colour));
  FSettingsBrush = ::CreateSolidBrush(ColorOf(PaintedDesign(TPaintedPart::SettingsPanel).Fill));
  // An unowned dialog is the program's main window and has a taskbar button.
  const DWORD exStyle = kFormExStyle | (owner ? 0 : WS_EX_APPWINDOW);
  FWindow = ::CreateWindowExW(exStyle, kFormClass, Utf8ToWide(kDesign.Caption).c_str(), kFormStyle, 0, 0,
                              kDesign.ClientWidth, kDesign.ClientHeight, owner, nullptr, Instance(), this);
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
                         static_cast<HGDIOBJ>(FSettingsBrush)})
    if (object) ::DeleteObject(object);
}

void TWin32ConfigWindow::CreateControls() {
  // The description's edit box draws itself; the panel paints around it.
  FScenePanel = ::CreateWindowExW(0, kPanelClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 0, 0, FWindow,
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(kScenePanelId)), Instance(), this);
  // In the design's order, which is the Tab order: the order of creation.
  for (const TControlDesign& d : kDesign.Controls) {
    const TControlClass c = ControlClass(d.Kind);
    HWND control = ::CreateWindowExW(
        0, c.Class, Utf8ToWide(d.Caption).c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP | c.Style, 0, 0, 0, 0, FWindow,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(ControlId(d.Role))), Instance(), nullptr);
    if (!control || !FScenePanel) throw std::runtime_error("Cannot create the settings dialog's controls");
    FControls[static_cast<size_t>(d.Role)] = control;
  }
  // After the controls, so the Tab order is theirs; neither part takes a Tab stop.
  for (const TPaintedDesign& part : kDesign.Painted) {
    if (!IsPartWindow(part)) continue;
    const bool value = part.Kind == TPaintKind::ValueText;
    const DWORD style = value ? SS_RIGHT | SS_NOPREFIX : ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL;
    HWND window = ::CreateWindowExW(
        0, value ? WC_STATICW : WC_EDITW, Utf8ToWide(part.Text).c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0,
        part.Parent == TDesignParent::Form ? FWindow : FScenePanel, PartId(part.Role), Instance(), nullptr);
    if (!window) throw std::runtime_error("Cannot create the settings dialog's texts");
    (value ? FSpeedValue : FDescription) = window;
    if (!value)
      ::SetWindowLongPtrW(window, GWLP_USERDATA,
                          ::SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&DescriptionProc)));
  }
  HWND slider = Control(TConfigControl::Speed);
  ::SendMessageW(slider, TBM_SETRANGE, FALSE, MAKELPARAM(0, kDesign.SliderMax));
  ::SendMessageW(slider, TBM_SETTICFREQ, static_cast<WPARAM>(kDesign.SliderTickEvery), 0);
  ::SendMessageW(slider, TBM_SETPAGESIZE, 0, kDesign.SliderPage);
  ::SendMessageW(slider, TBM_SETPOS, TRUE, 0);
}

int TWin32ConfigWindow::Scale(int value) const { return ::MulDiv(value, static_cast<int>(FDpi), 96); }

RECT TWin32ConfigWindow::ScaleRect(const TDesignRect& r) const {
  // Edges are scaled, not sizes, so neighbours that touch at 96 DPI still touch.
  return {Scale(r.Left), Scale(r.Top), Scale(r.Right()), Scale(r.Bottom())};
}

void TWin32ConfigWindow::Layout(UINT dpi) {
  FDpi = dpi;
  const HFONT oldFont = FFont, oldBold = FBoldFont;
  const int height = -::MulDiv(kDesign.FontPoints, static_cast<int>(FDpi), 72);
  const std::wstring face = Utf8ToWide(kDesign.FontName);
  FFont = ::CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                        CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, face.c_str());
  FBoldFont = ::CreateFontW(height, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                            CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, face.c_str());

  const RECT panel = ScaleRect(PaintedDesign(TPaintedPart::ScenePanel).Rect);
  ::SetWindowPos(FScenePanel, nullptr, panel.left, panel.top, panel.right - panel.left, panel.bottom - panel.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  for (const TControlDesign& d : kDesign.Controls) {
    HWND control = Control(d.Role);
    const RECT r = ScaleRect(d.Rect);
    ::SetWindowPos(control, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
    ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(FFont), FALSE);
  }
  for (const TPaintedDesign& part : kDesign.Painted) {
    if (!IsPartWindow(part)) continue;
    HWND window = part.Kind == TPaintKind::ValueText ? FSpeedValue : FDescription;
    const RECT r = ScaleRect(part.Rect);
    ::SetWindowPos(window, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
    ::SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(FFont), FALSE);
  }
  ::SendMessageW(Control(TConfigControl::Speed), TBM_SETTHUMBLENGTH, static_cast<WPARAM>(Scale(kDesign.SliderThumb)),
                 0);

  const int clientWidth = Scale(kDesign.ClientWidth), clientHeight = Scale(kDesign.ClientHeight);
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

bool TWin32ConfigWindow::OnSettingsPanel(HWND control) const {
  for (const TControlDesign& d : kDesign.Controls)
    if (Control(d.Role) == control) return d.OnSettingsPanel;
  return control == FSpeedValue;
}

// ---- the controls ----

int32_t TWin32ConfigWindow::SliderPosition() {
  return static_cast<int>(::SendMessageW(Control(TConfigControl::Speed), TBM_GETPOS, 0, 0));
}

void TWin32ConfigWindow::SetSliderPosition(int32_t position) {
  ::SendMessageW(Control(TConfigControl::Speed), TBM_SETPOS, TRUE, position);
  FSliderPosition = SliderPosition();
}

bool TWin32ConfigWindow::Checked(TConfigControl box) {
  return ::SendMessageW(Control(box), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void TWin32ConfigWindow::SetChecked(TConfigControl box, bool checked) {
  ::SendMessageW(Control(box), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

bool TWin32ConfigWindow::Enabled(TConfigControl box) { return ::IsWindowEnabled(Control(box)) != FALSE; }

void TWin32ConfigWindow::SetEnabled(TConfigControl box, bool enabled) { ::EnableWindow(Control(box), enabled); }

void TWin32ConfigWindow::SetTitle(const std::string& text) {
  FTitle = Win1252ToWide(text);
  ::InvalidateRect(FScenePanel, nullptr, FALSE);
}

void TWin32ConfigWindow::SetDescription(const std::string& text) {
  ::SetWindowTextW(FDescription, WithCrLf(Win1252ToWide(text)).c_str());
}

void TWin32ConfigWindow::SetCaption(const std::string& text) { ::SetWindowTextW(FWindow, Win1252ToWide(text).c_str()); }

void TWin32ConfigWindow::SetSpeedText(const std::string& text) {
  ::SetWindowTextW(FSpeedValue, Utf8ToWide(text).c_str());
}

void TWin32ConfigWindow::ShowPreview(const TBitmap32& picture) {
  FPreview = picture;
  if (HDC dc = ::GetDC(FScenePanel)) {
    PaintPreview(dc);
    ::GdiFlush();
    ::ReleaseDC(FScenePanel, dc);
  }
}

void TWin32ConfigWindow::FocusScenePanel() { ::SetFocus(FScenePanel); }

void TWin32ConfigWindow::SetPreviewTimerEnabled(bool enabled) {
  if (enabled == FTimerOn) return;
  FTimerOn = enabled;
  if (enabled)
    ::SetTimer(FWindow, kTimerId, kDesign.PreviewTimerMs, nullptr);
  else
    ::KillTimer(FWindow, kTimerId);
}

void TWin32ConfigWindow::ShowError(const std::string& text) {
  ::MessageBoxW(FWindow, Utf8ToWide(text).c_str(), Utf8ToWide(FErrorTitle).c_str(), MB_OK | MB_ICONERROR);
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

void TWin32ConfigWindow::CloseDialog() {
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

LRESULT CALLBACK TWin32ConfigWindow::ScenePanelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<TWin32ConfigWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  switch (message) {
    case WM_ERASEBKGND:
      return 1;  // the paint covers every pixel
    case WM_CTLCOLORSTATIC: {
      // The read-only description on its own ground.
      const HDC dc = reinterpret_cast<HDC>(wParam);
      const COLORREF ground = ColorOf(PaintedDesign(TPaintedPart::Description).Fill);
      ::SetBkColor(dc, ground);
      ::SetTextColor(dc, ::GetSysColor(COLOR_WINDOWTEXT));
      ::SetDCBrushColor(dc, ground);
      return reinterpret_cast<LRESULT>(::GetStockObject(DC_BRUSH));
    }
    case WM_PAINT:
      if (self) {
        PAINTSTRUCT ps;
        HDC dc = ::BeginPaint(window, &ps);
        self->PaintParts(dc, TDesignParent::ScenePanel);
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
        for (const TControlDesign& d : kDesign.Controls)
          if (ControlId(d.Role) == LOWORD(wParam) && d.Kind != TControlKind::Slider) {
            if (FEvents) FEvents->ControlChanged(d.Role);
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
        if (FTimerOn && FEvents) FEvents->PreviewTimerFired();
        return 0;
      }
      break;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
      // Controls on the settings panel stand on its colour, the others on the form's.
      const bool onPanel = OnSettingsPanel(reinterpret_cast<HWND>(lParam));
      const TDesignColour colour = onPanel ? PaintedDesign(TPaintedPart::SettingsPanel).Fill : kDesign.Colour;
      ::SetBkColor(reinterpret_cast<HDC>(wParam), ColorOf(colour));
      return reinterpret_cast<LRESULT>(onPanel ? FSettingsBrush : FFormBrush);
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
      PaintParts(dc, TDesignParent::Form);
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
      if (FEvents)
        FEvents->CloseRequested();
      else
        CloseDialog();
      return 0;
    default:
      break;
  }
  return ::DefDlgProcW(FWindow, message, wParam, lParam);
}

// ---- painting ----

void TWin32ConfigWindow::PaintParts(HDC dc, TDesignParent parent) {
  const int line = std::max(1, Scale(1));
  for (const TPaintedDesign& part : kDesign.Painted) {
    RECT r{};
    if (part.Role == TPaintedPart::ScenePanel) {
      // The scene panel is a window of its own: it paints its whole self.
      if (parent != TDesignParent::ScenePanel) continue;
      ::GetClientRect(FScenePanel, &r);
    } else {
      if (part.Parent != parent) continue;
      r = ScaleRect(part.Rect);
    }
    switch (part.Kind) {
      case TPaintKind::Box:
        // A box one design pixel high is a line, as thick as the borders.
        if (part.Rect.Height == 1) r.bottom = r.top + line;
        if (part.Fill != kNoColour) Fill(dc, r, part.Fill);
        if (part.Border != kNoColour) Frame(dc, r, part.Border, line);
        break;
      case TPaintKind::Text:
      case TPaintKind::BoldText: {
        const std::wstring text = part.Role == TPaintedPart::Title ? FTitle : Utf8ToWide(part.Text);
        Label(dc, text, r, part.Kind == TPaintKind::BoldText ? FBoldFont : FFont);
        break;
      }
      case TPaintKind::ValueText:
      case TPaintKind::ScrollText:
        break;  // windows of their own
      case TPaintKind::Picture:
        PaintPreview(dc);
        break;
    }
  }
}

void TWin32ConfigWindow::PaintPreview(HDC dc) {
  const TPaintedDesign& preview = PaintedDesign(TPaintedPart::Preview);
  const RECT r = ScaleRect(preview.Rect);
  if (FPreview.Empty()) {
    Fill(dc, r, preview.Fill);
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
