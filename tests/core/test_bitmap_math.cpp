// Rounding, the speed table and the size rules of the 32-bit bitmap.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "core/uBitmap32.h"
#include "core/uMath.h"

namespace veldra {
namespace {

TEST(RoundHalfEven, TiesGoToTheEvenNeighbour) {
  struct TCase {
    double Value;
    int64_t Expected;
  };
  const TCase cases[] = {
      {0.5, 0},
      {1.5, 2},
      {2.5, 2},
      {3.5, 4},
      {-0.5, 0},
      {-1.5, -2},
      {-2.5, -2},
      {-3.5, -4},
      {0.49, 0},
      {0.51, 1},
      {2.4999, 2},
      {-2.51, -3},
      {7.0, 7},
      {-7.0, -7},
      {1e9 + 0.5, 1000000000},
      {1e9 + 1.5, 1000000002},
  };
  for (const auto& c : cases) EXPECT_EQ(RoundHalfEven(c.Value), c.Expected) << "value " << c.Value;
}

TEST(SpeedTable, NormalSpeedIsOneHundredAndTheTableRises) {
  ASSERT_EQ(SpeedTable.size(), 21u);
  EXPECT_EQ(SpeedTable[kNormalSpeedIndex], 100);
  EXPECT_EQ(SpeedTable.front(), 10);
  EXPECT_EQ(SpeedTable.back(), 500);
  EXPECT_TRUE(std::is_sorted(SpeedTable.begin(), SpeedTable.end()));
  EXPECT_EQ(std::adjacent_find(SpeedTable.begin(), SpeedTable.end()), SpeedTable.end());
}

TEST(Bitmap32, RowsAreStoredTopDownAndResizeClears) {
  TBitmap32 b(3, 2);
  b.Clear(0xFF112233u);
  b.SetPixel(2, 1, 0xAABBCCDDu);
  EXPECT_EQ(b.Bits()[5], 0xAABBCCDDu);  // row 1 starts at index width
  EXPECT_EQ(b.Row(1)[2], 0xAABBCCDDu);
  EXPECT_EQ(b.Pixel(0, 0), 0xFF112233u);

  b.SetSize(2, 2);
  EXPECT_EQ(b.PixelCount(), 4u);
  for (size_t i = 0; i < b.PixelCount(); ++i) EXPECT_EQ(b.Bits()[i], 0u);
}

TEST(Bitmap32, RefusedSizesLeaveTheBitmapAsItWas) {
  const struct {
    int32_t W, H;
  } refused[] = {{-1, 4},
                 {4, -1},
                 {kMaxBitmapDimension + 1, 1},
                 {1, kMaxBitmapDimension + 1},
                 {kMaxBitmapDimension, kMaxBitmapDimension}};  // each side allowed, the product not
  for (const auto& r : refused) {
    TBitmap32 b(2, 1);
    b.Clear(7);
    EXPECT_THROW(b.SetSize(r.W, r.H), EBitmapSize) << r.W << "x" << r.H;
    EXPECT_THROW(b.SetSizeNoClear(r.W, r.H), EBitmapSize) << r.W << "x" << r.H;
    EXPECT_EQ(b.Width(), 2);
    EXPECT_EQ(b.Height(), 1);
    EXPECT_EQ(b.Pixel(1, 0), 7u);
  }
  EXPECT_TRUE(BitmapSizeAllowed(0, 0));
  EXPECT_TRUE(BitmapSizeAllowed(kMaxBitmapDimension, kMaxBitmapPixels / kMaxBitmapDimension));
  EXPECT_TRUE(TBitmap32(0, 5).Empty());
}

// Blocks of 4 MiB and more take the large-page path of the pixel allocator:
// they must behave as any other bitmap through resizes, copies and moves.
TEST(Bitmap32, LargeBlocksBehaveAsSmallOnes) {
  TBitmap32 big(1024, 1024);  // exactly 4 MiB
  big.SetPixel(0, 0, 0x11223344u);
  big.SetPixel(1023, 1023, 0x55667788u);
  TBitmap32 copy = big;
  EXPECT_EQ(copy, big);
  EXPECT_EQ(copy.Pixel(1023, 1023), 0x55667788u);
  big.SetSize(3, 2);  // back to a small block: cleared, the copy untouched
  EXPECT_EQ(big.Pixel(2, 1), 0u);
  EXPECT_EQ(copy.Pixel(0, 0), 0x11223344u);
  TBitmap32 moved = std::move(copy);
  EXPECT_EQ(moved.Width(), 1024);
  moved.SetSize(1100, 1000);  // another large block
  EXPECT_EQ(moved.Pixel(1099, 999), 0u);
  // Without clearing: the size changes, the pixels are the caller's to write;
  // at the same pixel count the words stay as they were.
  moved.SetPixel(7, 9, 0xABCDEF01u);
  moved.SetSizeNoClear(1000, 1100);
  EXPECT_EQ(moved.Width(), 1000);
  EXPECT_EQ(moved.Height(), 1100);
  EXPECT_EQ(moved.Bits()[9 * 1100 + 7], 0xABCDEF01u);
  moved.SetSizeNoClear(5, 4);
  EXPECT_EQ(moved.PixelCount(), 20u);
  EXPECT_EQ(moved.Row(3) - moved.Row(0), 15);
}

}  // namespace
}  // namespace veldra
