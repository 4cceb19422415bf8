// One open scene, opened the one way the saver window, the settings dialog's
// preview and the tools all open it: the package unpacked into a folder of its
// own, the project loaded from there with its objects run as the caller says,
// and the engine that animates it. The session owns all three and tears them
// down in the one safe order: the engine (it borrows the project's pictures
// and objects), then the project, whose collection ends the objects' workers
// before any picture is freed, then the unpacked files and, last, their folder.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/uClock.h"
#include "engine/uAnimEngine.h"
#include "engine/uResizer.h"
#include "objects/uObject.h"
#include "package/uPackageReader.h"
#include "package/uProjectExtractor.h"

namespace veldra {

class TProject;

struct TSceneSessionOptions {
  // Unpack here instead of the program's package folder: a tool's scratch
  // folder, or a hack's own beside a saver of the same scene.
  std::string FolderOverride;
  // Read the header's music flag and music file (Files().MusicFlag, MusicPath).
  bool WithMusic = false;
  // How the scene's objects run; the players keep the default (worker
  // threads on the system clock).
  TObjectEnvironment Objects;
  // The engine's clock; the objects' clock when null.
  TTickClock* Clock = nullptr;
  // Runs at every start of the engine, before its jitter tables are drawn:
  // the players reseed from the clock, a seeded render passes its own.
  std::function<void()> Reseed;
  // The tear-down's reports: a failure there is reported under CleanUpStep
  // (core/uReport.h), and a folder that stays is told to FolderLeft as
  // "Unable to remove folder <folder>" (to nobody when it is empty).
  std::string CleanUpStep = "scene clean-up";
  std::function<void(const std::string& message)> FolderLeft;
};

class TSceneSession {
 public:
  // Unpacks the package appended to programPath and loads its project.
  // Throws when the package folder cannot be made; a file without a package or
  // a project that does not load still opens (Files().ProjectLoaded says so),
  // as the players show such a scene black.
  TSceneSession(const std::string& programPath, TSceneSessionOptions options);
  // The same through a reader already open on the program's file.
  TSceneSession(TPackageReader& package, TSceneSessionOptions options);
  // ReleaseScene, then the unpacked files and their folder.
  ~TSceneSession();
  TSceneSession(const TSceneSession&) = delete;
  TSceneSession& operator=(const TSceneSession&) = delete;

  // The unpacked files, the project loaded from them and the engine; project
  // and engine are null after ReleaseScene.
  const TExtractResult& Files() const { return FFiles; }
  TProject* Project() const { return FProject.get(); }
  TAnimEngine* Engine() const { return FEngine.get(); }
  // Whether there is a picture to animate; a package without a project file has none.
  bool HasPicture() const;

  // Before StartScene: fits the picture, its area map and its waves to width x
  // height, keeping the picture's proportions when proportional
  // (engine/uResizer.h). With TMapFit::Keep the engine reads the unfitted map
  // scaled. Returns whether the picture was fitted.
  bool Fit(bool proportional, int32_t width, int32_t height, TMapFit mapFit = TMapFit::Scale);
  // The speed in percent that the next StartScene takes.
  void SetSpeed(int32_t percent);
  // The engine's scene start on the project as it now is: SetProject,
  // Prepare, the weather. Again to restart (the dialog's preview). Throws
  // EObjectError for an object picture that cannot be loaded.
  void StartScene(TWeatherChoice weather = TWeatherChoice::AsScene);

  // Deletes one file this session unpacked; any other path (a sound entry's
  // path may name something the run did not create) is left alone.
  void DeleteUnpacked(const std::string& path);
  // Frees the engine, then the project; the unpacked files stay until the
  // session goes.
  void ReleaseScene();

 private:
  void Open(TPackageReader& package);

  const TSceneSessionOptions FOptions;
  TExtractResult FFiles;
  std::unique_ptr<TProject> FProject;
  std::unique_ptr<TAnimEngine> FEngine;
};

}  // namespace veldra
