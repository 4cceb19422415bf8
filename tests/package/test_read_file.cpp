// Reading at an offset through the file layer, from a file and from memory
// alike: the package reader relies on short reads at the end, nothing past
// it, and a read after Size() finding its place again.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "fixtures.h"
#include "platform/uFileSys.h"

namespace veldra {
namespace {

struct TReadCase {
  int64_t Offset;
  size_t Want;
  std::string Expected;
};

TEST(ReadFile, ReadsAtOffsetsFromAFileAndFromMemoryAlike) {
  const test::TBytes bytes = test::Bytes("0123456789");
  const test::TTempFolder folder;
  const std::string path = folder / "read-file";
  test::WriteFileBytes(path, bytes);
  const TReadCase cases[] = {
      {0, 4, "0123"},  // from the start
      {4, 3, "456"},   // in sequence, no seek needed
      {8, 5, "89"},    // short at the end
      {10, 2, ""},     // at the end
      {12, 2, ""},     // past it
      {-1, 2, ""},     // before the start
      {2, 2, "23"},    // back again
  };
  TReadFile fromFile = OpenFileForRead(path);
  TReadFile fromMemory{std::span<const uint8_t>(bytes)};
  ASSERT_TRUE(fromFile.IsOpen());
  for (TReadFile* f : {&fromFile, &fromMemory}) {
    for (const TReadCase& c : cases) {
      std::string got(c.Want, '\0');
      got.resize(f->ReadAt(c.Offset, got.data(), c.Want));
      EXPECT_EQ(got, c.Expected) << "offset " << c.Offset << (f == &fromFile ? " (file)" : " (memory)");
    }
    // Size() moves the stream; the next read must still start where it asks.
    EXPECT_EQ(f->Size(), 10);
    char one = 0;
    EXPECT_EQ(f->ReadAt(5, &one, 1), 1u);
    EXPECT_EQ(one, '5');
  }
  EXPECT_FALSE(OpenFileForRead(path + ".missing").IsOpen());
}

}  // namespace
}  // namespace veldra
