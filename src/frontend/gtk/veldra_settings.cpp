// veldra-settings PROGRAM: the settings dialog of a scene program on GTK 3,
// a program of its own so that a saver's start never loads GTK; the player
// runs it for /c and --config. This file is the dialog's composition root:
// the one place that knows both the GTK form and the dialog's controller, and
// hands each to the other.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "config/FConfig.h"
#include "core/uOptionTable.h"
#include "core/uReport.h"
#include "core/uVersion.h"
#include "frontend/gtk/uGtkConfigForm.h"

namespace veldra {
namespace {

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
  TSystemClock clock;
  TfmCOnfig dialog(form, clock, a.Program);
  form.SetEvents(&dialog);
  // The opening runs while the form is being shown, before it appears.
  dialog.FormShow();
  form.Run();
  // A closed dialog is hidden at once; removing the unpacked files comes after.
  form.SetEvents(nullptr);
  dialog.FormClose();
  return 0;
}

}  // namespace
}  // namespace veldra

int main(int argc, char** argv) { return veldra::Main(argc, argv); }
