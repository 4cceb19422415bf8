// The picture decoders: bitmaps of every depth, icons with their masks or PNG
// entries, PNG pictures, GIFs frame by frame with their extensions, and the
// choice of decoder by file extension. Bitmaps and icons are written byte by
// byte here, PNG pictures through libpng; GIFs through giflib's encoder,
// except where a field must be out of range or the codes must be chosen.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/resource.h>
#include <zlib.h>

#include <csetjmp>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "core/uBitmap32.h"
#include "core/uByteReader.h"
#include "core/uByteWriter.h"
#include "core/uJpegCodec.h"
#include "objects/object_fixtures.h"
#include "objects/uBmpDecoder.h"
#include "objects/uGifFirstFrame.h"
#include "objects/uGifImage.h"
#include "objects/uIconDecoder.h"
#include "objects/uObject.h"
#include "objects/uPictureDecoder.h"
#include "objects/uPngDecoder.h"

namespace veldra {
namespace {

using TBytes = std::vector<uint8_t>;

TBytes operator+(TBytes a, const TBytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A device-independent bitmap: a 40-byte info header, masks, palette and the
// rows in stored order, each padded to four bytes. Data, when set, replaces
// the rows as it stands (run-length data).
struct TDib {
  int32_t Width = 1;
  int32_t Height = 1;  // as written: negative for top-down, doubled for icons
  uint16_t Bits = 8;
  uint32_t Compression = 0;
  std::vector<uint32_t> Palette;  // 0x00RRGGBB
  std::vector<uint32_t> Masks;
  std::vector<TBytes> Rows;
  TBytes Data;
};

TBytes WriteDib(const TDib& d) {
  TBytes b;
  Put32(b, 40);
  Put32(b, static_cast<uint32_t>(d.Width));
  Put32(b, static_cast<uint32_t>(d.Height));
  Put16(b, 1);  // planes
  Put16(b, d.Bits);
  Put32(b, d.Compression);
  Put32(b, 0);  // image size
  Put32(b, 0);  // horizontal resolution
  Put32(b, 0);  // vertical resolution
  Put32(b, static_cast<uint32_t>(d.Palette.size()));
  Put32(b, 0);  // important colours
  for (uint32_t m : d.Masks) Put32(b, m);
  for (uint32_t c : d.Palette) Put32(b, c);  // stored as blue, green, red, 0
  for (const TBytes& row : d.Rows) {
    b.insert(b.end(), row.begin(), row.end());
    while ((b.size() - 40) % 4 != 0) b.push_back(0);
  }
  b.insert(b.end(), d.Data.begin(), d.Data.end());
  return b;
}

TBytes WriteBmp(const TDib& d) {
  const TBytes dib = WriteDib(d);
  TBytes b = {'B', 'M'};
  Put32(b, static_cast<uint32_t>(14 + dib.size()));
  Put32(b, 0);
  Put32(b, static_cast<uint32_t>(14 + 40 + 4 * (d.Masks.size() + d.Palette.size())));  // pixel data offset
  b.insert(b.end(), dib.begin(), dib.end());
  return b;
}

// Pixels of a bitmap, top row first.
std::vector<uint32_t> PixelsOf(const TBitmap32& b) { return {b.Bits(), b.Bits() + b.PixelCount()}; }

struct TBmpCase {
  const char* Name;
  TDib Dib;
  int32_t Width, Height;
  std::vector<uint32_t> Expected;  // top row first
};

TEST(DecodeBmp, EachDepthAndRowOrder) {
  const uint32_t p0 = 0x102030, p1 = 0xA0B0C0, p2 = 0x0000FF;
  const std::vector<TBmpCase> cases = {
      // 1 bit, bottom-up: stored row 0 is the bottom row; bits 1,0,1 = 0xA0, bits 0,1,0 = 0x40.
      {"1 bit",
       {3, 2, 1, 0, {p0, p1}, {}, {{0xA0}, {0x40}}, {}},
       3,
       2,
       {0xFF000000 | p0, 0xFF000000 | p1, 0xFF000000 | p0, 0xFF000000 | p1, 0xFF000000 | p0, 0xFF000000 | p1}},
      // 4 bits: nibbles 1,5,2; the palette has three entries, so index 5 shows black.
      {"4 bits",
       {3, 1, 4, 0, {p0, p1, p2}, {}, {{0x15, 0x20}}, {}},
       3,
       1,
       {0xFF000000 | p1, 0xFF000000, 0xFF000000 | p2}},
      // 8 bits, top-down (negative height): stored row 0 is the top row.
      {"8 bits top-down",
       {2, -2, 8, 0, {p0, p1, p2}, {}, {{2, 1}, {0, 2}}, {}},
       2,
       2,
       {0xFF000000 | p2, 0xFF000000 | p1, 0xFF000000 | p0, 0xFF000000 | p2}},
      // 16 bits 5-5-5: 0x7C00 is full red; 0x0010 is blue 16 of 31, 16 * 255 / 31 = 131.6 -> 132 (0x84).
      {"16 bits 555", {2, 1, 16, 0, {}, {}, {{0x00, 0x7C, 0x10, 0x00}}, {}}, 2, 1, {0xFFFF0000, 0xFF000084}},
      // 16 bits 5-6-5 masks: 0x07E0 is full green; 0x0020 is green 1 of 63, 255 / 63 = 4.05 -> 4.
      {"16 bits 565",
       {2, 1, 16, 3, {}, {0xF800, 0x07E0, 0x001F}, {{0xE0, 0x07, 0x20, 0x00}}, {}},
       2,
       1,
       {0xFF00FF00, 0xFF000400}},
      // 24 bits: blue, green, red per pixel; one-pixel rows padded from 3 to 4 bytes.
      {"24 bits", {1, 2, 24, 0, {}, {}, {{0x11, 0x22, 0x33}, {0x44, 0x55, 0x66}}, {}}, 1, 2, {0xFF665544, 0xFF332211}},
      // 32 bits: the fourth byte is kept as alpha, 0 included.
      {"32 bits alpha", {2, 1, 32, 0, {}, {}, {{1, 2, 3, 0x40, 4, 5, 6, 0x00}}, {}}, 2, 1, {0x40030201, 0x00060504}},
      // 32 bits with masks that put blue in the top byte: 0x33221199 gives red 0x11,
      // green 0x22, blue 0x33 and, with no byte left for alpha, alpha 255.
      {"32 bits odd masks",
       {1, 1, 32, 3, {}, {0x0000FF00, 0x00FF0000, 0xFF000000}, {{0x99, 0x11, 0x22, 0x33}}, {}},
       1,
       1,
       {0xFF112233}},
      // Run-length 8 bits, bottom-up 4 x 2: a run of three 2s then end of line
      // (the fourth pixel stays black); an absolute run 1,0,2 (padded to four
      // bytes) then end of bitmap.
      {"rle8",
       {4, 2, 8, 1, {p0, p1, p2}, {}, {}, {3, 2, 0, 0, 0, 3, 1, 0, 2, 0, 0, 1}},
       4,
       2,
       {0xFF000000 | p1, 0xFF000000 | p0, 0xFF000000 | p2, 0xFF000000, 0xFF000000 | p2, 0xFF000000 | p2,
        0xFF000000 | p2, 0xFF000000}},
      // Run-length 4 bits: a run of three pixels alternating the nibbles 1 and 2,
      // then a jump of one column, then an absolute run 0,2,1 whose last pixel
      // lies beyond the right edge and is cut, and end of bitmap.
      {"rle4",
       {6, 1, 4, 2, {p0, p1, p2}, {}, {}, {3, 0x12, 0, 2, 1, 0, 0, 3, 0x02, 0x10, 0, 1}},
       6,
       1,
       {0xFF000000 | p1, 0xFF000000 | p2, 0xFF000000 | p1, 0xFF000000, 0xFF000000 | p0, 0xFF000000 | p2}},
  };
  for (const TBmpCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TBitmap32 b = DecodeBmp(WriteBmp(c.Dib));
    EXPECT_EQ(b.Width(), c.Width);
    EXPECT_EQ(b.Height(), c.Height);
    EXPECT_EQ(PixelsOf(b), c.Expected);
  }
}

TEST(DecodeBmp, ShortPaletteStopsAtThePixelData) {
  // The header claims no palette size (256 for 8 bits) but the pixels start
  // after two entries; index 2 would otherwise read the pixel bytes as colour.
  TDib d{2, 1, 8, 0, {0x112233, 0x445566}, {}, {{1, 2}}, {}};
  TBytes file = WriteBmp(d);
  file[14 + 32] = 0;  // colours used: 0
  EXPECT_EQ(PixelsOf(DecodeBmp(file)), (std::vector<uint32_t>{0xFF445566, 0xFF000000}));
}

TEST(DecodeBmp, DamagedOrOversizedFilesAreRefused) {
  const TBytes good = WriteBmp({2, 2, 24, 0, {}, {}, {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}}, {}});
  // The good file with 32-bit fields replaced: 10 pixel offset, 14 header
  // size, 18 width, 22 height, 28 bits per pixel (16 bits), 30 compression.
  const auto patched = [&](std::initializer_list<std::pair<size_t, uint32_t>> fields) {
    TBytes b = good;
    for (const auto& [at, v] : fields)
      for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    return b;
  };
  struct TCase {
    const char* Name;
    TBytes Bytes;
    const char* Message;
  };
  const std::vector<TCase> cases = {
      {"empty", {}, "truncated"},
      {"not BM", patched({{0, 0x4142}}), "not a bitmap"},
      {"header cut short", TBytes(good.begin(), good.begin() + 30), "truncated"},
      {"header size 20", patched({{14, 20}}), "header size"},
      {"header size beyond the file", patched({{14, 4000}}), "truncated"},
      {"width 0", patched({{18, 0}}), "dimensions"},
      {"width negative", patched({{18, 0xFFFFFFFF}}), "dimensions"},
      {"height 0", patched({{22, 0}}), "dimensions"},
      {"height most negative", patched({{22, 0x80000000}}), "height"},
      {"3 bits per pixel", patched({{28, 3}}), "unsupported"},
      {"JPEG inside", patched({{30, 4}}), "unsupported"},
      {"last row missing", TBytes(good.begin(), good.end() - 8), "beyond the end"},
      {"pixel offset beyond the file", patched({{10, 100000}}), "beyond the end"},
      {"side above the cap", patched({{18, 40000}}),
       "picture of 40000x2 pixels is over the limit of 32768 pixels a side"},
      // 16384 x 8192 is twice the pixel cap of 2^26.
      {"pixels above the cap", patched({{18, 16384}, {22, 8192}}),
       "picture of 16384x8192 pixels (134217728 in all) is over the limit of 67108864 pixels"},
      // 8192 x 8192 is exactly the cap, but the file holds no such rows: refused
      // for the missing data, before the picture is allocated.
      {"allowed size, no data", patched({{18, 8192}, {22, 8192}}), "beyond the end"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    try {
      DecodeBmp(c.Bytes);
      ADD_FAILURE() << "no error";
    } catch (const EPictureDecodeError& e) {
      EXPECT_NE(std::string(e.what()).find(c.Message), std::string::npos) << e.what();
    }
  }
}

// An icon file: the directory, then each entry's data in turn.
struct TIconEntry {
  uint8_t Width, Height;  // as in the directory; 0 means 256
  uint16_t Bits;
  TBytes Data;
};

TBytes WriteIcon(const std::vector<TIconEntry>& entries) {
  TBytes b;
  Put16(b, 0);  // reserved
  Put16(b, 1);  // type: icon
  Put16(b, static_cast<uint32_t>(entries.size()));
  uint32_t offset = static_cast<uint32_t>(6 + 16 * entries.size());
  for (const TIconEntry& e : entries) {
    b.insert(b.end(), {e.Width, e.Height, 0, 0});
    Put16(b, 1);  // planes
    Put16(b, e.Bits);
    Put32(b, static_cast<uint32_t>(e.Data.size()));
    Put32(b, offset);
    offset += static_cast<uint32_t>(e.Data.size());
  }
  for (const TIconEntry& e : entries) b.insert(b.end(), e.Data.begin(), e.Data.end());
  return b;
}

// An icon image: the bitmap with its height doubled, then the mask rows
// (bottom row first, each padded to four bytes).
TBytes IconImage(TDib dib, const std::vector<uint8_t>& maskRows) {
  dib.Height *= 2;
  TBytes b = WriteDib(dib);
  for (uint8_t m : maskRows) b.insert(b.end(), {m, 0, 0, 0});
  return b;
}

TEST(DecodeIcon, LargestEntryWithItsMask) {
  // A 1 x 1 entry first, then the 2 x 2 4-bit entry that wins by area. Its
  // rows, bottom first, are indices 1,2 and 0,1; the mask sets the bottom-left
  // (0x80 in the bottom row) and the top-right pixel (0x40 in the top row).
  const TDib small{1, 1, 24, 0, {}, {}, {{9, 9, 9}}, {}};
  const TDib large{2, 2, 4, 0, {0x102030, 0x405060, 0x708090}, {}, {{0x12}, {0x01}}, {}};
  const TBytes file = WriteIcon({{1, 1, 24, IconImage(small, {0})}, {2, 2, 4, IconImage(large, {0x80, 0x40})}});
  const TBitmap32 b = DecodeIcon(file);
  ASSERT_EQ(b.Width(), 2);
  ASSERT_EQ(b.Height(), 2);
  EXPECT_EQ(PixelsOf(b), (std::vector<uint32_t>{0xFF102030, 0x00000000, 0x00000000, 0xFF708090}));
}

TEST(DecodeIcon, ThirtyTwoBitEntriesKeepTheirAlpha) {
  // Equal areas: the 32-bit entry wins over the 8-bit one listed first. Its
  // pixels (one row) have alpha 0x80 and 0xFF; the mask clears the second.
  const TDib eight{2, 1, 8, 0, {0xFFFFFF}, {}, {{0, 0}}, {}};
  const TDib alpha{2, 1, 32, 0, {}, {}, {{1, 2, 3, 0x80, 4, 5, 6, 0xFF}}, {}};
  EXPECT_EQ(PixelsOf(DecodeIcon(WriteIcon({{2, 1, 8, IconImage(eight, {0})}, {2, 1, 32, IconImage(alpha, {0x40})}}))),
            (std::vector<uint32_t>{0x80030201, 0x00000000}));
  // Alpha bytes all 0: the entry has no alpha of its own and only the mask
  // makes pixels transparent.
  const TDib noAlpha{2, 1, 32, 0, {}, {}, {{1, 2, 3, 0, 4, 5, 6, 0}}, {}};
  EXPECT_EQ(PixelsOf(DecodeIcon(WriteIcon({{2, 1, 32, IconImage(noAlpha, {0x80})}}))),
            (std::vector<uint32_t>{0x00000000, 0xFF060504}));
}

TEST(DecodeIcon, IconsWithNothingDrawableAreRefused) {
  const TDib dib{1, 1, 24, 0, {}, {}, {{1, 2, 3}}, {}};
  // A PNG signature and the start of a header, then nothing.
  const TBytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13};
  TBytes beyond = WriteIcon({{1, 1, 24, IconImage(dib, {0})}});
  beyond.resize(beyond.size() - 1);
  TBytes cursor = WriteIcon({{1, 1, 24, IconImage(dib, {0})}});
  cursor[2] = 2;
  TBytes noRows = IconImage(dib, {});
  noRows[8] = 1;  // stored height 1: no colour row once halved
  TBytes manyStated = {0, 0, 1, 0, 0xFF, 0xFF};
  manyStated.resize(6 + 16);
  struct TCase {
    const char* Name;
    TBytes Bytes;
    const char* Message;
  };
  const std::vector<TCase> cases = {
      {"damaged png entry", WriteIcon({{1, 1, 32, png}}), "damaged PNG"},
      // Every entry damaged: the fault of the one that would be shown is named.
      {"two damaged entries", WriteIcon({{1, 1, 24, noRows}, {2, 2, 32, png}}), "damaged PNG"},
      {"entry beyond the file", beyond, "beyond the end"},
      {"cursor", cursor, "not an icon"},
      {"no entries", WriteIcon({}), "no image"},
      {"directory cut short", TBytes{0, 0, 1, 0, 1, 0, 16}, "truncated"},
      {"65535 entries stated, one written", manyStated, "truncated"},
      {"no rows", WriteIcon({{1, 1, 24, noRows}}), "no rows"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    try {
      DecodeIcon(c.Bytes);
      ADD_FAILURE() << "no error";
    } catch (const EPictureDecodeError& e) {
      EXPECT_NE(std::string(e.what()).find(c.Message), std::string::npos) << e.what();
    }
  }
}

// A PNG written through libpng from rows as the file stores them (packed
// samples, 16-bit samples big-endian), with a palette and tRNS chunk when given.
struct TPngSpec {
  int Width = 1, Height = 1;
  int ColorType = PNG_COLOR_TYPE_RGB_ALPHA;
  int BitDepth = 8;
  bool Interlaced = false;
  std::vector<TBytes> Rows;
  std::vector<png_color> Palette;
  TBytes PaletteAlpha;
};

void AppendPngBytes(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<TBytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}

TBytes WritePngBytes(TPngSpec spec) {
  TBytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    ADD_FAILURE() << "libpng refused the fixture";
    return {};
  }
  png_set_write_fn(png, &out, AppendPngBytes, nullptr);
  png_set_IHDR(png, info, static_cast<png_uint_32>(spec.Width), static_cast<png_uint_32>(spec.Height), spec.BitDepth,
               spec.ColorType, spec.Interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (!spec.Palette.empty()) png_set_PLTE(png, info, spec.Palette.data(), static_cast<int>(spec.Palette.size()));
  if (!spec.PaletteAlpha.empty())
    png_set_tRNS(png, info, spec.PaletteAlpha.data(), static_cast<int>(spec.PaletteAlpha.size()), nullptr);
  png_write_info(png, info);
  std::vector<png_bytep> rows;
  for (TBytes& row : spec.Rows) rows.push_back(row.data());
  png_write_image(png, rows.data());  // every pass of an interlaced picture
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// The 3 x 2 RGBA picture of the icon tests: red, half-transparent green,
// blue; then a fully transparent pixel that still stores a colour, white and
// a fully transparent black.
TBytes RgbaPng() {
  return WritePngBytes(
      {3,
       2,
       PNG_COLOR_TYPE_RGB_ALPHA,
       8,
       false,
       {{255, 0, 0, 255, 0, 255, 0, 0x80, 0, 0, 255, 255}, {0x12, 0x34, 0x56, 0, 255, 255, 255, 255, 0, 0, 0, 0}},
       {},
       {}});
}

TEST(DecodePng, EachStoredFormGivesItsColoursAndAlpha) {
  struct TCase {
    const char* Name;
    TPngSpec Spec;
    std::vector<uint32_t> Expected;  // row by row
  };
  // Interlaced 3 x 3 RGB: pixel i is (20 i, 10 i, 255 - 20 i).
  TPngSpec interlaced{3, 3, PNG_COLOR_TYPE_RGB, 8, true, {}, {}, {}};
  std::vector<uint32_t> interlacedPixels;
  for (int y = 0; y < 3; ++y) {
    interlaced.Rows.emplace_back();
    for (int x = 0; x < 3; ++x) {
      const int i = 3 * y + x;
      interlaced.Rows.back().insert(
          interlaced.Rows.back().end(),
          {static_cast<uint8_t>(20 * i), static_cast<uint8_t>(10 * i), static_cast<uint8_t>(255 - 20 * i)});
      interlacedPixels.push_back(0xFF000000u | uint32_t(20 * i) << 16 | uint32_t(10 * i) << 8 | uint32_t(255 - 20 * i));
    }
  }
  const std::vector<TCase> cases = {
      {"RGBA, alpha kept",
       {2,
        2,
        PNG_COLOR_TYPE_RGB_ALPHA,
        8,
        false,
        {{10, 20, 30, 255, 40, 50, 60, 0x80}, {70, 80, 90, 0, 1, 2, 3, 4}},
        {},
        {}},
       {0xFF0A141E, 0x8028323C, 0x0046505A, 0x04010203}},
      {"RGB interlaced", interlaced, interlacedPixels},
      // Indices 0, 1, 2 in two bits each: 00 01 10 and two bits of padding.
      {"palette of 2 bits with tRNS",
       {3, 1, PNG_COLOR_TYPE_PALETTE, 2, false, {{0x18}}, {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}}, {0x00, 0x80}},
       {0x00FF0000, 0x8000FF00, 0xFF0000FF}},
      // 16-bit grey 0x8080 and alpha 0x4040 scale to 0x80 and 0x40.
      {"grey and alpha of 16 bits",
       {1, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 16, false, {{0x80, 0x80, 0x40, 0x40}}, {}, {}},
       {0x40808080}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TBitmap32 b = DecodePng(WritePngBytes(c.Spec));
    EXPECT_EQ(b.Width(), c.Spec.Width);
    EXPECT_EQ(b.Height(), c.Spec.Height);
    EXPECT_EQ(PixelsOf(b), c.Expected);
  }
}

TEST(DecodePng, DamagedOrOversizedPicturesAreRefused) {
  const TBytes good =
      WritePngBytes({2, 2, PNG_COLOR_TYPE_RGB, 8, false, {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}}, {}, {}});
  // The header chunk: length (8), "IHDR" (12), width (16), height (20), ...,
  // its CRC over type and data (29). A header claiming 8192 x 8192 with
  // its CRC made right, over the few bytes of a 2 x 2 picture.
  TBytes claimsMore = good;
  for (size_t at : {16, 20}) {
    claimsMore[at + 2] = 0x20;  // 0x00002000 = 8192
    claimsMore[at + 3] = 0;
  }
  const uint32_t crc = static_cast<uint32_t>(crc32(0, claimsMore.data() + 12, 17));
  for (int i = 0; i < 4; ++i) claimsMore[29 + static_cast<size_t>(i)] = static_cast<uint8_t>(crc >> (24 - 8 * i));
  TBytes badCrc = good;
  badCrc[badCrc.size() - 20] ^= 0xFF;  // inside the picture data
  struct TCase {
    const char* Name;
    TBytes Bytes;
    const char* Message;
  };
  const std::vector<TCase> cases = {
      {"side over the cap", WritePngBytes({40000, 1, PNG_COLOR_TYPE_GRAY, 8, false, {TBytes(40000, 7)}, {}, {}}),
       "PNG picture of 40000x1 pixels is over the limit of 32768 pixels a side"},
      {"header claims more than the data holds", claimsMore, "PNG data ends before its 8192x8192 picture"},
      {"damaged data", badCrc, "damaged PNG"},
      {"cut short", TBytes(good.begin(), good.end() - 30), "damaged PNG"},
      {"not a PNG", {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0}, "not a PNG"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    try {
      DecodePng(c.Bytes);
      ADD_FAILURE() << "no error";
    } catch (const EPictureDecodeError& e) {
      EXPECT_NE(std::string(e.what()).find(c.Message), std::string::npos) << e.what();
    }
  }
}

// A chunk as stored: length, type, data, CRC over type and data.
TBytes PngChunk(const char* type, const TBytes& data, uint32_t statedLength) {
  TBytes c = {static_cast<uint8_t>(statedLength >> 24), static_cast<uint8_t>(statedLength >> 16),
              static_cast<uint8_t>(statedLength >> 8), static_cast<uint8_t>(statedLength)};
  c.insert(c.end(), type, type + 4);
  c.insert(c.end(), data.begin(), data.end());
  const uint32_t crc =
      static_cast<uint32_t>(crc32(crc32(0, c.data() + 4, 4), data.data(), static_cast<uInt>(data.size())));
  for (int i = 0; i < 4; ++i) c.push_back(static_cast<uint8_t>(crc >> (24 - 8 * i)));
  return c;
}

long PeakResidentKib() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

TEST(DecodePng, AncillaryChunksAreSkippedUnreadWhateverLengthTheyState) {
  const TBytes good =
      WritePngBytes({2, 2, PNG_COLOR_TYPE_RGB, 8, false, {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}}, {}, {}});
  const auto afterHeader = [&](const TBytes& chunks) {
    TBytes b(good.begin(), good.begin() + 33);  // signature and IHDR
    b.insert(b.end(), chunks.begin(), chunks.end());
    b.insert(b.end(), good.begin() + 33, good.end());
    return b;
  };
  // Text and a colour profile before the pixels change nothing.
  TBytes text = PngChunk("tEXt", {'a', 0, 'b'}, 3), profile = PngChunk("iCCP", {'p', 0, 0, 1, 2}, 5);
  text.insert(text.end(), profile.begin(), profile.end());
  EXPECT_EQ(PixelsOf(DecodePng(afterHeader(text))), PixelsOf(DecodePng(good)));
  // A text chunk stating nearly 2 GiB over a few bytes: the file ends inside
  // it, which is damage, found without ever sizing a buffer by that length.
  TBytes huge = PngChunk("iTXt", {'k', 0, 0, 0, 0, 'v'}, 0x7FFFFF00u);
  huge.resize(huge.size() - 4);
  TBytes cut(good.begin(), good.begin() + 33);
  cut.insert(cut.end(), huge.begin(), huge.end());
  const long before = PeakResidentKib();
  EXPECT_THROW(DecodePng(cut), EPictureDecodeError);
  EXPECT_LT(PeakResidentKib() - before, 64 * 1024) << "a buffer was sized by the stated length";
}

TEST(DecodeIcon, MultiSizeIconShowsItsPngEntry) {
  // The usual layout of a modern icon, in small: bitmap entries of 1 x 1 and
  // 2 x 2 around the 3 x 2 PNG entry, which wins by area. Its alpha is kept;
  // fully transparent pixels become 0, as masked pixels of bitmap entries do.
  const TDib one{1, 1, 4, 0, {0x102030}, {}, {{0x00}}, {}};
  const TDib two{2, 2, 32, 0, {}, {}, {{1, 2, 3, 255, 4, 5, 6, 255}, {7, 8, 9, 255, 10, 11, 12, 255}}, {}};
  const TBytes icon =
      WriteIcon({{1, 1, 4, IconImage(one, {0})}, {3, 2, 32, RgbaPng()}, {2, 2, 32, IconImage(two, {0, 0})}});
  const TBitmap32 b = DecodeIcon(icon);
  ASSERT_EQ(b.Width(), 3);
  ASSERT_EQ(b.Height(), 2);
  EXPECT_EQ(PixelsOf(b), (std::vector<uint32_t>{0xFFFF0000, 0x8000FF00, 0xFF0000FF, 0, 0xFFFFFFFF, 0}));

  // A PNG entry follows the same rule: at equal area, a bitmap entry with more
  // bits per pixel is shown instead, and a PNG entry without alpha is opaque.
  const TDib three{
      3, 2, 32, 0, {}, {}, {{1, 1, 1, 255, 2, 2, 2, 255, 3, 3, 3, 255}, {4, 4, 4, 255, 5, 5, 5, 255, 6, 6, 6, 255}},
      {}};
  const TBytes rgb = WritePngBytes({3, 2, PNG_COLOR_TYPE_RGB, 8, false, {TBytes(9, 0x40), TBytes(9, 0x80)}, {}, {}});
  EXPECT_EQ(DecodeIcon(WriteIcon({{3, 2, 24, rgb}, {3, 2, 32, IconImage(three, {0, 0})}})).Pixel(0, 0), 0xFF040404u);
  EXPECT_EQ(PixelsOf(DecodeIcon(WriteIcon({{3, 2, 24, rgb}}))),
            (std::vector<uint32_t>{0xFF404040, 0xFF404040, 0xFF404040, 0xFF808080, 0xFF808080, 0xFF808080}));
}

TEST(DecodeIcon, AnEntryThatCannotBeDecodedGivesWayToTheNext) {
  TBytes damagedPng = RgbaPng();
  damagedPng[damagedPng.size() - 20] ^= 0xFF;  // inside the picture data: its CRC fails
  const TDib two{2, 2, 24, 0, {}, {}, {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}}, {}};
  const TBitmap32 b = DecodeIcon(WriteIcon({{3, 2, 32, damagedPng}, {2, 2, 24, IconImage(two, {0, 0})}}));
  EXPECT_EQ(PixelsOf(b), (std::vector<uint32_t>{0xFF090807, 0xFF0C0B0A, 0xFF030201, 0xFF060504}));
}

const std::vector<GifColorType> kFour = {{0, 0, 0}, {10, 20, 30}, {200, 0, 0}, {0, 0, 250}};

// Three frames: a full frame after a control and a loop extension; a 2 x 2
// frame with its own table after two controls; an interlaced 3 x 10 frame
// that reaches beyond the 4 x 3 screen.
struct TAnimatedGif {
  std::vector<TBytes> InterlacedRows;
  TBytes Bytes;
  std::vector<size_t> FrameEnds;
};

TAnimatedGif AnimatedGif() {
  TAnimatedGif g;
  for (int y = 0; y < 10; ++y)
    g.InterlacedRows.push_back({static_cast<uint8_t>(y % 4), 1, static_cast<uint8_t>(3 - y % 4)});
  TGifBuilder w(4, 3, kFour, 1);
  w.Control(2, true, 0x0102, 3);
  w.Loop(5);
  w.Frame(0, 0, 4, {{0, 1, 2, 3}, {3, 2, 1, 0}, {1, 1, 1, 1}});
  w.Control(1, false, 7, 0);
  w.Control(3, true, 9, 1);
  w.Frame(1, 1, 2, {{1, 0}, {0, 1}}, false, {{1, 2, 3}, {4, 5, 6}});
  w.Frame(2, 0, 3, g.InterlacedRows, true);
  g.FrameEnds = w.FrameEnds;
  g.Bytes = w.Finish();
  return g;
}

TEST(DecodeGif, FramesWithTheirExtensionsAndTables) {
  const TAnimatedGif src = AnimatedGif();
  const TGifImage gif = DecodeGif(src.Bytes);
  EXPECT_EQ(gif.ScreenWidth, 4);
  EXPECT_EQ(gif.ScreenHeight, 3);
  EXPECT_EQ(gif.BackgroundIndex, 1);
  EXPECT_EQ(gif.GlobalColors, (std::vector<TGifColor>{{0, 0, 0}, {10, 20, 30}, {200, 0, 0}, {0, 0, 250}}));
  ASSERT_EQ(gif.Frames.size(), 3u);

  const TGifFrame& f0 = gif.Frames[0];
  EXPECT_EQ(f0.Pixels, (TBytes{0, 1, 2, 3, 3, 2, 1, 0, 1, 1, 1, 1}));
  EXPECT_TRUE(f0.LocalColors.empty());
  ASSERT_EQ(f0.Controls.size(), 1u);
  EXPECT_EQ(f0.Controls[0].Disposal, 2);
  EXPECT_TRUE(f0.Controls[0].TransparentFlag);
  EXPECT_EQ(f0.Controls[0].Delay, 0x0102);
  EXPECT_EQ(f0.Controls[0].TransparentIndex, 3);
  EXPECT_TRUE(f0.HasLoop);
  EXPECT_EQ(f0.LoopCount, 5);

  const TGifFrame& f1 = gif.Frames[1];
  EXPECT_EQ((std::vector<int32_t>{f1.Left, f1.Top, f1.Width, f1.Height}), (std::vector<int32_t>{1, 1, 2, 2}));
  EXPECT_EQ(f1.Pixels, (TBytes{1, 0, 0, 1}));
  EXPECT_EQ(f1.LocalColors, (std::vector<TGifColor>{{1, 2, 3}, {4, 5, 6}}));
  EXPECT_EQ(&f1.ActiveColors(gif.GlobalColors), &f1.LocalColors);
  ASSERT_EQ(f1.Controls.size(), 2u);
  EXPECT_EQ((std::vector<int>{f1.Controls[0].Disposal, f1.Controls[0].TransparentFlag, f1.Controls[0].Delay,
                              f1.Controls[1].Disposal, f1.Controls[1].TransparentFlag, f1.Controls[1].Delay,
                              f1.Controls[1].TransparentIndex}),
            (std::vector<int>{1, 0, 7, 3, 1, 9, 1}));
  EXPECT_FALSE(f1.HasLoop);

  // Stored in pass order, returned top row first and kept beyond the screen.
  const TGifFrame& f2 = gif.Frames[2];
  EXPECT_EQ((std::vector<int32_t>{f2.Left, f2.Top, f2.Width, f2.Height}), (std::vector<int32_t>{2, 0, 3, 10}));
  TBytes expected;
  for (const TBytes& row : src.InterlacedRows) expected.insert(expected.end(), row.begin(), row.end());
  EXPECT_EQ(f2.Pixels, expected);
  EXPECT_TRUE(f2.Controls.empty());
  EXPECT_EQ(&f2.ActiveColors(gif.GlobalColors), &gif.GlobalColors);
}

TEST(DecodeGif, TruncatedFileKeepsItsCompleteFrames) {
  // Every prefix of the file: before the first frame is complete it is an
  // error; afterwards exactly the frames whose data lies wholly inside it.
  const TAnimatedGif src = AnimatedGif();
  ASSERT_EQ(src.FrameEnds.size(), 3u);
  for (size_t length = 0; length < src.Bytes.size(); ++length) {
    SCOPED_TRACE(length);
    size_t complete = 0;
    for (size_t end : src.FrameEnds) complete += end <= length ? 1 : 0;
    const std::span<const uint8_t> prefix(src.Bytes.data(), length);
    if (complete == 0) {
      EXPECT_THROW(DecodeGif(prefix), EGifDecodeError);
    } else {
      EXPECT_EQ(DecodeGif(prefix).Frames.size(), complete);
    }
  }
}

// A hand-made GIF: a 2 x 1 screen with two colours, a frame of no pixels
// after a control with delay 7, then a 2 x 1 frame with indices 1, 0. The LZW
// data of the second frame is code size 2, then the 3-bit codes clear (4),
// 1, 0, end (5), packed from the low bit: 100 001 000 101 -> 0x0C 0x0A.
TBytes HandMadeGif() {
  return {'G',  'I',  'F', '8', '9', 'a', 2, 0, 1, 0, 0x80, 0, 0,  // screen 2 x 1, global table of 2
          0,    0,    0,   255, 255, 255,                          // black, white
          0x21, 0xF9, 4,   0,   7,   0,   0, 0,                    // control: delay 7
          0x2C, 0,    0,   0,   0,   0,   0, 0, 0, 0, 2,    0,     // frame at 0,0 of 0 x 0; code size 2, no data
          0x2C, 0,    0,   0,   0,   2,   0, 1, 0, 0, 2,    2, 0x0C, 0x0A, 0,  // frame 2 x 1
          0x3B};
}

TEST(DecodeGif, FrameWithoutPixelsKeepsItsControl) {
  const TGifImage gif = DecodeGif(HandMadeGif());
  ASSERT_EQ(gif.Frames.size(), 2u);
  EXPECT_EQ(gif.Frames[0].Width, 0);
  EXPECT_TRUE(gif.Frames[0].Pixels.empty());
  ASSERT_EQ(gif.Frames[0].Controls.size(), 1u);
  EXPECT_EQ(gif.Frames[0].Controls[0].Delay, 7);
  EXPECT_EQ(gif.Frames[1].Pixels, (TBytes{1, 0}));
}

TEST(DecodeGif, LimitsAndDamageAreRefused) {
  const TBytes good = HandMadeGif();
  const auto patched = [&](std::initializer_list<std::pair<size_t, uint16_t>> fields) {
    TBytes b = good;
    for (const auto& [at, v] : fields) {
      b.at(at) = static_cast<uint8_t>(v);
      b.at(at + 1) = static_cast<uint8_t>(v >> 8);
    }
    return b;
  };
  // Offsets: 6 screen width, 8 screen height; the first frame's width at 32
  // and height at 34; the second frame's descriptor at 39, its width at 44.
  struct TCase {
    const char* Name;
    TBytes Bytes;
  };
  const std::vector<TCase> cases = {
      {"empty", {}},
      {"not a GIF", patched({{0, 0x4950}})},
      {"screen 65535 x 65535", patched({{6, 65535}, {8, 65535}})},
      {"screen wider than the side cap", patched({{6, 16385}})},
      // 8192 x 4096 sides pass, but 2^25 pixels are twice the screen cap.
      {"screen above the pixel cap", patched({{6, 8192}, {8, 4096}})},
      {"screen width 0", patched({{6, 0}})},
      {"screen height 0", patched({{8, 0}})},
      {"frame wider than the side cap", patched({{44, 20000}})},
      // 16384 x 16384 is within every cap, but the few bytes left cannot hold
      // it: refused as cut short, before 256 MiB are allocated.
      {"first frame larger than the data", patched({{32, 16384}, {34, 16384}})},
      {"no frame", TBytes(good.begin(), good.begin() + 13 + 6) + TBytes{0x3B}},
      {"unknown record",
       [&] {
         TBytes b = good;
         b[39] = 0x77;
         return b;
       }()},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_THROW(DecodeGif(c.Bytes), EGifDecodeError);
  }
}

// LZW codes packed from the low bit, as GIF stores them.
class TCodeWriter {
 public:
  void Put(uint32_t code, int width) {
    FAcc |= code << FBits;
    FBits += width;
    while (FBits >= 8) {
      FBytes.push_back(static_cast<uint8_t>(FAcc));
      FAcc >>= 8;
      FBits -= 8;
    }
  }
  TBytes Finish() {
    if (FBits > 0) FBytes.push_back(static_cast<uint8_t>(FAcc));
    return FBytes;
  }

 private:
  TBytes FBytes;
  uint32_t FAcc = 0;
  int FBits = 0;
};

// A 64 x 80 frame of four colours whose code table fills up and stays full,
// as encoders that defer the clear code write it: after the first clear code
// come only single-pixel codes, each of which (but the first) adds the entry
// "previous pixel, this pixel", so entry 6 + j stands for pixels j and j + 1.
// Once all 4096 entries exist the codes stay 12 bits wide and no clear code
// follows; among them are codes for entries made early and late, which must
// still stand for their two pixels.
struct TFullTableGif {
  TBytes Bytes;
  TBytes Pixels;
};

TFullTableGif FullTableGif() {
  TFullTableGif g;
  const int width = 64, height = 80;
  uint32_t seed = 12345;
  TBytes literals;
  for (int i = 0; i < 4200; ++i) {
    seed = seed * 1103515245u + 12345u;
    literals.push_back(static_cast<uint8_t>((seed >> 16) & 3));
  }
  TCodeWriter codes;
  int codeWidth = 3, next = 6;
  bool first = true;
  const auto put = [&](uint32_t code) {
    codes.Put(code, codeWidth);
    // The decoder adds an entry for every code after the first, and widens
    // its codes when the next entry no longer fits.
    if (!first && next < 4096) {
      ++next;
      if (next == (1 << codeWidth) && codeWidth < 12) ++codeWidth;
    }
    first = false;
  };
  codes.Put(4, codeWidth);  // clear
  for (uint8_t p : literals) {
    put(p);
    g.Pixels.push_back(p);
  }
  // The table is full; entries made early and late are used again.
  for (uint32_t entry : {6u, 7u, 4095u, 1000u}) {
    const uint32_t j = entry - 6;
    put(entry);
    g.Pixels.push_back(literals[j]);
    g.Pixels.push_back(literals[j + 1]);
  }
  while (g.Pixels.size() < static_cast<size_t>(width * height)) {
    const uint8_t p = static_cast<uint8_t>(g.Pixels.size() % 4);
    put(p);
    g.Pixels.push_back(p);
  }
  codes.Put(5, codeWidth);  // end of information
  const TBytes data = codes.Finish();

  g.Bytes = {'G',   'I', 'F',    '8', '9', 'a',                        // signature and version
             width, 0,   height, 0,                                    // logical screen 64 x 80
             0x81,                                                     // global table of 4 colours (2 bits)
             0,     0,                                                 // background index, aspect ratio
             0,     0,   0,      255, 0,   0,   0, 255, 0, 0, 0, 255,  // black, red, green, blue
             0x2C,                                                     // image descriptor
             0,     0,   0,      0,                                    // at 0, 0
             width, 0,   height, 0,                                    // 64 x 80
             0,                                                        // no local table, not interlaced
             2};                                                       // LZW minimum code size
  for (size_t at = 0; at < data.size(); at += 255) {
    const size_t n = std::min<size_t>(255, data.size() - at);
    g.Bytes.push_back(static_cast<uint8_t>(n));  // sub-block size
    g.Bytes.insert(g.Bytes.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
                   data.begin() + static_cast<std::ptrdiff_t>(at + n));
  }
  g.Bytes.push_back(0);     // end of the image data
  g.Bytes.push_back(0x3B);  // trailer
  return g;
}

// A 1 x 1 GIF whose one frame starts its LZW codes minCodeSize + 1 bits
// wide: clear, pixel 1, end of information. The format allows sizes up to
// 11, which only palettes of more than 256 colours would need.
TBytes WideCodeGif(uint8_t minCodeSize, bool localTable) {
  TCodeWriter codes;
  const int width = minCodeSize + 1;
  codes.Put(1u << minCodeSize, width);        // clear
  codes.Put(1, width);                        // pixel 1
  codes.Put((1u << minCodeSize) + 1, width);  // end of information
  const TBytes data = codes.Finish();
  TBytes b = {'G',
              'I',
              'F',
              '8',
              '9',
              'a',  // signature and version
              1,
              0,
              1,
              0,     // logical screen 1 x 1
              0x80,  // global table of 2 colours
              0,
              0,  // background index, aspect ratio
              0,
              0,
              0,
              255,
              255,
              255,   // black, white
              0x2C,  // image descriptor
              0,
              0,
              0,
              0,  // at 0, 0
              1,
              0,
              1,
              0,  // 1 x 1
              static_cast<uint8_t>(localTable ? 0x80 : 0)};
  if (localTable) b.insert(b.end(), {255, 0, 0, 0, 255, 0});  // its own 2 colours
  b.push_back(minCodeSize);
  b.push_back(static_cast<uint8_t>(data.size()));  // one sub-block
  b.insert(b.end(), data.begin(), data.end());
  b.insert(b.end(), {0, 0x3B});  // end of the image data, trailer
  return b;
}

// giflib reads LZW minimum code sizes up to 8 only; a wider one is refused
// with a message that names it rather than giflib's "read failed".
TEST(DecodeGif, AnLzwCodeSizeAboveEightIsNamed) {
  EXPECT_EQ(DecodeGif(WideCodeGif(8, false)).Frames.at(0).Pixels, TBytes{1});
  for (const auto& [size, local] : {std::pair<uint8_t, bool>{9, false}, {11, true}}) {
    SCOPED_TRACE(size);
    try {
      DecodeGif(WideCodeGif(size, local));
      ADD_FAILURE() << "decoded";
    } catch (const EGifDecodeError& e) {
      EXPECT_EQ(std::string(e.what()), "GIF frame 1 has an LZW minimum code size of " + std::to_string(size) +
                                           "; frames with code sizes above 8 are not read");
    }
  }
}

TEST(DecodeGif, CodeTableFullWithoutClearCode) {
  const TFullTableGif src = FullTableGif();
  const TGifImage gif = DecodeGif(src.Bytes);
  ASSERT_EQ(gif.Frames.size(), 1u);
  EXPECT_EQ(gif.Frames[0].Pixels, src.Pixels);
}

TEST(DecodeGif, FrameCountCap) {
  const auto withFrames = [](int count) {
    TGifBuilder w(1, 1, {{0, 0, 0}, {1, 1, 1}}, 0);
    for (int i = 0; i < count; ++i) w.Frame(0, 0, 1, {{1}});
    return w.Finish();
  };
  EXPECT_EQ(DecodeGif(withFrames(kMaxGifFrames)).Frames.size(), static_cast<size_t>(kMaxGifFrames));
  EXPECT_THROW(DecodeGif(withFrames(kMaxGifFrames + 1)), EGifDecodeError);
}

TEST(DecodeGifFirstFrame, TransparencyOverTheBackgroundColour) {
  // Screen 3 x 2 filled with background colour 1 (10, 20, 30). Frame 0 at
  // (1, 0), 3 x 2, with transparent index 0; its last column lies outside the
  // screen. Rows 0, 2, 3 and 2, 0, 2 give: screen column 0 background; (1, 0)
  // transparent, (2, 0) red; (1, 1) red, (2, 1) transparent.
  TGifBuilder w(3, 2, kFour, 1);
  w.Control(0, true, 0, 0);
  w.Frame(1, 0, 3, {{0, 2, 3}, {2, 0, 2}});
  w.Frame(0, 0, 3, {{3, 3, 3}, {3, 3, 3}});  // never shown
  const TBitmap32 b = DecodeGifFirstFrame(w.Finish());
  const uint32_t bg = 0xFF0A141E, red = 0xFFC80000;
  EXPECT_EQ(PixelsOf(b), (std::vector<uint32_t>{bg, bg, red, bg, red, bg}));

  // Without a global table the fill is black; without a control the frame is
  // opaque, in its local colours.
  TGifBuilder plain(2, 1, {}, 0);
  plain.Frame(0, 0, 1, {{1}}, false, {{0, 0, 0}, {7, 8, 9}});
  EXPECT_EQ(PixelsOf(DecodeGifFirstFrame(plain.Finish())), (std::vector<uint32_t>{0xFF070809, 0xFF000000}));

  EXPECT_THROW(DecodeGifFirstFrame(TBytes{'G', 'I', 'F'}), EPictureDecodeError);
}

// Files in a folder of their own, removed afterwards.
class DecodePictureFileTest : public ::testing::Test {
 protected:
  void TearDown() override { SetMetafileDecoder({}); }
  std::string Write(const std::string& name, const TBytes& bytes) {
    const std::string path = (FDir / name).string();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  static std::string ErrorOf(const std::string& path) {
    try {
      DecodePictureFile(path);
    } catch (const EPictureDecodeError& e) {
      return e.what();
    }
    return "no error";
  }

  testsupport::TTempFolder FFolder{"veldra-decoders-"};
  std::filesystem::path FDir = FFolder.Path();
};

TEST_F(DecodePictureFileTest, ChoosesTheDecoderByExtension) {
  const TBytes bmp = WriteBmp({1, 1, 24, 0, {}, {}, {{0x11, 0x22, 0x33}}, {}});
  TGifBuilder gif(1, 1, kFour, 0);
  gif.Frame(0, 0, 1, {{2}});
  const TBytes gifBytes = gif.Finish();
  const TDib iconDib{1, 1, 24, 0, {}, {}, {{0x44, 0x55, 0x66}}, {}};
  TBitmap32 jpegSource(3, 2);
  jpegSource.Clear(0xFF808080);

  EXPECT_EQ(PixelsOf(DecodePictureFile(Write("a.BMP", bmp))), (std::vector<uint32_t>{0xFF332211}));
  EXPECT_EQ(PixelsOf(DecodePictureFile(Write("b.Dib", bmp))), (std::vector<uint32_t>{0xFF332211}));
  EXPECT_EQ(PixelsOf(DecodePictureFile(Write("c.GIF", gifBytes))), (std::vector<uint32_t>{0xFFC80000}));
  EXPECT_EQ(PixelsOf(DecodePictureFile(Write("d.ico", WriteIcon({{1, 1, 24, IconImage(iconDib, {0})}})))),
            (std::vector<uint32_t>{0xFF665544}));
  for (const char* name : {"e.jpg", "e.JPEG", "e.jpe", "e.jfif"}) {
    SCOPED_TRACE(name);
    const TBitmap32 j = DecodePictureFile(Write(name, EncodeJpeg(jpegSource, 90)));
    EXPECT_EQ(j.Width(), 3);
    EXPECT_EQ(j.Height(), 2);
  }
  // A bitmap under a GIF name goes to the GIF decoder and fails there.
  EXPECT_NE(ErrorOf(Write("f.gif", bmp)).find("GIF"), std::string::npos);
}

TEST_F(DecodePictureFileTest, UnknownMetafileMissingAndDamagedFiles) {
  const TBytes bmp = WriteBmp({1, 1, 24, 0, {}, {}, {{1, 2, 3}}, {}});
  const std::string png = Write("a.png", bmp);
  const std::string wmf = Write("a.wmf", bmp);
  const std::string emf = Write("a.EMF", bmp);
  EXPECT_EQ(ErrorOf(png), "cannot decode " + png);
  EXPECT_EQ(ErrorOf(Write("noextension", bmp)), "cannot decode " + FDir.string() + "/noextension");
  EXPECT_EQ(ErrorOf(wmf), "cannot decode " + wmf);
  EXPECT_EQ(ErrorOf(emf), "cannot decode " + emf);
  EXPECT_NE(ErrorOf((FDir / "missing.bmp").string()).find("cannot read"), std::string::npos);
  EXPECT_NE(ErrorOf(Write("cut.bmp", TBytes(bmp.begin(), bmp.begin() + 20))).find("truncated"), std::string::npos);
  EXPECT_NE(ErrorOf(Write("bad.jpg", TBytes{0xFF, 0xD8, 0xFF, 0x00})).find("bad.jpg"), std::string::npos);

  // An installed metafile decoder receives the bytes and whether the file is enhanced.
  std::vector<bool> calls;
  SetMetafileDecoder([&](std::span<const uint8_t> bytes, bool enhanced) {
    EXPECT_EQ(bytes.size(), bmp.size());
    calls.push_back(enhanced);
    return TBitmap32(2, 3);
  });
  EXPECT_EQ(DecodePictureFile(wmf).Height(), 3);
  EXPECT_EQ(DecodePictureFile(emf).Width(), 2);
  EXPECT_EQ(calls, (std::vector<bool>{false, true}));
}

// Every reader's fault is bad input, so the entry point names the file in any
// of them, whichever reader or installed decoder raised it.
static_assert(std::is_base_of_v<EBadInput, EPictureDecodeError> && std::is_base_of_v<EBadInput, EGifDecodeError> &&
              std::is_base_of_v<EBadInput, EJpegError> && std::is_base_of_v<EBadInput, EReadError> &&
              std::is_base_of_v<EBadInput, EBitmapSize> && std::is_base_of_v<EBadInput, EObjectError>);

TEST_F(DecodePictureFileTest, NamesTheFileInEveryReadersFault) {
  const std::string emf = Write("a.emf", TBytes{1, 2, 3});
  const std::vector<std::function<void()>> faults = {
      [] { throw EBitmapSize("too large"); }, [] { throw EReadError("too large"); },
      [] { throw EJpegError("too large"); }, [] { throw EGifDecodeError("too large"); }};
  for (size_t i = 0; i < faults.size(); ++i) {
    SCOPED_TRACE(i);
    SetMetafileDecoder([&](std::span<const uint8_t>, bool) -> TBitmap32 {
      faults[i]();
      return {};
    });
    EXPECT_EQ(ErrorOf(emf), emf + ": too large");
  }
}

}  // namespace
}  // namespace veldra
