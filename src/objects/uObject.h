// The animated objects: still pictures and animated GIFs that live on top of
// the water scene, each read from its section of the objects text, moved step
// by step by its own worker thread, and drawn by the engine once per frame.
// The collection builds them from the objects text and owns them.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/uBitmap32.h"
#include "core/uClock.h"
#include "core/uIniText.h"
#include "engine/uSceneObjects.h"
#include "objects/uGifAnimation.h"
#include "objects/uGifImage.h"
#include "package/uObjectList.h"
#include "package/uPackageNames.h"

namespace veldra {

class TAnimObject;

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

// Raised when an object cannot be initialised (a picture that exists but cannot
// be decoded, a GIF without frames); it reaches the caller of Initialize.
class EObjectError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The worker of one object: Step, then 5 ms of sleep, for as long as it runs.
// It starts paused; a pause takes effect between two steps (Pause waits for a
// step in progress to finish), and an error that escapes Step ends it. By hand
// (no thread) the collection steps running objects itself.
class TObjectThread {
 public:
  TObjectThread(TAnimObject& object, bool threaded);
  ~TObjectThread();  // End
  TObjectThread(const TObjectThread&) = delete;
  TObjectThread& operator=(const TObjectThread&) = delete;

  void Resume();
  void Pause();
  // Asks the worker to end, wakes it and waits for it.
  void End();
  bool Paused() const;
  bool Ended() const;
  // By hand: one step now, when running; an error ends the worker as on a thread.
  void StepByHand();

 private:
  void Run();
  void RunStep();

  TAnimObject& FObject;
  const bool FThreaded;
  mutable std::mutex FLock;
  std::condition_variable FWake;
  bool FPaused = true;
  bool FEnding = false;
  bool FEnded = false;
  bool FStepping = false;
  std::thread FThread;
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
};

class TAnimObject : public TSceneObject {
 public:
  inline static constexpr uint32_t kNever = 0xFFFFFFFFu;

  explicit TAnimObject(const TObjectEnvironment& environment);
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
  int32_t ScreenLeft() const;
  int32_t ScreenTop() const;
  // round(Opacity * 2550 / 100), ties to even, in its low 8 bits as CombinePixel uses it.
  uint32_t MasterAlpha() const;

  // The engine's side.
  void SetDisplayRect(const TRect& rect) override { DisplayRect = rect; }
  void SetPictureSize(int32_t width, int32_t height) override { PictureSize = {width, height}; }
  void GetDrawState(TObjectDrawState& state) override;

  // The pictures drawn now (empty bitmaps before a picture is loaded).
  std::shared_ptr<const TPictureSet> Pictures() const;

  // Fields; values the render thread reads while the worker writes are atomic.
  std::atomic<double> PosX{0}, PosY{0};
  int32_t StepCount = 0;
  double BounceX = 0;
  int32_t BounceDirX = 0;
  double BounceY = 0;
  int32_t BounceDirY = 0;
  int32_t WanderRangeX = 0, WanderRangeY = 0;
  int32_t Width = 0, Height = 0;
  TObjectSize PictureSize;
  std::atomic<double> ScaleX{0}, ScaleY{0};
  std::unique_ptr<TObjectThread> Worker;
  bool Scaled = false;
  int32_t MotionRate = 0;
  TRect MoveAreaRect;
  TRect Area;
  TRect DisplayRect;
  uint8_t Motion = 0;
  std::atomic<int32_t> PicWidth{0}, PicHeight{0};
  int32_t PosTop = 0, PosLeft = 0;
  uint8_t ObjFacing = 0;
  int32_t DisplaySec = 0;
  uint8_t DisplayDurationType = 0;
  int32_t DisplayDurationSec = 0;
  int32_t DIsplayDurationCycle = 0;
  int32_t MotionSpeed = 0;
  uint8_t MotionAreaType = 0;
  int32_t Opacity = 0;
  uint8_t InitialPos = 0;
  uint8_t InitialDir = 0;
  bool DirFlip = false;
  int32_t Index = 0;
  uint8_t PosTopType = 0, PosLeftType = 0;
  std::atomic<bool> Flipped{false};
  std::atomic<bool> Visible{false};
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
  // Writes the common keys; the leaf classes append theirs.
  std::string SaveCommonParams() const;
  void ReadCommonKeys();
  void PublishPictures(std::shared_ptr<TPictureSet> pictures);
  // Ends the worker before anything it might touch is released.
  void EndWorker();
  // Work on the render thread before the object is drawn; true when it changed the picture.
  virtual bool BeforeDraw(TPictureSet& /*pictures*/) { return false; }

  const TObjectEnvironment& FEnvironment;

 private:
  mutable std::mutex FPictureLock;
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
};

class TImgObject : public TAnimImgObject {
 public:
  explicit TImgObject(const TObjectEnvironment& environment) : TAnimImgObject(environment) {}
  ~TImgObject() override;

  std::string ClassName() const override { return "TImgObject"; }
  void Initialize() override;
  std::string SaveParams() override;
  void LoadFromText(std::string_view text) override;
  void LoadFromParsed(std::shared_ptr<const TIniText> params) override;

  // Decodes the file and publishes the new pictures with their key colour.
  void LoadPicture(const std::string& fileName);
};

class TGifObject : public TAnimImgObject {
 public:
  explicit TGifObject(const TObjectEnvironment& environment) : TAnimImgObject(environment) {}
  ~TGifObject() override;

  std::string ClassName() const override { return "TGifObject"; }
  void Initialize() override;
  void Stop() override;
  std::string SaveParams() override;
  void LoadFromText(std::string_view text) override;
  void LoadFromParsed(std::shared_ptr<const TIniText> params) override;

  // Decodes the file, edits its frames by the keys and starts the animation;
  // a failure keeps what the object had. True when a new GIF was loaded.
  bool LoadPicture(const std::string& fileName);
  void StopAnimation();

  std::shared_ptr<const TGifImage> GifImage;
  int32_t AnimSpeed = 0;
  bool Animating = false;
  bool RefreshFrame = false;

 protected:
  bool BeforeDraw(TPictureSet& pictures) override;
  // Pictures of the GIF's logical screen filled with the backdrop, drawn
  // nearest-neighbour with the key always applied.
  std::shared_ptr<TPictureSet> NewPictures(const TGifImage& gif) const;
};

// Whether a picture is drawn mirrored after a step that took its frame x from
// old to now: a picture facing right (objFacing 1) turns when moving left, one
// facing left (0) when moving right; standing still keeps the mirroring;
// other facings keep it unchanged.
bool FacingFlipped(uint8_t objFacing, bool dirFlip, int32_t old, int32_t now, bool wasFlipped);

// colour32: a Windows colour value 0x00BBGGRR, or a negative value naming a
// system colour by its low byte, as a 32-bit colour with alpha 255.
uint32_t Colour32(int32_t color);

// The limit on objects per scene, kMaxObjects, is shared with the packer.

// The project's animated objects, in creation order; item i has Index i.
class TAnimObjects : public TObjectCollection, public TSceneObjects {
 public:
  explicit TAnimObjects(TObjectEnvironment environment = {});
  ~TAnimObjects() override;  // Clear
  TAnimObjects(const TAnimObjects&) = delete;
  TAnimObjects& operator=(const TAnimObjects&) = delete;

  void Add(std::unique_ptr<TAnimObject> object);
  TAnimObject& Item(int index) { return *FItems.at(static_cast<size_t>(index)); }

  // TObjectCollection
  void LoadFromText(std::string_view text) override;
  void Clear() override;
  int Count() const override { return static_cast<int>(FItems.size()); }
  std::string ObjectFileName(int index) const override;
  void SetObjectFileName(int index, const std::string& fileName) override;
  std::string ObjectClassName(int index) const override { return FItems.at(static_cast<size_t>(index))->ClassName(); }

  // TSceneObjects
  int SceneObjectCount() const override { return Count(); }
  TSceneObject& SceneObject(int index) override { return Item(index); }

  // By hand: one step of every running object, in collection order.
  void StepObjects();

  const TObjectEnvironment& Environment() const { return *FEnvironment; }

 private:
  std::unique_ptr<TObjectEnvironment> FEnvironment;  // fixed address: objects keep a reference
  std::vector<std::unique_ptr<TAnimObject>> FItems;
};

// The factory a project takes to build these objects.
TObjectCollectionFactory AnimObjectsFactory(TObjectEnvironment environment = {});

}  // namespace veldra
