#include "package/uPackageReader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "package/uSceneRecords.h"
#include "platform/uFileSys.h"

namespace veldra {
namespace {

// The marker is held only as its plain text. Reading it through a volatile
// pointer keeps the compiler from folding the shifted bytes into a constant.
const char kPlainMarker[kPackageMarkerLength + 1] = "{QVRESROURCE}";

uint8_t MarkerByte(size_t i) {
  const volatile char* text = kPlainMarker;
  return static_cast<uint8_t>(static_cast<uint8_t>(text[i]) + 1);
}

bool ReadInt32(TReadFile& f, int64_t offset, int32_t& value) {
  uint8_t b[4];
  if (f.ReadAt(offset, b, 4) != 4) return false;
  value = ReadLE32(b);
  return true;
}

std::string LastError() { return std::strerror(errno); }

// Reads from the start in chunks; the match state carries over from one chunk
// to the next, so a marker split across two chunks is found.
std::optional<TPackageLocation> LocateIn(TReadFile& f) {
  const auto marker = PackageMarker();
  uint8_t chunk[kPackageChunk];
  int64_t base = 0;  // bytes looked at before this chunk
  size_t matched = 0;
  for (;;) {
    const size_t got = f.ReadAt(base, chunk, sizeof chunk);
    if (got == 0) return std::nullopt;
    for (size_t i = 0; i < got; ++i) {
      if (matched == 0) {
        // Between candidates only the first marker byte matters: skip to it.
        const void* next = std::memchr(chunk + i, marker[0], got - i);
        if (!next) break;
        i = static_cast<size_t>(static_cast<const uint8_t*>(next) - chunk);
      }
      if (chunk[i] == marker[matched]) {
        if (++matched == marker.size()) {
          TPackageLocation loc;
          loc.CountOffset = base + static_cast<int64_t>(i) + 1;
          if (!ReadInt32(f, loc.CountOffset, loc.EntryCount)) return std::nullopt;
          return loc;
        }
      } else {
        // The first marker byte occurs nowhere else in the marker, so a
        // restart that re-tests this byte finds the first occurrence.
        matched = chunk[i] == marker[0] ? 1 : 0;
      }
    }
    base += static_cast<int64_t>(got);
  }
}

}  // namespace

std::array<uint8_t, kPackageMarkerLength> PackageMarker() {
  std::array<uint8_t, kPackageMarkerLength> m{};
  for (size_t i = 0; i < m.size(); ++i) m[i] = MarkerByte(i);
  return m;
}

TIniText ParsePackageHeader(std::span<const uint8_t> bytes) {
  TIniText header;
  if (bytes.size() <= kMaxHeaderBytes)
    header.Parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                 TQuoteRule::StripOuterPair);
  return header;
}

TPackageReader::TPackageReader(const std::string& programPath)
    : FPath(programPath), FFile(OpenFileForRead(programPath)) {
  if (!FFile.IsOpen()) return;
  FLocation = LocateIn(FFile);
  if (!FLocation) return;
  FEntryCount = std::clamp(FLocation->EntryCount, 0, kMaxPackageEntries);
  if (const auto size = FFile.Size()) IndexEntries(*size);
  ReadHeader();
}

TPackageReader::~TPackageReader() = default;

void TPackageReader::IndexEntries(int64_t fileSize) {
  int64_t pos = FLocation->CountOffset + 4;
  for (int32_t k = 0; k < FEntryCount; ++k) {
    int32_t declared = 0;
    if (fileSize - pos < 4 || !ReadInt32(FFile, pos, declared)) break;
    pos += 4;
    const int64_t size = std::clamp<int64_t>(declared, 0, fileSize - pos);
    FEntries.push_back({k, pos, size});
    pos += size;
    if (declared < 0 || size < declared) break;  // nothing after this can be trusted
  }
}

void TPackageReader::ReadHeader() {
  if (FEntries.empty() || FEntries[0].Size > static_cast<int64_t>(kMaxHeaderBytes)) return;
  std::vector<uint8_t> bytes(static_cast<size_t>(FEntries[0].Size));
  bytes.resize(FFile.ReadAt(FEntries[0].Offset, bytes.data(), bytes.size()));
  FHeader = ParsePackageHeader(bytes);
}

std::string TPackageReader::EntryName(int32_t k) const {
  return FHeader.ReadString(kHeaderSection, HeaderEntryKey(k), "");
}

TCopyResult TPackageReader::CopyEntry(int32_t k, const std::string& target) {
  TWriteFile out = CreateFileForWrite(target);
  if (!out.IsOpen()) return {TCopyStatus::NotCreated, LastError()};
  std::string error;
  if (k >= 0 && static_cast<size_t>(k) < FEntries.size()) {
    const TEntrySpan& e = FEntries[static_cast<size_t>(k)];
    int64_t at = e.Offset, left = e.Size;
    uint8_t chunk[kPackageChunk];
    while (left > 0) {
      const size_t want = left < static_cast<int64_t>(sizeof chunk) ? static_cast<size_t>(left) : sizeof chunk;
      // A read that gives nothing ends the entry, as the end of a package cut short does.
      const size_t got = FFile.ReadAt(at, chunk, want);
      if (got == 0) break;
      at += static_cast<int64_t>(got);
      if (!out.Write(chunk, got)) {
        error = LastError();
        break;
      }
      left -= static_cast<int64_t>(got);
    }
  }
  if (error.empty() && !out.Close()) error = LastError();
  if (error.empty()) return {};
  out.Close();
  DeleteFileAt(target);
  return {TCopyStatus::WriteFailed, error};
}

std::optional<TPackageLocation> LocatePackage(const std::string& programPath) {
  TReadFile f = OpenFileForRead(programPath);
  if (!f.IsOpen()) return std::nullopt;
  return LocateIn(f);
}

std::vector<bool> ExtractEntries(const std::string& programPath, const std::vector<std::string>& targets) {
  std::vector<bool> written(targets.size(), false);
  TPackageReader package(programPath);
  const size_t n = std::min(static_cast<size_t>(package.EntryCount()), targets.size());
  for (size_t k = 0; k < n; ++k)
    if (!targets[k].empty()) written[k] = package.CopyEntry(static_cast<int32_t>(k), targets[k]).Written();
  return written;
}

}  // namespace veldra
