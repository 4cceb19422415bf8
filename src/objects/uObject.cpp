#include "objects/uObject.h"

#include <utility>

#include "core/uPaths.h"
#include "core/uRandom.h"
#include "objects/uObjectParams.h"
#include "package/uObjectCollection.h"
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

}  // namespace

// ---------------------------------------------------------------------------
// Environment, errors, pictures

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

EObjectError::EObjectError(std::string objectName, std::string fileName, std::string_view reason)
    : EBadInput(objectName + ": " + fileName + ": " + std::string(reason)),
      ObjectName(std::move(objectName)),
      FileName(std::move(fileName)),
      Reason(reason) {}

void TPictureSet::BuildMirror() {
  const TBitmap32& picture = *Picture;
  TBitmap32& mirror = *MirrorBuffer;
  if (mirror.Width() != picture.Width() || mirror.Height() != picture.Height())
    mirror.SetSize(picture.Width(), picture.Height());
  const int32_t w = picture.Width();
  for (int32_t y = 0; y < picture.Height(); ++y) {
    const uint32_t* src = picture.Row(y);
    uint32_t* dst = mirror.Row(y);
    for (int32_t x = 0; x < w; ++x) dst[x] = src[w - 1 - x];
  }
  MirrorStale = false;
}

uint32_t Colour32(int32_t color) {
  const uint32_t c = color < 0 ? SystemColorValue(color & 0xFF) : static_cast<uint32_t>(color);
  const uint32_t red = c & 0xFF, green = (c >> 8) & 0xFF, blue = (c >> 16) & 0xFF;
  return 0xFF000000u + (red << 16) + (green << 8) + blue;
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

TAnimObject::~TAnimObject() { Worker->End(); }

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
  ReadKeys(*this, CommonObjectKeys(), *Params, SectionName());
  // Whatever the key holds, objects are always scaled to the frame.
  Scaled = true;
}

std::string TAnimObject::SaveCommonParams() const {
  std::string text = "[";
  text += SectionName();
  text += "]\r\n";
  WriteKeys(*this, CommonObjectKeys(), text);
  return text;
}

std::string TAnimObject::SaveParams() {
  std::string text = SaveCommonParams();
  text += "\r\n";
  Params = std::make_shared<TIniText>(text);
  return text;
}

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
  const int32_t width = pictures->Picture->Width(), height = pictures->Picture->Height();
  {
    const auto publishing = Publishing();
    std::swap(FPictures, pictures);
    PicWidth = width;
    PicHeight = height;
  }
  // The old set is released here, or by the render thread when it has drawn it.
}

std::shared_ptr<const TPictureSet> TAnimObject::Pictures() const {
  const std::lock_guard<std::mutex> guard(FDrawLock);
  return FPictures;
}

void TAnimObject::GetDrawState(TObjectDrawState& state) {
  // One step's values and the pictures, taken together.
  std::shared_ptr<TPictureSet> pictures;
  bool visible = false, flipped = false;
  TRect frameRect;
  {
    const std::lock_guard<std::mutex> guard(FDrawLock);
    pictures = FPictures;
    visible = Visible;
    flipped = Flipped;
    if (visible) frameRect = FrameRect();
  }
  // Pending GIF frames are painted even while hidden, so the animation keeps time.
  if (BeforeDraw(*pictures)) pictures->MirrorStale = true;
  state.Visible = visible;
  if (!visible) {
    state.Picture.reset();
    return;
  }
  state.FrameRect = frameRect;
  if (flipped) {
    // Only the render thread touches a published set, so the mirror is rebuilt here.
    if (pictures->MirrorStale) pictures->BuildMirror();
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
// TAnimImgObject

std::string TAnimImgObject::ResolveFilename() {
  if (!Filename.empty() && FileExists(Filename)) return Filename;
  // Only the bare name goes on, so the lookup stays inside the images folder.
  const std::string name = ExtractFileName(Filename);
  if (!IsSafeBareName(name)) return {};
  Filename = FEnvironment.TheImagesFolder();
  Filename += name;
  return FileExists(Filename) ? Filename : std::string();
}

void TAnimImgObject::ThrowLoadError(const std::string& fileName) const {
  try {
    throw;
  } catch (const EObjectError&) {
    throw;
  } catch (const std::exception& e) {
    // The picture entry point names the file already; the object's error names it once.
    std::string_view reason = e.what();
    const std::string named = fileName + ": ";
    if (reason.starts_with(named)) reason.remove_prefix(named.size());
    throw EObjectError(SectionName(), fileName, reason);
  } catch (...) {
    throw EObjectError(SectionName(), fileName, "unknown failure");
  }
}

}  // namespace veldra
