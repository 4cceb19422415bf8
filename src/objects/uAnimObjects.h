// The project's animated objects: built from the objects text, one still or
// GIF object per section, owned and destroyed here. The collection ends every
// worker before it destroys any object, so no object class has to.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/uSceneObjects.h"
#include "objects/uObject.h"
#include "package/uObjectCollection.h"
#include "package/uPackageNames.h"

namespace veldra {

// The limit on objects per scene, kMaxObjects, is shared with the packer:
// every object may run a worker thread.

// The objects in creation order; item i has Index i.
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
  // Ends every worker, then destroys the objects from the first to the last.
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
