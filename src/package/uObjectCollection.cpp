#include "package/uObjectCollection.h"

#include "package/uPackageNames.h"

namespace veldra {

std::string ObjectClassForType(std::string_view objType) {
  if (objType == "GIF") return "TGifObject";
  if (objType == "IMG") return "TImgObject";
  return {};
}

std::string ObjectSectionName(int index) { return "Obj" + std::to_string(index); }

void TObjectSectionList::LoadFromText(std::string_view text) {
  Clear();
  const TIniText ini(text);
  const int sections = static_cast<int>(ini.Sections().size());
  // The player keeps as many objects as the animated collection does.
  for (int n = 0; n < sections && Count() < kMaxObjects; ++n) {
    const std::string section = ObjectSectionName(n);
    const std::string cls = ObjectClassForType(ini.ReadString(section, "ObjType", ""));
    if (cls.empty()) continue;
    // Objects are numbered by position in the list: the i-th created object
    // reads section "Obj" + i, which is what a well-formed text holds anyway.
    const std::string own = ObjectSectionName(Count());
    FItems.push_back({cls, ini.ReadString(own, "Filename", "")});
  }
}

}  // namespace veldra
