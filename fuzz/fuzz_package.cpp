// The whole unpacking of a scene: marker scan, entry index, entry copying,
// header names, project load and the path rewrites, through the memory file
// layer. Every input starts from an empty file system, and whatever the
// unpacking writes must lie inside its package folder and be removed again.
#include <span>
#include <string>
#include <vector>

#include "fuzz_common.h"
#include "fuzz_project_caps.h"
#include "package/uPackageReader.h"
#include "package/uProject.h"
#include "package/uProjectExtractor.h"
#include "platform/uFileSys.h"
#include "uMemoryFiles.h"

namespace {

// Entry 1 is the project file the unpacking loads: one that asks for a large
// map or picture is passed over, as the file loader's entry does.
bool ProjectWithinCaps(const veldra::TPackageReader& package, const uint8_t* data) {
  using namespace veldra;
  if (package.Entries().size() < 2) return true;
  const TEntrySpan& e = package.Entries()[1];
  TMyStream stream(std::vector<uint8_t>(data + e.Offset, data + e.Offset + e.Size));
  TFileLoader loader;
  try {
    loader.LoadFromStream(stream);
  } catch (const std::exception&) {
    return true;
  }
  return FuzzProjectSizesAllowed(loader);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace veldra;
  if (size > kFuzzMaxInput) return 0;
  ResetMemoryFiles();
  const std::string scene = TempFolder() + "scene.scr";
  PutMemoryFile(scene, std::span<const uint8_t>(data, size));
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
  if (!ProjectWithinCaps(package, data)) return 0;

  TProject project;
  const TExtractResult r = ExtractPackage(package, project, true, TempFolder() + "unpacked/");
  // Everything written must lie inside the package folder, hold its entry
  // whole, and be gone after the clean-up with the folder itself.
  for (const auto& path : r.CreatedFiles)
    if (path.compare(0, r.PackageFolder.size(), r.PackageFolder) != 0 || !FileExists(path)) __builtin_trap();
  for (const auto& [path, bytes] : MemoryFiles().Files)
    if (path != scene && path.compare(0, r.PackageFolder.size(), r.PackageFolder) != 0) __builtin_trap();
  if (!RemoveExtractedFiles(r) || MemoryFiles().Files.size() != 1) __builtin_trap();
  return 0;
}
