// File operations whose safety depends on the system: folders made private to
// the user, files written without following a link that someone else planted,
// files replaced whole. Implemented per platform under src/platform/.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace veldra {

// An open file for writing; closes on destruction. The memory form appends to
// a buffer its creator keeps, for a file layer held in memory (the fuzz entries).
class TWriteFile {
 public:
  TWriteFile() = default;
  explicit TWriteFile(std::FILE* f) : FFile(f) {}
  explicit TWriteFile(std::vector<uint8_t>* memory) : FMemory(memory) {}
  TWriteFile(TWriteFile&& o) noexcept : FFile(o.FFile), FMemory(o.FMemory), FFailed(o.FFailed) {
    o.FFile = nullptr;
    o.FMemory = nullptr;
  }
  TWriteFile& operator=(TWriteFile&& o) noexcept;
  TWriteFile(const TWriteFile&) = delete;
  TWriteFile& operator=(const TWriteFile&) = delete;
  ~TWriteFile();
  bool IsOpen() const { return FFile != nullptr || FMemory != nullptr; }
  bool Write(const void* data, size_t size);
  // Flushes and closes; false when any write or the close failed.
  bool Close();

 private:
  std::FILE* FFile = nullptr;
  std::vector<uint8_t>* FMemory = nullptr;
  bool FFailed = false;
};

// An open file for reading at any offset; closes on destruction. The memory
// form reads bytes its creator keeps alive.
class TReadFile {
 public:
  TReadFile() = default;
  explicit TReadFile(std::FILE* f) : FFile(f) {}
  explicit TReadFile(std::span<const uint8_t> memory) : FMemory(memory), FInMemory(true) {}
  TReadFile(TReadFile&& o) noexcept;
  TReadFile& operator=(TReadFile&& o) noexcept;
  TReadFile(const TReadFile&) = delete;
  TReadFile& operator=(const TReadFile&) = delete;
  ~TReadFile();
  bool IsOpen() const { return FFile != nullptr || FInMemory; }
  // The file's size in bytes; no value when it cannot be told.
  std::optional<int64_t> Size();
  // Reads up to size bytes from offset; the count read, short at the end of
  // the file and 0 past it or on failure.
  size_t ReadAt(int64_t offset, void* out, size_t size);

 private:
  std::FILE* FFile = nullptr;
  int64_t FPosition = -1;  // where the stream stands, so reads in sequence need no seek
  std::span<const uint8_t> FMemory;
  bool FInMemory = false;
};

struct TFileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
// A stdio stream that closes on destruction.
using TFileHandle = std::unique_ptr<std::FILE, TFileCloser>;

// Creates or truncates a file for writing, in binary mode, with the usual
// permissions (for a tool's output the user asked for); null when it cannot.
TFileHandle OpenFileForWrite(const std::string& path);

// Makes a folder with the usual permissions; true when it exists afterwards
// as a folder. reason, when given, receives the system's reason on failure.
bool MakeFolder(const std::string& path, std::string* reason = nullptr);

// Lets everyone run the file (a built saver on systems that need the flag).
void MarkExecutable(const std::string& path);

// The command line's arguments after the program's name, as UTF-8. On Windows
// they are read from the system's UTF-16 command line, since argv holds them
// in the ANSI code page, which cannot hold every file name.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// Standard output and error carry UTF-8 bytes exactly as written: on Windows
// without turning "\n" into "\r\n", and shown as UTF-8 by the console.
void UseUtf8StandardStreams();

// The user's temporary folder for this program, ending in a separator. On
// systems whose temporary folder is shared between users this is a private
// per-user folder inside it, made on first use.
std::string TempFolder();

// Makes the folder private to the user, or checks that an existing one is a
// real folder (not a link) owned by the user and closed to others. Throws
// std::runtime_error naming the path when it cannot.
void ForcePrivateFolder(const std::string& path);

// Creates or truncates a file for writing, owner-only, refusing to follow a
// link at the last path component. An empty TWriteFile when it cannot.
TWriteFile CreateFileForWrite(const std::string& path);

// Replaces a file whole: the data goes to a new file beside it, which is then
// renamed over the old one, so a crash or a full disk never leaves it cut short.
bool ReplaceFileAtomically(const std::string& path, std::span<const uint8_t> data);

// Opens an existing file for reading; an empty TReadFile when it cannot.
TReadFile OpenFileForRead(const std::string& path);

bool FileExists(const std::string& path);
bool DeleteFileAt(const std::string& path);
bool RemoveEmptyFolder(const std::string& path);

// Reads a whole file of at most maxBytes; no value when it cannot be opened,
// is not a regular file or is larger.
std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string& path, size_t maxBytes);

// The running program's own file.
std::string ProgramFilePath();

// A text value under HKEY_LOCAL_MACHINE, read without creating the key; no
// value where the key or value is missing, or on systems without a registry.
std::optional<std::string> ReadMachineRegistryString(const std::string& key, const std::string& value);

// Tells the user something in the system's standard message box (standard
// error where there is none). Safe to call from any thread.
void ShowMessage(const std::string& text);

}  // namespace veldra
