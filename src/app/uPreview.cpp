#include "app/uPreview.h"

#include <exception>
#include <memory>

#include "app/uEntry.h"
#include "config/uSettings.h"
#include "core/uPaths.h"
#include "core/uRandom.h"
#include "core/uReport.h"
#include "objects/uSceneSession.h"
#include "package/uPackageReader.h"
#include "package/uProject.h"
#include "package/uProjectExtractor.h"
#include "platform/uFileSys.h"

namespace veldra {
namespace {

// No pause between the tests, but the wait ends when the handle stops naming
// a window, so a preview window that goes away never hangs us.
bool WaitUntilVisible(TPreviewHost& host, TWindowHandle window) {
  while (!host.IsWindowVisible(window)) {
    if (!host.IsWindow(window)) return false;
    host.ProcessMessages();
  }
  return true;
}

// The scene opened, fitted to the window and started; null when the program
// carries no scene or it cannot start (reported).
std::unique_ptr<TSceneSession> StartPreviewScene(const std::string& programPath, const std::string& packageFolder,
                                                 int32_t width, int32_t height, TTickClock* clock) {
  try {
    TSceneSessionOptions options;
    options.FolderOverride = packageFolder;
    options.Clock = clock;
    options.Reseed = [] { Randomize(); };
    options.CleanUpStep = "preview clean-up";
    auto scene = std::make_unique<TSceneSession>(programPath, std::move(options));
    if (!scene->HasPicture()) return nullptr;
    // The whole window, whatever the picture's proportions, as the still preview draws it.
    scene->Fit(false, width, height, TMapFit::Keep);
    scene->SetSpeed(ReadSettings(SettingsReadPath(programPath), false).Speed);
    scene->StartScene();
    return scene;
  } catch (const std::exception&) {
    ReportCurrentException("preview start");
    return nullptr;
  }
}

}  // namespace

void RunPreviewMode(const std::string& windowArg, const std::string& programPath, const std::string& tempFolder,
                    TPreviewHost& host) {
  const TWindowHandle window = StrToInt(windowArg);
  if (!WaitUntilVisible(host, window)) return;
  int32_t width = 0;
  int32_t height = 0;
  host.WindowSize(window, width, height);

  // The project file is written only for the load and removed on every way
  // out; the temporary folder is the user's own.
  const std::string projectFile = tempFolder + kPreviewProjectFile;
  struct TRemove {
    const std::string& Path;
    ~TRemove() { DeleteFileAt(Path); }
  } remove{projectFile};
  ExtractEntries(programPath, {std::string(), projectFile});

  TProject project;
  project.LoadFromFile(projectFile);
  if (project.Picture && !project.Picture->Empty() && width > 0 && height > 0)
    host.DrawStretched(window, *project.Picture, width, height);
}

void RunLivePreview(const std::string& windowArg, const std::string& programPath, const std::string& packageFolder,
                    TLivePreviewHost& host, TTickClock* clock) {
  const TWindowHandle window = StrToInt(windowArg);
  if (!WaitUntilVisible(host, window)) return;
  int32_t width = 0;
  int32_t height = 0;
  host.WindowSize(window, width, height);
  if (width <= 0 || height <= 0 || !host.OpenSurface(window, width, height)) return;

  const std::unique_ptr<TSceneSession> scene = StartPreviewScene(programPath, packageFolder, width, height, clock);
  TAnimEngine* engine = scene ? scene->Engine() : nullptr;
  if (engine)
    host.ShowFrame(*scene->Project()->Picture);
  else if (!TPackageReader(programPath).Found())
    host.ShowText(kNoSceneText);
  while (host.WaitMessages(kLivePreviewFrameMs)) {
    if (!engine) continue;
    try {
      engine->RenderFrame();
      host.ShowFrame(engine->OutputBitmap());
    } catch (const std::exception&) {
      // The last frame stays; the scene does not run on.
      ReportCurrentException("preview frame");
      engine = nullptr;
    }
  }
}

std::string PreviewPackageFolder(const std::string& tempFolder, int64_t processId, const std::string& programPath) {
  const std::string separator = tempFolder.empty() ? std::string("/") : tempFolder.substr(tempFolder.size() - 1);
  return tempFolder + "preview-" + std::to_string(processId) + "-" + ExtractFileName(programPath) + separator;
}

}  // namespace veldra
