// VeldraPlayer: the Windows screen saver. Reads the command line and its own
// file name through the entry, then runs the saver window (full screen, or
// windowed under an ".exe" name), the preview into the window the system
// names, the password change, or the settings dialog.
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

// The settings dialog's view: carries out the controller's calls on the
// window and hands the window's events to the controller's handlers.
class TWin32ConfigView : public TConfigView, public TConfigWindowEvents {
 public:
  explicit TWin32ConfigView(TWin32ConfigWindow& window) : FWindow(window) {}
  void SetForm(TfmCOnfig* form) { FForm = form; }

  int32_t SliderPosition() override { return FWindow.SliderPosition(); }
  void SetSliderPosition(int32_t position) override { FWindow.SetSliderPosition(position); }
  bool Checked(TConfigCheckBox box) override { return FWindow.Checked(ControlOf(box)); }
  void SetChecked(TConfigCheckBox box, bool checked) override { FWindow.SetChecked(ControlOf(box), checked); }
  bool Enabled(TConfigCheckBox box) override { return FWindow.Enabled(ControlOf(box)); }
  void SetEnabled(TConfigCheckBox box, bool enabled) override { FWindow.SetEnabled(ControlOf(box), enabled); }
  void SetTitle(const std::string& text) override { FWindow.SetTitle(text); }
  void SetDescription(const std::string& text) override { FWindow.SetDescription(text); }
  void ShowPreview(const TBitmap32& bitmap) override { FWindow.ShowPreview(bitmap); }
  void FocusPanel1() override { FWindow.FocusPanel1(); }
  void SetTimerEnabled(bool enabled) override { FWindow.SetTimerEnabled(enabled); }
  void CloseDialog() override { FWindow.Close(); }
  void ShowError(const std::string& text) override { FWindow.ShowError(kSaverTitle, text); }

  void ControlChanged(TConfigControl control) override {
    Guarded([&] {
      switch (control) {
        case TConfigControl::Speed:
          FForm->tbSpeedChange();
          break;
        case TConfigControl::Reset:
          FForm->SpeedButton6Click();
          break;
        case TConfigControl::Stretch:
        case TConfigControl::Proportional:
          FForm->cbStretchClick();
          break;
        case TConfigControl::Sound:
        case TConfigControl::Music:
          FForm->cbSoundClick();
          break;
        case TConfigControl::AutoPreview:
          FForm->CheckBox1Click();
          break;
        case TConfigControl::OK:
          FForm->MyButton21Click();
          break;
        case TConfigControl::Cancel:
          FForm->btnCancelClick();
          break;
      }
    });
  }
  void TimerFired() override {
    Guarded([&] { FForm->tmrAnimTimer(); });
  }

 private:
  static TConfigControl ControlOf(TConfigCheckBox box) {
    switch (box) {
      case TConfigCheckBox::Stretch:
        return TConfigControl::Stretch;
      case TConfigCheckBox::Proportional:
        return TConfigControl::Proportional;
      case TConfigCheckBox::Sound:
        return TConfigControl::Sound;
      case TConfigCheckBox::Music:
        return TConfigControl::Music;
      case TConfigCheckBox::AutoPreview:
        break;
    }
    return TConfigControl::AutoPreview;
  }

  // A failure must not unwind through the system's message dispatch.
  template <typename F>
  void Guarded(F&& handler) {
    if (!FForm) return;
    try {
      handler();
    } catch (...) {
      ReportCurrentException("settings dialog");
    }
  }

  TWin32ConfigWindow& FWindow;
  TfmCOnfig* FForm = nullptr;
};

// The settings dialog's life, as the system's form machinery would run it.
void RunConfig(const std::string& programPath, HWND owner) {
  const TFineTimer timer;  // the preview is paced like the saver
  TWin32Clock clock;
  TWin32ConfigWindow window(owner);
  TWin32ConfigView view(window);
  TfmCOnfig form(view, clock, programPath);
  view.SetForm(&form);
  window.SetEvents(&view);
  // The opening runs before the dialog appears, so it appears filled in.
  form.FormShow();
  window.Show();
  window.RunUntilClosed();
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
    RunPreviewMode(windowArg, programPath, TempFolder(), host);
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
