#include "objects/uObject.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <utility>

#include "core/uMath.h"
#include "core/uPaths.h"
#include "core/uRandom.h"
#include "objects/uPictureDecoder.h"
#include "package/uProjectExtractor.h"
#include "platform/uFileSys.h"
#include "platform/uSystemColors.h"

namespace veldra {

namespace {

// The players' clock, shared by every collection that names none.
TTickClock& SystemClock() {
  static TSystemClock clock;
  return clock;
}

int32_t Half(int64_t v) { return ClampToInt32(v / 2); }

int32_t RoundToInt32(double v) { return ClampToInt32(RoundHalfEven(v)); }

// Random(n) for a span that may exceed the 32-bit range of the generator.
int32_t RandomSpan(int64_t n) { return Random(ClampToInt32(n)); }

int32_t RandomRange(int32_t a, int32_t b) {
  const int64_t span = std::llabs(static_cast<int64_t>(b) - a);
  return ClampToInt32(static_cast<int64_t>(std::min(a, b)) + RandomSpan(span));
}

int32_t RandomSign() { return Random(2) == 0 ? -1 : 1; }

// Start position along one axis from the table of start types.
int32_t StartPosition(uint8_t type, int32_t asRead, int32_t low, int32_t high) {
  const int64_t mid = static_cast<int64_t>(low) + Half(static_cast<int64_t>(high) - low);
  switch (type) {
    case 1:
      return low;
    case 2:
      return high;
    case 3:
      return ClampToInt32(mid);
    case 4:
      return RandomRange(low, high);
    case 5: {
      const int64_t p = RandomRange(low, high);
      return ClampToInt32(p < mid ? low - p : 2 * static_cast<int64_t>(high) - p);
    }
    default:
      return asRead;
  }
}

// A left-to-right mirror of a picture into a buffer of the same size.
void MirrorInto(const TBitmap32& picture, TBitmap32& mirror) {
  if (mirror.Width() != picture.Width() || mirror.Height() != picture.Height())
    mirror.SetSize(picture.Width(), picture.Height());
  const int32_t w = picture.Width();
  for (int32_t y = 0; y < picture.Height(); ++y) {
    const uint32_t* src = picture.Row(y);
    uint32_t* dst = mirror.Row(y);
    for (int32_t x = 0; x < w; ++x) dst[x] = src[w - 1 - x];
  }
}

std::string BoolText(bool b) { return b ? "1" : "0"; }

void AddKey(std::string& text, std::string_view key, const std::string& value) {
  text.append(key);
  text += '=';
  text += value;
  text += "\r\n";
}
void AddKey(std::string& text, std::string_view key, int64_t value) { AddKey(text, key, std::to_string(value)); }

}  // namespace

// ---------------------------------------------------------------------------
// Environment

TTickClock& TObjectEnvironment::TheClock() const { return Clock != nullptr ? *Clock : SystemClock(); }

void TObjectEnvironment::DoReseed() const {
  if (Reseed)
    Reseed();
  else
    Randomize();
}

std::string TObjectEnvironment::TheImagesFolder() const {
  if (!ImagesFolder.empty()) return ImagesFolder;
  return CommonFolder() + "images" + PathDelim;
}

uint32_t Colour32(int32_t color) {
  const uint32_t c = color < 0 ? SystemColorValue(color & 0xFF) : static_cast<uint32_t>(color);
  const uint32_t red = c & 0xFF, green = (c >> 8) & 0xFF, blue = (c >> 16) & 0xFF;
  return 0xFF000000u + (red << 16) + (green << 8) + blue;
}

// ---------------------------------------------------------------------------
// The worker

TObjectThread::TObjectThread(TAnimObject& object, bool threaded) : FObject(object), FThreaded(threaded) {}

TObjectThread::~TObjectThread() { End(); }

void TObjectThread::Resume() {
  std::unique_lock<std::mutex> lock(FLock);
  if (FEnded || FEnding) return;
  FPaused = false;
  // The thread starts with the first run: an object that is never started
  // costs no thread.
  if (FThreaded && !FThread.joinable()) FThread = std::thread([this] { Run(); });
  FWake.notify_all();
}

void TObjectThread::Pause() {
  std::unique_lock<std::mutex> lock(FLock);
  FPaused = true;
  // A step in progress finishes first, so the caller may touch the object.
  FWake.wait(lock, [this] { return !FStepping; });
}

void TObjectThread::End() {
  {
    std::lock_guard<std::mutex> lock(FLock);
    FEnding = true;
  }
  FWake.notify_all();
  if (FThread.joinable() && FThread.get_id() != std::this_thread::get_id()) FThread.join();
  std::lock_guard<std::mutex> lock(FLock);
  FEnded = true;
}

bool TObjectThread::Paused() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FPaused;
}

bool TObjectThread::Ended() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FEnded;
}

void TObjectThread::RunStep() {
  bool failed = false;
  try {
    FObject.Step();
  } catch (...) {
    // A re-initialisation that cannot load its picture: the object keeps its
    // last state and its worker ends.
    failed = true;
  }
  std::lock_guard<std::mutex> lock(FLock);
  FStepping = false;
  if (failed) FEnded = true;
  FWake.notify_all();
}

void TObjectThread::StepByHand() {
  {
    std::lock_guard<std::mutex> lock(FLock);
    if (FThreaded || FPaused || FEnded || FEnding) return;
    FStepping = true;
  }
  RunStep();
}

void TObjectThread::Run() {
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(FLock);
      FWake.wait(lock, [this] { return FEnding || !FPaused; });
      if (FEnding || FEnded) return;
      FStepping = true;
    }
    RunStep();
    std::unique_lock<std::mutex> lock(FLock);
    if (FEnded) return;
    FWake.wait_for(lock, std::chrono::milliseconds(5), [this] { return FEnding; });
  }
}

// ---------------------------------------------------------------------------
// TAnimObject

TAnimObject::TAnimObject(const TObjectEnvironment& environment)
    : Worker(std::make_unique<TObjectThread>(*this, environment.Threaded)),
      Params(std::make_shared<TIniText>()),
      FEnvironment(environment) {
  auto empty = std::make_shared<TPictureSet>();
  empty->Picture = std::make_shared<TBitmap32>();
  empty->MirrorBuffer = std::make_shared<TBitmap32>();
  FPictures = std::move(empty);
}

TAnimObject::~TAnimObject() { EndWorker(); }

void TAnimObject::EndWorker() {
  if (Worker) Worker->End();
}

std::string TAnimObject::SectionName() const { return ObjectSectionName(Index); }

void TAnimObject::Start() {
  Stop();
  Initialize();
  Worker->Resume();
  Running = true;
}

void TAnimObject::Stop() {
  if (!Running) return;
  Worker->Pause();
  Running = false;
}

void TAnimObject::LoadParams(std::string_view text) { LoadFromParsedCommon(std::make_shared<TIniText>(text)); }

void TAnimObject::LoadFromParsedCommon(std::shared_ptr<const TIniText> params) {
  Params = std::move(params);
  ReadCommonKeys();
}

void TAnimObject::ReadCommonKeys() {
  const TIniText& p = *Params;
  const std::string s = SectionName();
  Width = p.ReadInteger(s, "Width", Width);
  Height = p.ReadInteger(s, "Height", Height);
  MoveAreaRect = {p.ReadInteger(s, "MoveAreaRectleft", MoveAreaRect.Left),
                  p.ReadInteger(s, "MoveAreaRecttop", MoveAreaRect.Top),
                  p.ReadInteger(s, "MoveAreaRectright", MoveAreaRect.Right),
                  p.ReadInteger(s, "MoveAreaRectbottom", MoveAreaRect.Bottom)};
  WidthSize = p.ReadInteger(s, "WidthSize", 100);
  HeightSize = p.ReadInteger(s, "HeightSize", 100);
  MotionRate = p.ReadInteger(s, "Speed", 10);
  InitialDir = p.ReadUInt8(s, "InitialDir", InitialDir);
  PosLeftType = p.ReadUInt8(s, "PosLeftType", 0);
  PosTopType = p.ReadUInt8(s, "PosTopType", 0);
  PosLeft = p.ReadInteger(s, "PosLeft", 100);
  PosTop = p.ReadInteger(s, "PosTop", 100);
  ObjFacing = p.ReadUInt8(s, "ObjFacing", 1);
  Opacity = p.ReadInteger(s, "Opacity", 10);
  DisplaySec = p.ReadInteger(s, "DisplaySec", 0);
  DisplayDurationType = p.ReadUInt8(s, "DisplayDurationType", 0);
  DisplayDurationSec = p.ReadInteger(s, "DisplayDurationSec", 60);
  DIsplayDurationCycle = p.ReadInteger(s, "DIsplayDurationCycle", 10);
  Motion = p.ReadUInt8(s, "Motion", 0);
  MotionSpeed = p.ReadInteger(s, "MotionSpeed", 10);
  MotionAreaType = p.ReadUInt8(s, "MotionAreaType", 0);
  DirFlip = p.ReadBool(s, "DirFlip", false);
  Redisplay = p.ReadBool(s, "Redisplay", true);
  ResetPos = p.ReadBool(s, "ResetPos", true);
  RestrictArea = p.ReadBool(s, "RestrictArea", true);
  // Whatever the key holds, objects are always scaled to the frame.
  Scaled = true;
}

std::string TAnimObject::SaveCommonParams() const {
  std::string text = "[";
  text += SectionName();
  text += "]\r\n";
  AddKey(text, "Left", ScreenLeft());
  AddKey(text, "Top", ScreenTop());
  AddKey(text, "Width", Width);
  AddKey(text, "Height", Height);
  AddKey(text, "Scaled", BoolText(Scaled));
  AddKey(text, "MoveAreaRectleft", MoveAreaRect.Left);
  AddKey(text, "MoveAreaRecttop", MoveAreaRect.Top);
  AddKey(text, "MoveAreaRectright", MoveAreaRect.Right);
  AddKey(text, "MoveAreaRectbottom", MoveAreaRect.Bottom);
  AddKey(text, "WidthSize", WidthSize);
  AddKey(text, "HeightSize", HeightSize);
  AddKey(text, "Speed", MotionRate);
  AddKey(text, "InitialPos", InitialPos);
  AddKey(text, "InitialDir", InitialDir);
  AddKey(text, "PosLeftType", PosLeftType);
  AddKey(text, "PosTopType", PosTopType);
  AddKey(text, "PosLeft", PosLeft);
  AddKey(text, "PosTop", PosTop);
  AddKey(text, "ObjFacing", ObjFacing);
  AddKey(text, "Opacity", Opacity);
  AddKey(text, "DisplaySec", DisplaySec);
  AddKey(text, "DisplayDurationType", DisplayDurationType);
  AddKey(text, "DisplayDurationSec", DisplayDurationSec);
  AddKey(text, "DIsplayDurationCycle", DIsplayDurationCycle);
  AddKey(text, "Motion", Motion);
  AddKey(text, "MotionSpeed", MotionSpeed);
  AddKey(text, "MotionAreaType", MotionAreaType);
  AddKey(text, "DirFlip", BoolText(DirFlip));
  AddKey(text, "Redisplay", BoolText(Redisplay));
  AddKey(text, "ResetPos", BoolText(ResetPos));
  AddKey(text, "RestrictArea", BoolText(RestrictArea));
  return text;
}

std::string TAnimObject::SaveParams() {
  std::string text = SaveCommonParams();
  text += "\r\n";
  Params = std::make_shared<TIniText>(text);
  return text;
}

void TAnimObject::InitializeBase() {
  FEnvironment.DoReseed();
  TTickClock& clock = FEnvironment.TheClock();
  Visible = DisplaySec == 0;
  ShowTick = clock.GetTickCount();
  StepCount = 0;
  Flipped = false;

  WanderSteps = 0;
  WanderLimit = Random(300) + 50;
  WanderRangeX = Random(1000);
  WanderRangeY = Random(1000);

  const int32_t hw = Half(PicWidth), hh = Half(PicHeight);
  const TRect base = MotionAreaType == 0 ? TRect{0, 0, PictureSize.Width, PictureSize.Height} : MoveAreaRect;
  const int64_t scaledHw = RoundHalfEven(hw * static_cast<double>(WidthSize) / 100.0);
  const int64_t scaledHh = RoundHalfEven(hh * static_cast<double>(HeightSize) / 100.0);
  // Sizes from a scene file may be anything; the sums saturate instead of wrapping.
  auto add = [](int64_t a, int64_t b) {
    return ClampToInt32(a + std::clamp<int64_t>(b, -(int64_t{1} << 40), int64_t{1} << 40));
  };
  if (RestrictArea)
    Area = {add(base.Left, hw), add(base.Top, hh), add(base.Right, -scaledHw), add(base.Bottom, -scaledHh)};
  else
    Area = {add(base.Left, -int64_t{hw}), add(base.Top, -int64_t{hh}), add(base.Right, scaledHw),
            add(base.Bottom, scaledHh)};

  PosLeft = StartPosition(PosLeftType, PosLeft, Area.Left, Area.Right);
  PosTop = StartPosition(PosTopType, PosTop, Area.Top, Area.Bottom);

  BounceDirX = RandomSign();
  BounceDirY = RandomSign();
  switch (InitialDir) {
    case 1:
      BounceDirX = -1;
      break;
    case 2:
      BounceDirX = 1;
      break;
    case 3:
      BounceDirY = -1;
      break;
    case 4:
      BounceDirY = 1;
      break;
    case 5:
      BounceDirX = -1;
      BounceDirY = -1;
      break;
    case 6:
      BounceDirX = 1;
      BounceDirY = -1;
      break;
    case 7:
      BounceDirX = -1;
      BounceDirY = 1;
      break;
    case 8:
      BounceDirX = 1;
      BounceDirY = 1;
      break;
    default:
      break;
  }
  StartDirX = WanderDirX = BounceDirX;
  StartDirY = WanderDirY = BounceDirY;

  ScaleX = static_cast<double>(DisplayRect.Right) / PictureSize.Width;
  ScaleY = static_cast<double>(DisplayRect.Bottom) / PictureSize.Height;

  PosX = BounceX = WanderX = PosLeft;
  PosY = BounceY = WanderY = PosTop;
  MotionRate = ClampToInt32(static_cast<int64_t>(MotionSpeed) * 10);
}

void TAnimObject::AdvanceWalkers() {
  const double l = Area.Left, t = Area.Top, r = Area.Right, b = Area.Bottom;
  const double rate = MotionRate;
  BounceX += Random(1000) * rate * BounceDirX / 100000.0;
  BounceY += Random(1000) * rate * BounceDirY / 100000.0;
  if (l >= BounceX) BounceDirX = 1;
  if (t >= BounceY) BounceDirY = 1;
  if (r <= BounceX) BounceDirX = -1;
  if (b <= BounceY) BounceDirY = -1;

  WanderX += Random(WanderRangeX) * rate * WanderDirX / 100000.0;
  WanderY += Random(WanderRangeY) * rate * WanderDirY / 100000.0;
  if (WanderSteps < INT32_MAX) ++WanderSteps;
  if (l >= WanderX || r <= WanderX || t >= WanderY || b <= WanderY) WanderSteps = WanderLimit;
  if (WanderSteps >= WanderLimit) {
    if (Random(10) == 0) WanderDirX = RandomSign();
    WanderDirY = Random(3) - 1;
    if (l >= WanderX) WanderDirX = 1;
    if (r <= WanderX) WanderDirX = -1;
    if (t >= WanderY) WanderDirY = 1;
    if (b <= WanderY) WanderDirY = -1;
    WanderLimit = Random(300) + 50;
    WanderRangeX = Random(800) + 200;
    WanderRangeY = Random(1000);
    WanderSteps = 0;
  }
  // The ellipse angle is StepCount * MotionRate; the count stops at its
  // largest value rather than wrapping after 2^31 steps.
  if (StepCount < INT32_MAX) ++StepCount;
}

void TAnimObject::Step() {
  TTickClock& clock = FEnvironment.TheClock();
  const auto elapsedAtLeast = [&](int64_t seconds) {
    return static_cast<int64_t>(TicksSince(ShowTick, clock.GetTickCount())) >= seconds * 1000;
  };
  if (!Visible && ShowTick != kNever && elapsedAtLeast(DisplaySec)) Visible = true;
  if (Visible && DisplayDurationType == 1 && ShowTick != kNever &&
      elapsedAtLeast(static_cast<int64_t>(DisplaySec) + DisplayDurationSec)) {
    Visible = false;
    if (Redisplay) {
      if (ResetPos) Initialize();
      ShowTick = clock.GetTickCount();
    } else {
      ShowTick = kNever;
    }
  }
  if (!Visible) return;

  AdvanceWalkers();
  const int32_t old = ScreenLeft();
  const double l = Area.Left, t = Area.Top, r = Area.Right, b = Area.Bottom;
  const double cx = Area.Left + static_cast<double>(Half(static_cast<int64_t>(Area.Right) - Area.Left));
  const double cy = Area.Top + static_cast<double>(Half(static_cast<int64_t>(Area.Bottom) - Area.Top));
  switch (Motion) {
    case 1:
      PosX = WanderX;
      PosY = WanderY;
      break;
    case 2:
      PosX = BounceX;
      PosY = BounceY;
      break;
    case 3:
      PosX = BounceX;
      break;
    case 4:
      PosY = BounceY;
      break;
    case 5:
      PosX = BounceDirX == StartDirX ? BounceX : l + r - BounceX;
      break;
    case 6:
      PosY = BounceDirY == StartDirY ? BounceY : t + b - BounceY;
      break;
    case 7: {
      const double degrees = -static_cast<double>(StepCount) * MotionRate / 1000.0;
      const double a = degrees * std::numbers::pi / 180.0;
      const double rx = static_cast<double>(Half(static_cast<int64_t>(Area.Right) - Area.Left)) - Half(PicWidth);
      const double ry = static_cast<double>(Half(static_cast<int64_t>(Area.Bottom) - Area.Top)) - Half(PicHeight);
      PosX = std::sin(a) * rx + cx;
      PosY = std::cos(a) * ry + cy;
      break;
    }
    case 9:
      PosX = PosX + (Random(9) - 4) * static_cast<double>(MotionRate) / 1000.0;
      PosY = PosY + (Random(9) - 4) * static_cast<double>(MotionRate) / 1000.0;
      break;
    default:
      break;
  }

  Flipped = FacingFlipped(ObjFacing, DirFlip, old, ScreenLeft(), Flipped);
}

bool FacingFlipped(uint8_t objFacing, bool dirFlip, int32_t old, int32_t now, bool wasFlipped) {
  if (objFacing == 1) return dirFlip && (now < old || (now == old && wasFlipped));
  if (objFacing == 0) return dirFlip && (now > old || (now == old && wasFlipped));
  return wasFlipped;
}

int32_t TAnimObject::ScreenLeft() const { return RoundToInt32(ScaleX * (PosX - PicWidth / 2.0)); }
int32_t TAnimObject::ScreenTop() const { return RoundToInt32(ScaleY * (PosY - PicHeight / 2.0)); }

uint32_t TAnimObject::MasterAlpha() const {
  // Exact in 64 bits: Opacity * 2550 / 100 rounded to even, then its low byte.
  const int64_t v = static_cast<int64_t>(Opacity) * 2550;
  int64_t q = v / 100, rem = v % 100;
  if (rem < 0) {
    rem += 100;
    --q;
  }
  if (rem > 50 || (rem == 50 && (q & 1) != 0)) ++q;
  return static_cast<uint32_t>(q) & 0xFFu;
}

void TAnimObject::PublishPictures(std::shared_ptr<TPictureSet> pictures) {
  std::shared_ptr<TPictureSet> old;
  {
    std::lock_guard<std::mutex> guard(FPictureLock);
    old = std::exchange(FPictures, std::move(pictures));
  }
  // The old set is released here or by the render thread when it has drawn it.
}

std::shared_ptr<const TPictureSet> TAnimObject::Pictures() const {
  std::lock_guard<std::mutex> guard(FPictureLock);
  return FPictures;
}

void TAnimObject::GetDrawState(TObjectDrawState& state) {
  std::shared_ptr<TPictureSet> pictures;
  {
    std::lock_guard<std::mutex> guard(FPictureLock);
    pictures = FPictures;
  }
  // Pending GIF frames are painted even while hidden, so the animation keeps time.
  if (BeforeDraw(*pictures)) pictures->MirrorStale = true;
  state.Visible = Visible;
  if (!state.Visible) {
    state.Picture.reset();
    return;
  }
  const int32_t left = ScreenLeft(), top = ScreenTop();
  const double scaleX = ScaleX, scaleY = ScaleY;
  const int32_t picW = PicWidth, picH = PicHeight;
  state.FrameRect = {left, top, RoundToInt32(left + picW * scaleX * WidthSize / 100.0),
                     RoundToInt32(top + picH * scaleY * HeightSize / 100.0)};
  if (Flipped) {
    // Only the render thread touches a published set, so the mirror is rebuilt here.
    if (pictures->MirrorStale) {
      MirrorInto(*pictures->Picture, *pictures->MirrorBuffer);
      pictures->MirrorStale = false;
    }
    state.Picture = pictures->MirrorBuffer;
  } else {
    state.Picture = pictures->Picture;
  }
  state.KeyApplies = pictures->KeyApplies;
  state.KeyColor = pictures->KeyColor;
  state.MasterAlpha = pictures->MasterAlpha;
  state.Filter = pictures->Filter;
}

// ---------------------------------------------------------------------------
// Pictures

std::string TAnimImgObject::ResolveFilename() {
  if (!Filename.empty() && FileExists(Filename)) return Filename;
  // Only the bare name goes on, so the lookup stays inside the images folder.
  const std::string name = ExtractFileName(Filename);
  if (!IsSafeBareName(name)) return {};
  Filename = FEnvironment.TheImagesFolder();
  Filename += name;
  return FileExists(Filename) ? Filename : std::string();
}

TImgObject::~TImgObject() { EndWorker(); }

void TImgObject::LoadFromParsed(std::shared_ptr<const TIniText> params) {
  const TIniText& p = *params;
  const std::string s = SectionName();
  Filename = p.ReadString(s, "Filename", Filename);
  Transparent = p.ReadBool(s, "Transparent", true);
  TransparentType = p.ReadUInt8(s, "TransparentType", 1);
  TransparentColor = p.ReadInteger(s, "TransparentColor", TransparentColor);
  LoadFromParsedCommon(std::move(params));
}

void TImgObject::LoadFromText(std::string_view text) { LoadFromParsed(std::make_shared<TIniText>(text)); }

void TImgObject::LoadPicture(const std::string& fileName) {
  if (!FileExists(fileName)) return;
  auto pictures = std::make_shared<TPictureSet>();
  pictures->Picture = std::make_shared<TBitmap32>(DecodePictureFile(fileName));
  const TBitmap32& picture = *pictures->Picture;
  if (TransparentType == 2)
    KeyColor = Colour32(TransparentColor);
  else
    KeyColor = picture.Empty() ? 0 : picture.Pixel(0, picture.Height() - 1);
  pictures->MirrorBuffer = std::make_shared<TBitmap32>();
  MirrorInto(picture, *pictures->MirrorBuffer);
  pictures->KeyColor = KeyColor;
  pictures->KeyApplies = Transparent;
  pictures->MasterAlpha = MasterAlpha();
  pictures->Filter = TResampleFilter::Draft;
  PicWidth = picture.Width();
  PicHeight = picture.Height();
  PublishPictures(std::move(pictures));
}

void TImgObject::Initialize() {
  const std::string file = ResolveFilename();
  if (file.empty()) return;
  try {
    LoadPicture(file);
  } catch (const std::exception& e) {
    throw EObjectError(e.what());
  }
  InitializeBase();
}

std::string TImgObject::SaveParams() {
  std::string text = SaveCommonParams();
  AddKey(text, "ObjType", std::string("IMG"));
  AddKey(text, "Filename", Filename);
  AddKey(text, "Transparent", BoolText(Transparent));
  AddKey(text, "TransparentType", TransparentType);
  AddKey(text, "TransparentColor", TransparentColor);
  text += "\r\n";
  Params = std::make_shared<TIniText>(text);
  return text;
}

TGifObject::~TGifObject() {
  // The worker ends first, so that no re-initialisation can start a new
  // animation after the last one was stopped.
  EndWorker();
  StopAnimation();
}

void TGifObject::LoadFromParsed(std::shared_ptr<const TIniText> params) {
  const TIniText& p = *params;
  const std::string s = SectionName();
  Filename = p.ReadString(s, "Filename", Filename);
  AnimSpeed = p.ReadInteger(s, "AnimSpeed", 10);
  Transparent = p.ReadBool(s, "Transparent", true);
  TransparentType = p.ReadUInt8(s, "TransparentType", 0);
  TransparentColor = p.ReadInteger(s, "TransparentColor", TransparentColor);
  RefreshFrame = p.ReadBool(s, "RefreshFrame", false);
  LoadFromParsedCommon(std::move(params));
}

void TGifObject::LoadFromText(std::string_view text) { LoadFromParsed(std::make_shared<TIniText>(text)); }

void TGifObject::StopAnimation() {
  const std::shared_ptr<const TPictureSet> pictures = Pictures();
  if (pictures->Animation) pictures->Animation->Stop();
  Animating = false;
}

void TGifObject::Stop() {
  // The worker is paused first so that it cannot start a new animation after
  // this one was stopped.
  TAnimObject::Stop();
  if (Animating) StopAnimation();
}

namespace {

// The index of a Windows colour value (0x00BBGGRR) in the global colour
// table, or -1.
int32_t FindColorIndex(const TGifImage& gif, uint32_t color) {
  for (size_t i = 0; i < gif.GlobalColors.size(); ++i)
    if (gif.GlobalColors[i].ColorRef() == color) return static_cast<int32_t>(i);
  return -1;
}

}  // namespace

bool TGifObject::LoadPicture(const std::string& fileName) {
  if (!FileExists(fileName)) return false;
  StopAnimation();
  try {
    const auto bytes = ReadWholeFile(fileName, size_t{256} << 20);
    if (!bytes) return false;
    auto gif = std::make_shared<TGifImage>(DecodeGif(*bytes));

    // The colour TransparentType names, as an index of the global table. Type
    // 1 takes the first frame's pixel in the left column, on the row given by
    // the height of the frame being edited; a row below the first frame is
    // read from its last row.
    auto keyIndexFor = [&](const TGifFrame& edited) -> int32_t {
      if (TransparentType == 2) return FindColorIndex(*gif, static_cast<uint32_t>(TransparentColor));
      const TGifFrame& first = gif->Frames.front();
      if (first.Width <= 0 || first.Height <= 0) return -1;
      const int64_t row = std::clamp<int64_t>(int64_t{edited.Height} - 1, 0, first.Height - 1);
      const size_t at = static_cast<size_t>(row * first.Width);
      if (at >= first.Pixels.size()) return -1;
      const auto& colors = first.ActiveColors(gif->GlobalColors);
      const uint8_t index = first.Pixels[at];
      if (index >= colors.size()) return -1;
      return FindColorIndex(*gif, colors[index].ColorRef());
    };
    for (TGifFrame& frame : gif->Frames) {
      const size_t active = frame.ActiveColors(gif->GlobalColors).size();
      for (TGifGraphicControl& control : frame.Controls) {
        control.TransparentFlag = Transparent;
        // Type 3 and above leave the stored index, with the flag from Transparent.
        if (TransparentType == 1 || TransparentType == 2) {
          const int32_t keyIndex = keyIndexFor(frame);
          if (keyIndex >= 0)
            control.TransparentIndex = static_cast<size_t>(keyIndex) < active ? static_cast<uint8_t>(keyIndex) : 0;
          else
            control.TransparentFlag = false;
        }
        if (RefreshFrame) control.Disposal = 2;
      }
    }

    const int32_t speed = GifAnimationSpeed(AnimSpeed);
    std::shared_ptr<TPictureSet> pictures = NewPictures(*gif);
    KeyColor = kGifBackdrop;
    GifImage = gif;
    // The first frame is painted before the pictures are published, so the
    // render thread never sees a half-painted picture.
    pictures->Animation =
        std::make_unique<TGifAnimation>(gif, pictures->Picture, speed, FEnvironment.TheClock(), FEnvironment.Threaded);
    pictures->Animation->Start();
    Animating = true;
    PicWidth = gif->ScreenWidth;
    PicHeight = gif->ScreenHeight;
    PublishPictures(std::move(pictures));
    return true;
  } catch (const std::exception&) {
    // A GIF that cannot be decoded keeps what the object had.
    return false;
  }
}

void TGifObject::Initialize() {
  const std::string file = ResolveFilename();
  if (file.empty()) return;
  const bool loaded = LoadPicture(file);
  InitializeBase();
  if (!GifImage || GifImage->Frames.empty()) throw EObjectError("the GIF has no frame to draw: " + Filename);
  if (!loaded) {
    // The new decode failed but an earlier one stands: its first frame is
    // drawn again, into a fresh picture so that nothing the render thread may
    // be drawing is touched.
    std::shared_ptr<TPictureSet> pictures = NewPictures(*GifImage);
    TGifComposer(GifImage).PaintFrame(*pictures->Picture, 0);
    PublishPictures(std::move(pictures));
  }
}

std::shared_ptr<TPictureSet> TGifObject::NewPictures(const TGifImage& gif) const {
  auto pictures = std::make_shared<TPictureSet>();
  pictures->Picture = std::make_shared<TBitmap32>(gif.ScreenWidth, gif.ScreenHeight);
  pictures->Picture->Clear(kGifBackdrop);
  pictures->MirrorBuffer = std::make_shared<TBitmap32>(gif.ScreenWidth, gif.ScreenHeight);
  pictures->MirrorStale = true;  // the first frame is painted before it is drawn
  pictures->KeyColor = kGifBackdrop;
  pictures->KeyApplies = true;
  pictures->MasterAlpha = MasterAlpha();
  pictures->Filter = TResampleFilter::Nearest;
  return pictures;
}

bool TGifObject::BeforeDraw(TPictureSet& pictures) { return pictures.Animation && pictures.Animation->PaintPending(); }

std::string TGifObject::SaveParams() {
  std::string text = SaveCommonParams();
  AddKey(text, "ObjType", std::string("GIF"));
  AddKey(text, "Filename", Filename);
  AddKey(text, "AnimSpeed", AnimSpeed);
  AddKey(text, "Transparent", BoolText(Transparent));
  AddKey(text, "TransparentType", TransparentType);
  AddKey(text, "TransparentColor", TransparentColor);
  AddKey(text, "RefreshFrame", BoolText(RefreshFrame));
  text += "\r\n";
  Params = std::make_shared<TIniText>(text);
  return text;
}

// ---------------------------------------------------------------------------
// The collection

TAnimObjects::TAnimObjects(TObjectEnvironment environment)
    : FEnvironment(std::make_unique<TObjectEnvironment>(std::move(environment))) {}

TAnimObjects::~TAnimObjects() { Clear(); }

void TAnimObjects::Add(std::unique_ptr<TAnimObject> object) {
  object->Index = Count();
  FItems.push_back(std::move(object));
}

void TAnimObjects::Clear() {
  // In order from the first object; each ends its worker before its pictures go.
  for (auto& item : FItems) item.reset();
  FItems.clear();
}

void TAnimObjects::LoadFromText(std::string_view text) {
  Clear();
  auto params = std::make_shared<const TIniText>(text);
  const size_t sections = params->Sections().size();
  for (size_t n = 0; n < sections && Count() < kMaxObjects; ++n) {
    const std::string section = ObjectSectionName(static_cast<int>(n));
    const std::optional<std::string> type = params->ReadValue(section, "ObjType");
    if (!type) continue;
    // The type is compared exactly; only section and key names ignore case.
    if (*type == "GIF") {
      Add(std::make_unique<TGifObject>(*FEnvironment));
      FItems.back()->LoadFromParsed(params);
    }
    if (*type == "IMG") {
      Add(std::make_unique<TImgObject>(*FEnvironment));
      FItems.back()->LoadFromParsed(params);
    }
  }
}

std::string TAnimObjects::ObjectFileName(int index) const {
  const auto* object = dynamic_cast<const TAnimImgObject*>(FItems.at(static_cast<size_t>(index)).get());
  return object != nullptr ? object->Filename : std::string();
}

void TAnimObjects::SetObjectFileName(int index, const std::string& fileName) {
  if (auto* object = dynamic_cast<TAnimImgObject*>(FItems.at(static_cast<size_t>(index)).get()))
    object->Filename = fileName;
}

void TAnimObjects::StepObjects() {
  for (auto& item : FItems) item->Worker->StepByHand();
}

TObjectCollectionFactory AnimObjectsFactory(TObjectEnvironment environment) {
  return [environment] { return std::make_unique<TAnimObjects>(environment); };
}

}  // namespace veldra
