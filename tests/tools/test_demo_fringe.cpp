// The demo on real screen sizes: its colour-keyed still pictures are drawn
// larger than they are, and the key is tested on the resampled colour, so each
// edge pixel is blended with the key. The test measures how far that blend
// moves a drawn pixel away from the picture's own edge colours, in renders of
// the whole scene, and finds no visible fringe.
//
// How: the demo is rendered twice with one seed, once as built and once with
// each still picture's key (and every key pixel) changed to a far colour.
// Everything else being equal, the renders differ exactly where the key leaks
// into a drawn pixel, and by how much tells the key's weight w there (opacity
// included). The key then moves that pixel at most w x |key - e| from the
// picture's edge colours e (the painted pixels next to a key pixel, the only
// ones the key is blended with); a pixel counts as a fringe when that reaches
// 8 of 255 in a channel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/uBitmap32.h"
#include "tools/tool_runner.h"
#include "uPng.h"

namespace veldra {
namespace {

namespace fs = std::filesystem;

constexpr int kVisibleTint = 8;

// A 24-bit Windows bitmap as the demo writes it: rows from the bottom up, so
// the first pixel of the data is the bottom-left one, the key.
struct TBmp24 {
  std::vector<uint8_t> Bytes;
  uint32_t Offset = 0, Width = 0, Height = 0, RowBytes = 0;

  explicit TBmp24(const std::string& path) {
    auto bytes = ReadWholeFile(path, size_t{1} << 24);
    if (!bytes || bytes->size() < 54) return;
    Bytes = std::move(*bytes);
    auto le32 = [&](size_t at) {
      return uint32_t{Bytes[at]} | uint32_t{Bytes[at + 1]} << 8 | uint32_t{Bytes[at + 2]} << 16 |
             uint32_t{Bytes[at + 3]} << 24;
    };
    Offset = le32(10);
    Width = le32(18);
    Height = le32(22);
    RowBytes = (Width * 3 + 3) & ~3u;
    if (uint64_t{Offset} + uint64_t{RowBytes} * Height > Bytes.size()) Width = Height = 0;
  }
  uint8_t* At(uint32_t x, uint32_t rowFromBottom) { return &Bytes[Offset + rowFromBottom * RowBytes + x * 3]; }
  uint32_t Colour(uint32_t x, uint32_t row) {
    const uint8_t* p = At(x, row);
    return uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
  }
  uint32_t Key() { return Colour(0, 0); }
};

int Channel(uint32_t c, int shift) { return static_cast<int>((c >> shift) & 0xFFu); }
int ChannelDistance(uint32_t a, uint32_t b) {
  int d = 0;
  for (int shift : {0, 8, 16}) d = std::max(d, std::abs(Channel(a, shift) - Channel(b, shift)));
  return d;
}

// The furthest any edge colour lies from the key, in the largest channel.
int EdgeSpread(TBmp24& bmp) {
  const uint32_t key = bmp.Key();
  int spread = 0;
  for (uint32_t y = 0; y < bmp.Height; ++y)
    for (uint32_t x = 0; x < bmp.Width; ++x) {
      if (bmp.Colour(x, y) == key) continue;
      bool edge = false;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int64_t nx = int64_t{x} + dx, ny = int64_t{y} + dy;
          if (nx >= 0 && ny >= 0 && nx < bmp.Width && ny < bmp.Height &&
              bmp.Colour(static_cast<uint32_t>(nx), static_cast<uint32_t>(ny)) == key)
            edge = true;
        }
      if (edge) spread = std::max(spread, ChannelDistance(bmp.Colour(x, y), key));
    }
  return spread;
}

// Per channel the far end from the key's own value: at least 128 away.
uint32_t FarColour(uint32_t key) {
  uint32_t far = 0;
  for (int shift : {0, 8, 16})
    if (Channel(key, shift) < 128) far |= 0xFFu << shift;
  return far;
}

class TDemoFringeTest : public TToolTest {
 protected:
  TBitmap32 Render(const std::string& scene, const std::string& size, const std::string& name) {
    const TRun r =
        RunTool("render " + scene + " --out " + Path(name) + " --frames 1 --seed 3 --weather off --fit " + size);
    EXPECT_EQ(r.ExitCode, 0) << r.Out;
    return r.ExitCode == 0 ? ReadPng(Path(name)) : TBitmap32();
  }
};

TEST_F(TDemoFringeTest, KeyedPicturesShowNoFringeOnLargeScreens) {
  // The probe: the demo folder with every still picture's key moved far away.
  const std::string probe = Path("probe");
  fs::copy(VELDRA_DEMO_SCENE_DIR, probe, fs::copy_options::recursive);
  int spread = 0, keyStep = 255, pictures = 0;
  for (const auto& entry : fs::directory_iterator(probe)) {
    if (entry.path().extension() != ".bmp") continue;
    TBmp24 bmp(entry.path().string());
    ASSERT_GT(bmp.Width, 0u) << entry.path();
    ++pictures;
    const uint32_t key = bmp.Key(), far = FarColour(key);
    spread = std::max(spread, EdgeSpread(bmp));
    for (int shift : {0, 8, 16}) keyStep = std::min(keyStep, std::abs(Channel(key, shift) - Channel(far, shift)));
    for (uint32_t y = 0; y < bmp.Height; ++y)
      for (uint32_t x = 0; x < bmp.Width; ++x)
        if (bmp.Colour(x, y) == key) {
          uint8_t* p = bmp.At(x, y);
          p[0] = static_cast<uint8_t>(far), p[1] = static_cast<uint8_t>(far >> 8),
          p[2] = static_cast<uint8_t>(far >> 16);
        }
    WriteFile(entry.path().string(), bmp.Bytes);
  }
  ASSERT_EQ(pictures, 2);  // the boat and the lantern
  const TRun pack = RunTool("pack " + probe + " -o " + Path("probe.scn"));
  ASSERT_EQ(pack.ExitCode, 0) << pack.Out;

  for (const std::string size : {"1280x720", "1920x1080", "3840x2160"}) {
    const TBitmap32 built = Render(VELDRA_DEMO_SCENE, size, "built.png");
    const TBitmap32 moved = Render(Path("probe.scn"), size, "probe.png");
    ASSERT_FALSE(built.Empty());
    ASSERT_EQ(built.Width(), moved.Width());
    ASSERT_EQ(built.Height(), moved.Height());
    int64_t leaking = 0, fringe = 0;
    for (size_t i = 0; i < built.PixelCount(); ++i) {
      const int moveBy = ChannelDistance(built.Bits()[i], moved.Bits()[i]);
      if (moveBy == 0) continue;
      ++leaking;
      // w = moveBy / keyStep, at most 1; the key moves the pixel w x spread.
      const int64_t tint = std::min(moveBy, keyStep) * int64_t{spread} / keyStep;
      if (tint >= kVisibleTint) ++fringe;
    }
    // Keyed pictures were drawn and resampled: the measure has something to see.
    EXPECT_GT(leaking, 0) << size;
    EXPECT_EQ(fringe, 0) << size << ": " << fringe << " of " << leaking
                         << " key-blended pixels show the key (edge colours lie up to " << spread
                         << " from it); the render is in " << VELDRA_FAILURE_DIR;
    if (fringe > 0) {
      fs::create_directories(VELDRA_FAILURE_DIR);
      fs::copy_file(Path("built.png"), std::string(VELDRA_FAILURE_DIR) + "/demo-fringe-" + size + ".png",
                    fs::copy_options::overwrite_existing);
    }
  }
}

}  // namespace
}  // namespace veldra
