// Windows side of the file layer. The temporary folder of the NT family is
// already the user's own; links are still refused, so a reparse point placed
// where an entry is written is never followed.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "platform/uFileSys.h"

namespace veldra {
namespace {

bool IsReparsePoint(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

std::string StripTrailingSeparator(std::string path) {
  while (path.size() > 3 && (path.back() == '\\' || path.back() == '/')) path.pop_back();
  return path;
}

}  // namespace

std::string TempFolder() {
  char buf[MAX_PATH + 1] = {};
  DWORD n = ::GetTempPathA(sizeof buf, buf);
  std::string s = n > 0 && n < sizeof buf ? std::string(buf, n) : std::string("C:\\");
  if (s.back() != '\\') s.push_back('\\');
  return s;
}

void ForcePrivateFolder(const std::string& rawPath) {
  const std::string path = StripTrailingSeparator(rawPath);
  if (!::CreateDirectoryA(path.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS)
    throw std::runtime_error("Cannot create folder " + path);
  const DWORD attributes = ::GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) || IsReparsePoint(attributes))
    throw std::runtime_error("Folder " + path + " is not a private folder of this user");
}

TWriteFile CreateFileForWrite(const std::string& path) {
  if (IsReparsePoint(::GetFileAttributesA(path.c_str()))) return {};
  HANDLE h = ::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return {};
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    ::CloseHandle(h);
    return {};
  }
  std::FILE* f = ::_fdopen(fd, "wb");
  if (!f) {
    ::_close(fd);
    return {};
  }
  return TWriteFile(f);
}

bool ReplaceFileAtomically(const std::string& path, std::span<const uint8_t> data) {
  // A read-only file stays as it is; not every system refuses the rename over it.
  const DWORD attributes = ::GetFileAttributesA(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)))
    return false;
  const std::string temp = path + ".tmp-" + std::to_string(::GetCurrentProcessId());
  HANDLE h = ::CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_FILE_EXISTS) {
    // Left by a run that crashed under the same process number: it is ours to remove.
    ::DeleteFileA(temp.c_str());
    h = ::CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  if (h == INVALID_HANDLE_VALUE) return false;
  bool ok = true;
  size_t done = 0;
  while (ok && done < data.size()) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(data.size() - done, 1u << 30));
    ok = ::WriteFile(h, data.data() + done, chunk, &written, nullptr) && written > 0;
    done += written;
  }
  ok = ok && ::FlushFileBuffers(h);
  ok = ::CloseHandle(h) && ok;
  ok = ok && ::MoveFileExA(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  if (!ok) ::DeleteFileA(temp.c_str());
  return ok;
}

TReadFile OpenFileForRead(const std::string& path) { return TReadFile(std::fopen(path.c_str(), "rb")); }

bool FileExists(const std::string& path) {
  const DWORD a = ::GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool DeleteFileAt(const std::string& path) { return ::DeleteFileA(path.c_str()) != 0; }

bool RemoveEmptyFolder(const std::string& path) {
  return ::RemoveDirectoryA(StripTrailingSeparator(path).c_str()) != 0;
}

std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string& path, size_t maxBytes) {
  HANDLE h = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(h, &size) || size.QuadPart < 0 || static_cast<uint64_t>(size.QuadPart) > maxBytes) {
    ::CloseHandle(h);
    return std::nullopt;
  }
  std::vector<uint8_t> data(static_cast<size_t>(size.QuadPart));
  size_t done = 0;
  while (done < data.size()) {
    DWORD got = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(data.size() - done, 1u << 30));
    if (!::ReadFile(h, data.data() + done, chunk, &got, nullptr) || got == 0) break;
    done += got;
  }
  ::CloseHandle(h);
  data.resize(done);
  return data;
}

std::string ProgramFilePath() {
  char buf[MAX_PATH + 1] = {};
  const DWORD n = ::GetModuleFileNameA(nullptr, buf, MAX_PATH);
  return std::string(buf, n);
}

std::optional<std::string> ReadMachineRegistryString(const std::string& key, const std::string& value) {
  HKEY h = nullptr;
  if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return std::nullopt;
  char buf[1024] = {};
  DWORD size = sizeof buf - 1, type = 0;
  const LONG rc = ::RegQueryValueExA(h, value.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
  ::RegCloseKey(h);
  if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return std::nullopt;
  std::string s(buf, size);
  while (!s.empty() && s.back() == '\0') s.pop_back();
  return s;
}

void ShowMessage(const std::string& text) {
  // A message box without an owner runs its own message loop, so any thread may show it.
  ::MessageBoxA(nullptr, text.c_str(), "Veldra", MB_OK | MB_ICONINFORMATION | MB_SETFOREGROUND);
}

}  // namespace veldra
