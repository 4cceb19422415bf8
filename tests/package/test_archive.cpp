// Finding the package in a player file and copying its entries out.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "package/fixtures.h"
#include "package/uProjectExtractor.h"

namespace veldra {
namespace {

using test::Bytes;
using test::IsRegularFile;
using test::ReadFileBytes;
using test::TBytes;
using test::TTempFolder;
using test::WriteFileBytes;

TBytes Concat(TBytes a, const TBytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Ten entries whose contents name their index, entry 4 being empty and entry 5
// longer than two read chunks.
std::vector<TBytes> TenEntries() {
  std::vector<TBytes> e;
  for (int k = 0; k < 10; ++k) e.push_back(Bytes("entry " + std::to_string(k)));
  e[4].clear();
  e[5].resize(2500);
  for (size_t i = 0; i < e[5].size(); ++i) e[5][i] = static_cast<uint8_t>(i * 7);
  return e;
}

TEST(PackageMarker, IsThePlainTextShiftedByOne) {
  const std::string plain = "{QVRESROURCE}";
  const auto m = PackageMarker();
  ASSERT_EQ(m.size(), plain.size());
  for (size_t i = 0; i < plain.size(); ++i) EXPECT_EQ(m[i], static_cast<uint8_t>(plain[i] + 1)) << i;
}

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
  EXPECT_EQ(created, (std::vector<bool>{true, true, false}));
  EXPECT_FALSE(IsRegularFile(dir2 / "c"));
}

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
  const auto created = ExtractEntries(dir / "p.scr", targets);
  EXPECT_EQ(ReadFileBytes(targets[1]), entries[1]);
  EXPECT_EQ(test::Text(ReadFileBytes(targets[2])), "ent");
  for (int k = 3; k < 5; ++k) {
    EXPECT_TRUE(created[k]) << k;
    ASSERT_TRUE(IsRegularFile(targets[k])) << k;
    EXPECT_TRUE(ReadFileBytes(targets[k]).empty()) << k;
  }
}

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
  ASSERT_EQ(::mkdir((dir / "taken").c_str(), 0700), 0);  // a folder of the target's name
  const auto created = ExtractEntries(
      dir / "p.scr", {dir / "a", dir / "taken", dir / "no-such-folder/x", dir / "d", dir / "e", dir / "f"});
  EXPECT_EQ(created, (std::vector<bool>{true, false, false, true, true, true}));
  EXPECT_TRUE(test::ListFolder(dir / "taken").empty());
  EXPECT_EQ(ReadFileBytes(dir / "d"), entries[3]);
  EXPECT_EQ(ReadFileBytes(dir / "f"), entries[5]);
}

}  // namespace
}  // namespace veldra
