// Finding the package in a player file, indexing its entries and copying
// them out.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "package/file_size_limit.h"
#include "package/fixtures.h"
#include "package/uPackageReader.h"
#include "package/uProjectExtractor.h"

namespace veldra {
namespace {

using test::Bytes;
using test::IsRegularFile;
using test::ReadFileBytes;
using test::TBytes;
using test::TTempFolder;
using test::WriteFileBytes;

// Takes the first part by value and appends the second, so files can be built piece by piece from
// nested calls.
TBytes Concat(TBytes a, const TBytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Four little-endian bytes, the form of the package's entry count and length fields, for
// hand-built packages.
TBytes Int32(int32_t v) {
  TBytes b(4);
  WriteLE32(b.data(), v);
  return b;
}

// Ten entries whose contents name their index, entry 4 being empty and entry 5
// longer than two read chunks.
std::vector<TBytes> TenEntries() {
  // Each ordinary entry is seven bytes, for example "entry 3"; the offset arithmetic in later
  // tests relies on that.
  std::vector<TBytes> e;
  for (int k = 0; k < 10; ++k) e.push_back(Bytes("entry " + std::to_string(k)));
  e[4].clear();
  // 2500 bytes spans more than two 1001-byte read chunks, so copying or skipping it must cross
  // chunk edges.
  e[5].resize(2500);
  for (size_t i = 0; i < e[5].size(); ++i) e[5][i] = static_cast<uint8_t>(i * 7);
  return e;
}

// Because the stored marker differs from the plain text in every byte, the plain text can appear
// in a player without being taken for a package.
TEST(PackageMarker, IsThePlainTextShiftedByOne) {
  const std::string plain = "{QVRESROURCE}";
  const auto m = PackageMarker();
  ASSERT_EQ(m.size(), plain.size());
  for (size_t i = 0; i < plain.size(); ++i) EXPECT_EQ(m[i], static_cast<uint8_t>(plain[i] + 1)) << i;
}

// With the 13-byte marker, a start of 988 ends on byte 1000, the first chunk's last byte; 995 puts
// 6 bytes before the edge and 7 after; 1001 starts the second chunk. CountOffset is the byte after
// the marker, for example 1001 + 13 = 1014.
TEST(LocatePackage, FindsTheMarkerWhereverItLiesAcrossReadChunks) {
  // Starts chosen around the 1001-byte chunk edges: wholly in the first chunk,
  // ending on its last byte, split over the edge, starting the second chunk.
  for (size_t start :
       {size_t{0}, size_t{988}, size_t{989}, size_t{995}, size_t{1000}, size_t{1001}, size_t{2001}, size_t{1995}}) {
    TTempFolder dir;
    const TBytes file = Concat(test::PlayerBytes(start), WritePackageBytes({Bytes("[Header]\r\n"), Bytes("p")}));
    WriteFileBytes(dir / "Lake.scr", file);
    const auto loc = LocatePackage(dir / "Lake.scr");
    ASSERT_TRUE(loc) << "marker at " << start;
    EXPECT_EQ(loc->CountOffset, static_cast<int64_t>(start + kPackageMarkerLength)) << "marker at " << start;
    EXPECT_EQ(loc->EntryCount, 2) << "marker at " << start;
  }
}

// In each case the real package follows the near-miss bytes, so the expected CountOffset is the
// end of those bytes plus the marker length; a scan that swallowed a byte of the real marker while
// abandoning a partial match would fail here.
TEST(LocatePackage, OnlyTheShiftedBytesCount) {
  const auto m = PackageMarker();
  const TBytes marker(m.begin(), m.end());
  const TBytes package = WritePackageBytes({Bytes("h"), Bytes("p"), Bytes("x")});
  struct TCase {
    const char* Name;
    TBytes Before;
  };
  const TCase cases[] = {
      {"the plain marker text", Bytes("player {QVRESROURCE} data")},
      {"a marker cut one byte short", TBytes(marker.begin(), marker.end() - 1)},
      {"a first marker byte repeated", TBytes{marker[0], marker[0], marker[0]}},
      {"a marker missing its middle byte then a restart",
       Concat(TBytes(marker.begin(), marker.begin() + 6), TBytes(marker.begin() + 7, marker.end()))},
  };
  for (const auto& c : cases) {
    TTempFolder dir;
    const TBytes file = Concat(Concat(test::PlayerBytes(50), c.Before), package);
    WriteFileBytes(dir / "p.scr", file);
    const auto loc = LocatePackage(dir / "p.scr");
    ASSERT_TRUE(loc) << c.Name;
    EXPECT_EQ(loc->CountOffset, static_cast<int64_t>(50 + c.Before.size() + kPackageMarkerLength)) << c.Name;
    EXPECT_EQ(loc->EntryCount, 3) << c.Name;
  }
}

// A package needs the marker and a whole 4-byte count after it; a two-byte count or none at all is
// not found, and neither is a missing file.
TEST(LocatePackage, NotFound) {
  TTempFolder dir;
  const auto m = PackageMarker();
  const TBytes marker(m.begin(), m.end());
  struct TCase {
    const char* Name;
    TBytes File;
  };
  const TCase cases[] = {
      {"an empty file", {}},
      {"a player without a package", test::PlayerBytes(5000)},
      {"only the plain marker text", Bytes("{QVRESROURCE}\x01\0\0\0")},
      {"a file ending right after the marker", Concat(test::PlayerBytes(10), marker)},
      {"a count cut short", Concat(Concat(test::PlayerBytes(10), marker), TBytes{1, 0})},
  };
  for (const auto& c : cases) {
    WriteFileBytes(dir / "p.scr", c.File);
    EXPECT_FALSE(LocatePackage(dir / "p.scr")) << c.Name;
  }
  EXPECT_FALSE(LocatePackage(dir / "missing.scr"));
}

// Entry 4 has length zero and must still give an empty regular file, and entry 5 must come through
// whole across chunks.
TEST(ExtractEntries, CopiesEntriesExactlyIncludingEmptyAndLongOnes) {
  TTempFolder dir;
  const auto entries = TenEntries();
  WriteFileBytes(dir / "p.scr", test::PlayerWithPackage(WritePackageBytes(entries)));
  std::vector<std::string> targets;
  for (int k = 0; k < 10; ++k) targets.push_back(dir / ("out" + std::to_string(k)));
  const auto created = ExtractEntries(dir / "p.scr", targets);
  ASSERT_EQ(created.size(), 10u);
  for (int k = 0; k < 10; ++k) {
    EXPECT_TRUE(created[k]) << k;
    ASSERT_TRUE(IsRegularFile(targets[k])) << k;  // entry 4 (length 0) gives an empty file
    EXPECT_EQ(ReadFileBytes(targets[k]), entries[k]) << k;
  }
}

// With three targets only entries 0 to 2 are written, so "c" holds "entry 2" and no other file
// appears.
TEST(ExtractEntries, WritesOnlyAsManyEntriesAsTargets) {
  TTempFolder dir;
  WriteFileBytes(dir / "p.scr", test::PlayerWithPackage(WritePackageBytes(TenEntries())));
  ExtractEntries(dir / "p.scr", {dir / "a", dir / "b", dir / "c"});
  EXPECT_EQ(test::ListFolder(dir.Path()), (std::vector<std::string>{"a", "b", "c", "p.scr"}));
  EXPECT_EQ(test::Text(ReadFileBytes(dir / "c")), "entry 2");

  // More targets than entries: the surplus targets are not touched.
  TTempFolder dir2;
  WriteFileBytes(dir2 / "p.scr", test::PlayerWithPackage(WritePackageBytes({Bytes("h"), Bytes("p")})));
  const auto created = ExtractEntries(dir2 / "p.scr", {dir2 / "a", dir2 / "b", dir2 / "c"});
  // The result has one flag per target; surplus targets report false and are never created.
  EXPECT_EQ(created, (std::vector<bool>{true, true, false}));
  EXPECT_FALSE(IsRegularFile(dir2 / "c"));
}

// An empty target skips writing but its entry's bytes are still read past, so the next named
// target receives its own entry rather than the skipped one.
TEST(ExtractEntries, AnEmptyTargetPassesItsEntryOver) {
  TTempFolder dir;
  const auto entries = TenEntries();
  WriteFileBytes(dir / "p.scr", test::PlayerWithPackage(WritePackageBytes(entries)));
  // Empty first target; also an empty target over the long entry 5, then entry 6.
  ExtractEntries(dir / "p.scr", {"", dir / "one", "", "", "", "", dir / "six"});
  EXPECT_EQ(test::ListFolder(dir.Path()), (std::vector<std::string>{"one", "p.scr", "six"}));
  EXPECT_EQ(ReadFileBytes(dir / "one"), entries[1]);
  EXPECT_EQ(ReadFileBytes(dir / "six"), entries[6]);
}

TEST(ExtractEntries, APackageCutShortLeavesTheLastTargetShortAndLaterOnesEmpty) {
  TTempFolder dir;
  const auto entries = TenEntries();
  TBytes file = test::PlayerWithPackage(WritePackageBytes(entries));
  // Cut 3 bytes into entry 2: marker, count, entry 0, entry 1, length of entry 2.
  size_t cut = test::PlayerBytes().size() + kPackageMarkerLength + 4;
  for (int k = 0; k < 2; ++k) cut += 4 + entries[k].size();
  cut += 4 + 3;
  file.resize(cut);
  WriteFileBytes(dir / "p.scr", file);
  std::vector<std::string> targets;
  for (int k = 0; k < 5; ++k) targets.push_back(dir / ("out" + std::to_string(k)));
  // Entry 2 gets the three bytes that exist ("ent"); targets 3 and 4 are still created, but empty.
  const auto created = ExtractEntries(dir / "p.scr", targets);
  EXPECT_EQ(ReadFileBytes(targets[1]), entries[1]);
  EXPECT_EQ(test::Text(ReadFileBytes(targets[2])), "ent");
  for (int k = 3; k < 5; ++k) {
    EXPECT_TRUE(created[k]) << k;
    ASSERT_TRUE(IsRegularFile(targets[k])) << k;
    EXPECT_TRUE(ReadFileBytes(targets[k]).empty()) << k;
  }
}

// Once a length of -1 is met, neither that entry nor any later one is copied, even though 'z'
// follows; "b" and "c" must still exist, since ReadFileBytes throws on a missing file.
TEST(ExtractEntries, ANegativeLengthEndsTheReadableData) {
  TTempFolder dir;
  const auto m = PackageMarker();
  TBytes file(m.begin(), m.end());
  const uint8_t rest[] = {3,    0,    0,    0,           // three entries
                          1,    0,    0,    0,    'h',   // entry 0
                          0xFF, 0xFF, 0xFF, 0xFF,        // entry 1: length -1
                          1,    0,    0,    0,    'z'};  // entry 2, not to be trusted
  file.insert(file.end(), std::begin(rest), std::end(rest));
  WriteFileBytes(dir / "p.scr", file);
  ExtractEntries(dir / "p.scr", {dir / "a", dir / "b", dir / "c"});
  EXPECT_EQ(test::Text(ReadFileBytes(dir / "a")), "h");
  EXPECT_TRUE(ReadFileBytes(dir / "b").empty());
  EXPECT_TRUE(ReadFileBytes(dir / "c").empty());
}

TEST(ExtractEntries, NoPackageWritesNothing) {
  TTempFolder dir;
  // Filler with no marker: every flag is false and no target is created; a missing player file
  // likewise creates nothing.
  WriteFileBytes(dir / "p.scr", test::PlayerBytes(3000));
  const auto created = ExtractEntries(dir / "p.scr", {dir / "a", dir / "b"});
  EXPECT_EQ(created, (std::vector<bool>{false, false}));
  EXPECT_EQ(test::ListFolder(dir.Path()), std::vector<std::string>{"p.scr"});
  ExtractEntries(dir / "missing.scr", {dir / "a"});
  EXPECT_FALSE(IsRegularFile(dir / "a"));
}

TEST(ExtractEntries, ATargetThatCannotBeCreatedGetsNothingAndTheNextIsStillRight) {
  TTempFolder dir;
  const auto entries = TenEntries();
  WriteFileBytes(dir / "p.scr", test::PlayerWithPackage(WritePackageBytes(entries)));
  // "taken" blocks creation by being a folder, and "no-such-folder/x" by having no parent; both
  // report false.
  ASSERT_EQ(::mkdir((dir / "taken").c_str(), 0700), 0);  // a folder of the target's name
  const auto created = ExtractEntries(
      dir / "p.scr", {dir / "a", dir / "taken", dir / "no-such-folder/x", dir / "d", dir / "e", dir / "f"});
  EXPECT_EQ(created, (std::vector<bool>{true, false, false, true, true, true}));
  EXPECT_TRUE(test::ListFolder(dir / "taken").empty());
  // The entries of failed targets are still passed over, so "d" gets entry 3 and "f" the long
  // entry 5.
  EXPECT_EQ(ReadFileBytes(dir / "d"), entries[3]);
  EXPECT_EQ(ReadFileBytes(dir / "f"), entries[5]);
}

// The index the unpacking and the tool share: each entry whose length can be
// read, ending at the first one cut short or given a negative length.
TEST(PackageReader, IndexesTheEntriesThatCanBeRead) {
  const auto m = PackageMarker();
  const TBytes marker(m.begin(), m.end());
  const auto entries = TenEntries();
  const TBytes whole = test::PlayerWithPackage(WritePackageBytes(entries));
  // Offset of entry k's length in the whole file.
  auto lengthAt = [&](int k) {
    size_t pos = test::PlayerBytes().size() + kPackageMarkerLength + 4;
    for (int i = 0; i < k; ++i) pos += 4 + entries[i].size();
    return pos;
  };
  auto cut = [&](size_t size) { return TBytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size)); };
  struct TCase {
    const char* Name;
    TBytes File;
    int32_t EntryCount;
    std::vector<int64_t> Sizes;
  };
  // EntryCount is the count the file states (clamped to 0 when negative and to kMaxPackageEntries
  // when larger), while Entries holds only the spans that can be read; so a cut inside entry 2's
  // length field still states 10 but lists 2.
  const TCase cases[] = {
      {"a whole package", whole, 10, {7, 7, 7, 7, 0, 2500, 7, 7, 7, 7}},
      {"cut three bytes into entry 2", cut(lengthAt(2) + 4 + 3), 10, {7, 7, 3}},
      {"cut inside the length of entry 2", cut(lengthAt(2) + 2), 10, {7, 7}},
      {"a negative length",
       Concat(Concat(marker, Int32(3)), Concat(Concat(Int32(1), Bytes("h")), Int32(-1))),
       3,
       {1, 0}},
      {"a negative count", Concat(Concat(marker, Int32(-5)), Concat(Int32(1), Bytes("h"))), 0, {}},
      {"a count past the cap",
       Concat(Concat(marker, Int32(1 << 30)), Concat(Int32(1), Bytes("h"))),
       kMaxPackageEntries,
       {1}},
  };
  for (const auto& c : cases) {
    TTempFolder dir;
    WriteFileBytes(dir / "p.scr", c.File);
    TPackageReader package(dir / "p.scr");
    ASSERT_TRUE(package.Found()) << c.Name;
    EXPECT_EQ(package.EntryCount(), c.EntryCount) << c.Name;
    ASSERT_EQ(package.Entries().size(), c.Sizes.size()) << c.Name;
    // Each span starts four bytes past the end of the one before it, the first four bytes past the
    // count, skipping the entry's own length field.
    int64_t offset = package.Location()->CountOffset + 4;
    for (size_t k = 0; k < c.Sizes.size(); ++k) {
      const TEntrySpan& e = package.Entries()[k];
      EXPECT_EQ(e.Index, static_cast<int32_t>(k)) << c.Name;
      EXPECT_EQ(e.Offset, offset + 4) << c.Name << " entry " << k;
      EXPECT_EQ(e.Size, c.Sizes[k]) << c.Name << " entry " << k;
      offset = e.Offset + e.Size;
    }
  }
  // Without a marker the reader reports not found, a count of 0 and no spans.
  TTempFolder dir;
  WriteFileBytes(dir / "p.scr", test::PlayerBytes(3000));
  TPackageReader none(dir / "p.scr");
  EXPECT_FALSE(none.Found());
  EXPECT_EQ(none.EntryCount(), 0);
  EXPECT_TRUE(none.Entries().empty());
}

TEST(PackageReader, TheHeaderNamesTheEntries) {
  TTempFolder dir;
  // Names come from ResN keys in the header entry: spaces around '=' are dropped, a quoted value
  // loses one pair of quotes, and an index with no key gives an empty name.
  const std::string header = "[Header]\r\nResCount=3\r\nRes0=QVHeader.dat\r\nRes2=\"obj0.gif\"\r\nRes1 = 'a'b'\r\n";
  WriteFileBytes(dir / "p.scr", test::PlayerWithPackage(WritePackageBytes({Bytes(header), Bytes("p"), Bytes("o")})));
  TPackageReader package(dir / "p.scr");
  EXPECT_EQ(package.EntryName(0), "QVHeader.dat");
  EXPECT_EQ(package.EntryName(1), "a'b");  // one pair of quotes is taken off
  EXPECT_EQ(package.EntryName(2), "obj0.gif");
  EXPECT_EQ(package.EntryName(3), "");

  // A header past the cap names nothing, though its entry is there.
  TBytes huge = Bytes(header);
  // Padding the header one byte past kMaxHeaderBytes keeps it indexed at its full size but stops
  // it being read for names.
  huge.resize(kMaxHeaderBytes + 1, ' ');
  WriteFileBytes(dir / "q.scr", test::PlayerWithPackage(WritePackageBytes({huge, Bytes("p")})));
  TPackageReader big(dir / "q.scr");
  ASSERT_EQ(big.Entries().size(), 2u);
  EXPECT_EQ(big.Entries()[0].Size, static_cast<int64_t>(kMaxHeaderBytes + 1));
  EXPECT_EQ(big.EntryName(0), "");
}

// A write that fails part way (here past the file size limit, as on a full
// disk) fails that entry, leaves nothing of it and says why; the next entry
// is still written whole.
TEST(PackageReader, AFailedWriteRemovesThePartialFile) {
  TTempFolder dir;
  // 200 KiB is well past the 64 KiB limit set below, so writing this entry stops with EFBIG, while
  // the one-byte and five-byte entries fit.
  const TBytes big(200 * 1024, 0x5A);
  WriteFileBytes(dir / "p.scr", test::PlayerWithPackage(WritePackageBytes({Bytes("h"), big, Bytes("small")})));
  TPackageReader package(dir / "p.scr");
  std::vector<bool> viaExtract;
  {
    // The limit is scoped to this block so the checks after it, and other tests, write without it.
    const test::TFileSizeLimit limit(64 * 1024);
    const TCopyResult failed = package.CopyEntry(1, dir / "big");
    EXPECT_EQ(failed.Status, TCopyStatus::WriteFailed);
    EXPECT_EQ(failed.Error, std::strerror(EFBIG));
    EXPECT_TRUE(package.CopyEntry(2, dir / "small").Written());
    viaExtract = ExtractEntries(dir / "p.scr", {dir / "a", dir / "b", dir / "c"});
  }
  EXPECT_FALSE(IsRegularFile(dir / "big"));
  EXPECT_EQ(test::Text(ReadFileBytes(dir / "small")), "small");
  // Through ExtractEntries the big entry's target "b" fails and is removed, while "a" and "c" on
  // either side are written.
  EXPECT_EQ(viaExtract, (std::vector<bool>{true, false, true}));
  EXPECT_EQ(test::ListFolder(dir.Path()), (std::vector<std::string>{"a", "c", "p.scr", "small"}));

  // A missing parent folder means the file is never opened: NotCreated, with a non-empty error
  // message.
  const TCopyResult notMade = package.CopyEntry(0, dir / "no-such-folder/x");
  EXPECT_EQ(notMade.Status, TCopyStatus::NotCreated);
  EXPECT_FALSE(notMade.Error.empty());
}

}  // namespace
}  // namespace veldra
