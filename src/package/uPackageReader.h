// The one reader of the package appended to a player: it opens the file once,
// finds the marker once, indexes the entries under the limits and parses the
// header once; the unpacking, the preview and the tool all read through it.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/uIniText.h"
#include "package/uPackageNames.h"
#include "platform/uFileSys.h"

namespace veldra {

inline constexpr size_t kPackageChunk = 1001;
inline constexpr size_t kPackageMarkerLength = 13;

// The marker as stored: each character of the marker text plus one. Computed
// at run time so the stored bytes never appear in the program itself.
std::array<uint8_t, kPackageMarkerLength> PackageMarker();

struct TPackageLocation {
  int64_t CountOffset = 0;  // file offset of the entry count, the byte after the marker
  int32_t EntryCount = 0;
};

// One entry whose length could be read.
struct TEntrySpan {
  int32_t Index = 0;
  int64_t Offset = 0;  // file offset of its first byte
  int64_t Size = 0;    // bytes present: a package cut short holds fewer than its length says
};

enum class TCopyStatus {
  Written,     // the whole entry is in the target
  NotCreated,  // the target could not be made; nothing was written
  WriteFailed  // a write or the close failed; the partial file was removed
};

struct TCopyResult {
  TCopyStatus Status = TCopyStatus::Written;
  std::string Error;  // the system's reason, when not written
  bool Written() const { return Status == TCopyStatus::Written; }
};

// The header text as the player reads it: CR LF or LF lines, and a value in
// one pair of quotes read without them. Larger than kMaxHeaderBytes: empty.
TIniText ParsePackageHeader(std::span<const uint8_t> bytes);

class TPackageReader {
 public:
  // Opens the file and looks for the package; Found() tells whether there is one.
  explicit TPackageReader(const std::string& programPath);
  ~TPackageReader();
  TPackageReader(const TPackageReader&) = delete;
  TPackageReader& operator=(const TPackageReader&) = delete;

  const std::string& Path() const { return FPath; }
  bool Found() const { return FLocation.has_value(); }
  const std::optional<TPackageLocation>& Location() const { return FLocation; }

  // The entries the count declares, at most kMaxPackageEntries; none when
  // there is no package or the count is negative.
  int32_t EntryCount() const { return FEntryCount; }
  // The entries whose length could be read, in order. The list ends at the
  // first entry cut short by the end of the file or given a negative length
  // (that one is listed with the bytes present, none for a negative length),
  // so it may hold fewer than EntryCount().
  const std::vector<TEntrySpan>& Entries() const { return FEntries; }

  // Entry 0 parsed as the header; empty without one.
  const TIniText& Header() const { return FHeader; }
  // The header's name of entry k ("Res" + k), empty when it names none.
  std::string EntryName(int32_t k) const;

  // Writes entry k (k < EntryCount()) to a new file at target, created as the
  // file layer creates files (owner-only, never through a link). An entry
  // past the readable data gives an empty file. Every write and the close are
  // checked: a failure removes the partial file, so nothing cut short by a
  // full disk is left to be read later.
  TCopyResult CopyEntry(int32_t k, const std::string& target);

 private:
  void IndexEntries(int64_t fileSize);
  void ReadHeader();

  std::string FPath;
  TFileHandle FFile;
  std::optional<TPackageLocation> FLocation;
  int32_t FEntryCount = 0;
  std::vector<TEntrySpan> FEntries;
  TIniText FHeader;
};

// Scans the file for the first complete marker. No value when there is none
// (or the count after it cannot be read).
std::optional<TPackageLocation> LocatePackage(const std::string& programPath);

// Writes entry i to targets[i] for i < min(targets, entries); an empty target
// passes its bytes over. Returns which targets this call wrote whole.
std::vector<bool> ExtractEntries(const std::string& programPath, const std::vector<std::string>& targets);

}  // namespace veldra
