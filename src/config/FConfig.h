// The configuration dialog's behaviour, without any window code: opening with
// the scene's texts and picture, the settings controls, the live preview on its
// own engine, OK, Cancel and the clean-up. A front end's dialog window
// implements TConfigView and reports the user's actions to TfmCOnfig, which
// hands each to its handler.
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
#include "platform/uConfigView.h"

namespace veldra {

class TAnimEngine;
class TProject;
class TSceneSession;

// The dialog's caption for a scene's title (Windows-1252): "<title> — <the
// design's caption>", or the design's caption alone for a scene without one.
std::string SceneCaption(const std::string& title);
// The speed shown beside the slider at a position: "100%".
std::string SpeedText(int32_t sliderPosition);

class TfmCOnfig : public TConfigFormEvents {
 public:
  // programPath is the program file's full path. An empty packageFolderOverride
  // unpacks into the program's package folder; objects sets how the scene's
  // objects run (the players keep the default: worker threads, system clock).
  TfmCOnfig(TConfigView& view, TTickClock& clock, std::string programPath, std::string packageFolderOverride = {},
            TObjectEnvironment objects = {});
  ~TfmCOnfig() override;
  TfmCOnfig(const TfmCOnfig&) = delete;
  TfmCOnfig& operator=(const TfmCOnfig&) = delete;

  // Handlers: the form's life cycle, then each control's by its role.
  void FormShow();
  void FormClose();
  void FormPaint() {}
  void OkClick();
  void btnCancelClick();
  void ResetSpeedClick();
  void tbSpeedChange();
  void cbStretchClick();  // Stretch and Proportional
  void cbSoundClick() {}  // Sound and Music: only OK reads them
  void AutoPreviewClick();
  void PreviewTimerTick();

  // The window's reports, each handed to its handler. A failure is reported
  // and goes no further: it must not unwind through the system's dispatch.
  void ControlChanged(TConfigControl control) override;
  void PreviewTimerFired() override;
  // The caption's close button closes without writing.
  void CloseRequested() override { FView.CloseDialog(); }

  // Changes from code: each raises the control's handler when the state really changes.
  void SetSliderPosition(int32_t position);
  void SetChecked(TConfigControl box, bool checked);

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
  // The handler of a control's change.
  void RaiseHandler(TConfigControl control);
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
