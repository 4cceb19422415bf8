/*
 * Splits paths at the last backslash, slash or drive colon, then derives names, extensions, case
 * and a trailing delimiter from the pieces; ExtractFileExt works on ExtractFileName's result, so a
 * dot in a folder part never counts as an extension.
 */
#include "core/uPaths.h"

namespace veldra {
namespace {
bool IsSeparator(char c) { return c == '\\' || c == '/' || c == ':'; }
}  // namespace

std::string ExtractFileName(std::string_view path) {
  size_t i = path.size();
  while (i > 0 && !IsSeparator(path[i - 1])) --i;
  return std::string(path.substr(i));
}

std::string ExtractFilePath(std::string_view path) {
  size_t i = path.size();
  while (i > 0 && !IsSeparator(path[i - 1])) --i;
  return std::string(path.substr(0, i));
}

std::string ExtractFileExt(std::string_view path) {
  std::string name = ExtractFileName(path);
  // rfind keeps only the last dot: "a.tar.gz" gives ".gz".
  size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string LowerFileExt(std::string_view path) {
  std::string ext = ExtractFileExt(path);
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ext;
}

std::string UpperAscii(std::string_view text) {
  std::string s(text);
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

std::string IncludeTrailingDelimiter(std::string_view path) {
  std::string s(path);
  // A drive colon is not a delimiter here, so "C:" gains one.
  if (s.empty() || (s.back() != '/' && s.back() != '\\')) s.push_back(PathDelim);
  return s;
}

bool IsSafeBareName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name)
    if (IsSeparator(c) || static_cast<unsigned char>(c) < 32) return false;
  return true;
}

}  // namespace veldra
