#include "saver/uSaverRun.h"

#include <utility>

namespace veldra {

TSaverRun::TSaverRun(TSaverPlatform& platform, TApplication& application, std::string programPath,
                     TSaverOptions options, TFpsOverlay fps)
    : FWindow(platform.Window()),
      FApplication(application),
      FForm(platform, application, std::move(programPath), std::move(options)),
      FFps(fps) {}

TSaverRun::~TSaverRun() {
  if (FHooked) FWindow.SetEvents(nullptr);
}

void TSaverRun::Start() {
  FWindow.SetShowFps(FFps == TFpsOverlay::Shown);
  FWindow.SetEvents(&FForm);
  FHooked = true;
  FForm.FormCreate();
  FForm.FormShow();
  // A saver covers every monitor; the scene plays on the primary one. A
  // window on the desktop leaves the others alone.
  if (!FForm.ExeMode()) FWindow.CoverOtherMonitors();
  if (!FForm.Closed()) FWindow.Show();
}

void TSaverRun::Finish() {
  FWindow.Hide();
  FForm.FormDestroy();
  FWindow.SetEvents(nullptr);
  FHooked = false;
}

void TSaverRun::Execute() {
  Start();
  Run();
  Finish();
}

}  // namespace veldra
