#include "app/uPreview.h"

#include "app/uEntry.h"
#include "package/uProject.h"
#include "package/uProjectExtractor.h"
#include "platform/uFileSys.h"

namespace veldra {

void RunPreviewMode(const std::string& windowArg, const std::string& programPath, const std::string& tempFolder,
                    TPreviewHost& host) {
  const TWindowHandle window = StrToInt(windowArg);
  // No pause between the tests, but the wait ends when the handle stops
  // naming a window, so a preview window that goes away never hangs us.
  while (!host.IsWindowVisible(window)) {
    if (!host.IsWindow(window)) return;
    host.ProcessMessages();
  }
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

}  // namespace veldra
