// VeldraPlayer: the Windows screen saver. Reads the command line and its own
// file name through the entry, then runs the saver window (full screen, or
// windowed under an ".exe" name), the preview into the window the system
// names (kept and animated until that window goes), the password change, or
// the settings dialog, modal to the window named after "/c:".
#include <windows.h>
// After windows.h, which it builds on.
#include <mmsystem.h>

#include <exception>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/uEntry.h"
#include "app/uPreview.h"
#include "config/FConfig.h"
#include "core/uReport.h"
#include "frontend/win32/uWin32ConfigWindow.h"
#include "frontend/win32/uWin32Metafile.h"
#include "frontend/win32/uWin32Platform.h"
#include "frontend/win32/uWin32Preview.h"
#include "objects/uPictureDecoder.h"
#include "platform/uFileSys.h"
#include "platform/win32/uWin32Text.h"
#include "saver/FStndAlneScr.h"
#include "saver/uApplication.h"
#include "saver/uSaverRun.h"

namespace veldra {
namespace {

// Turns are paced to 32 ms by sleeping; at the system's default timer
// resolution a sleep can last 15 ms longer than asked, so while the saver
// window runs the timer is asked for whole milliseconds.
struct TFineTimer {
  TFineTimer() { ::timeBeginPeriod(1); }
  ~TFineTimer() { ::timeEndPeriod(1); }
};

// The saver window's life.
void RunSaver(TWin32System& system, const std::string& programPath) {
  const TFineTimer timer;
  TWin32Platform platform(system, kSaverTitle);
  TApplication application(platform.SaverWindow());
  TSaverRun(platform, application, programPath).Execute();
}

// The owner of a modal dialog: disabled while the dialog is open, so that the
// system's Screen Saver Settings wait for it as for their own dialogs, and
// enabled and brought forward again before the dialog goes, so that the
// activation returns to it rather than to another program's window.
class TModalOwner {
 public:
  explicit TModalOwner(HWND owner) : FOwner(owner) {
    if (FOwner) ::EnableWindow(FOwner, FALSE);
  }
  ~TModalOwner() { Release(); }
  TModalOwner(const TModalOwner&) = delete;
  TModalOwner& operator=(const TModalOwner&) = delete;
  void Release() {
    if (!FOwner) return;
    ::EnableWindow(FOwner, TRUE);
    ::SetForegroundWindow(FOwner);
    ::SetActiveWindow(FOwner);
    FOwner = nullptr;
  }

 private:
  HWND FOwner;
};

// The settings dialog's life, as the system's form machinery would run it.
void RunConfig(const std::string& programPath, HWND owner) {
  const TFineTimer timer;  // the preview is paced like the saver
  TWin32Clock clock;
  TWin32ConfigWindow window(owner, kSaverTitle);
  TfmCOnfig form(window, clock, programPath);
  window.SetEvents(&form);
  // The opening runs before the dialog appears, so it appears filled in.
  form.FormShow();
  TModalOwner modal(owner);
  window.Show();
  window.RunUntilClosed();
  modal.Release();
  // A closed dialog is hidden at once; removing the unpacked files comes after.
  window.Hide();
  form.FormClose();
  window.SetEvents(nullptr);
}

// The window Windows names after "/c:" for the settings, when it is one.
HWND SettingsOwner(const std::vector<std::string>& args) {
  if (args.empty()) return nullptr;
  const size_t colon = args[0].find(':');
  if (colon == std::string::npos) return nullptr;
  try {
    const HWND owner = reinterpret_cast<HWND>(static_cast<intptr_t>(StrToInt(args[0].substr(colon + 1))));
    return ::IsWindow(owner) ? owner : nullptr;
  } catch (const EConvertError&) {
    return nullptr;
  }
}

int Main() {
  // Failures swallowed at event boundaries go to the debugger's output, where
  // a debugger or a log viewer shows them; a saver has no console.
  SetReportSink([](const std::string& line) { ::OutputDebugStringW(Utf8ToWide("Veldra: " + line + "\n").c_str()); });
  // The system draws metafiles; a failure is the decoders' own kind of error.
  SetMetafileDecoder([](std::span<const uint8_t> bytes, bool enhanced) {
    try {
      return DecodeMetafile(bytes, enhanced);
    } catch (const std::runtime_error& e) {
      throw EPictureDecodeError(e.what());
    }
  });

  std::vector<std::string> args;
  int count = 0;
  if (LPWSTR* argv = ::CommandLineToArgvW(::GetCommandLineW(), &count)) {
    for (int i = 1; i < count; ++i) args.push_back(WideToUtf8(argv[i]));
    ::LocalFree(argv);
  }
  const std::string programPath = ProgramFilePath();

  TWin32System system;
  TEntryActions actions;
  actions.RunSaver = [&] { RunSaver(system, programPath); };
  actions.RunPreview = [&](const std::string& windowArg) {
    TWin32PreviewHost host;
    RunLivePreview(windowArg, programPath, PreviewPackageFolder(TempFolder(), ::GetCurrentProcessId(), programPath),
                   host);
  };
  actions.RunConfig = [&] { RunConfig(programPath, SettingsOwner(args)); };
  try {
    return RunEntry(args, programPath, system, actions);
  } catch (const std::exception& e) {
    // The run time's report of what ended the program: a window argument
    // that is not a number, or a window that could not be made.
    ShowErrorBox(kSaverTitle, e.what());
    return 1;
  }
}

}  // namespace
}  // namespace veldra

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return veldra::Main(); }
