#include "objects/uSceneSession.h"

#include <algorithm>
#include <utility>

#include "core/uReport.h"
#include "objects/uAnimObjects.h"
#include "package/uProject.h"
#include "platform/uFileSys.h"

namespace veldra {

TSceneSession::TSceneSession(const std::string& programPath, TSceneSessionOptions options)
    : FOptions(std::move(options)) {
  TPackageReader package(programPath);
  Open(package);
}

TSceneSession::TSceneSession(TPackageReader& package, TSceneSessionOptions options) : FOptions(std::move(options)) {
  Open(package);
}

void TSceneSession::Open(TPackageReader& package) {
  FProject = std::make_unique<TProject>(AnimObjectsFactory(FOptions.Objects));
  FFiles = ExtractPackage(package, *FProject, FOptions.WithMusic, FOptions.FolderOverride);
  TTickClock& clock = FOptions.Clock != nullptr ? *FOptions.Clock : FOptions.Objects.TheClock();
  FEngine = std::make_unique<TAnimEngine>(clock, FOptions.Reseed);
}

TSceneSession::~TSceneSession() {
  try {
    ReleaseScene();
    if (!RemoveExtractedFiles(FFiles) && FOptions.FolderLeft)
      FOptions.FolderLeft("Unable to remove folder " + FFiles.PackageFolder);
  } catch (...) {
    ReportCurrentException(FOptions.CleanUpStep);
  }
}

bool TSceneSession::HasPicture() const { return FProject && FProject->Picture && !FProject->Picture->Empty(); }

bool TSceneSession::Fit(bool proportional, int32_t width, int32_t height, TMapFit mapFit) {
  const bool fitted = FitPicture(proportional, *FProject, width, height, mapFit);
  // The map kept at its own size is read scaled while the engine builds its
  // one-byte area index, so no full-size 32-bit map is ever made.
  if (mapFit == TMapFit::Keep) FEngine->SetAreaMapScaled(fitted);
  return fitted;
}

void TSceneSession::SetSpeed(int32_t percent) { FProject->SetSpeed(percent); }

void TSceneSession::StartScene(TWeatherChoice weather) { FEngine->StartScene(*FProject, weather); }

void TSceneSession::DeleteUnpacked(const std::string& path) {
  const std::vector<std::string>& created = FFiles.CreatedFiles;
  if (!path.empty() && std::find(created.begin(), created.end(), path) != created.end()) DeleteFileAt(path);
}

void TSceneSession::ReleaseScene() {
  // The engine borrows the project's pictures and objects, so it goes first;
  // the project's collection then ends the objects' workers before it frees
  // any picture.
  FEngine.reset();
  FProject.reset();
}

}  // namespace veldra
