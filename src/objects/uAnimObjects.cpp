#include "objects/uAnimObjects.h"

#include <utility>

#include "objects/uGifObject.h"
#include "objects/uImgObject.h"

namespace veldra {

TAnimObjects::TAnimObjects(TObjectEnvironment environment)
    : FEnvironment(std::make_unique<TObjectEnvironment>(std::move(environment))) {}

TAnimObjects::~TAnimObjects() { Clear(); }

void TAnimObjects::Add(std::unique_ptr<TAnimObject> object) {
  object->Index = Count();
  FItems.push_back(std::move(object));
}

void TAnimObjects::Clear() {
  // A worker may be inside a step that re-initialises its object, touching
  // the leaf class's own members; ending every worker first means no object
  // is ever destroyed under its step, and no picture is released while any
  // worker still runs.
  for (auto& item : FItems) item->Worker->End();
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
