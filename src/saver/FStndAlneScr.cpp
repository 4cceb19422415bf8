#include "saver/FStndAlneScr.h"

#include <algorithm>
#include <exception>

#include "config/uSettings.h"
#include "core/uPaths.h"
#include "core/uRandom.h"
#include "core/uReport.h"
#include "engine/uAnimEngine.h"
#include "engine/uResizer.h"
#include "objects/uSceneSession.h"
#include "package/uProject.h"
#include "package/uProjectExtractor.h"
#include "platform/uFileSys.h"
#include "saver/uMusic.h"
#include "saver/uPassword.h"

namespace veldra {

TScreenRect WindowedBounds(int32_t pictureWidth, int32_t pictureHeight, int32_t screenWidth, int32_t screenHeight,
                           const TScreenRect& workArea) {
  const int64_t w = pictureWidth, h = pictureHeight;
  const int64_t areaW = std::max(workArea.Width, 1), areaH = std::max(workArea.Height, 1);
  if (w <= areaW && h <= areaH) {
    // The picture's own size, centred on the screen, then moved clear of any
    // panel it would reach under.
    const int64_t left = (int64_t{screenWidth} - w) / 2, top = (int64_t{screenHeight} - h) / 2;
    return {static_cast<int32_t>(std::clamp<int64_t>(left, workArea.Left, workArea.Left + areaW - w)),
            static_cast<int32_t>(std::clamp<int64_t>(top, workArea.Top, workArea.Top + areaH - h)), pictureWidth,
            pictureHeight};
  }
  // Too large: the largest size of the picture's proportions that fits,
  // centred on the work area, so the caption and its buttons stay reachable.
  int64_t fitW = areaW, fitH = areaH;
  if (w * areaH > h * areaW)
    fitH = std::max<int64_t>(1, h * areaW / w);
  else
    fitW = std::max<int64_t>(1, w * areaH / h);
  return {static_cast<int32_t>(workArea.Left + (areaW - fitW) / 2),
          static_cast<int32_t>(workArea.Top + (areaH - fitH) / 2), static_cast<int32_t>(fitW),
          static_cast<int32_t>(fitH)};
}

TSaverProcessState& SaverProcessState() {
  static TSaverProcessState state;
  return state;
}

TfmStndAlneScr::TfmStndAlneScr(TSaverPlatform& platform, TApplication& application, std::string programPath,
                               TSaverOptions options)
    : FPlatform(platform),
      FApplication(application),
      FProgramPath(std::move(programPath)),
      FOptions(std::move(options)),
      // The hidden music component exists from the window's creation on.
      FMusic(std::make_unique<TMusicPlayer>(platform.Music(), platform.Clock())) {}

TfmStndAlneScr::~TfmStndAlneScr() {
  // The front end normally destroys the window after the loop; a window torn
  // down early (an exception in the front end) still stops its workers and
  // removes its files.
  if (!FDestroyed) {
    try {
      FormDestroy();
    } catch (...) {
      ReportCurrentException("saver clean-up");
    }
  }
}

void TfmStndAlneScr::FormCreate() {
  SaverProcessState().ExeMode =
      FOptions.ExeMode ? *FOptions.ExeMode : UpperAscii(ExtractFileExt(FProgramPath)) == ".EXE";
  FPlatform.Window().SetStyle(ExeMode() ? TWindowStyle::Normal : TWindowStyle::Borderless);
}

TAnimEngine* TfmStndAlneScr::Engine() const { return FScene ? FScene->Engine() : nullptr; }

bool TfmStndAlneScr::ProjectLoaded() const { return FScene && FScene->Files().ProjectLoaded; }

TProject* TfmStndAlneScr::Project() const { return FScene ? FScene->Project() : nullptr; }

void TfmStndAlneScr::FormShow() {
  TSaverWindow& window = FPlatform.Window();
  try {
    if (FOptions.Reseed)
      FOptions.Reseed();
    else
      Randomize();
    FSoundEffect = std::make_unique<TSoundEffect>(FPlatform.Sound());
    const int32_t speed = OpenScene();

    PlaceWindow();
    // Without a picture (a package without a project file) there is nothing
    // to animate: the window keeps its black background and still closes on input.
    if (FScene->HasPicture()) StartScene(speed);

    SaverProcessState().LastMouseX = -1;
    SaverProcessState().LastMouseY = -1;
    FApplication.SetOnIdle([this](bool& done) { IdleTurn(done); });

    if (!ExeMode()) {
      window.HideTaskbarButton();
      window.MakeTopmost();
      if (TWindowsSaverServices* saver = Win9xServices()) saver->SetScreenSaverRunning(true);
      window.ShowCursor(false);
    }

    // The music and the sounds start once the first frame is on the screen
    // (StartAudio): opening their devices takes longer than that frame.
    FAudioPending = FMusicOn || FSoundOn;

    window.SetCaption(Project()->Title);
    if (ExeMode()) CenterOnScreen();
  } catch (const std::exception& e) {
    if (FOptions.StartFailure == TStartFailure::Throw) throw;
    FPlatform.ShowError(e.what());
  }
}

int32_t TfmStndAlneScr::OpenScene() {
  TSceneSessionOptions scene;
  scene.FolderOverride = FOptions.PackageFolderOverride;
  scene.WithMusic = true;
  scene.Objects = FOptions.Objects;
  scene.Clock = &FPlatform.Clock();
  scene.Reseed = FOptions.Reseed ? FOptions.Reseed : [] { Randomize(); };
  // What stays of the scene at the end is shown, as a folder that could not be made is.
  scene.CleanUpStep = "saver clean-up";
  scene.FolderLeft = [this](const std::string& message) { FPlatform.ShowError(message); };
  FScene = std::make_unique<TSceneSession>(FProgramPath, std::move(scene));
  FPackageFolder = FScene->Files().PackageFolder;
  FMusicPath = FScene->Files().MusicPath;
  FMusicOn = FScene->Files().MusicFlag;

  const TSettings settings = ApplyOverrides(ReadSettings(SettingsReadPath(FProgramPath), FMusicOn), FOptions.Settings);
  FStretchOn = settings.Stretch;
  FProportionalOn = settings.Proportional;
  FSoundOn = settings.Sound && FOptions.SoundAllowed;
  FMusicOn = settings.Music && FOptions.MusicAllowed;
  return settings.Speed;
}

void TfmStndAlneScr::StartScene(int32_t speed) {
  TSaverWindow& window = FPlatform.Window();
  // The map is not fitted with the picture: the engine reads it scaled while
  // it builds its one-byte area index.
  if (FStretchOn) FScene->Fit(FProportionalOn, window.ClientWidth(), window.ClientHeight(), TMapFit::Keep);
  FScene->SetSpeed(speed);
  // Full screen, a window that lends its image takes the frame unscaled
  // straight into it, when the whole frame fits; the engine then keeps no
  // frame bitmap of its own for the window to copy from.
  if (!ExeMode() && window.OffersFrameTarget()) {
    const TBitmap32& picture = *Project()->Picture;
    int32_t x = 0, y = 0;
    FrameOffset(picture.Width(), picture.Height(), x, y);
    FUseFrameTarget = x >= 0 && y >= 0 && int64_t{x} + picture.Width() <= window.ClientWidth() &&
                      int64_t{y} + picture.Height() <= window.ClientHeight();
  }
  if (FUseFrameTarget) Engine()->SetFrameOutput(TFrameOutput::LentTarget);
  // Full screen the picture is never fitted or prepared again: the engine
  // takes it as its wave frame rather than keeping a copy beside it.
  Engine()->SetTakePicture(!ExeMode());
  FScene->StartScene(FOptions.Weather);
}

void TfmStndAlneScr::PlaceWindow() {
  TSaverWindow& window = FPlatform.Window();
  if (ExeMode()) {
    FFrameBuffer = std::make_unique<TBitmap32>(window.ClientWidth(), window.ClientHeight());
    CenterOnScreen();
  } else {
    window.SetBounds(0, 0, window.ScreenWidth(), window.ScreenHeight());
  }
}

void TfmStndAlneScr::CenterOnScreen() {
  // A scene without a picture keeps the window's own size.
  const TProject* project = Project();
  if (!project || !project->Picture || project->Picture->Empty()) return;
  TSaverWindow& window = FPlatform.Window();
  const TScreenRect b = WindowedBounds(project->PictureWidth, project->PictureHeight, window.ScreenWidth(),
                                       window.ScreenHeight(), window.WorkArea());
  window.SetBounds(b.Left, b.Top, b.Width, b.Height);
}

void TfmStndAlneScr::FormResize() {
  if (!ExeMode() || !FFrameBuffer) return;
  TSaverWindow& window = FPlatform.Window();
  FFrameBuffer->SetSize(std::max(window.ClientWidth(), 0), std::max(window.ClientHeight(), 0));
}

TWindowsSaverServices* TfmStndAlneScr::Win9xServices() {
  TWindowsSaverServices* saver = FPlatform.System().SaverServices();
  return saver && saver->IsWin9xFamily() ? saver : nullptr;
}

bool TfmStndAlneScr::AfterSoundPlay() {
  FPlatform.Window().ProcessMessages();
  return !FClosed;
}

void TfmStndAlneScr::IdleTurn(bool& done) {
  if (FClosed) {
    done = true;
    return;
  }
  // The step running, so that a report says which one failed.
  const char* step = "saver frame";
  try {
    RenderFrame();
    if (Project() && FSoundEffect && !FAudioPending)
      FSchedule.TickSounds(*Project(), *FSoundEffect, FPlatform.Clock(), [this] { return AfterSoundPlay(); });
    // Closed inside the tick: engine, project and player are gone.
    if (FClosed) return;
    step = "saver paint";
    PaintFrame();
    if (FAudioPending) {
      step = "saver start-up";
      StartAudio();
      if (FClosed) return;
    }
    step = "saver idle turn";
    done = false;
    PaceTurn(FPlatform.Clock(), SaverProcessState().LastTurnTick);
  } catch (...) {
    // A failed turn is dropped; with done still as the platform passed it the
    // next turn waits for the next message.
    ReportCurrentException(step);
  }
}

void TfmStndAlneScr::StartAudio() {
  FAudioPending = false;
  try {
    if (FMusicOn) FMusic->PlayMusic(FMusicPath);
    if (FSoundOn && Project()) {
      FSchedule.InitSounds(*Project(), *FSoundEffect, FPlatform.Clock());
      // The first tick handles messages after a looped sound starts; the
      // window may close there, and then nothing of it may be touched.
      FSchedule.TickSounds(*Project(), *FSoundEffect, FPlatform.Clock(), [this] { return AfterSoundPlay(); });
    }
  } catch (const std::exception& e) {
    // A failure here is the start-up's, shown as start-up shows its own.
    if (FOptions.StartFailure == TStartFailure::Throw) throw;
    FPlatform.ShowError(e.what());
  }
}

void TfmStndAlneScr::RenderFrame() {
  FFrameLent = false;
  if (!EngineRunning()) return;
  TAnimEngine& engine = *Engine();
  TFrameTarget target;
  const int32_t w = engine.Width(), h = engine.Height();
  int32_t x = 0, y = 0;
  FrameOffset(w, h, x, y);
  // A new image need not be blackened where the frame, composed whole into
  // it then, lies.
  target.CoveredLeft = x;
  target.CoveredTop = y;
  target.CoveredWidth = w;
  target.CoveredHeight = h;
  if (FUseFrameTarget && FPlatform.Window().FrameTarget(target)) {
    const TPixelView& image = target.Pixels;
    if (x >= 0 && y >= 0 && int64_t{x} + w <= image.Width && int64_t{y} + h <= image.Height) {
      engine.RenderFrameTo(TPixelView(image.Row(y) + x, image.Pitch, w, h), target.Generation);
      FFrameLent = true;
      const TChangedArea& changed = engine.Changed();
      FChangedWhole = changed.Whole();
      FChangedRects.clear();
      for (const TRect& r : changed.Rects())
        FChangedRects.push_back(TScreenRect{r.Left + x, r.Top + y, r.Right - r.Left, r.Bottom - r.Top});
      return;
    }
  }
  engine.RenderFrame();
}

void TfmStndAlneScr::FrameOffset(int32_t width, int32_t height, int32_t& x, int32_t& y) {
  TSaverWindow& window = FPlatform.Window();
  x = 0;
  y = 0;
  if (!FStretchOn || FProportionalOn) {
    x = static_cast<int32_t>((int64_t{window.ScreenWidth()} - width) / 2);
    y = static_cast<int32_t>((int64_t{window.ScreenHeight()} - height) / 2);
  }
}

void TfmStndAlneScr::PaintFrame() {
  if (!EngineRunning()) return;
  TSaverWindow& window = FPlatform.Window();
  if (FFrameLent) {
    window.PresentFrameTarget(TFrameChanges{FChangedWhole, FChangedRects});
    return;
  }
  TAnimEngine& engine = *Engine();
  const TBitmap32& frame = engine.OutputBitmap();
  if (ExeMode()) {
    if (!FFrameBuffer || FFrameBuffer->Empty()) return;
    FScaler.Scale(frame, *FFrameBuffer);
    window.PaintFrame(*FFrameBuffer, 0, 0);
    return;
  }
  int32_t x = 0;
  int32_t y = 0;
  FrameOffset(engine.Width(), engine.Height(), x, y);
  window.PaintFrame(frame, x, y);
}

void TfmStndAlneScr::FormMouseMove(int32_t x, int32_t y) {
  if (ExeMode()) return;
  TSaverProcessState& state = SaverProcessState();
  if (state.MouseMovesToIgnore > 0) {
    --state.MouseMovesToIgnore;
    return;
  }
  if (state.LastMouseX == -1) state.LastMouseX = x;
  if (state.LastMouseY == -1) state.LastMouseY = y;
  const int64_t dx = int64_t{x} - state.LastMouseX;
  const int64_t dy = int64_t{y} - state.LastMouseY;
  if (dx > 2 || dx < -2 || dy > 2 || dy < -2) Close();
  state.LastMouseX = x;
  state.LastMouseY = y;
}

void TfmStndAlneScr::FormMouseDown() {
  if (!ExeMode()) Close();
}

void TfmStndAlneScr::FormKeyDown() {
  if (!ExeMode()) Close();
}

void TfmStndAlneScr::Close() {
  // A window that has closed does not close again (input queued behind the
  // close, a second signal).
  if (FClosed) return;
  bool canClose = true;
  FormCloseQuery(canClose);
  if (!canClose) return;
  FormClose();
  FApplication.Terminate();
}

void TfmStndAlneScr::FormCloseQuery(bool& canClose) {
  canClose = PasswordCloseQuery(FPlatform.System(), FPlatform.Window(), SaverProcessState());
}

void TfmStndAlneScr::FormClose() {
  try {
    FMusic->Close();
    FApplication.ClearOnIdle();
    // The sounds and the project file go at the close, the rest of the scene's
    // files at the end; only files this run unpacked are ever deleted.
    if (FScene) {
      if (const TProject* project = FScene->Project())
        for (int i = 0; i < project->SoundCount(); ++i)
          FScene->DeleteUnpacked(project->Sounds[static_cast<size_t>(i)].FileName);
      FScene->DeleteUnpacked(FScene->Files().ProjectFile);
    }
    FClosed = true;
    if (FScene) FScene->ReleaseScene();
    if (!ExeMode()) {
      if (TWindowsSaverServices* saver = Win9xServices()) saver->SetScreenSaverRunning(false);
      FPlatform.Window().ShowCursor(true);
    }
    if (FSoundEffect) FSoundEffect->StopAll();
    FSoundEffect.reset();
  } catch (...) {
    // The clean-up ends at the failing step; the user is not told.
    ReportCurrentException("saver clean-up");
  }
}

void TfmStndAlneScr::FormDestroy() {
  if (FDestroyed) return;
  FDestroyed = true;
  FFrameBuffer.reset();
  // A window destroyed without its close (the front end failing) still ends
  // the objects' workers before the files they read are removed: the scene's
  // own tear-down, which shows a folder that stays.
  if (FScene) {
    FScene.reset();
    return;
  }
  // No scene opened (its package folder could not be made): the folder is
  // still tried, and one that stays is shown too.
  const std::string folder = PackageFolderFor(FProgramPath, FOptions.PackageFolderOverride);
  if (!RemoveEmptyFolder(folder)) FPlatform.ShowError("Unable to remove folder " + folder);
}

void TfmStndAlneScr::MediaPlayerNotify() {
  if (FMusic) FMusic->MediaPlayerNotify(FMusicPath);
}

void TfmStndAlneScr::WindowCloseRequested() { Close(); }

void TfmStndAlneScr::WindowResized() {
  if (!FClosed) FormResize();
}

void TfmStndAlneScr::WindowMouseMove(int32_t x, int32_t y) {
  if (!FClosed) FormMouseMove(x, y);
}

void TfmStndAlneScr::WindowMouseDown() {
  if (!FClosed) FormMouseDown();
}

void TfmStndAlneScr::WindowKeyDown() {
  if (!FClosed) FormKeyDown();
}

void TfmStndAlneScr::MusicNotice() {
  if (!FClosed) MediaPlayerNotify();
}

}  // namespace veldra
