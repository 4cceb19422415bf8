// Tests of picture fitting: the fixed-point bilinear resample against a plain
// reference and hand-worked pixels, the nearest-neighbour area map, and the
// sizes, wave scaling and refusals of FitPicture.
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <set>
#include <string>

#include "engine/uResizer.h"
#include "engine/uWaveKernels.h"
#include "package/uProject.h"

namespace veldra {
namespace {

// Pixel values of area codes 0 .. 6 of the wave-area map.
constexpr uint32_t kAreaColors[] = {0x000000, 0x0000FF, 0xFF00FF, 0xFF0000, 0xFFFF00, 0x00FF00, 0x00FFFF};

// Random pixels, alpha included, so that a result with alpha 0 shows it was cleared.
TBitmap32 RandomPicture(int32_t width, int32_t height, std::mt19937& rng) {
  TBitmap32 picture(width, height);
  for (size_t k = 0; k < picture.PixelCount(); ++k) picture.Bits()[k] = static_cast<uint32_t>(rng());
  return picture;
}

TBitmap32 RandomAreaMap(int32_t width, int32_t height, std::mt19937& rng) {
  TBitmap32 map(width, height);
  for (size_t k = 0; k < map.PixelCount(); ++k) map.Bits()[k] = kAreaColors[rng() % 7];
  return map;
}

// The resample written straight from its formulas, on a view of the picture
// whose rows are counted from the bottom. Only for pictures at least 2 wide.
TBitmap32 ReferenceBilinear(const TBitmap32& picture, int32_t width, int32_t height) {
  const int64_t srcW = picture.Width();
  const int64_t srcH = picture.Height();
  const int64_t sx = ((srcW - 1) * 32768) / width;
  const int64_t sy = ((srcH - 1) * 32768) / height;
  TBitmap32 result(width, height);
  for (int64_t r = 0; r < height; ++r) {
    for (int64_t c = 0; c < width; ++c) {
      const int64_t x = c * sx;
      const int64_t y = r * sy;
      const int64_t i = x / 32768;
      const int64_t j = y / 32768;
      const int64_t fx = x % 32768;
      const int64_t fy = y % 32768;
      const int64_t w10 = (fx * (32768 - fy)) / 32768;
      const int64_t w00 = 32768 - fy - w10;
      const int64_t w11 = (fx * fy) / 32768;
      const int64_t w01 = fy - w11;
      // A neighbour beyond the picture may only come with weight 0.
      auto sample = [&](int64_t col, int64_t rowFromBottom, int64_t weight) -> uint32_t {
        if (col < srcW && rowFromBottom < srcH)
          return picture.Pixel(static_cast<int32_t>(col), static_cast<int32_t>(srcH - 1 - rowFromBottom));
        EXPECT_EQ(weight, 0) << "column " << col << ", row from bottom " << rowFromBottom;
        return 0;
      };
      const uint32_t p00 = sample(i, j, w00);
      const uint32_t p10 = sample(i + 1, j, w10);
      const uint32_t p01 = sample(i, j + 1, w01);
      const uint32_t p11 = sample(i + 1, j + 1, w11);
      uint32_t value = 0;
      for (int shift : {0, 8, 16}) {
        auto byte = [shift](uint32_t p) { return static_cast<int64_t>((p >> shift) & 0xFF); };
        const int64_t channel = (byte(p00) * w00 + byte(p10) * w10 + byte(p01) * w01 + byte(p11) * w11) / 32768;
        value |= static_cast<uint32_t>(channel) << shift;
      }
      result.SetPixel(static_cast<int32_t>(c), static_cast<int32_t>(height - 1 - r), value);
    }
  }
  return result;
}

void ExpectSameBitmap(const TBitmap32& actual, const TBitmap32& expected, const std::string& what) {
  ASSERT_EQ(actual.Width(), expected.Width()) << what;
  ASSERT_EQ(actual.Height(), expected.Height()) << what;
  for (int32_t y = 0; y < expected.Height(); ++y)
    for (int32_t x = 0; x < expected.Width(); ++x)
      ASSERT_EQ(actual.Pixel(x, y), expected.Pixel(x, y)) << what << " at (" << x << ", " << y << ")";
}

TEST(ResampleBilinear, TwoByTwoToThreeByThreeByHand) {
  // Top row: green, black; bottom row: red, blue; alpha 0xFF everywhere. From
  // the bottom, P00 = red, P10 = blue, P01 = green, P11 = black, so red shows
  // w00, blue w10 and green w01 of each pixel as 255 * w div 32768.
  TBitmap32 picture(2, 2);
  picture.SetPixel(0, 0, 0xFF00FF00);
  picture.SetPixel(1, 0, 0xFF000000);
  picture.SetPixel(0, 1, 0xFFFF0000);
  picture.SetPixel(1, 1, 0xFF0000FF);
  // sx = sy = 32768 div 3 = 10922; every sample has i = j = 0, and fx, fy are
  // 0, 10922, 21844 for columns and rows 0, 1, 2 (rows from the bottom).
  // Weights (w00, w10, w01) and bytes 255 * w div 32768:
  //  fy 0:     fx 0: (32768, 0, 0) -> R255; fx 10922: (21846, 10922, 0) -> R170 B84;
  //            fx 21844: (10924, 21844, 0) -> R85 B169
  //  fy 10922: fx 0: (21846, 0, 10922) -> R170 G84;
  //            fx 10922: w10 = 10922 * 21846 div 32768 = 7281, w11 = 10922 * 10922 div 32768 = 3640,
  //              w00 = 32768 - 10922 - 7281 = 14565, w01 = 10922 - 3640 = 7282 -> R113 G56 B56;
  //            fx 21844: w10 = 21844 * 21846 div 32768 = 14563, w11 = 21844 * 10922 div 32768 = 7280,
  //              w00 = 7283, w01 = 3642 -> R56 G28 B113
  //  fy 21844: fx 0: (10924, 0, 21844) -> R85 G169;
  //            fx 10922: w10 = 10922 * 10924 div 32768 = 3641, w11 = 10922 * 21844 div 32768 = 7280,
  //              w00 = 7283, w01 = 14564 -> R56 G113 B28;
  //            fx 21844: w10 = 21844 * 10924 div 32768 = 7282, w11 = 21844 * 21844 div 32768 = 14561,
  //              w00 = 3642, w01 = 7283 -> R28 G56 B56
  // Result rows from the top are rows 2, 1, 0 from the bottom; alpha is 0.
  const uint32_t expected[3][3] = {
      {0x0055A900, 0x0038711C, 0x001C3838},
      {0x00AA5400, 0x00713838, 0x00381C71},
      {0x00FF0000, 0x00AA0054, 0x005500A9},
  };
  const TBitmap32 result = ResampleBilinear(picture, 3, 3);
  ASSERT_EQ(result.Width(), 3);
  ASSERT_EQ(result.Height(), 3);
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 3; ++x) EXPECT_EQ(result.Pixel(x, y), expected[y][x]) << "(" << x << ", " << y << ")";
}

TEST(ResampleBilinear, MatchesReferenceOnSmallPictures) {
  struct TSizes {
    int32_t srcW, srcH, w, h;
  };
  std::vector<TSizes> cases = {
      {3, 2, 17, 13},                                  // up
      {37, 23, 5, 4},                                  // down
      {64, 48, 100, 75},                               // up by a ratio that leaves fractions everywhere
      {16, 16, 15, 17},                                // narrower and taller at once
      {5, 1, 9, 3},                                    // one row: no row above to read
      {7, 1, 3, 1},                                    // one row, down
      {2, 2, 1, 5},                                    // to one column
      {2, 2, 1, 1},       {9, 9, 2, 2}, {2, 7, 6, 1},  // to one row
      {640, 8, 1443, 19},                              // a screen's width: full vector runs and a tail
  };
  std::mt19937 rng(1234);
  for (int n = 0; n < 40; ++n) {
    TSizes s{2 + static_cast<int32_t>(rng() % 11), 1 + static_cast<int32_t>(rng() % 12),
             1 + static_cast<int32_t>(rng() % 20), 1 + static_cast<int32_t>(rng() % 20)};
    if (s.srcW != s.w || s.srcH != s.h) cases.push_back(s);
  }
  // Every vector path the processor has, down to plain scalar code.
  const TVectorLevel best = VectorLevel();
  for (TVectorLevel level : {TVectorLevel::Scalar, TVectorLevel::Sse2, TVectorLevel::Avx2}) {
    if (level > best) continue;
    SetVectorLevel(level);
    for (const TSizes& s : cases) {
      const TBitmap32 picture = RandomPicture(s.srcW, s.srcH, rng);
      const std::string what = std::to_string(s.srcW) + "x" + std::to_string(s.srcH) + " -> " + std::to_string(s.w) +
                               "x" + std::to_string(s.h) + " at level " + std::to_string(static_cast<int>(level));
      ExpectSameBitmap(ResampleBilinear(picture, s.w, s.h), ReferenceBilinear(picture, s.w, s.h), what);
    }
  }
  SetVectorLevel(best);
}

TEST(ResampleBilinear, OneColumnRepeatsPixels) {
  // Destination row y takes source row y * H div h, alpha cleared.
  TBitmap32 column(1, 3);
  column.SetPixel(0, 0, 0xFF112233);
  column.SetPixel(0, 1, 0x80445566);
  column.SetPixel(0, 2, 0x01778899);
  // 1x3 -> 4x5: rows 0 * 3 div 5 = 0, 3 div 5 = 0, 6 div 5 = 1, 9 div 5 = 1, 12 div 5 = 2.
  const uint32_t tall[5] = {0x112233, 0x112233, 0x445566, 0x445566, 0x778899};
  TBitmap32 result = ResampleBilinear(column, 4, 5);
  ASSERT_EQ(result.Width(), 4);
  ASSERT_EQ(result.Height(), 5);
  for (int32_t y = 0; y < 5; ++y)
    for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(result.Pixel(x, y), tall[y]) << "(" << x << ", " << y << ")";
  // 1x3 -> 2x2: rows 0 and 3 div 2 = 1.
  result = ResampleBilinear(column, 2, 2);
  ASSERT_EQ(result.Width(), 2);
  ASSERT_EQ(result.Height(), 2);
  EXPECT_EQ(result.Pixel(0, 0), 0x112233u);
  EXPECT_EQ(result.Pixel(1, 0), 0x112233u);
  EXPECT_EQ(result.Pixel(0, 1), 0x445566u);
  EXPECT_EQ(result.Pixel(1, 1), 0x445566u);
}

TEST(ResampleBilinear, SameSizeCopiesWithAlphaCleared) {
  std::mt19937 rng(7);
  const TBitmap32 picture = RandomPicture(4, 3, rng);
  const TBitmap32 result = ResampleBilinear(picture, 4, 3);
  ASSERT_EQ(result.Width(), 4);
  ASSERT_EQ(result.Height(), 3);
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(result.Pixel(x, y), picture.Pixel(x, y) & 0x00FFFFFFu);
}

TEST(Resample, NothingToSampleOrNoRoomGivesEmptyBitmap) {
  std::mt19937 rng(3);
  const TBitmap32 picture = RandomPicture(3, 3, rng);
  TBitmap32 noRows(4, 0);
  for (auto [w, h] : {std::pair{0, 3}, {3, 0}, {-1, 3}, {3, INT32_MIN}}) {
    EXPECT_TRUE(ResampleBilinear(picture, w, h).Empty()) << w << "x" << h;
    EXPECT_TRUE(ResampleNearest(picture, w, h).Empty()) << w << "x" << h;
  }
  EXPECT_TRUE(ResampleBilinear(TBitmap32(), 3, 3).Empty());
  EXPECT_TRUE(ResampleBilinear(noRows, 3, 3).Empty());
  EXPECT_TRUE(ResampleNearest(noRows, 3, 3).Empty());
}

TEST(ResampleNearest, TinyMapByHand) {
  // 3x2 map, codes 1 2 3 over 4 5 0, scaled to 5x3: columns x * 3 div 5 =
  // 0, 0, 1, 1, 2 and rows y * 2 div 3 = 0, 0, 1.
  TBitmap32 map(3, 2);
  const uint32_t codes[2][3] = {{1, 2, 3}, {4, 5, 0}};
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 3; ++x) map.SetPixel(x, y, kAreaColors[codes[y][x]]);
  const uint32_t expected[3][5] = {{1, 1, 2, 2, 3}, {1, 1, 2, 2, 3}, {4, 4, 5, 5, 0}};
  const TBitmap32 result = ResampleNearest(map, 5, 3);
  ASSERT_EQ(result.Width(), 5);
  ASSERT_EQ(result.Height(), 3);
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 5; ++x)
      EXPECT_EQ(result.Pixel(x, y), kAreaColors[expected[y][x]]) << "(" << x << ", " << y << ")";
}

TEST(ResampleNearest, KeepsOnlySourceValues) {
  std::mt19937 rng(99);
  TBitmap32 map = RandomAreaMap(13, 9, rng);
  map.SetPixel(4, 4, 0xFF0000FF);  // a stray word with alpha must survive whole
  const std::set<uint32_t> sourceValues(map.Bits(), map.Bits() + map.PixelCount());
  for (auto [w, h] : {std::pair{13, 9}, {40, 31}, {5, 3}, {1, 1}, {50, 2}, {2, 50}}) {
    const TBitmap32 result = ResampleNearest(map, w, h);
    ASSERT_EQ(result.Width(), w);
    ASSERT_EQ(result.Height(), h);
    for (size_t k = 0; k < result.PixelCount(); ++k)
      ASSERT_TRUE(sourceValues.count(result.Bits()[k])) << w << "x" << h << " pixel " << k;
  }
  EXPECT_EQ(ResampleNearest(map, 13, 9), map);
}

// A project whose picture and area map are W x H, with PictureWidth and
// PictureHeight set as a load would.
struct TFitProject {
  TProject Project;
  TFitProject(int32_t width, int32_t height, int32_t seed = 5) {
    std::mt19937 rng(static_cast<uint32_t>(seed));
    *Project.Picture = RandomPicture(width, height, rng);
    *Project.AreaMap = RandomAreaMap(width, height, rng);
    for (auto& wave : Project.Waves) *wave = TWaveParam::ReaderDefaults();
    Project.PictureWidth = width;
    Project.PictureHeight = height;
  }
};

TEST(FitPicture, SizesAndWaveScaling) {
  struct TCase {
    const char* name;
    int32_t srcW, srcH;
    bool proportional;
    int32_t targetW, targetH, amplitude, jitter;
    int32_t expectW, expectH, expectAmplitude, expectJitter;
  };
  const TCase cases[] = {
      // 640 > (480 * 1024) div 768 = 640 is false: w = round(768 * 640 / 480) = 1024, h = 768;
      // Amplitude round(6 * 1.6) = round(9.6) = 10, Jitter round(3 * 1.6) = round(4.8) = 5.
      {"640x480 into 1024x768", 640, 480, true, 1024, 768, 6, 3, 1024, 768, 10, 5},
      // 1024 > (768 * 1280) div 1024 = 960: h = round(1280 / (1024 / 768)) = 960, w = 1280;
      // Amplitude round(6 * 1.25) = round(7.5) = 8, Jitter round(3 * 960 / 768) = round(3.75) = 4.
      {"1024x768 into 1280x1024", 1024, 768, true, 1280, 1024, 6, 3, 1280, 960, 8, 4},
      // Not proportional: the target size, factors 3 across and 1.5 down;
      // Amplitude round(4 * 3) = 12, Jitter round(3 * 1.5) = round(4.5) = 4 (tie to even).
      {"100x50 stretched to 300x75", 100, 50, false, 300, 75, 4, 3, 300, 75, 12, 4},
      // Down: factors 1/3 and 3/4; Amplitude round(7 / 3) = 2, Jitter round(5 * 0.75) = round(3.75) = 4.
      {"300x200 squeezed to 100x150", 300, 200, false, 100, 150, 7, 5, 100, 150, 2, 4},
      // r = 2; 2 > (1 * 5) div 100 = 0: h = round(5 / 2) = round(2.5) = 2 (tie to even), w = 5;
      // Amplitude round(5 * 2.5) = round(12.5) = 12, Jitter round(5 * 2) = 10.
      {"2x1 into 5x100", 2, 1, true, 5, 100, 5, 5, 5, 2, 12, 10},
      // r = 0.5; 1 > (2 * 100) div 5 = 40 is false: w = round(5 * 0.5) = round(2.5) = 2, h = 5;
      // Amplitude round(3 * 2) = 6, Jitter round(1 * 2.5) = round(2.5) = 2.
      {"1x2 into 100x5", 1, 2, true, 100, 5, 3, 1, 2, 5, 6, 2},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TFitProject f(c.srcW, c.srcH);
    TWaveParam expectedWave = TWaveParam::ReaderDefaults();
    expectedWave.Amplitude = c.expectAmplitude;
    expectedWave.Jitter = c.expectJitter;
    f.Project.Waves[0]->Amplitude = c.amplitude;
    f.Project.Waves[0]->Jitter = c.jitter;

    FitPicture(c.proportional, f.Project, c.targetW, c.targetH);

    EXPECT_EQ(f.Project.Picture->Width(), c.expectW);
    EXPECT_EQ(f.Project.Picture->Height(), c.expectH);
    EXPECT_EQ(f.Project.AreaMap->Width(), c.expectW);
    EXPECT_EQ(f.Project.AreaMap->Height(), c.expectH);
    EXPECT_EQ(*f.Project.Waves[0], expectedWave);  // no other field changes
    EXPECT_EQ(f.Project.PictureWidth, c.srcW);
    EXPECT_EQ(f.Project.PictureHeight, c.srcH);
  }
}

TEST(FitPicture, ResamplesPictureAndMapWithTheirOwnRules) {
  TFitProject f(6, 4);
  const TBitmap32 picture = *f.Project.Picture;
  // A map smaller than the picture is scaled from its own size.
  std::mt19937 rng(11);
  *f.Project.AreaMap = RandomAreaMap(3, 2, rng);
  const TBitmap32 map = *f.Project.AreaMap;
  FitPicture(false, f.Project, 11, 7);
  ExpectSameBitmap(*f.Project.Picture, ReferenceBilinear(picture, 11, 7), "picture");
  ASSERT_EQ(f.Project.AreaMap->Width(), 11);
  ASSERT_EQ(f.Project.AreaMap->Height(), 7);
  // Spot checks: (10, 6) takes (10 * 3 div 11, 6 * 2 div 7) = (2, 1); (4, 3) takes (1, 0).
  EXPECT_EQ(f.Project.AreaMap->Pixel(10, 6), map.Pixel(2, 1));
  EXPECT_EQ(f.Project.AreaMap->Pixel(4, 3), map.Pixel(1, 0));
}

TEST(FitPicture, EveryWaveScalesAndSaturates) {
  // 2x1 stretched to 5x3: factors 2.5 across and 3 down.
  TFitProject f(2, 1);
  const int32_t amplitudes[8] = {0, 1, -3, 5, INT32_MAX, INT32_MIN, 2, 7};
  const int32_t jitters[8] = {1, 2, INT32_MAX, -1, 0, 3, 4, INT32_MIN};
  // round(1 * 2.5) = 2, round(-7.5) = -8, round(12.5) = 12, saturated ends, round(5) = 5, round(17.5) = 18.
  const int32_t expectedAmplitudes[8] = {0, 2, -8, 12, INT32_MAX, INT32_MIN, 5, 18};
  const int32_t expectedJitters[8] = {3, 6, INT32_MAX, -3, 0, 9, 12, INT32_MIN};
  for (int i = 0; i < 8; ++i) {
    f.Project.Waves[i]->Amplitude = amplitudes[i];
    f.Project.Waves[i]->Jitter = jitters[i];
  }
  FitPicture(false, f.Project, 5, 3);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(f.Project.Waves[i]->Amplitude, expectedAmplitudes[i]) << "wave " << i;
    EXPECT_EQ(f.Project.Waves[i]->Jitter, expectedJitters[i]) << "wave " << i;
  }
}

TEST(FitPicture, TwiceScalesTheWavesTwice) {
  TFitProject f(100, 50);
  f.Project.Waves[2]->Amplitude = 3;
  f.Project.Waves[2]->Jitter = 5;
  FitPicture(false, f.Project, 200, 100);  // 3 * 2 = 6, 5 * 2 = 10
  FitPicture(false, f.Project, 400, 300);  // 6 * 2 = 12, 10 * 3 = 30
  EXPECT_EQ(f.Project.Waves[2]->Amplitude, 12);
  EXPECT_EQ(f.Project.Waves[2]->Jitter, 30);
  EXPECT_EQ(f.Project.Picture->Width(), 400);
  EXPECT_EQ(f.Project.Picture->Height(), 300);
  EXPECT_EQ(f.Project.PictureWidth, 100);
  EXPECT_EQ(f.Project.PictureHeight, 50);
}

TEST(FitPicture, MissingMapAndWaveAreTolerated) {
  TFitProject f(4, 4);
  f.Project.AreaMap.reset();
  f.Project.Waves[7].reset();
  f.Project.Waves[0]->Amplitude = 3;
  FitPicture(false, f.Project, 8, 8);
  ASSERT_NE(f.Project.AreaMap, nullptr);
  EXPECT_TRUE(f.Project.AreaMap->Empty());
  EXPECT_EQ(f.Project.AreaMap->Width(), 0);
  EXPECT_EQ(f.Project.AreaMap->Height(), 0);
  EXPECT_EQ(f.Project.Picture->Width(), 8);
  EXPECT_EQ(f.Project.Waves[0]->Amplitude, 6);  // 3 * 8 / 4
}

TEST(FitPicture, RefusalsLeaveTheProjectUnchanged) {
  struct TCase {
    const char* name;
    int32_t srcW, srcH;
    bool proportional;
    int32_t targetW, targetH;
  };
  const TCase cases[] = {
      {"empty picture", 0, 0, false, 100, 100},
      {"picture without rows", 5, 0, true, 100, 100},
      {"zero target width", 4, 3, false, 0, 100},
      {"zero target height, proportional", 4, 3, true, 100, 0},
      {"negative target", 4, 3, true, -100, 100},
      {"most negative target", 4, 3, false, 100, INT32_MIN},
      // r = 1000; 1000 > (1 * 100) div 100 = 1: h = round(100 / 1000) = 0.
      {"fitted height rounds to 0", 1000, 1, true, 100, 100},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TFitProject f(c.srcW, c.srcH);
    std::mt19937 rng(1);
    *f.Project.AreaMap = RandomAreaMap(3, 3, rng);  // a map even beside an empty picture
    f.Project.Waves[1]->Amplitude = 9;
    const TBitmap32 picture = *f.Project.Picture;
    const TBitmap32 map = *f.Project.AreaMap;
    const TWaveParam wave = *f.Project.Waves[1];
    EXPECT_FALSE(FitPicture(c.proportional, f.Project, c.targetW, c.targetH));
    EXPECT_EQ(*f.Project.Picture, picture);
    EXPECT_EQ(*f.Project.AreaMap, map);
    EXPECT_EQ(*f.Project.Waves[1], wave);
  }

  // A missing picture counts as empty.
  TFitProject f(3, 3);
  f.Project.Picture.reset();
  const TBitmap32 map = *f.Project.AreaMap;
  FitPicture(false, f.Project, 10, 10);
  EXPECT_EQ(f.Project.Picture, nullptr);
  EXPECT_EQ(*f.Project.AreaMap, map);
  EXPECT_EQ(f.Project.Waves[0]->Amplitude, 6);
}

TEST(FitPicture, SizeBeyondTheCapsThrowsAndChangesNothing) {
  // 8193 * 8193 = 67125249 pixels is above the 2^26 cap; 40000 is above the
  // 32768 cap on a side.
  for (auto [w, h] : {std::pair{8193, 8193}, {40000, 10}}) {
    TFitProject f(2, 2);
    const TBitmap32 picture = *f.Project.Picture;
    const TBitmap32 map = *f.Project.AreaMap;
    EXPECT_THROW(FitPicture(false, f.Project, w, h), EBitmapSize) << w << "x" << h;
    EXPECT_EQ(*f.Project.Picture, picture);
    EXPECT_EQ(*f.Project.AreaMap, map);
    EXPECT_EQ(*f.Project.Waves[0], TWaveParam::ReaderDefaults());
  }
}

}  // namespace
}  // namespace veldra
