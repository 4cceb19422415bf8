// The portable part of the file layer: buffered writing and reading at an
// offset through stdio, or through memory.
#include "platform/uFileSys.h"

#include <algorithm>
#include <cstring>

namespace veldra {
namespace {

// 64-bit offsets everywhere: a long is 32 bits on Windows.
bool SeekTo(std::FILE* f, int64_t offset) {
#ifdef _WIN32
  // _fseeki64 takes a 64-bit offset where fseek's long would cut it to 32 bits.
  return _fseeki64(f, offset, SEEK_SET) == 0;
#else
  return fseeko(f, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

}  // namespace

// Closes the file this object holds first, so its pending data is flushed before the other's
// stream takes its place.
TWriteFile& TWriteFile::operator=(TWriteFile&& o) noexcept {
  if (this != &o) {
    Close();
    FFile = o.FFile;
    FMemory = o.FMemory;
    FFailed = o.FFailed;
    o.FFile = nullptr;
    o.FMemory = nullptr;
  }
  return *this;
}

TWriteFile::~TWriteFile() { Close(); }

// Once a file write fails, FFailed stays set, so every later Write and the final Close report
// false.
bool TWriteFile::Write(const void* data, size_t size) {
  if (FMemory) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    FMemory->insert(FMemory->end(), bytes, bytes + size);
    return true;
  }
  if (!FFile) return false;
  if (size > 0 && std::fwrite(data, 1, size, FFile) != size) FFailed = true;
  return !FFailed;
}

// The memory form only lets go of the buffer; the buffer itself stays with its creator.
bool TWriteFile::Close() {
  FMemory = nullptr;
  if (!FFile) return !FFailed;
  if (std::fflush(FFile) != 0) FFailed = true;
  if (std::fclose(FFile) != 0) FFailed = true;
  FFile = nullptr;
  return !FFailed;
}

TReadFile::TReadFile(TReadFile&& o) noexcept
    : FFile(o.FFile), FPosition(o.FPosition), FMemory(o.FMemory), FInMemory(o.FInMemory) {
  o.FFile = nullptr;
  o.FInMemory = false;
}

TReadFile& TReadFile::operator=(TReadFile&& o) noexcept {
  if (this != &o) {
    if (FFile) std::fclose(FFile);
    FFile = o.FFile;
    FPosition = o.FPosition;
    FMemory = o.FMemory;
    FInMemory = o.FInMemory;
    o.FFile = nullptr;
    o.FInMemory = false;
  }
  return *this;
}

TReadFile::~TReadFile() {
  if (FFile) std::fclose(FFile);
}

std::optional<int64_t> TReadFile::Size() {
  if (FInMemory) return static_cast<int64_t>(FMemory.size());
  if (!FFile) return std::nullopt;
  // Seeking to the end moves the stream, so the remembered position is dropped and the next ReadAt
  // seeks again.
  FPosition = -1;
#ifdef _WIN32
  if (_fseeki64(FFile, 0, SEEK_END) != 0) return std::nullopt;
  const int64_t size = _ftelli64(FFile);
#else
  if (fseeko(FFile, 0, SEEK_END) != 0) return std::nullopt;
  const int64_t size = ftello(FFile);
#endif
  if (size < 0) return std::nullopt;
  return size;
}

size_t TReadFile::ReadAt(int64_t offset, void* out, size_t size) {
  if (offset < 0) return 0;
  if (FInMemory) {
    if (static_cast<uint64_t>(offset) >= FMemory.size()) return 0;
    // For example, 10 bytes in memory, offset 8 and size 5 give n = 2.
    const size_t n = std::min(size, FMemory.size() - static_cast<size_t>(offset));
    if (n > 0) std::memcpy(out, FMemory.data() + offset, n);
    return n;
  }
  if (!FFile) return 0;
  // The seek is skipped when the last full read left the stream exactly at offset, as in reads
  // that follow one another.
  if (offset != FPosition && !SeekTo(FFile, offset)) {
    FPosition = -1;
    return 0;
  }
  const size_t got = std::fread(out, 1, size, FFile);
  // A short read means the end of the file or an error, so the position is left unknown and the
  // next read seeks.
  FPosition = got == size ? offset + static_cast<int64_t>(got) : -1;
  return got;
}

}  // namespace veldra
