// The draft filter of still object pictures against a slow reference written
// straight from its rules (block average when drawn smaller, bilinear when
// drawn larger), over a table of sizes and clipped placements, plus a few
// cases worked out by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/uBlend.h"
#include "engine/uSceneObjects.h"

namespace veldra {
namespace {

uint32_t Channel(uint32_t c, int i) { return (c >> (8 * i)) & 0xFFu; }

// Floor of a / b for b > 0, negative a included.
int64_t Floor(int64_t a, int64_t b) {
  int64_t q = a / b;
  if (q * b > a) --q;
  return q;
}

// The colour frame pixel (k, j) of the drawn rectangle takes, one pixel at a time.
uint32_t RefSample(const TBitmap32& pic, int64_t dw, int64_t dh, int64_t k, int64_t j) {
  const int64_t pw = pic.Width(), ph = pic.Height();
  if (dw == pw && dh == ph) return pic.Pixel(static_cast<int32_t>(k), static_cast<int32_t>(j));
  uint32_t out = 0;
  if (dw <= pw && dh <= ph) {
    // Block: columns floor(k * pw / dw) .. floor((k + 1) * pw / dw) - 1, rows alike.
    const int64_t c0 = k * pw / dw, c1 = (k + 1) * pw / dw, r0 = j * ph / dh, r1 = (j + 1) * ph / dh;
    const uint64_t count = static_cast<uint64_t>((c1 - c0) * (r1 - r0));
    for (int i = 0; i < 4; ++i) {
      uint64_t sum = 0;
      for (int64_t r = r0; r < r1; ++r)
        for (int64_t c = c0; c < c1; ++c)
          sum += Channel(pic.Pixel(static_cast<int32_t>(c), static_cast<int32_t>(r)), i);
      out |= static_cast<uint32_t>((sum * (16777216u / count)) >> 24) << (8 * i);
    }
    return out;
  }
  // Bilinear: position (k + 0.5) * pw / dw - 0.5 = ((2k + 1) pw - dw) / (2 dw),
  // floored to 1/256 and clamped to the picture; weights 256 - f and f.
  auto tap = [](int64_t at, int64_t size, int64_t drawn, int64_t idx[2], int64_t w[2]) {
    const int64_t pos = std::clamp<int64_t>(Floor(256 * ((2 * at + 1) * size - drawn), 2 * drawn), 0, (size - 1) * 256);
    idx[0] = pos / 256;
    idx[1] = std::min(idx[0] + 1, size - 1);
    w[1] = pos % 256;
    w[0] = 256 - w[1];
  };
  int64_t cx[2], wx[2], cy[2], wy[2];
  tap(k, pw, dw, cx, wx);
  tap(j, ph, dh, cy, wy);
  for (int i = 0; i < 4; ++i) {
    int64_t v = 0;
    for (int a = 0; a < 2; ++a)
      for (int b = 0; b < 2; ++b)
        v += Channel(pic.Pixel(static_cast<int32_t>(cx[a]), static_cast<int32_t>(cy[b])), i) * wx[a] * wy[b];
    out |= static_cast<uint32_t>((v + 32768) >> 16) << (8 * i);
  }
  return out;
}

// Every frame pixel inside the rectangle: sample, key test, CombinePixel.
TBitmap32 RefDraw(TBitmap32 frame, const TObjectDrawState& s) {
  const int64_t l = s.FrameRect.Left, t = s.FrameRect.Top;
  const int64_t dw = int64_t{s.FrameRect.Right} - l, dh = int64_t{s.FrameRect.Bottom} - t;
  for (int32_t y = 0; y < frame.Height(); ++y)
    for (int32_t x = 0; x < frame.Width(); ++x) {
      if (x < l || x >= l + dw || y < t || y >= t + dh) continue;
      const uint32_t f = RefSample(*s.Picture, dw, dh, x - l, y - t);
      if (s.KeyApplies && f == s.KeyColor) continue;
      frame.SetPixel(x, y, CombinePixel(f, frame.Pixel(x, y), s.MasterAlpha));
    }
  return frame;
}

uint32_t Lcg(uint32_t& seed) {
  seed = seed * 1664525u + 1013904223u;
  return seed;
}

TBitmap32 NoiseBitmap(int32_t w, int32_t h, uint32_t seed) {
  TBitmap32 b(w, h);
  for (size_t i = 0; i < b.PixelCount(); ++i) b.Bits()[i] = Lcg(seed);
  return b;
}

const uint32_t kKey = 0x80FF00FFu;

// 2 x 2 patches of three colours, one of them the key, so that whole blocks
// and equal neighbourhoods of the key occur beside mixed ones.
TBitmap32 PatchBitmap(int32_t w, int32_t h) {
  const uint32_t palette[3] = {kKey, 0xFF402010u, 0x20C0A080u};
  TBitmap32 b(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) b.SetPixel(x, y, palette[(x / 2 + y / 2 * 2) % 3]);
  return b;
}

struct TCase {
  int32_t PicW, PicH;
  TRect Rect;
};

// Frame 24 x 20.
const TCase kCases[] = {
    {5, 4, {2, 3, 7, 7}},             // same size: a plain copy
    {16, 12, {3, 2, 11, 8}},          // down by 2
    {18, 15, {1, 1, 7, 6}},           // down by 3
    {7, 7, {4, 4, 7, 7}},             // 7 -> 3
    {10, 7, {5, 5, 9, 8}},            // 10 -> 4, 7 -> 3
    {13, 11, {0, 0, 13, 5}},          // one axis same, the other down
    {2, 2, {1, 1, 6, 6}},             // up 2 -> 5
    {3, 4, {2, 1, 19, 18}},           // up, non-integer
    {1, 6, {3, 2, 7, 11}},            // one pixel wide, drawn larger
    {1, 6, {3, 2, 4, 5}},             // one pixel wide, drawn smaller
    {6, 1, {0, 4, 9, 7}},             // one pixel high, drawn larger
    {6, 1, {0, 4, 3, 5}},             // one pixel high, drawn smaller
    {1, 1, {8, 8, 13, 12}},           // 1 x 1 drawn larger: constant
    {8, 4, {2, 2, 5, 12}},            // narrower but taller: bilinear
    {4, 8, {2, 2, 12, 5}},            // wider but lower: bilinear
    {12, 10, {-3, -4, 27, 21}},       // larger, clipped at all four edges
    {16, 12, {-5, -3, 3, 3}},         // smaller, clipped at left and top
    {16, 12, {20, 17, 28, 23}},       // smaller, clipped at right and bottom
    {9, 7, {-7, 15, 11, 29}},         // larger, clipped at left and bottom
    {5, 4, {21, -2, 26, 2}},          // same size, clipped at right and top
    {3, 2, {INT32_MIN, -5, 20, 10}},  // a rectangle 2^31 wide, almost all left of the frame
    {4000, 3, {-3990, 2, 10, 4}},     // smaller, far left edge
};

TEST(DraftFilter, MatchesTheReferenceOverSizesPlacementsAndBlends) {
  for (const TCase& c : kCases)
    for (bool patches : {false, true})
      for (uint32_t m : {255u, 128u}) {
        SCOPED_TRACE(testing::Message() << c.PicW << "x" << c.PicH << " into (" << c.Rect.Left << ", " << c.Rect.Top
                                        << ", " << c.Rect.Right << ", " << c.Rect.Bottom << ") patches " << patches
                                        << " m " << m);
        TObjectDrawState s;
        s.Visible = true;
        s.FrameRect = c.Rect;
        s.Picture = std::make_shared<TBitmap32>(patches ? PatchBitmap(c.PicW, c.PicH) : NoiseBitmap(c.PicW, c.PicH, 7));
        s.KeyApplies = patches;
        s.KeyColor = kKey;
        s.MasterAlpha = m;
        s.Filter = TResampleFilter::Draft;
        TBitmap32 frame = NoiseBitmap(24, 20, 99);
        const TBitmap32 expected = RefDraw(frame, s);
        DrawSceneObject(frame, s);
        for (int32_t y = 0; y < 20; ++y)
          for (int32_t x = 0; x < 24; ++x)
            ASSERT_EQ(frame.Pixel(x, y), expected.Pixel(x, y)) << "at " << x << ", " << y;
      }
}

TBitmap32 DrawOnto(TBitmap32 frame, std::vector<uint32_t> pixels, int32_t w, TRect rect, bool key = false,
                   uint32_t keyColor = 0) {
  auto pic = std::make_shared<TBitmap32>(w, static_cast<int32_t>(pixels.size()) / w);
  std::copy(pixels.begin(), pixels.end(), pic->Bits());
  TObjectDrawState s{true, rect, pic, key, keyColor, 255, TResampleFilter::Draft};
  DrawSceneObject(frame, s);
  return frame;
}

TBitmap32 Filled(int32_t w, int32_t h, uint32_t c) {
  TBitmap32 b(w, h);
  b.Clear(c);
  return b;
}

TEST(DraftFilter, KeyBlocksAtHalfSizeStayTransparentAndMixedBlocksDrawTheAverage) {
  const uint32_t key = 0xFF0000FCu, bg = 0xFF808080u;
  // Left block: four key pixels. Right block: two key pixels over two 0x01000000.
  // Right average: alpha (255 + 255 + 1 + 1) / 4 = 128, blue (252 + 252) / 4 = 126.
  const TBitmap32 out = DrawOnto(Filled(2, 1, bg),
                                 {key, key, key, key,  //
                                  key, key, 0x01000000u, 0x01000000u},
                                 4, {0, 0, 2, 1}, true, key);
  EXPECT_EQ(out.Pixel(0, 0), bg);
  EXPECT_EQ(out.Pixel(1, 0), 0xFF00007Eu);  // 0x8000007E, then alpha m = 255
}

TEST(DraftFilter, AThreePixelBlockRoundsEachChannelDown) {
  // 16777216 div 3 = 5592405; a channel c of three equal pixels gives
  // (3c * 5592405) >> 24 = c * (2^24 - 1) >> 24 = c - 1. So 0xFF102030
  // averages to 0xFE0F1F2F, which no longer equals the key and is drawn.
  const TBitmap32 out =
      DrawOnto(Filled(1, 1, 0), {0xFF102030u, 0xFF102030u, 0xFF102030u}, 3, {0, 0, 1, 1}, true, 0xFF102030u);
  EXPECT_EQ(out.Pixel(0, 0), 0xFF0F1F2Fu);
}

TEST(DraftFilter, FourEqualNeighboursGiveExactlyTheirColour) {
  for (uint32_t c : {0x80C0FFEEu, 0xFFFFFFFFu, 0x01010101u}) {
    // Without the key every pixel is the colour (alpha m = 255 written).
    TBitmap32 out = DrawOnto(Filled(5, 7, 0), {c, c, c, c}, 2, {0, 0, 5, 7});
    for (size_t i = 0; i < out.PixelCount(); ++i) ASSERT_EQ(out.Bits()[i], c | 0xFF000000u) << std::hex << c;
    // With the key equal to it, all 32 bits survive and nothing is drawn.
    out = DrawOnto(Filled(5, 7, 0x12345678u), {c, c, c, c}, 2, {0, 0, 5, 7}, true, c);
    for (size_t i = 0; i < out.PixelCount(); ++i) ASSERT_EQ(out.Bits()[i], 0x12345678u) << std::hex << c;
  }
}

TEST(DraftFilter, TwoPixelsDrawnFourWide) {
  // Position in 1/256: ((2k + 1) * 2 - 4) * 128 / 4 = 128k - 64, so k = 0..3
  // give -64 (clamped to 0), 64, 192 and 320 (clamped to 256, the last pixel).
  // 255 * 64 * 256 + 32768 >> 16 = 64; 255 * 192 * 256 + 32768 >> 16 = 191.
  const TBitmap32 out = DrawOnto(Filled(4, 1, 0), {0xFF000000u, 0xFFFFFFFFu}, 2, {0, 0, 4, 1});
  EXPECT_EQ(out.Pixel(0, 0), 0xFF000000u);
  EXPECT_EQ(out.Pixel(1, 0), 0xFF404040u);
  EXPECT_EQ(out.Pixel(2, 0), 0xFFBFBFBFu);
  EXPECT_EQ(out.Pixel(3, 0), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace veldra
