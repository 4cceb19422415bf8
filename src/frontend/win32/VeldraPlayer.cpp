// VeldraPlayer: the Windows screen saver. Reads the command line and its own
// file name through the entry, then runs the saver window (full screen, or
// windowed under an ".exe" name), the preview into the window the system
// names, the password change, or the settings notice.
#include <windows.h>
// After windows.h, which it builds on.
#include <mmsystem.h>

#include <exception>
#include <string>
#include <vector>

#include "app/uEntry.h"
#include "app/uPreview.h"
#include "frontend/win32/uWin32Metafile.h"
#include "frontend/win32/uWin32Platform.h"
#include "frontend/win32/uWin32Preview.h"
#include "objects/uPictureDecoder.h"
#include "platform/uFileSys.h"
#include "platform/win32/uWin32Text.h"
#include "saver/FStndAlneScr.h"
#include "saver/uApplication.h"

namespace veldra {
namespace {

// Reports the window's events to the saver window's handlers, from its
// construction to its destruction; once the window has closed, whatever is
// still queued behind the close is dropped.
class TSaverWindowEvents : public TWindowEvents {
 public:
  TSaverWindowEvents(TWin32Window& window, TfmStndAlneScr& form) : FWindow(window), FForm(form) {
    FWindow.SetEvents(this);
  }
  ~TSaverWindowEvents() override { FWindow.SetEvents(nullptr); }
  TSaverWindowEvents(const TSaverWindowEvents&) = delete;
  TSaverWindowEvents& operator=(const TSaverWindowEvents&) = delete;

  void WindowCloseRequested() override {
    if (!FForm.Closed()) FForm.Close();
  }
  void WindowResized() override {
    if (!FForm.Closed()) FForm.FormResize();
  }
  void WindowMouseMove(int32_t x, int32_t y) override {
    if (!FForm.Closed()) FForm.FormMouseMove(x, y);
  }
  void WindowMouseDown() override {
    if (!FForm.Closed()) FForm.FormMouseDown();
  }
  void WindowKeyDown() override {
    if (!FForm.Closed()) FForm.FormKeyDown();
  }
  void MusicNotice() override {
    if (!FForm.Closed()) FForm.MediaPlayerNotify();
  }

 private:
  TWin32Window& FWindow;
  TfmStndAlneScr& FForm;
};

// Turns are paced to 32 ms by sleeping; at the system's default timer
// resolution a sleep can last 15 ms longer than asked, so while the saver
// window runs the timer is asked for whole milliseconds.
struct TFineTimer {
  TFineTimer() { ::timeBeginPeriod(1); }
  ~TFineTimer() { ::timeEndPeriod(1); }
};

// The saver window's life, as the system's form machinery would run it.
void RunSaver(TWin32System& system, const std::string& programPath) {
  const TFineTimer timer;
  TWin32Platform platform(system);
  TWin32Window& window = platform.SaverWindow();
  TApplication application(window);
  TfmStndAlneScr form(platform, application, programPath);
  const TSaverWindowEvents events(window, form);
  form.FormCreate();
  // The start-up runs while the window is being shown, before it appears,
  // so it appears once, in its final place and style.
  form.FormShow();
  if (!form.ExeMode()) window.CoverOtherMonitors();
  if (!form.Closed()) window.Show();
  application.Run();
  // A closed form is hidden at once; removing the unpacked files comes after.
  window.Hide();
  form.FormDestroy();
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
  SetMetafileDecoder(&DecodeMetafile);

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
    RunPreviewMode(windowArg, programPath, TempFolder(), host);
  };
  actions.RunConfig = [&] {
    ::MessageBoxW(SettingsOwner(args), L"The settings dialog comes in a later version of Veldra.",
                  Utf8ToWide(kSaverTitle).c_str(), MB_OK | MB_ICONINFORMATION);
  };
  try {
    return RunEntry(args, programPath, system, actions);
  } catch (const std::exception& e) {
    // The run time's report of what ended the program: a window argument
    // that is not a number, or a window that could not be made.
    ShowErrorBox(e.what());
    return 1;
  }
}

}  // namespace
}  // namespace veldra

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return veldra::Main(); }
