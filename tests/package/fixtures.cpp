/*
 * Builds the byte-level fixtures the package tests share: one-colour JPEGs, a small project that
 * loads, printable filler that stands for the player with a package appended after it, and helpers
 * that write, read, list and inspect files. The file helpers throw std::runtime_error when a path
 * cannot be opened, so a broken fixture fails the test at once. TScopedEnv keeps a variable's
 * earlier state and restores it on destruction.
 */
#include "package/fixtures.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "core/uJpegCodec.h"

namespace veldra::test {

TBytes TinyJpeg(int32_t width, int32_t height, uint32_t color) {
  TBitmap32 b(width, height);
  // The top byte is forced to 0xFF, so the picture is opaque whatever the caller passes above
  // 0xRRGGBB.
  b.Clear(0xFF000000u | color);
  return EncodeJpeg(b, 90);
}

TProjectFileData MinimalProject() {
  TProjectFileData d;
  d.Title = "Lake";
  d.Description = "A quiet lake";
  d.ThumbnailJpeg = TinyJpeg(2, 1);
  d.PictureJpeg = TinyJpeg(4, 3);
  // 4 x 3 map: run of 2 pixels of code 1, 3 of code 2, 1 of code 3, then 6 of code 0.
  d.AreaMapData = {4, 3, 21, 32, 13, 60};
  d.SingleSound = "<NO SOUND>";
  return d;
}

TBytes Bytes(const std::string& text) { return TBytes(text.begin(), text.end()); }
std::string Text(const TBytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

TBytes PlayerBytes(size_t size) {
  TBytes b(size);
  // Printable filler: the marker's first stored byte never occurs in it.
  for (size_t i = 0; i < size; ++i) b[i] = static_cast<uint8_t>('a' + i % 26);
  return b;
}

TBytes PlayerWithPackage(const TBytes& package) {
  TBytes b = PlayerBytes();
  b.insert(b.end(), package.begin(), package.end());
  return b;
}

void WriteFileBytes(const std::string& path, const TBytes& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (!f) throw std::runtime_error("cannot write fixture " + path);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TBytes ReadFileBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) throw std::runtime_error("cannot read " + path);
  return TBytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  // lstat does not follow a final link, so a link to a regular file counts as not regular.
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::vector<std::string> ListFolder(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(path)) names.push_back(e.path().filename().string());
  // directory_iterator order is unspecified; sorting lets tests compare against a fixed vector.
  std::sort(names.begin(), names.end());
  return names;
}

unsigned ModeOf(const std::string& path) {
  struct stat st {};
  // ~0u has bits above 07777 set, so it cannot be mistaken for a real mode and marks a path that
  // could not be read.
  if (::lstat(path.c_str(), &st) != 0) return ~0u;
  return static_cast<unsigned>(st.st_mode & 07777);
}

TScopedEnv::TScopedEnv(const char* name, const std::string& value) : FName(name) {
  // The old value is copied into a string at once, because a later setenv may invalidate the
  // pointer getenv returned.
  if (const char* old = std::getenv(name)) FHad = true, FOld = old;
  ::setenv(name, value.c_str(), 1);
}

TScopedEnv::~TScopedEnv() {
  // A variable that was absent before is removed, not left set.
  if (FHad)
    ::setenv(FName.c_str(), FOld.c_str(), 1);
  else
    ::unsetenv(FName.c_str());
}

}  // namespace veldra::test
