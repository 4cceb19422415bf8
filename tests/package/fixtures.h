// Fixture builders for the package tests: tiny JPEGs, project files with
// chosen fields, packages appended to a stand-in player file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "package/uProjectWriter.h"
#include "support/temp_folder.h"

namespace veldra::test {

using TBytes = std::vector<uint8_t>;

// A w x h JPEG of one colour (0xRRGGBB).
TBytes TinyJpeg(int32_t width = 4, int32_t height = 3, uint32_t color = 0x3366CC);

// A project that loads: 4x3 picture, 2x1 thumbnail, a 4x3 area map of one
// run of each code 1..3 plus the rest code 0, reader-default waves, no sound,
// no weather, no objects, empty build settings.
TProjectFileData MinimalProject();

TBytes Bytes(const std::string& text);
std::string Text(const TBytes& bytes);

// Bytes that stand for the player itself, ahead of the package: long enough
// to span several read chunks, and free of the package marker.
TBytes PlayerBytes(size_t size = 2500);
// The player bytes followed by the package.
TBytes PlayerWithPackage(const TBytes& package);

void WriteFileBytes(const std::string& path, const TBytes& bytes);
TBytes ReadFileBytes(const std::string& path);
bool IsRegularFile(const std::string& path);
// Names in a folder (not recursive), sorted.
std::vector<std::string> ListFolder(const std::string& path);
// Permission bits of a file or folder, without following a final link.
unsigned ModeOf(const std::string& path);

// A fresh folder below the system temporary folder, removed on destruction.
using TTempFolder = testsupport::TTempFolder;

// Sets an environment variable for the life of the object, then restores it.
class TScopedEnv {
 public:
  TScopedEnv(const char* name, const std::string& value);
  ~TScopedEnv();
  TScopedEnv(const TScopedEnv&) = delete;
  TScopedEnv& operator=(const TScopedEnv&) = delete;

 private:
  std::string FName;
  bool FHad = false;
  std::string FOld;
};

}  // namespace veldra::test
