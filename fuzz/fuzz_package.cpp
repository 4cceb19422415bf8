// The whole unpacking of a scene: marker scan, entry index, entry copying,
// header names, project load and the path rewrites, on a file holding the input.
#include <unistd.h>

#include <string>

#include "fuzz_common.h"
#include "package/uPackageReader.h"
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
  TPackageReader package(scene);
  // The index the tool lists and copies from: in order, inside the file, and
  // within the count the package declares.
  int64_t end = package.Found() ? package.Location()->CountOffset + 4 : 0;
  if (package.Entries().size() > static_cast<size_t>(package.EntryCount())) __builtin_trap();
  for (size_t k = 0; k < package.Entries().size(); ++k) {
    const TEntrySpan& e = package.Entries()[k];
    if (e.Index != static_cast<int32_t>(k) || e.Offset != end + 4 || e.Size < 0) __builtin_trap();
    end = e.Offset + e.Size;
    if (end > static_cast<int64_t>(size)) __builtin_trap();
    package.EntryName(e.Index);
  }
  TProject project;
  const TExtractResult r = ExtractPackage(package, project, true, work + "unpacked/");
  // Everything written must lie inside the package folder.
  for (const auto& path : r.CreatedFiles)
    if (path.compare(0, r.PackageFolder.size(), r.PackageFolder) != 0) __builtin_trap();
  RemoveExtractedFiles(r);
  return 0;
}
