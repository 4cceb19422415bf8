// veldra-wintest: the Windows side of the end-to-end tests, run under Wine
// beside the saver. It plays the parts of the system the saver talks to and
// reports what only the Windows API can see:
//   preview SAVER W H X Y   makes a window of W x H at (X, Y) that paints
//                           itself magenta, prints its handle, starts
//                           "SAVER /p HANDLE" and obeys lines on standard
//                           input: "repaint" repaints the window and its
//                           children ("repainted"), "destroy" destroys it
//                           and prints the saver's exit code once it ends
//   settings SAVER W H X Y  makes a window as the preview's, prints its
//                           handle, starts "SAVER /c:HANDLE" as the Screen
//                           Saver Settings start a saver's settings dialog,
//                           prints the saver's exit code and keeps the window
//                           until a line (or the end) arrives on standard input
//   surface X Y             the live preview's surface in a window of this
//                           process, where Wine shows it (see Surface)
//   enabled HANDLE          1 when the window takes input, else 0
//   resources HANDLE N MS   N samples, MS apart, of the process that owns the
//                           window: its id, its GDI and USER objects, its
//                           handles and its private bytes, one line each
//   windows                 one line per visible top-level window: handle,
//                           class, rectangle, client size and its origin on
//                           the screen, styles, owner, a point of its close
//                           button, title and (for message boxes) the text
//   controls HANDLE         the id of the control with the keyboard focus in
//                           HANDLE's thread, then one line per child window
//                           of HANDLE: its id,
//                           class, rectangle in HANDLE's client area, style,
//                           whether it is enabled and checked, a slider's
//                           position, range, thumb length and tick count,
//                           and its text
//   dpi-changed HANDLE DPI  posts HANDLE the notice of a move to a monitor
//                           of that DPI
//   close-dialogs           presses OK on every visible message box
//   version FILE            the version resource's product name and version
//   run TEMP PROGRAM ARGS   runs PROGRAM with the temporary folder TEMP and
//                           prints its exit code
//   metafile X Y FILE...    decodes each file as the player's metafile
//                           decoder does (".emf" enhanced): its size and
//                           the 0xAARRGGBB word at (X, Y), or the error
// Texts are printed as UTF-8.
#include <windows.h>
// After windows.h, which they build on.
#include <commctrl.h>
#include <psapi.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/uPaths.h"
#include "frontend/win32/uWin32Metafile.h"
#include "frontend/win32/uWin32Preview.h"
#include "platform/uFileSys.h"
#include "platform/win32/uWin32Text.h"

namespace {

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int n =
      ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

std::wstring Quote(const std::wstring& arg) { return L"\"" + arg + L"\""; }

// Starts the command line and waits for it, up to timeoutMs; -1 when it did
// not end in time (it is then ended), -2 when it could not start.
long RunAndWait(std::wstring commandLine, DWORD timeoutMs, bool pumpMessages) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return -2;
  const DWORD end = ::GetTickCount() + timeoutMs;
  for (;;) {
    const DWORD left = end - ::GetTickCount();
    if (static_cast<LONG>(left) <= 0) break;
    const DWORD wait = pumpMessages ? ::MsgWaitForMultipleObjects(1, &process.hProcess, FALSE, left, QS_ALLINPUT)
                                    : ::WaitForSingleObject(process.hProcess, left);
    if (wait == WAIT_OBJECT_0) break;
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
  }
  DWORD code = 0;
  long result = -1;
  if (::WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0 && ::GetExitCodeProcess(process.hProcess, &code)) {
    result = static_cast<long>(code);
  } else {
    ::TerminateProcess(process.hProcess, 255);
  }
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return result;
}

// The preview window paints nothing of its own, so what the saver drew stays.
LRESULT CALLBACK PreviewProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) {
    PAINTSTRUCT ps;
    ::BeginPaint(window, &ps);
    ::EndPaint(window, &ps);
    return 0;
  }
  if (message == WM_ERASEBKGND) return 1;
  return ::DefWindowProcW(window, message, wParam, lParam);
}

// The host window of a live preview paints what the system's dialog would
// show behind a preview, here magenta, so a preview that is not repainted shows.
LRESULT CALLBACK MagentaProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_ERASEBKGND) {
    RECT r{};
    ::GetClientRect(window, &r);
    HBRUSH brush = ::CreateSolidBrush(RGB(255, 0, 255));
    ::FillRect(reinterpret_cast<HDC>(wParam), &r, brush);
    ::DeleteObject(brush);
    return 1;
  }
  return ::DefWindowProcW(window, message, wParam, lParam);
}

void Pump() {
  MSG msg;
  while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
}

// A topmost window of W x H at (X, Y) from the arguments, mapped and its handle printed.
HWND MakeHostWindow(const std::vector<std::wstring>& args, WNDPROC proc, const wchar_t* className) {
  const int width = std::stoi(args[2]), height = std::stoi(args[3]);
  const int x = std::stoi(args[4]), y = std::stoi(args[5]);
  WNDCLASSW c{};
  c.lpfnWndProc = proc;
  c.hInstance = ::GetModuleHandleW(nullptr);
  c.lpszClassName = className;
  ::RegisterClassW(&c);
  HWND window = ::CreateWindowExW(WS_EX_TOPMOST, c.lpszClassName, L"Preview", WS_POPUP | WS_VISIBLE, x, y, width,
                                  height, nullptr, nullptr, c.hInstance, nullptr);
  if (!window) return nullptr;
  // The saver draws into the window from outside; let it be mapped first.
  for (int i = 0; i < 20; ++i) {
    Pump();
    ::Sleep(10);
  }
  Say("window " + std::to_string(static_cast<long>(reinterpret_cast<intptr_t>(window))));
  return window;
}

// Serves this thread's windows while a thread of its own reads orders from
// standard input, one a line, and hands each to onOrder here until it returns
// false (the end of the input is the order "end").
void ServeOrders(const std::function<bool(const std::string&)>& onOrder) {
  const DWORD self = ::GetCurrentThreadId();
  // The thread's message queue exists before the reader posts to it.
  MSG msg;
  ::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
  std::thread reader([self] {
    char line[64];
    bool more = true;
    while (more) {
      std::string order = std::fgets(line, sizeof line, stdin) ? line : "end";
      while (!order.empty() && (order.back() == '\n' || order.back() == '\r')) order.pop_back();
      more = order != "end" && order != "destroy";
      ::PostThreadMessageW(self, WM_APP, 0, reinterpret_cast<LPARAM>(new std::string(order)));
    }
  });
  for (bool serving = true; serving;) {
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_ALLINPUT);
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.hwnd == nullptr && msg.message == WM_APP) {
        const std::unique_ptr<std::string> order(reinterpret_cast<std::string*>(msg.lParam));
        if (serving) serving = onOrder(*order);
      } else {
        ::DispatchMessageW(&msg);
      }
    }
  }
  reader.join();
}

// The live preview's surface in this process, where Wine shows it: a
// magenta window of 64 x 48 at (X, Y) with the surface over it showing a
// frame of four coloured quarters. Orders: "repaint" repaints the window and
// its children, "text" shows a line of text instead of the frame; each is
// answered once done.
int Surface(const std::vector<std::wstring>& args) {
  if (args.size() != 3) return 2;
  const std::vector<std::wstring> place = {args[0], L"", L"64", L"48", args[1], args[2]};
  HWND window = MakeHostWindow(place, MagentaProc, L"VeldraTestSurface");
  if (!window) return 1;
  veldra::TWin32PreviewHost host;
  if (!host.OpenSurface(reinterpret_cast<veldra::TWindowHandle>(window), 64, 48)) return 1;
  veldra::TBitmap32 frame(32, 24);
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 32; ++x) frame.SetPixel(x, y, (y < 12 ? 0xFF102030u : 0xFF405060u) + (x < 16 ? 0 : 0x800000u));
  host.ShowFrame(frame);
  Say("shown");
  ServeOrders([&](const std::string& order) {
    if (order == "repaint") {
      ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
      Say("repainted");
    } else if (order == "text") {
      host.ShowText("No scene");
      ::UpdateWindow(host.Surface());
      Say("text");
    }
    return order != "end";
  });
  return 0;
}

// Hosts a live preview as the Screen Saver Settings do, taking its orders
// from standard input on a thread of its own while this one serves the window.
int HostPreview(const std::vector<std::wstring>& args) {
  if (args.size() != 6) return 2;
  HWND window = MakeHostWindow(args, MagentaProc, L"VeldraTestLivePreview");
  if (!window) return 1;
  std::wstring commandLine = Quote(args[1]) + L" /p " + std::to_wstring(reinterpret_cast<intptr_t>(window));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return 1;
  ::CloseHandle(process.hThread);
  ServeOrders([&](const std::string& order) {
    if (order == "repaint") {
      ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
      Say("repainted");
      return true;
    }
    ::DestroyWindow(window);
    return false;
  });
  const DWORD waited = ::WaitForSingleObject(process.hProcess, 20000);
  DWORD code = 0;
  if (waited == WAIT_OBJECT_0 && ::GetExitCodeProcess(process.hProcess, &code)) {
    Say("exit " + std::to_string(code));
  } else {
    Say("exit -1");
    ::TerminateProcess(process.hProcess, 255);
  }
  ::CloseHandle(process.hProcess);
  return 0;
}

// Hosts the settings dialog as the system's dialogs do: "/c:HANDLE".
int Host(const std::vector<std::wstring>& args, const std::wstring& switchBeforeHandle) {
  if (args.size() != 6) return 2;
  HWND window = MakeHostWindow(args, PreviewProc, L"VeldraTestPreview");
  if (!window) return 1;
  const long handle = static_cast<long>(reinterpret_cast<intptr_t>(window));
  const long code = RunAndWait(Quote(args[1]) + switchBeforeHandle + std::to_wstring(handle), 60000, true);
  Say("exit " + std::to_string(code));
  char line[16];
  std::fgets(line, sizeof line, stdin);
  ::DestroyWindow(window);
  return 0;
}

std::wstring WindowText(HWND window) {
  wchar_t buf[512] = {};
  ::GetWindowTextW(window, buf, 512);
  return buf;
}

BOOL CALLBACK ListWindow(HWND window, LPARAM) {
  if (!::IsWindowVisible(window)) return TRUE;
  wchar_t className[128] = {};
  ::GetClassNameW(window, className, 128);
  RECT r{}, client{};
  ::GetWindowRect(window, &r);
  ::GetClientRect(window, &client);
  POINT origin{0, 0};
  ::ClientToScreen(window, &origin);
  // A point of the close button, found by asking the window what lies
  // under points of its caption row, from the right.
  POINT close{-1, -1};
  if (::GetWindowLongW(window, GWL_STYLE) & WS_CAPTION) {
    const int y = r.top + ::GetSystemMetrics(SM_CYFRAME) + ::GetSystemMetrics(SM_CYCAPTION) / 2;
    for (int x = r.right - 1; x > r.left && close.x < 0; --x)
      if (::SendMessageW(window, WM_NCHITTEST, 0, MAKELPARAM(x, y)) == HTCLOSE) close = {x - 3, y};
  }
  std::string text;
  if (std::wstring(className) == L"#32770") {
    // A message box keeps its text in the static control 0xFFFF.
    if (HWND label = ::GetDlgItem(window, 0xFFFF)) text = Utf8(WindowText(label));
  }
  char head[512];
  std::snprintf(head, sizeof head,
                "window %ld class=%s rect=%ld,%ld,%ld,%ld client=%ldx%ld origin=%ld,%ld style=0x%08lx ex=0x%08lx "
                "owner=%ld close=%ld,%ld",
                static_cast<long>(reinterpret_cast<intptr_t>(window)), Utf8(className).c_str(), r.left, r.top, r.right,
                r.bottom, client.right, client.bottom, origin.x, origin.y,
                static_cast<unsigned long>(::GetWindowLongW(window, GWL_STYLE)),
                static_cast<unsigned long>(::GetWindowLongW(window, GWL_EXSTYLE)),
                static_cast<long>(reinterpret_cast<intptr_t>(::GetWindow(window, GW_OWNER))), close.x, close.y);
  std::printf("%s title=%s|text=%s\n", head, Utf8(WindowText(window)).c_str(), text.c_str());
  return TRUE;
}

// A control's text as the control itself holds it: an edit box keeps its own,
// which the text another process reads of a window does not show.
std::wstring ControlText(HWND control) {
  wchar_t buf[2048] = {};
  DWORD_PTR copied = 0;
  ::SendMessageTimeoutW(control, WM_GETTEXT, 2048, reinterpret_cast<LPARAM>(buf), SMTO_ABORTIFHUNG, 2000, &copied);
  return buf;
}

BOOL CALLBACK ListControl(HWND control, LPARAM parent) {
  wchar_t className[128] = {};
  ::GetClassNameW(control, className, 128);
  RECT r{};
  ::GetWindowRect(control, &r);
  ::MapWindowPoints(nullptr, reinterpret_cast<HWND>(parent), reinterpret_cast<POINT*>(&r), 2);
  std::string slider;
  if (std::wstring(className) == TRACKBAR_CLASSW)
    slider = " slider=" + std::to_string(::SendMessageW(control, TBM_GETPOS, 0, 0)) + "," +
             std::to_string(::SendMessageW(control, TBM_GETRANGEMIN, 0, 0)) + "," +
             std::to_string(::SendMessageW(control, TBM_GETRANGEMAX, 0, 0)) + "," +
             std::to_string(::SendMessageW(control, TBM_GETTHUMBLENGTH, 0, 0)) + "," +
             std::to_string(::SendMessageW(control, TBM_GETNUMTICS, 0, 0));
  std::printf("control %d class=%s rect=%ld,%ld,%ld,%ld style=0x%08lx enabled=%d checked=%d%s text=%s\n",
              ::GetDlgCtrlID(control), Utf8(className).c_str(), r.left, r.top, r.right, r.bottom,
              static_cast<unsigned long>(::GetWindowLongW(control, GWL_STYLE)), ::IsWindowEnabled(control) ? 1 : 0,
              ::SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0, slider.c_str(),
              Utf8(ControlText(control)).c_str());
  return TRUE;
}

HWND HandleArg(const std::wstring& text) { return reinterpret_cast<HWND>(static_cast<intptr_t>(std::stol(text))); }

BOOL CALLBACK CloseDialog(HWND window, LPARAM count) {
  wchar_t className[128] = {};
  ::GetClassNameW(window, className, 128);
  if (::IsWindowVisible(window) && std::wstring(className) == L"#32770") {
    ::PostMessageW(window, WM_COMMAND, IDOK, 0);
    ++*reinterpret_cast<int*>(count);
  }
  return TRUE;
}

std::string VersionValue(const std::vector<BYTE>& data, const wchar_t* name) {
  struct {
    WORD Language, CodePage;
  }* translation = nullptr;
  UINT size = 0;
  if (!::VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &size) ||
      size < 4)
    return {};
  wchar_t path[128];
  std::swprintf(path, 128, L"\\StringFileInfo\\%04x%04x\\%ls", translation->Language, translation->CodePage, name);
  wchar_t* value = nullptr;
  if (!::VerQueryValueW(data.data(), path, reinterpret_cast<void**>(&value), &size) || !value) return {};
  return Utf8(value);
}

int Version(const std::wstring& file) {
  DWORD ignored = 0;
  const DWORD size = ::GetFileVersionInfoSizeW(file.c_str(), &ignored);
  if (size == 0) return 1;
  std::vector<BYTE> data(size);
  if (!::GetFileVersionInfoW(file.c_str(), 0, size, data.data())) return 1;
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT fixedSize = 0;
  if (::VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedSize) && fixed)
    Say("fixed " + std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
        std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." + std::to_string(HIWORD(fixed->dwFileVersionLS)));
  Say("ProductName=" + VersionValue(data, L"ProductName"));
  Say("FileVersion=" + VersionValue(data, L"FileVersion"));
  return 0;
}

int Run(const std::vector<std::wstring>& args) {
  if (args.size() < 3) return 2;
  ::SetEnvironmentVariableW(L"TEMP", args[1].c_str());
  ::SetEnvironmentVariableW(L"TMP", args[1].c_str());
  std::wstring commandLine = Quote(args[2]);
  for (size_t i = 3; i < args.size(); ++i) commandLine += L" " + args[i];
  Say("exit " + std::to_string(RunAndWait(commandLine, 60000, false)));
  return 0;
}

int Metafiles(const std::vector<std::wstring>& args) {
  if (args.size() < 3) return 2;
  const int x = std::stoi(args[1]), y = std::stoi(args[2]);
  for (size_t i = 3; i < args.size(); ++i) {
    const std::string path = veldra::WideToUtf8(args[i]);
    const auto bytes = veldra::ReadWholeFile(path, size_t{1} << 26);
    try {
      if (!bytes) throw std::runtime_error("cannot read " + path);
      const veldra::TBitmap32 picture = veldra::DecodeMetafile(*bytes, veldra::LowerFileExt(path) == ".emf");
      char pixel[16] = "outside";
      if (x < picture.Width() && y < picture.Height()) std::snprintf(pixel, sizeof pixel, "%08x", picture.Pixel(x, y));
      Say(std::to_string(picture.Width()) + "x" + std::to_string(picture.Height()) + " " + pixel);
    } catch (const std::exception& e) {
      Say(std::string("error: ") + e.what());
    }
  }
  return 0;
}

// Samples the resources of the process that owns the window.
int Resources(const std::vector<std::wstring>& args) {
  if (args.size() != 4) return 2;
  DWORD pid = 0;
  ::GetWindowThreadProcessId(HandleArg(args[1]), &pid);
  HANDLE process = ::OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid);
  if (!process) return 1;
  const int count = std::stoi(args[2]);
  const DWORD apart = static_cast<DWORD>(std::stoul(args[3]));
  // A count the system does not keep (Wine keeps neither GUI count nor the
  // handle count) is -1; the private bytes are the page-file usage where
  // the extended counters leave them out, which is the same count.
  for (int i = 0; i < count; ++i) {
    if (i > 0) ::Sleep(apart);
    PROCESS_MEMORY_COUNTERS_EX memory{};
    memory.cb = sizeof memory;
    ::GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory), sizeof memory);
    const SIZE_T privateBytes = memory.PrivateUsage ? memory.PrivateUsage : memory.PagefileUsage;
    // A process with a window always holds GDI and USER objects: none is no count.
    const auto gui = [&](DWORD kind) {
      const DWORD n = ::GetGuiResources(process, kind);
      return n > 0 ? std::to_string(n) : std::string("-1");
    };
    DWORD handles = 0;
    const bool counted = ::GetProcessHandleCount(process, &handles) && handles > 0;
    Say("sample pid=" + std::to_string(pid) + " gdi=" + gui(GR_GDIOBJECTS) + " user=" + gui(GR_USEROBJECTS) +
        " handles=" + (counted ? std::to_string(handles) : "-1") + " private=" + std::to_string(privateBytes));
  }
  ::CloseHandle(process);
  return 0;
}

}  // namespace

int main() {
  int count = 0;
  LPWSTR* argv = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::wstring> args(argv + 1, argv + count);
  ::LocalFree(argv);
  if (args.empty()) return 2;
  if (args[0] == L"preview") return HostPreview(args);
  if (args[0] == L"enabled" && args.size() == 2) {
    Say(::IsWindowEnabled(HandleArg(args[1])) ? "1" : "0");
    return 0;
  }
  if (args[0] == L"resources") return Resources(args);
  if (args[0] == L"surface") return Surface(args);
  if (args[0] == L"settings") return Host(args, L" /c:");
  if (args[0] == L"windows") return ::EnumWindows(ListWindow, 0) ? 0 : 1;
  if (args[0] == L"controls" && args.size() == 2) {
    const HWND parent = HandleArg(args[1]);
    GUITHREADINFO thread{};
    thread.cbSize = sizeof thread;
    if (::GetGUIThreadInfo(::GetWindowThreadProcessId(parent, nullptr), &thread) && thread.hwndFocus)
      Say("focus " + std::to_string(::GetDlgCtrlID(thread.hwndFocus)));
    ::EnumChildWindows(parent, ListControl, reinterpret_cast<LPARAM>(parent));
    return 0;
  }
  if (args[0] == L"dpi-changed" && args.size() == 3) {
    const WORD dpi = static_cast<WORD>(std::stoi(args[2]));
    return ::PostMessageW(HandleArg(args[1]), WM_DPICHANGED, MAKEWPARAM(dpi, dpi), 0) ? 0 : 1;
  }
  if (args[0] == L"close-dialogs") {
    int closed = 0;
    ::EnumWindows(CloseDialog, reinterpret_cast<LPARAM>(&closed));
    Say("closed " + std::to_string(closed));
    return 0;
  }
  if (args[0] == L"version" && args.size() == 2) return Version(args[1]);
  if (args[0] == L"run") return Run(args);
  if (args[0] == L"metafile") return Metafiles(args);
  return 2;
}
