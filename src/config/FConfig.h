// The configuration dialog's behaviour, without any window code: opening with
// the scene's texts and picture, the settings controls, the live preview on its
// own engine, OK, Cancel and the clean-up. A front end implements TConfigView
// for its controls and forwards the user's actions to the handlers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/uBitmap32.h"
#include "core/uClock.h"
#include "engine/uResizer.h"
#include "objects/uAnimObjects.h"
#include "package/uProjectExtractor.h"

namespace veldra {

class TAnimEngine;
class TProject;
class TSceneSession;

// The size of the preview area (imgPreview).
inline constexpr int32_t kPreviewWidth = 243;
inline constexpr int32_t kPreviewHeight = 180;
// The preview timer's interval, in milliseconds.
inline constexpr uint32_t kPreviewTimerInterval = 1;

enum class TConfigCheckBox { Stretch, Proportional, Sound, Music, AutoPreview };

// The dialog's controls as the controller sees them. The view holds the
// controls' state. Its setters change a control without calling back into the
// controller: the controller raises the handler itself when a change from
// code really changes a state, so every front end behaves alike. A user's
// action changes the control first and then calls the matching handler of
// TfmCOnfig.
class TConfigView {
 public:
  virtual ~TConfigView() = default;

  // tbSpeed, positions 0 to 20.
  virtual int32_t SliderPosition() = 0;
  virtual void SetSliderPosition(int32_t position) = 0;
  // cbStretch, cbProportional, cbSound, cbMusic and CheckBox1 (Auto Preview).
  virtual bool Checked(TConfigCheckBox box) = 0;
  virtual void SetChecked(TConfigCheckBox box, bool checked) = 0;
  virtual bool Enabled(TConfigCheckBox box) = 0;
  virtual void SetEnabled(TConfigCheckBox box, bool enabled) = 0;
  // lblTitle and lblDesc (not word-wrapped); Windows-1252 text as the scene stores it.
  virtual void SetTitle(const std::string& text) = 0;
  virtual void SetDescription(const std::string& text) = 0;
  // imgPreview shows a copy of the bitmap (243 by 180; alpha is not shown)
  // and repaints at once.
  virtual void ShowPreview(const TBitmap32& bitmap) = 0;
  // The keyboard focus goes to Panel1.
  virtual void FocusPanel1() = 0;
  // tmrAnim, which calls tmrAnimTimer every kPreviewTimerInterval ms while enabled.
  virtual void SetTimerEnabled(bool enabled) = 0;
  // Closes the dialog as its caption button would; the front end calls
  // FormClose as part of closing, at once or later. The handler that asked
  // touches nothing of the dialog after this returns.
  virtual void CloseDialog() = 0;
  // The platform's standard error message.
  virtual void ShowError(const std::string& text) = 0;
};

class TfmCOnfig {
 public:
  // programPath is the program file's full path. An empty packageFolderOverride
  // unpacks into the program's package folder; objects sets how the scene's
  // objects run (the players keep the default: worker threads, system clock).
  TfmCOnfig(TConfigView& view, TTickClock& clock, std::string programPath, std::string packageFolderOverride = {},
            TObjectEnvironment objects = {});
  ~TfmCOnfig();
  TfmCOnfig(const TfmCOnfig&) = delete;
  TfmCOnfig& operator=(const TfmCOnfig&) = delete;

  // Handlers, under the names of the form resource.
  void FormShow();
  void FormClose();
  void FormPaint() {}
  void MyButton21Click();    // OK
  void btnCancelClick();     // Cancel
  void SpeedButton6Click();  // Reset
  void tbSpeedChange();
  void cbStretchClick();  // cbStretch and cbProportional
  void cbSoundClick() {}  // cbSound and cbMusic: only OK reads them
  void CheckBox1Click();  // Auto Preview
  void tmrAnimTimer();

  // Changes from code: each raises the control's handler when the state really changes.
  void SetSliderPosition(int32_t position);
  void SetChecked(TConfigCheckBox box, bool checked);

  // The preview's pacing tick, one per process and apart from the saver window's.
  static inline uint32_t LastTurnTick = 0;

  // State the front ends and the tests read; only the dialog writes it.
  // Project and Engine are the open scene's, null while none is open.
  TProject* Project = nullptr;
  TAnimEngine* Engine = nullptr;
  std::unique_ptr<TBitmap32> PreviewBuffer;
  TExtractResult ResourceFiles;
  std::string PackageFolder;
  std::string ProjectFile;
  std::string SettingsFile;

  bool PreviewRunning() const { return FPreviewRunning; }
  bool Closed() const { return FClosed; }

 private:
  void SetPreviewRunning(bool on);
  // Frees the scene (its engine, its project, then its unpacked files) and the preview buffer.
  void ReleaseAll();
  // Nearest-neighbour scaling of a whole bitmap onto the whole PreviewBuffer.
  void ScaleToPreview(const TBitmap32& source);

  TConfigView& FView;
  TTickClock& FClock;
  const std::string FProgramPath;
  const std::string FPackageFolderOverride;
  const TObjectEnvironment FObjects;
  bool FShown = false;
  bool FOpened = false;  // the opening ran to its end
  bool FPreviewRunning = false;
  bool FClosed = false;
  // The previewed scene: project, engine and unpacked files (objects/uSceneSession.h).
  std::unique_ptr<TSceneSession> FScene;
  // Source column and row of each preview pixel, kept for the source size
  // they were made for, so a preview frame allocates nothing.
  TNearestScaler FScaler;
};

}  // namespace veldra
