// The JPEG codec: what is encoded decodes to the same size and nearly the same
// colours; data that is not a JPEG is refused without touching the target.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "core/uJpegCodec.h"

namespace veldra {
namespace {

int Channel(uint32_t pixel, int shift) { return static_cast<int>((pixel >> shift) & 0xFF); }

// True when every colour channel is within tolerance of the expected 0xRRGGBB.
::testing::AssertionResult Near(uint32_t actual, uint32_t expected, int tolerance) {
  for (int shift : {16, 8, 0})
    if (std::abs(Channel(actual, shift) - Channel(expected, shift)) > tolerance)
      return ::testing::AssertionFailure() << std::hex << actual << " is not near " << expected;
  return ::testing::AssertionSuccess();
}

TEST(Jpeg, RoundTripKeepsSizeAndApproximateColour) {
  // Left half orange, right half dark blue; 8-pixel blocks keep the halves apart.
  TBitmap32 src(24, 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 24; ++x) src.SetPixel(x, y, x < 8 ? 0xFFFF8020u : 0xFF203080u);
  const auto jpeg = EncodeJpeg(src, 95);
  ASSERT_GT(jpeg.size(), 4u);
  EXPECT_EQ(jpeg[0], 0xFF);
  EXPECT_EQ(jpeg[1], 0xD8);

  int32_t w = 0, h = 0;
  ReadJpegSize(jpeg, w, h);
  EXPECT_EQ(w, 24);
  EXPECT_EQ(h, 16);

  TBitmap32 out;
  DecodeJpeg(jpeg, out);
  ASSERT_EQ(out.Width(), 24);
  ASSERT_EQ(out.Height(), 16);
  EXPECT_EQ(out.Pixel(3, 3) >> 24, 0xFFu);  // alpha is opaque
  EXPECT_TRUE(Near(out.Pixel(2, 4), 0xFF8020, 12));
  EXPECT_TRUE(Near(out.Pixel(20, 12), 0x203080, 12));
}

TEST(Jpeg, OddSizesRoundTrip) {
  for (auto [w, h] : {std::pair{1, 1}, std::pair{17, 3}, std::pair{3, 17}}) {
    TBitmap32 src(w, h);
    src.Clear(0xFF808080u);
    TBitmap32 out;
    DecodeJpeg(EncodeJpeg(src, 90), out);
    EXPECT_EQ(out.Width(), w);
    EXPECT_EQ(out.Height(), h);
    EXPECT_TRUE(Near(out.Pixel(w - 1, h - 1), 0x808080, 6));
  }
}

TEST(Jpeg, UndecodableDataIsRefusedAndTheBitmapIsLeftAlone) {
  TBitmap32 tiny(2, 2);
  tiny.Clear(0xFF00FF00u);
  const auto good = EncodeJpeg(tiny, 90);

  const std::vector<std::vector<uint8_t>> bad = {
      {},
      {'n', 'o', 't', ' ', 'a', ' ', 'j', 'p', 'e', 'g'},
      {0xFF, 0xD8},                                           // start marker and nothing else
      {0xFF, 0xD8, 0xFF, 0xD9},                               // start then end, no frame
      std::vector<uint8_t>(good.begin(), good.begin() + 20),  // cut inside the header
  };
  for (size_t i = 0; i < bad.size(); ++i) {
    TBitmap32 target(3, 1);
    target.Clear(0x12345678u);
    EXPECT_THROW(DecodeJpeg(bad[i], target), EJpegError) << "case " << i;
    EXPECT_EQ(target.Width(), 3) << "case " << i;
    EXPECT_EQ(target.Height(), 1) << "case " << i;
    EXPECT_EQ(target.Pixel(2, 0), 0x12345678u) << "case " << i;
    int32_t w = -1, h = -1;
    EXPECT_THROW(ReadJpegSize(bad[i], w, h), EJpegError) << "case " << i;
    EXPECT_EQ(w, -1) << "case " << i;  // outputs untouched on failure
  }
}

TEST(Jpeg, AnEmptyPictureCannotBeEncoded) {
  EXPECT_THROW(EncodeJpeg(TBitmap32(), 90), EJpegError);
  EXPECT_THROW(EncodeJpeg(TBitmap32(0, 4), 90), EJpegError);
}

}  // namespace
}  // namespace veldra
