// One run of the saver window, written once for every program that shows it:
// the players, the headless render and the tests. It owns the window's life
// from creation to destruction and decides what is the saver's to decide
// rather than a back end's: the covers over the other monitors and the
// frame-rate digits. Back ends only carry out the calls.
#pragma once

#include <string>

#include "platform/uPlatform.h"
#include "saver/FStndAlneScr.h"
#include "saver/uApplication.h"

namespace veldra {

enum class TFpsOverlay { Hidden, Shown };

class TSaverRun {
 public:
  // The application loop runs on the platform's window; it outlives the run.
  TSaverRun(TSaverPlatform& platform, TApplication& application, std::string programPath, TSaverOptions options = {},
            TFpsOverlay fps = TFpsOverlay::Hidden);
  // A run left early (a failed start-up) still lets go of the window's
  // events; the form's own destruction removes its files.
  ~TSaverRun();
  TSaverRun(const TSaverRun&) = delete;
  TSaverRun& operator=(const TSaverRun&) = delete;

  // Create and show, as the system's form machinery runs them: the events
  // hooked up, FormCreate, FormShow (while the window is still hidden, so it
  // appears once in its final place and style), the other monitors covered
  // unless windowed, and the window shown unless the start-up closed it.
  void Start();
  // The application loop, until the form closes.
  void Run() { FApplication.Run(); }
  // A closed form is hidden at once; removing the unpacked files comes
  // after, and then the window's events go nowhere.
  void Finish();
  // Start, Run and Finish: a whole run.
  void Execute();

  TfmStndAlneScr& Form() { return FForm; }

 private:
  TSaverWindow& FWindow;
  TApplication& FApplication;
  TfmStndAlneScr FForm;
  const TFpsOverlay FFps;
  bool FHooked = false;
};

}  // namespace veldra
