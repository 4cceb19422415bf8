// POSIX side of the file layer: every folder and file the player unpacks lives
// below a per-user folder of /tmp (or $TMPDIR) that only the user can enter,
// and files are opened with O_NOFOLLOW so a planted link is never written through.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "platform/uFileSys.h"

namespace veldra {

namespace {

std::string StripTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

void ForcePrivateFolder(const std::string& rawPath) {
  const std::string path = StripTrailingSlash(rawPath);
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
    throw std::runtime_error("Cannot create folder " + path + ": " + std::strerror(errno));
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("Cannot open folder " + path + ": " + std::strerror(errno));
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
  if (ok && (st.st_mode & 077) != 0) ok = ::fchmod(fd, 0700) == 0;
  ::close(fd);
  if (!ok) throw std::runtime_error("Folder " + path + " is not a private folder of this user");
}

std::string TempFolder() {
  const char* env = std::getenv("TMPDIR");
  std::string base = env && *env ? StripTrailingSlash(env) : std::string("/tmp");
  std::string folder = base + "/veldra-" + std::to_string(::geteuid());
  ForcePrivateFolder(folder);
  return folder + "/";
}

TWriteFile CreateFileForWrite(const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return {};
  std::FILE* f = ::fdopen(fd, "wb");
  if (!f) {
    ::close(fd);
    return {};
  }
  return TWriteFile(f);
}

bool ReplaceFileAtomically(const std::string& path, std::span<const uint8_t> data) {
  // Keep the mode of an existing file; a new file gets the usual 0644 less umask.
  mode_t mode = 0644;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    // A file the user may not write stays as it is, as it would on Windows;
    // renaming over it would get round its protection.
    if (::access(path.c_str(), W_OK) != 0) return false;
    mode = st.st_mode & 0777;
  }
  std::string temp = path + ".tmp-" + std::to_string(::getpid());
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0 && errno == EEXIST) {
    // Left by a run that crashed under the same process number: it is ours to remove.
    ::unlink(temp.c_str());
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  }
  if (fd < 0) return false;
  size_t done = 0;
  bool ok = true;
  while (ok && done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      ok = false;
    else
      done += static_cast<size_t>(n);
  }
  if (ok && ::fsync(fd) != 0) ok = false;
  if (::close(fd) != 0) ok = false;
  if (ok && ::rename(temp.c_str(), path.c_str()) != 0) ok = false;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

TReadFile OpenFileForRead(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::FILE* f = ::fdopen(fd, "rb");
  if (!f) {
    ::close(fd);
    return {};
  }
  return TReadFile(f);
}

bool FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DeleteFileAt(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool RemoveEmptyFolder(const std::string& path) { return ::rmdir(StripTrailingSlash(path).c_str()) == 0; }

std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string& path, size_t maxBytes) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > maxBytes) {
    ::close(fd);
    return std::nullopt;
  }
  std::vector<uint8_t> data(static_cast<size_t>(st.st_size));
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::read(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  data.resize(done);  // a file that shrank while read gives what was there
  return data;
}

std::string ProgramFilePath() {
  std::string buf(4096, '\0');
  ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return {};
  buf.resize(static_cast<size_t>(n));
  return buf;
}

TFileHandle OpenFileForWrite(const std::string& path) { return TFileHandle(std::fopen(path.c_str(), "wb")); }

bool MakeFolder(const std::string& path, std::string* reason) {
  if (::mkdir(path.c_str(), 0755) == 0) return true;
  const int error = errno;
  struct stat st {};
  if (error == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
  if (reason) *reason = std::strerror(error == EEXIST ? ENOTDIR : error);
  return false;
}

void MarkExecutable(const std::string& path) { ::chmod(path.c_str(), 0755); }

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
}

void UseUtf8StandardStreams() {}

std::optional<std::string> ReadMachineRegistryString(const std::string&, const std::string&) { return std::nullopt; }

void ShowMessage(const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); }

}  // namespace veldra
