// The project-file reader, then the project load the players run on it (run
// list, pictures, sounds, objects and build settings), through the memory
// file layer. The reader runs first on its own, so that inputs asking for a
// large map or picture are passed over before anything is decoded.
#include <vector>

#include "fuzz_common.h"
#include "fuzz_project_caps.h"
#include "package/uFileLoader.h"
#include "package/uProject.h"
#include "platform/uFileSys.h"
#include "uMemoryFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace veldra;
  if (size > kFuzzMaxInput) return 0;
  TMyStream stream(std::vector<uint8_t>(data, data + size));
  TFileLoader loader;
  try {
    loader.LoadFromStream(stream);
  } catch (const std::exception&) {
    return 0;
  }
  if (!FuzzProjectSizesAllowed(loader)) return 0;

  static const std::string path = (ResetMemoryFiles(), TempFolder() + "project.qvp");
  PutMemoryFile(path, std::span<const uint8_t>(data, size));
  TProject project;
  // What the reader took, the project holds: a load that fails only after
  // the reader succeeded fails in a decoder, never on the texts.
  if (project.LoadFromFile(path) && project.Title != loader.Title) __builtin_trap();
  return 0;
}
