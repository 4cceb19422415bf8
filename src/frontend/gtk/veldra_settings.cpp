// veldra-settings PROGRAM: the settings dialog of a scene program on GTK 3,
// a program of its own so that a saver's start never loads GTK; the player
// runs it for /c and --config. This file is the dialog's composition root:
// the one place that knows both the GTK form and the dialog's controller, and
// wires the form's events to the controller's handlers.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "config/FConfig.h"
#include "core/uCodePage.h"
#include "core/uOptionTable.h"
#include "core/uReport.h"
#include "core/uVersion.h"
#include "frontend/gtk/uGtkConfigForm.h"

namespace veldra {
namespace {

TFormBox FormBox(TConfigCheckBox box) {
  switch (box) {
    case TConfigCheckBox::Stretch:
      return TFormBox::Stretch;
    case TConfigCheckBox::Proportional:
      return TFormBox::Proportional;
    case TConfigCheckBox::Sound:
      return TFormBox::Sound;
    case TConfigCheckBox::Music:
      return TFormBox::Music;
    case TConfigCheckBox::AutoPreview:
      break;
  }
  return TFormBox::AutoPreview;
}

// The controller's view of the form: every call carried out as it stands.
class TGtkConfigView : public TConfigView {
 public:
  explicit TGtkConfigView(TGtkConfigForm& form) : FForm(form) {}
  void SetDialog(TfmCOnfig* dialog) { FDialog = dialog; }

  int32_t SliderPosition() override { return FForm.SliderPosition(); }
  void SetSliderPosition(int32_t position) override { FForm.SetSliderPosition(position); }
  bool Checked(TConfigCheckBox box) override { return FForm.Checked(FormBox(box)); }
  void SetChecked(TConfigCheckBox box, bool checked) override { FForm.SetChecked(FormBox(box), checked); }
  bool Enabled(TConfigCheckBox box) override { return FForm.Enabled(FormBox(box)); }
  void SetEnabled(TConfigCheckBox box, bool enabled) override { FForm.SetEnabled(FormBox(box), enabled); }
  // The scene keeps its texts in Windows-1252; GTK shows UTF-8.
  void SetTitle(const std::string& text) override { FForm.SetTitle(Win1252ToUtf8(text)); }
  void SetDescription(const std::string& text) override { FForm.SetDescription(Win1252ToUtf8(text)); }
  void ShowPreview(const TBitmap32& bitmap) override { FForm.ShowPreview(bitmap); }
  void FocusPanel1() override { FForm.FocusPanel1(); }
  void SetTimerEnabled(bool enabled) override { FForm.SetTimerEnabled(enabled, kPreviewTimerInterval); }
  void CloseDialog() override {
    if (FDialog) FDialog->FormClose();
    FForm.Close();
  }
  void ShowError(const std::string& text) override { FForm.ShowError(text); }

 private:
  TGtkConfigForm& FForm;
  TfmCOnfig* FDialog = nullptr;
};

// The user's actions, handed to the controller's handlers by name.
class TFormWiring : public TConfigFormEvents {
 public:
  TFormWiring(TfmCOnfig& dialog, TConfigView& view) : FDialog(dialog), FView(view) {}
  void FormBoxClicked(TFormBox box) override {
    switch (box) {
      case TFormBox::Stretch:
      case TFormBox::Proportional:
        FDialog.cbStretchClick();
        break;
      case TFormBox::Sound:
      case TFormBox::Music:
        FDialog.cbSoundClick();
        break;
      case TFormBox::AutoPreview:
        FDialog.CheckBox1Click();
        break;
    }
  }
  void FormSliderChanged() override { FDialog.tbSpeedChange(); }
  void FormResetClicked() override { FDialog.SpeedButton6Click(); }
  void FormOkClicked() override { FDialog.MyButton21Click(); }
  void FormCancelClicked() override { FDialog.btnCancelClick(); }
  void FormCloseRequested() override { FView.CloseDialog(); }
  void FormTimer() override { FDialog.tmrAnimTimer(); }

 private:
  TfmCOnfig& FDialog;
  TConfigView& FView;
};

// The dialog's command line: the program whose settings it shows, or a question.
struct TSettingsArgs {
  std::string Program;
  bool Help = false, Version = false;
};

TOptionTable SettingsOptions(TSettingsArgs& a) {
  return {{FlagOption({"--help", "-h"}, "print this text and end", a.Help),
           FlagOption({"--version"}, "print the version and end", a.Version)}};
}

std::string Usage() {
  TSettingsArgs unused;
  return SynopsisText("usage: ", "veldra-settings", {"PROGRAM", "--help | --version"}) +
         "\n"
         "The settings dialog of the scene program PROGRAM (a saver, or a scene given to\n"
         "veldra-player): its title, description and picture, a live preview, and the\n"
         "speed, fitting, sound and music it plays with. OK writes its settings file.\n"
         "veldra-player runs it for /c and --config.\n"
         "\n" +
         OptionListText(SettingsOptions(unused));
}

int Main(int argc, char** argv) {
  TSettingsArgs a;
  const TOptionParse parse =
      ParseOptions(SettingsOptions(a), std::vector<std::string>(argv + 1, argv + argc), OperandsInto({&a.Program}));
  if (a.Help) return std::fputs(Usage().c_str(), stdout), 0;
  if (a.Version) return std::printf("veldra-settings %s\n", kVeldraVersion), 0;
  if (!parse.Ok() || a.Program.empty()) {
    const std::string error = parse.Ok() ? std::string("no program given") : parse.Error();
    return std::fprintf(stderr, "veldra-settings: %s\n%s", error.c_str(), Usage().c_str()), 2;
  }
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "veldra-settings: no display to show the settings dialog on\n");
    return 1;
  }
  if (std::getenv("VELDRA_VERBOSE"))
    SetReportSink([](const std::string& line) { std::fprintf(stderr, "veldra-settings: %s\n", line.c_str()); });

  TGtkConfigForm form;
  TGtkConfigView view(form);
  TSystemClock clock;
  TfmCOnfig dialog(view, clock, a.Program);
  view.SetDialog(&dialog);
  TFormWiring wiring(dialog, view);
  form.SetEvents(&wiring);
  // The opening runs while the form is being shown, before it appears.
  dialog.FormShow();
  form.Run();
  form.SetEvents(nullptr);
  dialog.FormClose();
  return 0;
}

}  // namespace
}  // namespace veldra

int main(int argc, char** argv) { return veldra::Main(argc, argv); }
