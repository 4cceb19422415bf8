// What the project model needs of its animated objects: build them from the
// objects text, count them, and point each at its picture file. The real
// objects plug in through a factory; without one, a project keeps a plain
// list of the object sections, enough to unpack and describe a scene.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/uIniText.h"

namespace veldra {

class TObjectCollection {
 public:
  virtual ~TObjectCollection() = default;
  // Destroys every object, then builds one per section "Obj" + n whose
  // "ObjType" is exactly "GIF" or "IMG", at most kMaxObjects (uPackageNames.h).
  virtual void LoadFromText(std::string_view text) = 0;
  virtual void Clear() = 0;
  virtual int Count() const = 0;
  virtual std::string ObjectFileName(int index) const = 0;
  virtual void SetObjectFileName(int index, const std::string& fileName) = 0;
  // "TGifObject" or "TImgObject".
  virtual std::string ObjectClassName(int index) const = 0;
};

using TObjectCollectionFactory = std::function<std::unique_ptr<TObjectCollection>()>;

// The section-only collection: one record per object with its class and file name.
class TObjectSectionList : public TObjectCollection {
 public:
  void LoadFromText(std::string_view text) override;
  void Clear() override { FItems.clear(); }
  int Count() const override { return static_cast<int>(FItems.size()); }
  std::string ObjectFileName(int index) const override { return FItems.at(index).FileName; }
  void SetObjectFileName(int index, const std::string& fileName) override { FItems.at(index).FileName = fileName; }
  std::string ObjectClassName(int index) const override { return FItems.at(index).ClassName; }

 private:
  struct TItem {
    std::string ClassName;
    std::string FileName;
  };
  std::vector<TItem> FItems;
};

// The class an objects-text section creates ("TGifObject", "TImgObject"), or
// empty when its "ObjType" is neither "GIF" nor "IMG" (case matters).
std::string ObjectClassForType(std::string_view objType);

// The name of object n's section: "Obj" + n in decimal.
std::string ObjectSectionName(int index);

}  // namespace veldra
