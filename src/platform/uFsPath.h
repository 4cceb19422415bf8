// A UTF-8 path as std::filesystem takes it. A path made from a plain
// std::string is read in the ANSI code page on Windows, which cannot hold
// every file name; one made from UTF-8 text is converted to UTF-16 there.
#pragma once

#include <filesystem>
#include <string>

namespace veldra {

inline std::filesystem::path Utf8Path(const std::string& path) {
  return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

}  // namespace veldra
