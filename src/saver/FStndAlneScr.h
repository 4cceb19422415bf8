// The saver window's behaviour, without any window code: start-up, the idle
// turn with its pacing, painting, the input that ends the run, the close and
// the clean-up. A front end's main creates it, hands it to the window as the
// window's TWindowEvents and runs the application loop.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/uSettings.h"
#include "core/uBitmap32.h"
#include "engine/uAnimEngine.h"
#include "engine/uResizer.h"
#include "objects/uObject.h"
#include "platform/uPlatform.h"
#include "saver/uApplication.h"
#include "saver/uSoundEffect.h"

namespace veldra {

class TProject;
class TMusicPlayer;
class TSceneSession;

// The process-wide values of the saver window: one copy per process.
struct TSaverProcessState {
  bool ExeMode = false;
  int32_t MouseMovesToIgnore = 5;
  int32_t LastMouseX = -1;
  int32_t LastMouseY = -1;
  uint32_t LastTurnTick = 0;
};
TSaverProcessState& SaverProcessState();

inline constexpr char kSaverTitle[] = "Veldra Screensaver";

// The windowed mode's outer bounds for a picture of the given size: the
// picture's size centred on the screen when it fits the work area (moved
// inside the work area where it would reach under a panel); otherwise the
// largest size of the picture's proportions that fits, centred on the work area.
TScreenRect WindowedBounds(int32_t pictureWidth, int32_t pictureHeight, int32_t screenWidth, int32_t screenHeight,
                           const TScreenRect& workArea);

// What a failed start-up does: shown to the user, the window staying black
// until closed; or thrown on out of FormShow, for a caller that names it.
enum class TStartFailure { Show, Throw };

// What a front end may decide beyond the program file.
struct TSaverOptions {
  // Windowed or full screen regardless of the program file's extension (the
  // Linux player is windowed by default and has no ".exe" to go by).
  std::optional<bool> ExeMode;
  // Unpack here instead of the program's package folder, for a player that
  // runs beside another one of the same scene (the screen-saver hack).
  std::string PackageFolderOverride;
  // False keeps sound effects and music off whatever the settings say.
  bool SoundAllowed = true;
  bool MusicAllowed = true;
  // Settings given on the command line, over the settings file's.
  TSettingsOverrides Settings;
  // The players leave the scene's objects on their workers and the system
  // clock, and the random generator reseeded from the clock (Reseed empty);
  // the headless render steps the objects by hand on its own clock and may
  // seed the generator, so that its frames repeat.
  TObjectEnvironment Objects;
  std::function<void()> Reseed;
  TWeatherChoice Weather = TWeatherChoice::AsScene;
  TStartFailure StartFailure = TStartFailure::Show;
};

class TfmStndAlneScr : public TWindowEvents {
 public:
  TfmStndAlneScr(TSaverPlatform& platform, TApplication& application, std::string programPath,
                 TSaverOptions options = {});
  ~TfmStndAlneScr() override;
  TfmStndAlneScr(const TfmStndAlneScr&) = delete;
  TfmStndAlneScr& operator=(const TfmStndAlneScr&) = delete;

  // Event handlers, called by the front end in the platform's order.
  void FormCreate();
  void FormShow();
  void FormResize();
  void FormActivate() {}
  void FormMouseMove(int32_t x, int32_t y);
  void FormMouseDown();
  void FormKeyDown();
  void FormCloseQuery(bool& canClose);
  void FormClose();
  void FormDestroy();
  void MediaPlayerNotify();

  // The platform's close of the main window: the close query decides; when
  // it allows, FormClose runs and the application ends. The front end calls
  // this for the window's own close (caption button, Alt+F4, a signal).
  void Close();

  void IdleTurn(bool& done);

  // The window's events, forwarded to the handlers above; once the window has
  // closed they are ignored (input queued behind the close, a late notice).
  void WindowCloseRequested() override;
  void WindowResized() override;
  void WindowMouseMove(int32_t x, int32_t y) override;
  void WindowMouseDown() override;
  void WindowKeyDown() override;
  void MusicNotice() override;

  // State the front end and the tests look at.
  bool ExeMode() const { return SaverProcessState().ExeMode; }
  bool Closed() const { return FClosed; }
  bool ProjectLoaded() const;
  bool StretchOn() const { return FStretchOn; }
  bool ProportionalOn() const { return FProportionalOn; }
  bool SoundOn() const { return FSoundOn; }
  bool MusicOn() const { return FMusicOn; }
  // The scene's package folder and music file; both stay known after the scene is gone.
  const std::string& PackageFolder() const { return FPackageFolder; }
  const std::string& MusicFile() const { return FMusicPath; }
  const TSoundSchedule& Sounds() const { return FSchedule; }
  const TBitmap32* FrameBuffer() const { return FFrameBuffer.get(); }
  // The open scene's engine and project; null before the start-up and after the close.
  TAnimEngine* Engine() const;
  TProject* Project() const;

 private:
  // Renders the turn's frame: into the window's own image when it lends one
  // and the frame fits in it, else into the engine's bitmap for PaintFrame.
  void RenderFrame();
  void PaintFrame();
  // Starts the music and the sounds, after the first frame.
  void StartAudio();
  // Where the top-left corner of a centred frame of this size lies in the client area.
  void FrameOffset(int32_t width, int32_t height, int32_t& x, int32_t& y);
  // The engine runs once a scene with a picture was started on it.
  bool EngineRunning() const { return Engine() != nullptr && Engine()->Picture() != nullptr; }
  // Unpacks and loads the scene and reads the settings over the package's
  // music flag; returns the speed they give.
  int32_t OpenScene();
  // Fits the picture as the settings say, sets the speed and chooses where
  // frames go, then starts the scene on the engine.
  void StartScene(int32_t speed);
  void PlaceWindow();
  void CenterOnScreen();
  bool AfterSoundPlay();
  // The system's screen-saver services when it is of the 95/98/Me family, else null.
  TWindowsSaverServices* Win9xServices();

  TSaverPlatform& FPlatform;
  TApplication& FApplication;
  const std::string FProgramPath;
  const TSaverOptions FOptions;

  bool FStretchOn = true;
  bool FProportionalOn = false;
  bool FSoundOn = true;
  bool FMusicOn = false;
  bool FClosed = false;
  bool FDestroyed = false;
  bool FUseFrameTarget = false;  // the window lends its image and the frame fits in it
  bool FFrameLent = false;       // this turn's frame went into the lent image
  bool FAudioPending = false;    // the music and sounds start after the next frame
  // What this turn's lent frame changed, in the client area's coordinates.
  std::vector<TScreenRect> FChangedRects;
  bool FChangedWhole = true;
  TNearestScaler FScaler;

  std::unique_ptr<TSoundEffect> FSoundEffect;
  std::unique_ptr<TMusicPlayer> FMusic;
  // The project, the engine and the unpacked files (objects/uSceneSession.h).
  std::unique_ptr<TSceneSession> FScene;
  std::unique_ptr<TBitmap32> FFrameBuffer;
  std::string FPackageFolder;
  std::string FMusicPath;
  TSoundSchedule FSchedule;
};

}  // namespace veldra
