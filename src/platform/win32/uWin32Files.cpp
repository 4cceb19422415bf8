// Windows side of the file layer. Paths are UTF-8 inside the program and go
// to the system's wide functions, so a profile folder whose name the ANSI
// code page cannot hold still works. The temporary folder of the NT family is
// already the user's own; links are still refused, so a reparse point placed
// where an entry is written is never followed.
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, which it builds on.
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "platform/uFileSys.h"
#include "platform/win32/uWin32Text.h"

namespace veldra {
namespace {

bool IsReparsePoint(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

std::string StripTrailingSeparator(std::string path) {
  while (path.size() > 3 && (path.back() == '\\' || path.back() == '/')) path.pop_back();
  return path;
}

DWORD Attributes(const std::string& path) { return ::GetFileAttributesW(Utf8ToWide(path).c_str()); }

// The system's text for an error code, without its line end.
std::string SystemMessage(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD n =
      ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, error, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
  std::wstring message(text ? text : L"", n);
  if (text) ::LocalFree(text);
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L'.'))
    message.pop_back();
  return message.empty() ? "error " + std::to_string(error) : WideToUtf8(message);
}

}  // namespace

std::string TempFolder() {
  std::wstring buf(MAX_PATH + 1, L'\0');
  DWORD n = ::GetTempPathW(static_cast<DWORD>(buf.size()), buf.data());
  if (n >= buf.size()) {
    // A longer folder: the answer was the size it needs.
    buf.assign(n + 1, L'\0');
    n = ::GetTempPathW(static_cast<DWORD>(buf.size()), buf.data());
  }
  std::string s = n > 0 && n < buf.size() ? WideToUtf8(std::wstring_view(buf.data(), n)) : std::string("C:\\");
  if (s.back() != '\\') s.push_back('\\');
  return s;
}

void ForcePrivateFolder(const std::string& rawPath) {
  const std::string path = StripTrailingSeparator(rawPath);
  if (!::CreateDirectoryW(Utf8ToWide(path).c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS)
    throw std::runtime_error("Cannot create folder " + path);
  const DWORD attributes = Attributes(path);
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) || IsReparsePoint(attributes))
    throw std::runtime_error("Folder " + path + " is not a private folder of this user");
}

TWriteFile CreateFileForWrite(const std::string& path) {
  if (IsReparsePoint(Attributes(path))) return {};
  HANDLE h = ::CreateFileW(Utf8ToWide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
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
  const DWORD attributes = Attributes(path);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)))
    return false;
  const std::wstring target = Utf8ToWide(path);
  const std::wstring temp = target + L".tmp-" + std::to_wstring(::GetCurrentProcessId());
  HANDLE h = ::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_FILE_EXISTS) {
    // Left by a run that crashed under the same process number: it is ours to remove.
    ::DeleteFileW(temp.c_str());
    h = ::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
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
  ok = ok && ::MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  if (!ok) ::DeleteFileW(temp.c_str());
  return ok;
}

TReadFile OpenFileForRead(const std::string& path) { return TReadFile(::_wfopen(Utf8ToWide(path).c_str(), L"rb")); }

bool FileExists(const std::string& path) {
  const DWORD a = Attributes(path);
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool DeleteFileAt(const std::string& path) { return ::DeleteFileW(Utf8ToWide(path).c_str()) != 0; }

bool RemoveEmptyFolder(const std::string& path) {
  return ::RemoveDirectoryW(Utf8ToWide(StripTrailingSeparator(path)).c_str()) != 0;
}

std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string& path, size_t maxBytes) {
  HANDLE h = ::CreateFileW(Utf8ToWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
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
  // Paths may be longer than MAX_PATH: the buffer grows until the name fits.
  std::wstring buf(MAX_PATH + 1, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return {};
    if (n < buf.size()) return WideToUtf8(std::wstring_view(buf.data(), n));
    if (buf.size() > 32768) return {};
    buf.resize(buf.size() * 2);
  }
}

TFileHandle OpenFileForWrite(const std::string& path) {
  return TFileHandle(::_wfopen(Utf8ToWide(path).c_str(), L"wb"));
}

bool MakeFolder(const std::string& rawPath, std::string* reason) {
  const std::string path = StripTrailingSeparator(rawPath);
  if (::CreateDirectoryW(Utf8ToWide(path).c_str(), nullptr)) return true;
  const DWORD error = ::GetLastError();
  const DWORD attributes = Attributes(path);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return true;
  if (reason) *reason = error == ERROR_ALREADY_EXISTS ? "a file of that name exists" : SystemMessage(error);
  return false;
}

// Windows runs a program by its extension; there is no flag to set.
void MarkExecutable(const std::string&) {}

std::vector<std::string> ProgramArguments(int, char**) {
  std::vector<std::string> args;
  int count = 0;
  if (LPWSTR* argv = ::CommandLineToArgvW(::GetCommandLineW(), &count)) {
    for (int i = 1; i < count; ++i) args.push_back(WideToUtf8(argv[i]));
    ::LocalFree(argv);
  }
  return args;
}

void UseUtf8StandardStreams() {
  ::_setmode(::_fileno(stdout), _O_BINARY);
  ::_setmode(::_fileno(stderr), _O_BINARY);
  ::SetConsoleOutputCP(CP_UTF8);
}

std::optional<std::string> ReadMachineRegistryString(const std::string& key, const std::string& value) {
  HKEY h = nullptr;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, Utf8ToWide(key).c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS)
    return std::nullopt;
  wchar_t buf[1024] = {};
  DWORD size = sizeof buf - sizeof(wchar_t), type = 0;
  const LONG rc = ::RegQueryValueExW(h, Utf8ToWide(value).c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
  ::RegCloseKey(h);
  if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return std::nullopt;
  std::wstring s(buf, size / sizeof(wchar_t));
  while (!s.empty() && s.back() == L'\0') s.pop_back();
  return WideToUtf8(s);
}

void ShowMessage(const std::string& text) {
  // A message box without an owner runs its own message loop, so any thread may show it.
  ::MessageBoxW(nullptr, Utf8ToWide(text).c_str(), L"Veldra", MB_OK | MB_ICONINFORMATION | MB_SETFOREGROUND);
}

}  // namespace veldra
