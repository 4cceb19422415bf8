// The whole unpacking of a scene: marker scan, entry copying, header names,
// project load and the path rewrites, on a file holding the input.
#include <unistd.h>

#include <string>

#include "fuzz_common.h"
#include "package/uProjectExtractor.h"
#include "package/uQVProject.h"
#include "platform/uFileSys.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace veldra;
  if (size > kFuzzMaxInput) return 0;
  static const std::string work = [] {
    std::string w = TempFolder() + "fuzz-package-" + std::to_string(::getpid()) + "/";
    ForcePrivateFolder(w);
    return w;
  }();
  const std::string scene = work + "scene.scr";
  if (!ReplaceFileAtomically(scene, std::span<const uint8_t>(data, size))) __builtin_trap();
  TProject project;
  const TExtractResult r = ExtractPackage(scene, project, true, work + "unpacked/");
  // Everything written must lie inside the package folder.
  for (const auto& path : r.CreatedFiles)
    if (path.compare(0, r.PackageFolder.size(), r.PackageFolder) != 0) __builtin_trap();
  RemoveExtractedFiles(r);
  return 0;
}
