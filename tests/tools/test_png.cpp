// PNG reading and writing: a round trip, every colour form the reader
// converts (written byte by byte through libpng here), and malformed files
// refused with a message that names them.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/resource.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/temp_folder.h"
#include "uPng.h"
#include "uPngData.h"

namespace veldra {
namespace {

using testsupport::TTempFolder;

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A PNG in one of the stored forms: rows as the file holds them (packed
// samples, big-endian 16-bit), with an optional palette and tRNS chunk.
struct TRawPng {
  const char* Name;
  int Width, Height;
  int ColorType, BitDepth;
  bool Interlaced;
  std::vector<std::vector<uint8_t>> Rows;
  std::vector<png_color> Palette;
  std::vector<uint8_t> PaletteAlpha;
  std::vector<uint32_t> Expected;  // 0xAARRGGBB, row by row
};

void PrintTo(const TRawPng& c, std::ostream* os) { *os << c.Name; }

// Written through libpng's own writer; only plain data lives across setjmp.
bool WriteRawPng(const char* path, const TRawPng* raw) {
  std::FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(raw->Width), static_cast<png_uint_32>(raw->Height), raw->BitDepth,
               raw->ColorType, raw->Interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (!raw->Palette.empty()) png_set_PLTE(png, info, raw->Palette.data(), static_cast<int>(raw->Palette.size()));
  if (!raw->PaletteAlpha.empty())
    png_set_tRNS(png, info, raw->PaletteAlpha.data(), static_cast<int>(raw->PaletteAlpha.size()), nullptr);
  png_write_info(png, info);
  const int passes = png_set_interlace_handling(png);
  for (int pass = 0; pass < passes; ++pass)
    for (int y = 0; y < raw->Height; ++y) png_write_row(png, raw->Rows[static_cast<size_t>(y)].data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(f) == 0;
}

TEST(Png, RoundTripKeepsTheColoursAndMakesEveryPixelOpaque) {
  TTempFolder dir("veldra-png-");
  TBitmap32 b(3, 2);
  const uint32_t pixels[] = {0x80FF0000, 0x0000FF00, 0xFF0000FF, 0xFF123456, 0x00FEDCBA, 0xFF000000};
  for (int i = 0; i < 6; ++i) b.SetPixel(i % 3, i / 3, pixels[i]);
  WritePng(dir.File("rt.png"), b);
  const TBitmap32 back = ReadPng(dir.File("rt.png"));
  ASSERT_EQ(back.Width(), 3);
  ASSERT_EQ(back.Height(), 2);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(back.Pixel(i % 3, i / 3), pixels[i] | 0xFF000000u) << "pixel " << i;
}

TRawPng InterlacedCase() {
  // 5 x 5 so that every Adam7 pass holds pixels; each pixel's colour tells its place.
  TRawPng p{"interlaced_rgb", 5, 5, PNG_COLOR_TYPE_RGB, 8, true, {}, {}, {}, {}};
  for (int y = 0; y < 5; ++y) {
    std::vector<uint8_t> row;
    for (int x = 0; x < 5; ++x) {
      const uint8_t r = static_cast<uint8_t>(40 * x), g = static_cast<uint8_t>(40 * y),
                    b = static_cast<uint8_t>(7 + x + 5 * y);
      row.insert(row.end(), {r, g, b});
      p.Expected.push_back(0xFF000000u | uint32_t{r} << 16 | uint32_t{g} << 8 | b);
    }
    p.Rows.push_back(row);
  }
  return p;
}

std::vector<TRawPng> ColourForms() {
  // clang-format off
  return {
      {"grey_8", 2, 2, PNG_COLOR_TYPE_GRAY, 8, false, {{0x00, 0x80}, {0xFF, 0x10}}, {}, {},
       {0xFF000000, 0xFF808080, 0xFFFFFFFF, 0xFF101010}},
      // Bits are packed from the most significant end: 1 0 / 0 1.
      {"grey_1", 2, 2, PNG_COLOR_TYPE_GRAY, 1, false, {{0x80}, {0x40}}, {}, {},
       {0xFFFFFFFF, 0xFF000000, 0xFF000000, 0xFFFFFFFF}},
      // Grey, alpha pairs.
      {"grey_alpha_8", 2, 2, PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, {{0x40, 0x80, 0xC0, 0xFF}, {0x00, 0x00, 0xFF, 0x01}},
       {}, {}, {0x80404040, 0xFFC0C0C0, 0x00000000, 0x01FFFFFF}},
      // Samples k * 257 (bytes k, k), which scale to k exactly.
      {"rgb_16", 2, 1, PNG_COLOR_TYPE_RGB, 16, false,
       {{0x12, 0x12, 0x34, 0x34, 0x56, 0x56, 0xFF, 0xFF, 0x00, 0x00, 0xAB, 0xAB}}, {}, {}, {0xFF123456, 0xFFFF00AB}},
      {"rgba_8", 2, 1, PNG_COLOR_TYPE_RGBA, 8, false, {{1, 2, 3, 4, 250, 251, 252, 253}}, {}, {},
       {0x04010203, 0xFDFAFBFC}},
      // 4-bit indexes 0 1 / 2 2; tRNS gives entries 0 and 1 an alpha, entry 2 stays opaque.
      {"palette_4_trns", 2, 2, PNG_COLOR_TYPE_PALETTE, 4, false, {{0x01}, {0x22}},
       {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}}, {0x00, 0x80},
       {0x00FF0000, 0x8000FF00, 0xFF0000FF, 0xFF0000FF}},
      InterlacedCase(),
  };
  // clang-format on
}

class PngColourForm : public ::testing::TestWithParam<TRawPng> {};

TEST_P(PngColourForm, ReadsAsArgbWords) {
  const TRawPng& raw = GetParam();
  TTempFolder dir("veldra-png-");
  const std::string path = dir.File("form.png");
  ASSERT_TRUE(WriteRawPng(path.c_str(), &raw));
  const TBitmap32 b = ReadPng(path);
  ASSERT_EQ(b.Width(), raw.Width);
  ASSERT_EQ(b.Height(), raw.Height);
  for (int y = 0; y < raw.Height; ++y)
    for (int x = 0; x < raw.Width; ++x)
      EXPECT_EQ(b.Pixel(x, y), raw.Expected[static_cast<size_t>(y * raw.Width + x)]) << "at " << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(Forms, PngColourForm, ::testing::ValuesIn(ColourForms()),
                         [](const auto& form) { return std::string(form.param.Name); });

// A valid file with its header's size replaced, checksum recomputed, so that
// only the size is wrong.
std::vector<uint8_t> WithSize(std::vector<uint8_t> png, uint32_t width, uint32_t height) {
  auto put = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) png[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (24 - 8 * i));
  };
  put(16, width);  // IHDR data starts after signature (8), length (4) and type (4)
  put(20, height);
  put(29, static_cast<uint32_t>(crc32(0, png.data() + 12, 17)));  // over type and 13 data bytes
  return png;
}

// A text chunk stating nearly 2 GiB right after the header, over a few bytes:
// the file ends inside it, which is damage, found without a buffer ever
// being sized by that length. Complete text chunks change nothing.
TEST(Png, AncillaryChunksAreSkippedUnreadWhateverLengthTheyState) {
  TTempFolder dir("veldra-png-");
  TBitmap32 b(2, 1);
  b.SetPixel(0, 0, 0xFF102030);
  b.SetPixel(1, 0, 0xFF405060);
  WritePng(dir.File("good.png"), b);
  const std::vector<uint8_t> good = ReadBytes(dir.File("good.png"));
  const auto chunk = [](const char* type, const std::vector<uint8_t>& data, uint32_t statedLength) {
    std::vector<uint8_t> c;
    for (int i = 0; i < 4; ++i) c.push_back(static_cast<uint8_t>(statedLength >> (24 - 8 * i)));
    c.insert(c.end(), type, type + 4);
    c.insert(c.end(), data.begin(), data.end());
    const auto crc =
        static_cast<uint32_t>(crc32(crc32(0, c.data() + 4, 4), data.data(), static_cast<uInt>(data.size())));
    for (int i = 0; i < 4; ++i) c.push_back(static_cast<uint8_t>(crc >> (24 - 8 * i)));
    return c;
  };
  std::vector<uint8_t> withText(good.begin(), good.begin() + 33);  // signature and IHDR
  const auto text = chunk("zTXt", {'k', 0, 0, 'x'}, 4);
  withText.insert(withText.end(), text.begin(), text.end());
  withText.insert(withText.end(), good.begin() + 33, good.end());
  const TBitmap32 read = DecodePngData(withText, "text.png");
  EXPECT_EQ(read.Pixel(0, 0), 0xFF102030u);
  EXPECT_EQ(read.Pixel(1, 0), 0xFF405060u);

  std::vector<uint8_t> cut(good.begin(), good.begin() + 33);
  const auto huge = chunk("iTXt", {'k', 0, 0, 0, 0, 'v'}, 0x7FFFFF00u);
  cut.insert(cut.end(), huge.begin(), huge.end() - 4);
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  const long before = usage.ru_maxrss;
  EXPECT_THROW(DecodePngData(cut, "cut.png"), std::runtime_error);
  ::getrusage(RUSAGE_SELF, &usage);
  EXPECT_LT(usage.ru_maxrss - before, 64 * 1024) << "a buffer was sized by the stated length";
}

TEST(Png, MalformedFilesAreRefusedWithTheirNameAndTheProblem) {
  TTempFolder dir("veldra-png-");
  TBitmap32 b(2, 2);
  b.Clear(0xFF336699);
  WritePng(dir.File("good.png"), b);
  const std::vector<uint8_t> good = ReadBytes(dir.File("good.png"));
  std::vector<uint8_t> badCrc = good;
  badCrc[29] ^= 0xFF;
  const struct {
    const char* Name;
    std::vector<uint8_t> Bytes;
    const char* Message;
  } cases[] = {
      {"empty.png", {}, "not a PNG picture"},
      {"text.png", {'h', 'e', 'l', 'l', 'o', ' ', 'p', 'n', 'g'}, "not a PNG picture"},
      {"cut.png", std::vector<uint8_t>(good.begin(), good.end() - 20), "damaged PNG"},
      {"crc.png", badCrc, "damaged PNG"},
      // Over the caps: the size and the limit, as every picture reader says them.
      {"wide.png", WithSize(good, 40000, 1), "picture of 40000x1 pixels is over the limit of 32768 pixels a side"},
      {"huge.png", WithSize(good, 30000, 30000),
       "picture of 30000x30000 pixels (900000000 in all) is over the limit of 67108864 pixels"},
      {"zero.png", WithSize(good, 0, 2), "damaged PNG"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteBytes(dir.File(c.Name), c.Bytes);
    try {
      ReadPng(dir.File(c.Name));
      ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.Name), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.Message), std::string::npos) << e.what();
    }
  }
  EXPECT_THROW(ReadPng(dir.File("missing.png")), std::runtime_error);
}

TEST(Png, WriteFailuresThrow) {
  TTempFolder dir("veldra-png-");
  EXPECT_THROW(WritePng(dir.File("no-such-folder/x.png"), TBitmap32(1, 1)), std::runtime_error);
  EXPECT_THROW(WritePng(dir.File("empty.png"), TBitmap32()), std::runtime_error);
  EXPECT_FALSE(std::filesystem::exists(dir.File("empty.png")));
}

}  // namespace
}  // namespace veldra
