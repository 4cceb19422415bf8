// Still-picture objects ("IMG" sections): one picture file, decoded again at
// every initialisation, drawn with a colour key and the draft filter.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "core/uIniText.h"
#include "objects/uObject.h"
#include "objects/uObjectParams.h"

namespace veldra {

class TImgObject : public TAnimImgObject {
 public:
  using TAnimImgObject::TAnimImgObject;

  std::string ClassName() const override { return "TImgObject"; }
  void Initialize() override;
  std::string SaveParams() override;
  void LoadFromText(std::string_view text) override;
  void LoadFromParsed(std::shared_ptr<const TIniText> params) override;

  // Decodes the file and publishes the new pictures with their key colour; a
  // missing file changes nothing. Throws EObjectError when the file cannot be
  // decoded.
  void LoadPicture(const std::string& fileName);

  // The keys of an "IMG" section after the common ones, from "ObjType" on.
  static std::span<const TObjectKey<TImgObject>> Keys();
};

}  // namespace veldra
