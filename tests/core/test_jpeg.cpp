// The JPEG codec: what is encoded decodes to the same size and nearly the same
// colours, CMYK and YCCK pictures included; data that is not a JPEG is
// refused without touching the target, and damaged data only when asked to be strict.
#include <gtest/gtest.h>
#include <jpeglib.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/uJpegCodec.h"
#include "support/ink_jpeg.h"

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

// A four-channel JPEG written by libjpeg: the left 8 x 8 block holds the inks
// `left`, the right one `right` (cyan, magenta, yellow, black, 0..255 each).
// Stored as given, or as 255 - ink, as writers of the Adobe marker do.
struct TInkCase {
  const char* Name;
  J_COLOR_SPACE Space;  // JCS_CMYK, or JCS_YCCK (which always carries the marker)
  bool AdobeMarker;
};

std::vector<uint8_t> EncodeInks(const TInkCase& c, const uint8_t (&left)[4], const uint8_t (&right)[4]) {
  return EncodeInkJpeg(c.Space, c.AdobeMarker, 95,
                       [&](int x, int channel) { return x < 8 ? left[channel] : right[channel]; });
}

TEST(Jpeg, CmykAndYcckPicturesAreConvertedToRgb) {
  // Magenta and yellow make red. Cyan 200, magenta 100, no yellow, black 60
  // let through 55, 155 and 255 of 255, each times 195 / 255 for the black:
  // 42, 118.5 and 195.
  const uint8_t red[4] = {0, 255, 255, 0};
  const uint8_t blue[4] = {200, 100, 0, 60};
  for (const TInkCase& c :
       {TInkCase{"CMYK, no Adobe marker", JCS_CMYK, false},
        TInkCase{"CMYK with the Adobe marker, inverted", JCS_CMYK, true}, TInkCase{"YCCK, inverted", JCS_YCCK, true}}) {
    SCOPED_TRACE(c.Name);
    TBitmap32 out;
    DecodeJpeg(EncodeInks(c, red, blue), out);
    ASSERT_EQ(out.Width(), 16);
    ASSERT_EQ(out.Height(), 8);
    EXPECT_EQ(out.Pixel(0, 0) >> 24, 0xFFu);
    EXPECT_TRUE(Near(out.Pixel(3, 4), 0xFF0000, 12));
    EXPECT_TRUE(Near(out.Pixel(12, 4), 0x2A77C3, 12));
  }
}

// Strict decoding refuses what is cut short; stray bytes before a marker,
// which cameras and scanners write before the end marker, are skipped whole
// and leave every row as the intact file's, so they pass with libjpeg's text.
TEST(Jpeg, StrictDecodingRefusesDamageButTakesStrayBytes) {
  TBitmap32 src(64, 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) src.SetPixel(x, y, 0xFF000000u | static_cast<uint32_t>(x * 4) << 16 | (y * 4));
  const auto good = EncodeJpeg(src, 90);
  // Cut off halfway through the picture data, which follows the scan header (0xFF 0xDA).
  size_t sos = 2;
  while (sos + 1 < good.size() && !(good[sos] == 0xFF && good[sos + 1] == 0xDA)) ++sos;
  ASSERT_LT(sos + 1, good.size());
  const std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>((sos + good.size()) / 2));
  // Stray bytes between two markers, before the scan header.
  std::vector<uint8_t> stray = good;
  stray.insert(stray.begin() + static_cast<std::ptrdiff_t>(sos), {1, 2, 3});
  // A camera's trailing bytes between the picture data and the end marker
  // (0xFF 0xD9), more than the entropy decoder's read-ahead takes.
  std::vector<uint8_t> camera = good;
  ASSERT_EQ(camera[camera.size() - 2], 0xFF);
  camera.insert(camera.end() - 2, 16, 0x00);
  struct TCase {
    const char* Name;
    std::vector<uint8_t> Bytes;
    const char* Refusal;  // empty: strict decoding takes it
    const char* Warning;  // what strict decoding reports of a file it takes
  };
  const std::vector<TCase> cases = {
      {"intact", good, "", ""},
      {"cut short", cut, "Premature end of JPEG file", ""},
      {"stray bytes", stray, "", "3 extraneous bytes before marker 0xda"},
      {"stray bytes before the end", camera, "", "extraneous bytes before marker 0xd9"},
  };
  TBitmap32 intact;
  DecodeJpeg(good, intact);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TBitmap32 lenient;
    DecodeJpeg(c.Bytes, lenient);
    EXPECT_EQ(lenient.Width(), 64);
    EXPECT_EQ(lenient.Height(), 64);
    TBitmap32 strict;
    std::string warning = "left over";
    if (*c.Refusal == '\0') {
      DecodeJpeg(c.Bytes, strict, TJpegStrictness::Strict, &warning);
      EXPECT_EQ(strict, intact);
      EXPECT_EQ(lenient, intact);
      if (*c.Warning == '\0')
        EXPECT_EQ(warning, "");
      else
        EXPECT_NE(warning.find(c.Warning), std::string::npos) << warning;
      continue;
    }
    try {
      DecodeJpeg(c.Bytes, strict, TJpegStrictness::Strict, &warning);
      ADD_FAILURE() << "accepted";
    } catch (const EJpegError& e) {
      EXPECT_NE(std::string(e.what()).find(c.Refusal), std::string::npos) << e.what();
      EXPECT_TRUE(strict.Empty());
    }
  }
}

TEST(Jpeg, APictureOverTheLimitNamesItsSizeAndTheLimit) {
  TBitmap32 tiny(2, 2);
  tiny.Clear(0xFF808080u);
  const auto good = EncodeJpeg(tiny, 90);
  // The frame header (0xFF 0xC0): length, precision, then height and width, big-endian.
  size_t sof = 2;
  while (sof + 9 < good.size() && !(good[sof] == 0xFF && good[sof + 1] == 0xC0)) ++sof;
  ASSERT_LT(sof + 9, good.size());
  const auto withSize = [&](uint16_t w, uint16_t h) {
    auto b = good;
    b[sof + 5] = static_cast<uint8_t>(h >> 8);
    b[sof + 6] = static_cast<uint8_t>(h);
    b[sof + 7] = static_cast<uint8_t>(w >> 8);
    b[sof + 8] = static_cast<uint8_t>(w);
    return b;
  };
  struct TCase {
    uint16_t W, H;
    const char* Message;
  };
  for (const TCase& c : {TCase{40000, 2, "picture of 40000x2 pixels is over the limit of 32768 pixels a side"},
                         TCase{10000, 9000,
                               "picture of 10000x9000 pixels (90000000 in all) is over the limit of "
                               "67108864 pixels"}}) {
    TBitmap32 out;
    try {
      DecodeJpeg(withSize(c.W, c.H), out);
      ADD_FAILURE() << c.W << "x" << c.H << " accepted";
    } catch (const EJpegError& e) {
      EXPECT_NE(std::string(e.what()).find(c.Message), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace veldra
