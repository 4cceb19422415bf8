/*
 * Reads an "IMG" section's own keys after the common ones, decodes the resolved picture file into
 * a fresh picture set with its mirror already built, chooses the key colour and publishes the set
 * in one swap. Initialize loads the picture before the base steps run.
 */
#include "objects/uImgObject.h"

#include <utility>

#include "objects/uPictureDecoder.h"
#include "platform/uFileSys.h"

namespace veldra {

namespace {

using TStillKey = TObjectKey<TImgObject>;

// Keys are written in this order; "ObjType" is always written as "IMG" and has no setter.
constexpr TStillKey kStillKeys[] = {
    {"ObjType", TKeyType::Text, TKeyMissing::NotRead, 0,
     [](const TImgObject&) -> TKeyValue { return std::string("IMG"); }, nullptr},
    FieldKey<TImgObject, &TImgObject::Filename>("Filename", TKeyMissing::Current),
    FieldKey<TImgObject, &TImgObject::Transparent>("Transparent", TKeyMissing::Default, 1),
    FieldKey<TImgObject, &TImgObject::TransparentType>("TransparentType", TKeyMissing::Default, 1),
    FieldKey<TImgObject, &TImgObject::TransparentColor>("TransparentColor", TKeyMissing::Current),
};

// "TransparentType" 2 takes the key from "TransparentColor"; every other type
// from the picture's bottom-left pixel.
constexpr uint8_t kKeyFromColor = 2;

}  // namespace

std::span<const TObjectKey<TImgObject>> TImgObject::Keys() { return kStillKeys; }

void TImgObject::LoadFromParsed(std::shared_ptr<const TIniText> params) {
  ReadKeys(*this, Keys(), *params, SectionName());
  LoadFromParsedCommon(std::move(params));
}

void TImgObject::LoadFromText(std::string_view text) { LoadFromParsed(std::make_shared<TIniText>(text)); }

void TImgObject::LoadPicture(const std::string& fileName) {
  // A missing file returns before anything is built, so the pictures drawn now stay published.
  if (!FileExists(fileName)) return;
  auto pictures = std::make_shared<TPictureSet>();
  try {
    pictures->Picture = std::make_shared<TBitmap32>(DecodePictureFile(fileName));
    pictures->MirrorBuffer = std::make_shared<TBitmap32>();
    pictures->BuildMirror();
  } catch (...) {
    // Any decode or mirror failure becomes an EObjectError, and nothing is published.
    ThrowLoadError(fileName);
  }
  const TBitmap32& picture = *pictures->Picture;
  // Type 2 converts TransparentColor; any other type keys the pixel at column 0 of the last row,
  // or 0 for an empty picture.
  if (TransparentType == kKeyFromColor)
    KeyColor = Colour32(TransparentColor);
  else
    KeyColor = picture.Empty() ? 0 : picture.Pixel(0, picture.Height() - 1);
  pictures->KeyColor = KeyColor;
  pictures->KeyApplies = Transparent;
  pictures->MasterAlpha = MasterAlpha();
  pictures->Filter = TResampleFilter::Draft;
  PublishPictures(std::move(pictures));
}

void TImgObject::Initialize() {
  const std::string file = ResolveFilename();
  // An unresolved file skips both the load and the base steps.
  if (file.empty()) return;
  LoadPicture(file);
  InitializeBase();
}

std::string TImgObject::SaveParams() {
  std::string text = SaveCommonParams();
  WriteKeys(*this, Keys(), text);
  text += "\r\n";
  // Params becomes a parse of the text just written.
  Params = std::make_shared<TIniText>(text);
  return text;
}

}  // namespace veldra
