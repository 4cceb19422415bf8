#include "objects/uGifObject.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "core/uReport.h"
#include "objects/uGifAnimation.h"
#include "platform/uFileSys.h"

namespace veldra {

namespace {

using TGifKey = TObjectKey<TGifObject>;

constexpr TGifKey kGifKeys[] = {
    {"ObjType", TKeyType::Text, TKeyMissing::NotRead, 0,
     [](const TGifObject&) -> TKeyValue { return std::string("GIF"); }, nullptr},
    FieldKey<TGifObject, &TGifObject::Filename>("Filename", TKeyMissing::Current),
    FieldKey<TGifObject, &TGifObject::AnimSpeed>("AnimSpeed", TKeyMissing::Default, 10),
    FieldKey<TGifObject, &TGifObject::Transparent>("Transparent", TKeyMissing::Default, 1),
    FieldKey<TGifObject, &TGifObject::TransparentType>("TransparentType", TKeyMissing::Default, 0),
    FieldKey<TGifObject, &TGifObject::TransparentColor>("TransparentColor", TKeyMissing::Current),
    FieldKey<TGifObject, &TGifObject::RefreshFrame>("RefreshFrame", TKeyMissing::Default, 0),
};

// "TransparentType": 1 keys the first frame's bottom-left colour, 2 the
// colour "TransparentColor" names; 0 and 3 and above keep the stored index.
constexpr uint8_t kKeyFromPixel = 1, kKeyFromColor = 2;

// The largest GIF file read; larger files fail to load.
constexpr size_t kMaxGifFileBytes = size_t{256} << 20;

// The index of a Windows colour value (0x00BBGGRR) in the global colour
// table, or -1.
int32_t FindColorIndex(const TGifImage& gif, uint32_t color) {
  for (size_t i = 0; i < gif.GlobalColors.size(); ++i)
    if (gif.GlobalColors[i].ColorRef() == color) return static_cast<int32_t>(i);
  return -1;
}

}  // namespace

std::span<const TObjectKey<TGifObject>> TGifObject::Keys() { return kGifKeys; }

void TGifObject::LoadFromParsed(std::shared_ptr<const TIniText> params) {
  ReadKeys(*this, Keys(), *params, SectionName());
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

void TGifObject::LoadPicture(const std::string& fileName) {
  if (!FileExists(fileName)) return;
  StopAnimation();
  try {
    const auto bytes = ReadWholeFile(fileName, kMaxGifFileBytes);
    if (!bytes) throw std::runtime_error("the file cannot be read");
    auto gif = std::make_shared<TGifImage>(DecodeGif(*bytes));

    // The colour TransparentType names, as an index of the global table. Type
    // 1 takes the first frame's pixel in the left column, on the row given by
    // the height of the frame being edited; a row below the first frame is
    // read from its last row.
    auto keyIndexFor = [&](const TGifFrame& edited) -> int32_t {
      if (TransparentType == kKeyFromColor) return FindColorIndex(*gif, static_cast<uint32_t>(TransparentColor));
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
        if (TransparentType == kKeyFromPixel || TransparentType == kKeyFromColor) {
          const int32_t keyIndex = keyIndexFor(frame);
          if (keyIndex >= 0)
            control.TransparentIndex = static_cast<size_t>(keyIndex) < active ? static_cast<uint8_t>(keyIndex) : 0;
          else
            control.TransparentFlag = false;
        }
        if (RefreshFrame) control.Disposal = 2;
      }
    }
    std::shared_ptr<TPictureSet> pictures = NewPictures(*gif);
    KeyColor = kGifBackdrop;
    GifImage = gif;
    // The first frame is painted before the pictures are published, so the
    // render thread never sees a half-painted picture.
    pictures->Animation = std::make_unique<TGifAnimation>(gif, pictures->Picture, GifAnimationSpeed(AnimSpeed),
                                                          FEnvironment.TheClock(), FEnvironment.Threaded);
    pictures->Animation->Start();
    Animating = true;
    PublishPictures(std::move(pictures));
  } catch (...) {
    ThrowLoadError(fileName);
  }
}

void TGifObject::Initialize() {
  const std::string file = ResolveFilename();
  if (file.empty()) return;
  bool loaded = false;
  std::exception_ptr failure;
  try {
    LoadPicture(file);
    loaded = true;
  } catch (const EObjectError&) {
    // An earlier GIF stands in for one that cannot be loaded now; without
    // one, the failure reaches the caller once the base steps have run.
    if (HasFrames())
      ReportCurrentException("GIF object");
    else
      failure = std::current_exception();
  }
  InitializeBase();
  if (failure) std::rethrow_exception(failure);
  if (!HasFrames()) throw EObjectError(SectionName(), file, "the GIF has no frame to draw");
  if (!loaded) {
    // The earlier GIF's first frame is drawn again, into a fresh picture so
    // that nothing the render thread may be drawing is touched.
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
  WriteKeys(*this, Keys(), text);
  text += "\r\n";
  Params = std::make_shared<TIniText>(text);
  return text;
}

}  // namespace veldra
