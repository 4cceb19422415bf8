// The base of the animated objects: the fields every still picture and GIF
// shares, how an object is started and stopped, and what it publishes to the
// render thread. The keys (uObjectParams), the motion (uObjectMotion), the
// worker (uObjectThread), the two picture kinds (uImgObject, uGifObject) and
// the collection (uAnimObjects) have units of their own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "core/uBadInput.h"
#include "core/uBitmap32.h"
#include "core/uClock.h"
#include "core/uIniText.h"
#include "engine/uSceneObjects.h"
#include "objects/uGifAnimation.h"
#include "objects/uObjectThread.h"

namespace veldra {

// What every object of one collection shares: the clock its display cycle and
// GIF timing read, whether workers and GIF timers run on threads (the players)
// or are stepped by hand (renders and tests), how Initialize reseeds the
// generator, and the folder searched for a picture missing from the package.
struct TObjectEnvironment {
  TTickClock* Clock = nullptr;  // the system clock when null
  bool Threaded = true;
  std::function<void()> Reseed;  // Randomize when empty
  std::string ImagesFolder;      // CommonFolder() + "images" when empty

  TTickClock& TheClock() const;
  void DoReseed() const;
  std::string TheImagesFolder() const;
};

// Raised when an object cannot be initialised: a picture that exists but
// cannot be loaded, a GIF without a frame to draw. It names the object's
// section and the file, and reaches the caller of Initialize (the scene start,
// or the worker, which then ends).
class EObjectError : public EBadInput {
 public:
  EObjectError(std::string objectName, std::string fileName, std::string_view reason);
  std::string ObjectName;  // the section, "Obj" + Index
  std::string FileName;
  std::string Reason;  // what went wrong, without the names
};

// A rectangle of two sizes, as the object keys store it.
struct TObjectSize {
  int32_t Width = 0;
  int32_t Height = 0;
};

// The pictures an object draws, replaced whole when the picture is loaded
// again: the render thread keeps the set it took for as long as it draws it,
// so a worker can publish a new set at any time.
struct TPictureSet {
  std::shared_ptr<TBitmap32> Picture;
  std::shared_ptr<TBitmap32> MirrorBuffer;  // same size; the left-to-right mirror
  bool MirrorStale = false;                 // Picture changed since the mirror was built (GIF frames)
  uint32_t KeyColor = 0;
  bool KeyApplies = false;
  uint32_t MasterAlpha = 255;
  TResampleFilter Filter = TResampleFilter::Nearest;
  std::unique_ptr<TGifAnimation> Animation;  // GIF objects: the running animation into Picture

  // Mirrors Picture left to right into MirrorBuffer (resized to match).
  void BuildMirror();
};

class TAnimObject : public TSceneObject {
 public:
  inline static constexpr uint32_t kNever = 0xFFFFFFFFu;

  explicit TAnimObject(const TObjectEnvironment& environment);
  // The collection ends the worker before it destroys an object, so a leaf
  // class needs no destructor of its own; this ends it only for an object
  // that was never in a collection.
  ~TAnimObject() override;
  TAnimObject(const TAnimObject&) = delete;
  TAnimObject& operator=(const TAnimObject&) = delete;

  virtual std::string ClassName() const = 0;
  // Loads the picture and places the object (the leaf classes), then the base steps.
  virtual void Initialize() = 0;
  virtual void Stop();
  virtual std::string SaveParams();
  virtual void LoadParams(std::string_view text);
  virtual void LoadFromText(std::string_view text) = 0;

  // The collection reads the text once and hands every object the parse.
  virtual void LoadFromParsed(std::shared_ptr<const TIniText> params) = 0;

  void Start() override;
  void Step();
  int32_t ScreenLeft() const { return ScreenLeftAt(PosX); }
  int32_t ScreenTop() const;
  // round(Opacity * 2550 / 100), ties to even, in its low 8 bits as CombinePixel uses it.
  uint32_t MasterAlpha() const;

  // The engine's side.
  void SetDisplayRect(const TRect& rect) override { DisplayRect = rect; }
  void SetPictureSize(int32_t width, int32_t height) override { PictureSize = {width, height}; }
  void GetDrawState(TObjectDrawState& state) override;

  // The pictures drawn now (empty bitmaps before a picture is loaded).
  std::shared_ptr<const TPictureSet> Pictures() const;

  // Fields. The drawn values (Visible, Flipped, PosX, PosY, ScaleX, ScaleY,
  // PicWidth and PicHeight) are what the render thread reads while the worker
  // runs. Whoever moves the object (its worker, or the caller of Start while
  // the worker is paused) computes a step's values first and writes them
  // together while Publishing; GetDrawState reads them and the pictures under
  // the same lock, so a frame never takes a position of one step with a size
  // or a mirroring of another. The thread that writes them reads them freely.
  double PosX = 0, PosY = 0;
  int32_t StepCount = 0;
  double BounceX = 0;
  int32_t BounceDirX = 0;
  double BounceY = 0;
  int32_t BounceDirY = 0;
  int32_t WanderRangeX = 0, WanderRangeY = 0;
  int32_t Width = 0, Height = 0;
  TObjectSize PictureSize;
  double ScaleX = 0, ScaleY = 0;
  std::unique_ptr<TObjectThread> Worker;
  bool Scaled = false;
  int32_t MotionRate = 0;
  TRect MoveAreaRect;
  TRect Area;
  TRect DisplayRect;
  uint8_t Motion = 0;  // a TMotion code
  int32_t PicWidth = 0, PicHeight = 0;
  int32_t PosTop = 0, PosLeft = 0;
  uint8_t ObjFacing = 0;  // a TFacing code
  int32_t DisplaySec = 0;
  uint8_t DisplayDurationType = 0;
  int32_t DisplayDurationSec = 0;
  int32_t DIsplayDurationCycle = 0;
  int32_t MotionSpeed = 0;
  uint8_t MotionAreaType = 0;
  int32_t Opacity = 0;
  uint8_t InitialPos = 0;
  uint8_t InitialDir = 0;  // a TInitialDir code
  bool DirFlip = false;
  int32_t Index = 0;
  uint8_t PosTopType = 0, PosLeftType = 0;  // TStartPosition codes
  bool Flipped = false;
  bool Visible = false;
  bool Running = false;
  double WanderX = 0, WanderY = 0;
  int32_t WanderDirX = 0, WanderDirY = 0;
  int32_t WanderSteps = 0, WanderLimit = 0;
  bool Redisplay = false, ResetPos = false;
  uint32_t ShowTick = 0;
  bool RestrictArea = false;
  int32_t StartDirX = 0, StartDirY = 0;
  int32_t HeightSize = 0, WidthSize = 0;
  std::shared_ptr<const TIniText> Params;

 protected:
  std::string SectionName() const;
  // Takes the parse as Params and reads the common keys of the object's section.
  void LoadFromParsedCommon(std::shared_ptr<const TIniText> params);
  // The base steps of Initialize.
  void InitializeBase();
  void AdvanceWalkers();
  // The section header and the common keys; the leaf classes append theirs.
  std::string SaveCommonParams() const;
  // Replaces the pictures; PicWidth and PicHeight become the picture's size
  // in the same publication.
  void PublishPictures(std::shared_ptr<TPictureSet> pictures);
  // Held while the drawn values are written.
  [[nodiscard]] std::unique_lock<std::mutex> Publishing() const { return std::unique_lock<std::mutex>(FDrawLock); }
  // Work on the render thread before the object is drawn; true when it changed the picture.
  virtual bool BeforeDraw(TPictureSet& /*pictures*/) { return false; }

  const TObjectEnvironment& FEnvironment;

 private:
  int32_t ScreenLeftAt(double posX) const;
  // The drawn rectangle on the frame, from the drawn values.
  TRect FrameRect() const;
  // Hides the object at once, before a re-initialisation that may take a while.
  void Hide();

  // Guards the pictures and the drawn values between the worker that writes
  // them and the render thread that reads them.
  mutable std::mutex FDrawLock;
  std::shared_ptr<TPictureSet> FPictures;
};

// The parent of still-picture and GIF objects: the picture file and colour key.
class TAnimImgObject : public TAnimObject {
 public:
  using TAnimObject::TAnimObject;

  // The file to load: Filename when it exists, otherwise the file of the same
  // name in the images folder (and Filename becomes that path); empty when
  // neither exists.
  std::string ResolveFilename();

  std::string Filename;
  uint32_t KeyColor = 0;
  bool Transparent = false;
  uint8_t TransparentType = 0;
  int32_t TransparentColor = 0;

 protected:
  // Inside a catch block: the failure being handled as the EObjectError that
  // both loaders raise, naming this object and the file.
  [[noreturn]] void ThrowLoadError(const std::string& fileName) const;
};

// colour32: a Windows colour value 0x00BBGGRR, or a negative value naming a
// system colour by its low byte, as a 32-bit colour with alpha 255.
uint32_t Colour32(int32_t color);

}  // namespace veldra
