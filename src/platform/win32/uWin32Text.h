// Text at the edge of the Windows API: our strings are UTF-8 (paths, messages)
// or Windows-1252 (texts stored in a scene); the system's wide functions take
// UTF-16, so a path whose characters the ANSI code page lacks still works.
#pragma once

#include <windows.h>

#include <limits>
#include <string>
#include <string_view>

namespace veldra {

inline std::wstring MultiByteToWide(UINT codePage, std::string_view text) {
  if (text.empty() || text.size() > static_cast<size_t>(std::numeric_limits<int>::max())) return {};
  const int size = static_cast<int>(text.size());
  const int n = ::MultiByteToWideChar(codePage, 0, text.data(), size, nullptr, 0);
  if (n <= 0) return {};
  std::wstring out(static_cast<size_t>(n), L'\0');
  ::MultiByteToWideChar(codePage, 0, text.data(), size, out.data(), n);
  return out;
}

inline std::wstring Utf8ToWide(std::string_view text) { return MultiByteToWide(CP_UTF8, text); }

// Scene texts (titles) as the scene stores them.
inline std::wstring Win1252ToWide(std::string_view text) { return MultiByteToWide(1252, text); }

inline std::string WideToUtf8(std::wstring_view text) {
  if (text.empty() || text.size() > static_cast<size_t>(std::numeric_limits<int>::max())) return {};
  const int size = static_cast<int>(text.size());
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string out(static_cast<size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, out.data(), n, nullptr, nullptr);
  return out;
}

}  // namespace veldra
