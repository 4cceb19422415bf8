// The bounded reader every decoder of outside data goes through.
#include <gtest/gtest.h>

#include <vector>

#include "core/uByteReader.h"

namespace veldra {
namespace {

TEST(ByteReader, ReadsLittleEndianValuesInOrder) {
  // After the first byte, 0x34 0x12 reads as 0x1234 and 0x78 0x56 0x34 0x12 as 0x12345678; four
  // 0xFF bytes read signed give -1.
  const std::vector<uint8_t> data = {0x7F, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0xFF, 0xFF, 0xFF, 0xFF};
  TByteReader r(data);
  EXPECT_EQ(r.ReadU8(), 0x7F);
  EXPECT_EQ(r.ReadU16(), 0x1234);
  EXPECT_EQ(r.ReadU32(), 0x12345678u);
  EXPECT_EQ(r.ReadI32(), -1);
  EXPECT_TRUE(r.AtEnd());
}

TEST(ByteReader, AFailedReadConsumesNothing) {
  const std::vector<uint8_t> data = {1, 2, 3};
  // The second argument is the text the thrown EReadError carries, checked through what() below.
  TByteReader r(data, "cut short");
  r.Skip(1);
  EXPECT_THROW(r.ReadU32(), EReadError);
  EXPECT_THROW(r.ReadBytes(-1), EReadError);
  EXPECT_THROW(r.ReadBytes(int64_t{1} << 40), EReadError);
  // None of the three failed calls moved the position, so the last two bytes read as 0x0302.
  EXPECT_EQ(r.Position(), 1u);
  EXPECT_EQ(r.ReadU16(), 0x0302);
  try {
    r.ReadU8();
    ADD_FAILURE() << "read past the end";
  } catch (const EReadError& e) {
    EXPECT_STREQ(e.what(), "cut short");
  }
}

TEST(ByteReader, SeekStaysInsideTheData) {
  const std::vector<uint8_t> data = {1, 2, 3};
  TByteReader r(data);
  // Seeking to the data's size is allowed and leaves the reader at its end; one past it throws.
  r.Seek(3);
  EXPECT_TRUE(r.AtEnd());
  EXPECT_THROW(r.Seek(4), EReadError);
  r.Seek(0);
  EXPECT_EQ(r.ReadU8(), 1);
}

}  // namespace
}  // namespace veldra
