// GIF objects ("GIF" sections): an animated GIF whose frames, edited by the
// object's keys, play into the object's picture while the object moves.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "core/uIniText.h"
#include "objects/uGifImage.h"
#include "objects/uObject.h"
#include "objects/uObjectParams.h"

namespace veldra {

class TGifObject : public TAnimImgObject {
 public:
  using TAnimImgObject::TAnimImgObject;

  std::string ClassName() const override { return "TGifObject"; }
  // A GIF that cannot be loaded keeps what the object had (reported); only an
  // object left without any frame to draw fails.
  void Initialize() override;
  void Stop() override;
  std::string SaveParams() override;
  void LoadFromText(std::string_view text) override;
  void LoadFromParsed(std::shared_ptr<const TIniText> params) override;

  // Stops the animation, decodes the file, edits its frames by the keys and
  // starts the new animation; a missing file changes nothing. Throws
  // EObjectError when the file cannot be read or decoded, keeping what the
  // object had (the animation stays stopped).
  void LoadPicture(const std::string& fileName);
  void StopAnimation();

  // The keys of a "GIF" section after the common ones, from "ObjType" on.
  static std::span<const TObjectKey<TGifObject>> Keys();

  std::shared_ptr<const TGifImage> GifImage;
  int32_t AnimSpeed = 0;
  bool Animating = false;
  bool RefreshFrame = false;

 protected:
  bool BeforeDraw(TPictureSet& pictures) override;
  // Pictures of the GIF's logical screen filled with the backdrop, drawn
  // nearest-neighbour with the key always applied.
  std::shared_ptr<TPictureSet> NewPictures(const TGifImage& gif) const;

 private:
  bool HasFrames() const { return GifImage && !GifImage->Frames.empty(); }
};

}  // namespace veldra
