// The animated GIF writer: files are read back through giflib's own decoder
// to check the screen, the frames, their delays, the endless loop and the
// colours; then bad sizes, bad paths and write errors.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <string>

#include "support/temp_folder.h"
#include "uGifWriter.h"

namespace veldra {
namespace {

using testsupport::TTempFolder;

// A GIF read whole by giflib; the test fails if giflib cannot read it.
class TReadGif {
 public:
  explicit TReadGif(const std::string& path) {
    int error = 0;
    FGif = DGifOpenFileName(path.c_str(), &error);
    if (!FGif) throw std::runtime_error(std::string("giflib cannot open the file: ") + GifErrorString(error));
    if (DGifSlurp(FGif) != GIF_OK) {
      std::string message = std::string("giflib cannot read the file: ") + GifErrorString(FGif->Error);
      DGifCloseFile(FGif, &error);
      throw std::runtime_error(message);
    }
  }
  ~TReadGif() {
    int error = 0;
    DGifCloseFile(FGif, &error);
  }
  GifFileType* operator->() const { return FGif; }
  GifFileType* Get() const { return FGif; }

  // The decoded frame's pixel as 0x00RRGGBB.
  uint32_t Pixel(int frame, int x, int y) const {
    const SavedImage& image = FGif->SavedImages[frame];
    const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : FGif->SColorMap;
    const int index = image.RasterBits[y * image.ImageDesc.Width + x];
    if (!map || index >= map->ColorCount) throw std::runtime_error("pixel outside the colour table");
    const GifColorType c = map->Colors[index];
    return uint32_t{c.Red} << 16 | uint32_t{c.Green} << 8 | c.Blue;
  }

 private:
  GifFileType* FGif = nullptr;
};

std::string FirstBytes(const std::string& path, size_t count) {
  std::string bytes(count, '\0');
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return {};
  bytes.resize(std::fread(bytes.data(), 1, count, f));
  std::fclose(f);
  return bytes;
}

// The frames of the main test are 24 pixels wide and 16 high, so that a
// swapped width and height shows. The gradient has 24 x 16 = 384 colours,
// more than a frame's table can hold; red steps by 11 and green by 17, both
// more than 8, so they stay distinct even at 5 bits per channel.
constexpr int32_t kW = 24, kH = 16;

uint32_t Quadrant(int32_t x, int32_t y) {
  if (y < kH / 2) return x < kW / 2 ? 0xFFFF8040u : 0x00000000u;  // alpha differs: it must be ignored
  return x < kW / 2 ? 0x80FFFFFFu : 0x7F0708F9u;
}

uint32_t Gradient(int32_t x, int32_t y) {
  const uint32_t r = static_cast<uint32_t>(x) * 11;     // 0..253
  const uint32_t g = static_cast<uint32_t>(y) * 17;     // 0..255
  const uint32_t b = static_cast<uint32_t>(x + y) * 6;  // 0..228
  return 0xFF000000u | r << 16 | g << 8 | b;
}

int ChannelError(uint32_t a, uint32_t b, int shift) {
  return std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF));
}

// giflib's colour reduction works on 5 bits per channel: even a frame of a
// few colours comes back with the low 3 bits of each channel cleared
// (0xFF -> 0xF8, 0x12 -> 0x10), not exactly. What holds exactly is that
// truncation, as long as the colours differ in their top 5 bits.
TEST(GifWriter, WritesLoopingAnimationWithItsFramesAndDelays) {
  TTempFolder dir("veldra-gif-");
  const std::string path = dir.File("anim.gif");
  TBitmap32 flat(kW, kH), quadrants(kW, kH), gradient(kW, kH);
  flat.Clear(0xFF123456u);
  for (int32_t y = 0; y < kH; ++y) {
    for (int32_t x = 0; x < kW; ++x) {
      quadrants.SetPixel(x, y, Quadrant(x, y));
      gradient.SetPixel(x, y, Gradient(x, y));
    }
  }
  {
    TGifWriter writer(path, kW, kH, 7);
    EXPECT_EQ(writer.FrameCount(), 0);
    writer.AddFrame(flat);
    writer.AddFrame(quadrants);
    writer.AddFrame(gradient);
    EXPECT_EQ(writer.FrameCount(), 3);
    writer.Close();
  }

  EXPECT_EQ(FirstBytes(path, 6), "GIF89a");
  TReadGif gif(path);
  EXPECT_EQ(gif->SWidth, kW);
  EXPECT_EQ(gif->SHeight, kH);
  EXPECT_EQ(gif->SColorMap, nullptr);
  ASSERT_EQ(gif->ImageCount, 3);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE("frame " + std::to_string(i));
    const GifImageDesc& desc = gif->SavedImages[i].ImageDesc;
    EXPECT_EQ(desc.Left, 0);
    EXPECT_EQ(desc.Top, 0);
    EXPECT_EQ(desc.Width, kW);
    EXPECT_EQ(desc.Height, kH);
    EXPECT_FALSE(desc.Interlace);
    EXPECT_NE(desc.ColorMap, nullptr);
    GraphicsControlBlock gcb{};
    ASSERT_EQ(DGifSavedExtensionToGCB(gif.Get(), i, &gcb), GIF_OK);
    EXPECT_EQ(gcb.DelayTime, 7);
    EXPECT_EQ(gcb.DisposalMode, DISPOSE_DO_NOT);
    EXPECT_EQ(gcb.TransparentColor, NO_TRANSPARENT_COLOR);
  }

  // The loop block comes before the first frame: "NETSCAPE2.0", then the
  // sub-block 1 with a loop count of 0 (forever).
  const SavedImage& first = gif->SavedImages[0];
  bool loops = false;
  for (int i = 0; i + 1 < first.ExtensionBlockCount; ++i) {
    const ExtensionBlock& id = first.ExtensionBlocks[i];
    const ExtensionBlock& data = first.ExtensionBlocks[i + 1];
    if (id.Function == APPLICATION_EXT_FUNC_CODE && id.ByteCount == 11 &&
        std::memcmp(id.Bytes, "NETSCAPE2.0", 11) == 0 && data.Function == CONTINUE_EXT_FUNC_CODE &&
        data.ByteCount == 3 && data.Bytes[0] == 1 && data.Bytes[1] == 0 && data.Bytes[2] == 0) {
      loops = true;
    }
  }
  EXPECT_TRUE(loops);

  // 0x12 0x34 0x56 with the low 3 bits cleared: 0x10 0x30 0x50.
  for (int32_t y = 0; y < kH; ++y) {
    for (int32_t x = 0; x < kW; ++x) ASSERT_EQ(gif.Pixel(0, x, y), 0x103050u) << x << "," << y;
  }
  // FF 80 40 -> F8 80 40; 00 00 00 stays; FF FF FF -> F8 F8 F8; 07 08 F9 -> 00 08 F8.
  const uint32_t expectedQuadrant[2][2] = {{0xF88040u, 0x000000u}, {0xF8F8F8u, 0x0008F8u}};
  for (int32_t y = 0; y < kH; ++y) {
    for (int32_t x = 0; x < kW; ++x) {
      ASSERT_EQ(gif.Pixel(1, x, y), expectedQuadrant[y < kH / 2 ? 0 : 1][x < kW / 2 ? 0 : 1]) << x << "," << y;
    }
  }
  // The gradient's 384 colours share 256 entries, so giflib merges neighbours:
  // a 5-bit step is 8, and a merged colour may sit a few steps from its
  // entry (here at most 25), while most pixels stay within one step. A swapped
  // channel or a frame written upside down would be off by up to 255.
  int worst = 0;
  int64_t total = 0;
  for (int32_t y = 0; y < kH; ++y) {
    for (int32_t x = 0; x < kW; ++x) {
      const uint32_t got = gif.Pixel(2, x, y), want = Gradient(x, y);
      for (int shift : {16, 8, 0}) {
        const int error = ChannelError(got, want, shift);
        worst = std::max(worst, error);
        total += error;
      }
    }
  }
  EXPECT_LE(worst, 32);
  EXPECT_LE(total, int64_t{8} * 3 * kW * kH);  // a mean error of at most one step per channel
}

TEST(GifWriter, ClampsTheDelayToItsSixteenBits) {
  TTempFolder dir("veldra-gif-");
  struct TCase {
    int32_t Given;
    int Written;
  };
  const TCase cases[] = {{-5, 0},
                         {0, 0},
                         {65535, 65535},
                         {70000, 65535},  // not 70000 & 0xFFFF = 4464
                         {std::numeric_limits<int32_t>::min(), 0},
                         {std::numeric_limits<int32_t>::max(), 65535}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Given);
    const std::string path = dir.File("delay.gif");
    TBitmap32 pixel(1, 1);  // the smallest frame there is
    pixel.Clear(0xFF0000FFu);
    TGifWriter writer(path, 1, 1, c.Given);
    writer.AddFrame(pixel);
    writer.Close();
    TReadGif gif(path);
    ASSERT_EQ(gif->ImageCount, 1);
    GraphicsControlBlock gcb{};
    ASSERT_EQ(DGifSavedExtensionToGCB(gif.Get(), 0, &gcb), GIF_OK);
    EXPECT_EQ(gcb.DelayTime, c.Written);
    EXPECT_EQ(gif.Pixel(0, 0, 0), 0x0000F8u);  // 00 00 FF -> 00 00 F8
  }
}

TEST(GifWriter, RefusesSizesTheFormatCannotHoldBeforeCreatingTheFile) {
  TTempFolder dir("veldra-gif-");
  const std::string path = dir.File("size.gif");
  const int32_t bad[][2] = {{0, 1}, {1, 0}, {-1, 5}, {65536, 1}, {1, 65536}, {std::numeric_limits<int32_t>::min(), 1}};
  for (const auto& size : bad) {
    SCOPED_TRACE(std::to_string(size[0]) + "x" + std::to_string(size[1]));
    EXPECT_THROW(TGifWriter(path, size[0], size[1], 10), std::invalid_argument);
    EXPECT_FALSE(std::filesystem::exists(path));
  }
  // The largest screen is recorded whole (a 16-bit field), even with no frame in it.
  TGifWriter(path, 65535, 1, 10).Close();
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  ASSERT_NE(gif, nullptr);
  EXPECT_EQ(gif->SWidth, 65535);
  EXPECT_EQ(gif->SHeight, 1);
  DGifCloseFile(gif, &error);
}

TEST(GifWriter, RefusesAFrameOfAnotherSizeAndCarriesOn) {
  TTempFolder dir("veldra-gif-");
  const std::string path = dir.File("sizes.gif");
  TBitmap32 right(5, 3), narrow(4, 3), turned(3, 5);
  right.Clear(0xFF00FF00u);
  TGifWriter writer(path, 5, 3, 4);
  for (const TBitmap32* wrong : {&narrow, &turned}) {
    try {
      writer.AddFrame(*wrong);
      ADD_FAILURE() << "a frame of another size was accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
  }
  EXPECT_EQ(writer.FrameCount(), 0);
  writer.AddFrame(right);
  EXPECT_EQ(writer.FrameCount(), 1);
  writer.Close();
  writer.Close();  // a second close does nothing
  EXPECT_THROW(writer.AddFrame(right), std::runtime_error);
  TReadGif gif(path);
  ASSERT_EQ(gif->ImageCount, 1);
  EXPECT_EQ(gif.Pixel(0, 4, 2), 0x00F800u);  // 00 FF 00 -> 00 F8 00
}

TEST(GifWriter, ReportsAPathItCannotCreate) {
  TTempFolder dir("veldra-gif-");
  const std::string path = dir.File("missing/anim.gif");
  try {
    TGifWriter writer(path, 5, 3, 4);
    ADD_FAILURE() << "a file in a missing folder was opened";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
  }
}

// The file is created as any other output, open to others as the umask allows
// (giflib's own opening would keep it to the owner alone).
TEST(GifWriter, CreatesTheFileWithTheUsualPermissions) {
  TTempFolder dir("veldra-gif-");
  const std::string path = dir.File("mode.gif");
  const mode_t previous = ::umask(022);
  TGifWriter(path, 2, 2, 4).Close();
  ::umask(previous);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);  // 0666 less 022
}

// /dev/full accepts the open and fails every write that reaches it, as a full disk does.
TEST(GifWriter, ReportsWriteErrors) {
  const std::string full = "/dev/full";
  if (!std::filesystem::exists(full)) GTEST_SKIP() << "no /dev/full here";

  // A small frame stays in the stream's buffer, so the error shows at Close.
  {
    TBitmap32 small(5, 3);
    TGifWriter writer(full, 5, 3, 4);
    writer.AddFrame(small);
    try {
      writer.Close();
      ADD_FAILURE() << "a failed flush went unnoticed";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(full), std::string::npos) << e.what();
    }
  }
  // A frame of noise far larger than the buffer fails inside giflib, which names the cause.
  {
    TBitmap32 noise(200, 200);
    uint32_t seed = 12345;
    for (size_t i = 0; i < noise.PixelCount(); ++i) {
      seed = seed * 1103515245u + 12345u;
      noise.Bits()[i] = seed >> 8;
    }
    TGifWriter writer(full, 200, 200, 4);
    try {
      writer.AddFrame(noise);
      ADD_FAILURE() << "a failed write went unnoticed";
    } catch (const std::runtime_error& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find(full), std::string::npos) << message;
      // One of giflib's two texts for a failed write.
      const bool named = message.find(GifErrorString(E_GIF_ERR_WRITE_FAILED)) != std::string::npos ||
                         message.find(GifErrorString(E_GIF_ERR_DISK_IS_FULL)) != std::string::npos;
      EXPECT_TRUE(named) << message;
    }
    EXPECT_EQ(writer.FrameCount(), 0);
    EXPECT_THROW(writer.AddFrame(noise), std::runtime_error);  // the file is broken; no more frames
  }                                                            // the destructor closes without throwing
}

}  // namespace
}  // namespace veldra
