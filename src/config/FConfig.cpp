// The configuration dialog's behaviour: the opening sequence, the controls'
// handlers, the preview on the dialog's own engine with its own pacing, and
// the writing of the settings on OK.
#include "config/FConfig.h"

#include <array>
#include <exception>
#include <utility>

#include "config/uSettings.h"
#include "core/uMath.h"
#include "core/uRandom.h"
#include "core/uReport.h"
#include "engine/uAnimEngine.h"
#include "objects/uSceneSession.h"
#include "package/uProject.h"

namespace veldra {

TfmCOnfig::TfmCOnfig(TConfigView& view, TTickClock& clock, std::string programPath, std::string packageFolderOverride,
                     TObjectEnvironment objects)
    : FView(view),
      FClock(clock),
      FProgramPath(std::move(programPath)),
      FPackageFolderOverride(std::move(packageFolderOverride)),
      FObjects(std::move(objects)) {}

TfmCOnfig::~TfmCOnfig() {
  // A front end that never closed the dialog still gets its files removed and
  // the objects' workers ended; the view may be gone by now, so it is not used.
  if (!FClosed) ReleaseAll();
}

// The window's caption: the scene's title before the design's caption, so
// the taskbar and the window list name the scene. Windows-1252, as the title.
std::string SceneCaption(const std::string& title) {
  if (title.empty()) return kConfigFormDesign.Caption;
  return title + " \x97 " + kConfigFormDesign.Caption;  // an em dash
}

std::string SpeedText(int32_t sliderPosition) { return std::to_string(SpeedTableValue(sliderPosition)) + "%"; }

void TfmCOnfig::FormShow() {
  if (FShown) return;
  FShown = true;
  // The value beside the slider agrees with it even when the opening fails.
  FView.SetSpeedText(SpeedText(FView.SliderPosition()));
  try {
    PreviewBuffer = std::make_unique<TBitmap32>(kPreviewWidth, kPreviewHeight);
    TSceneSessionOptions scene;
    scene.FolderOverride = FPackageFolderOverride;
    scene.Objects = FObjects;
    scene.Clock = &FClock;
    scene.WithMusic = true;  // only to learn whether the scene has music
    scene.Reseed = Randomize;
    // The clean-up's failures are reported, never shown: the dialog is going away.
    scene.CleanUpStep = "dialog clean-up";
    scene.FolderLeft = [](const std::string& message) { ReportFailure("dialog clean-up", message); };
    // Throws when the package folder cannot be made; the rest of the opening
    // is then skipped and the dialog keeps its controls as they were.
    FScene = std::make_unique<TSceneSession>(FProgramPath, std::move(scene));
    Project = FScene->Project();
    Engine = FScene->Engine();
    ResourceFiles = FScene->Files();
    PackageFolder = ResourceFiles.PackageFolder;
    ProjectFile = ResourceFiles.ProjectFile;

    SettingsFile = SettingsPath(FProgramPath);
    const TSettings settings = ReadSettings(SettingsReadPath(FProgramPath), true);
    SetChecked(TConfigControl::Stretch, settings.Stretch);
    SetChecked(TConfigControl::Proportional, settings.Proportional);
    SetChecked(TConfigControl::Sound, settings.Sound);
    SetChecked(TConfigControl::Music, settings.Music);
    FView.SetEnabled(TConfigControl::Proportional, FView.Checked(TConfigControl::Stretch));
    // A scene without music has nothing for Music to switch; like Proportional,
    // the box keeps its state while disabled and OK writes it.
    FView.SetEnabled(TConfigControl::Music, FScene->Files().MusicFlag);

    FView.SetCaption(SceneCaption(Project->Title));
    FView.SetTitle(Project->Title);
    FView.SetDescription(Project->Description);

    // A scene without a picture leaves the preview area as it is.
    if (FScene->HasPicture()) {
      ScaleToPreview(*Project->Picture);
      FView.ShowPreview(*PreviewBuffer);
    }

    // A stored speed outside the table leaves the slider where it is.
    for (int32_t p = 0; p < static_cast<int32_t>(SpeedTable.size()); ++p)
      if (settings.Speed == SpeedTable[static_cast<size_t>(p)]) SetSliderPosition(p);
    FScene->SetSpeed(SpeedTableValue(FView.SliderPosition()));
    FOpened = true;
  } catch (const std::exception& e) {
    FView.ShowError(e.what());
  }
}

void TfmCOnfig::FormClose() {
  if (FClosed) return;
  FClosed = true;
  // Nothing that fails here is shown to the user: the dialog is going away.
  try {
    SetChecked(TConfigControl::AutoPreview, false);
    SetPreviewRunning(false);
  } catch (...) {
    ReportCurrentException("dialog close");
  }
  ReleaseAll();
}

void TfmCOnfig::ReleaseAll() {
  FPreviewRunning = false;
  Engine = nullptr;
  Project = nullptr;
  // The engine goes first, then the project, whose collection ends the
  // objects' workers; the unpacked files last. Without a scene (the opening
  // failed, or a second release) nothing was unpacked.
  if (FScene) FScene->ReleaseScene();
  PreviewBuffer.reset();
  FScene.reset();
  // Once removed, the same paths may belong to a later run.
  ResourceFiles = TExtractResult();
}

void TfmCOnfig::OkClick() {
  SetChecked(TConfigControl::AutoPreview, false);
  // When the opening did not finish, the controls never showed the stored
  // settings; writing them would overwrite the file with values the user never
  // saw, so OK then only closes.
  if (FOpened) {
    TSettings settings;
    settings.Speed = SpeedTableValue(FView.SliderPosition());
    settings.Stretch = FView.Checked(TConfigControl::Stretch);
    settings.Proportional = FView.Checked(TConfigControl::Proportional);
    settings.Sound = FView.Checked(TConfigControl::Sound);
    settings.Music = FView.Checked(TConfigControl::Music);
    try {
      WriteSettings(SettingsFile, settings);
    } catch (const std::exception& e) {
      // The dialog stays open, with the preview stopped, so the user can try again.
      FView.ShowError(e.what());
      return;
    }
  }
  FView.CloseDialog();
}

void TfmCOnfig::btnCancelClick() {
  SetPreviewRunning(false);
  SetChecked(TConfigControl::AutoPreview, false);
  FView.CloseDialog();
}

void TfmCOnfig::ResetSpeedClick() { SetSliderPosition(kNormalSpeedIndex); }

void TfmCOnfig::tbSpeedChange() {
  FView.SetSpeedText(SpeedText(FView.SliderPosition()));
  SetChecked(TConfigControl::AutoPreview, false);
  SetPreviewRunning(false);
  // The next start of the preview prepares the engine with this speed. A
  // position outside 0 to 20 takes the table's nearest end.
  if (FScene) FScene->SetSpeed(SpeedTableValue(FView.SliderPosition()));
}

void TfmCOnfig::cbStretchClick() {
  FView.FocusScenePanel();
  // Proportional keeps its checked state while disabled; OK writes it.
  FView.SetEnabled(TConfigControl::Proportional, FView.Checked(TConfigControl::Stretch));
}

void TfmCOnfig::AutoPreviewClick() { SetPreviewRunning(FView.Checked(TConfigControl::AutoPreview)); }

void TfmCOnfig::SetSliderPosition(int32_t position) {
  if (FView.SliderPosition() == position) return;
  FView.SetSliderPosition(position);
  tbSpeedChange();
}

void TfmCOnfig::SetChecked(TConfigControl box, bool checked) {
  if (FView.Checked(box) == checked) return;
  FView.SetChecked(box, checked);
  RaiseHandler(box);
}

namespace {

// Each control's handler, in the order of the roles.
using THandler = void (TfmCOnfig::*)();
constexpr std::array<THandler, kConfigControlCount> kHandlers = {
    &TfmCOnfig::tbSpeedChange,     // Speed
    &TfmCOnfig::ResetSpeedClick,   // Reset
    &TfmCOnfig::cbStretchClick,    // Stretch
    &TfmCOnfig::cbStretchClick,    // Proportional
    &TfmCOnfig::cbSoundClick,      // Sound
    &TfmCOnfig::cbSoundClick,      // Music
    &TfmCOnfig::AutoPreviewClick,  // AutoPreview
    &TfmCOnfig::OkClick,           // Ok
    &TfmCOnfig::btnCancelClick,    // Cancel
};

// A window's report ends here, whatever its handler throws.
template <typename F>
void Guarded(F&& handler) {
  try {
    handler();
  } catch (...) {
    ReportCurrentException("settings dialog");
  }
}

}  // namespace

void TfmCOnfig::RaiseHandler(TConfigControl control) { (this->*kHandlers[static_cast<size_t>(control)])(); }

void TfmCOnfig::ControlChanged(TConfigControl control) {
  Guarded([&] { RaiseHandler(control); });
}

void TfmCOnfig::PreviewTimerFired() {
  Guarded([&] { PreviewTimerTick(); });
}

void TfmCOnfig::SetPreviewRunning(bool on) {
  if (!on) {
    FView.SetPreviewTimerEnabled(false);
    FPreviewRunning = false;
    return;
  }
  // Safe behaviour: when the opening stopped before the engine existed, or the
  // engine cannot be prepared (an object picture that does not decode), there
  // is nothing to preview. The user is not told; "Auto Preview" goes back off
  // so that it never claims a preview that does not run.
  bool prepared = false;
  if (FScene && !FClosed) {
    try {
      FScene->StartScene();
      prepared = true;
    } catch (const std::exception&) {
      ReportCurrentException("dialog preview start");
    }
  }
  if (!prepared) {
    FPreviewRunning = false;
    FView.SetPreviewTimerEnabled(false);
    SetChecked(TConfigControl::AutoPreview, false);
    return;
  }
  FPreviewRunning = true;
  FView.SetPreviewTimerEnabled(true);
}

void TfmCOnfig::PreviewTimerTick() {
  // A timer event that was already queued when the preview stopped does nothing.
  if (!FPreviewRunning || !Engine || !PreviewBuffer) return;
  try {
    Engine->RenderFrame();
    const TBitmap32& frame = Engine->OutputBitmap();
    if (!frame.Empty()) {
      ScaleToPreview(frame);
      FView.ShowPreview(*PreviewBuffer);
    }
  } catch (const std::exception&) {
    // A failing frame would fail again on every timer event: the preview
    // stops, with nothing shown to the user, as a failing turn of the saver
    // window is dropped.
    ReportCurrentException("dialog preview");
    SetChecked(TConfigControl::AutoPreview, false);
    SetPreviewRunning(false);
    return;
  }
  PaceTurn(FClock, LastTurnTick);
}

void TfmCOnfig::ScaleToPreview(const TBitmap32& source) { FScaler.Scale(source, *PreviewBuffer); }

}  // namespace veldra
