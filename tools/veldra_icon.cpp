// veldra-icon OUT.ico: draws the Windows player's icon, a lake at dusk under a
// low moon in a rounded square, at the sizes Windows asks for, and writes it
// as an icon file of 32-bit images with their masks. The cross build embeds
// the committed output (src/frontend/win32/Veldra.ico); a test checks that
// it is what this program draws.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "core/uByteWriter.h"

namespace {

using veldra::Put16;
using veldra::Put32;

struct TColor {
  double R, G, B, A;
};

TColor Mix(const TColor& a, const TColor& b, double t) {
  t = std::clamp(t, 0.0, 1.0);
  return {a.R + (b.R - a.R) * t, a.G + (b.G - a.G) * t, a.B + (b.B - a.B) * t, a.A + (b.A - a.A) * t};
}

// The picture at one point of the unit square (0..1 on both axes, y down).
TColor Sample(double x, double y) {
  // Rounded square: corners of radius 0.18.
  const double r = 0.18;
  const double cx = std::clamp(x, r, 1 - r), cy = std::clamp(y, r, 1 - r);
  if (std::hypot(x - cx, y - cy) > r) return {0, 0, 0, 0};

  const double horizon = 0.56;
  const TColor skyTop{0.11, 0.10, 0.31, 1}, skyLow{0.95, 0.60, 0.29, 1};
  const TColor waterTop{0.07, 0.21, 0.36, 1}, waterLow{0.04, 0.12, 0.23, 1};
  const TColor moon{1.0, 0.91, 0.66, 1};
  const double moonX = 0.66, moonY = 0.34, moonR = 0.14;

  if (y < horizon) {
    if (std::hypot(x - moonX, y - moonY) < moonR) return moon;
    return Mix(skyTop, skyLow, std::pow(y / horizon, 1.6));
  }
  // Water: the moon's path as broken light, and two rows of wave crests.
  const double depth = (y - horizon) / (1 - horizon);
  TColor c = Mix(waterTop, waterLow, depth);
  const double band = std::sin((y - horizon) * 70);
  const double path = std::abs(x - moonX) < 0.07 + depth * 0.08 ? 1 : 0;
  if (path > 0 && band > 0.2) c = Mix(c, moon, 0.75 - depth * 0.4);
  for (const double row : {0.68, 0.84}) {
    const double crest = row + 0.025 * std::sin(x * 18 + row * 9);
    if (std::abs(y - crest) < 0.018) c = Mix(c, TColor{0.55, 0.75, 0.90, 1}, 0.8);
  }
  return c;
}

// One size, 4 x 4 samples a pixel; 0xAARRGGBB words from the top row down.
std::vector<uint32_t> Draw(int size) {
  std::vector<uint32_t> pixels(static_cast<size_t>(size) * static_cast<size_t>(size));
  const int n = 4;
  for (int py = 0; py < size; ++py)
    for (int px = 0; px < size; ++px) {
      double r = 0, g = 0, b = 0, a = 0;
      for (int sy = 0; sy < n; ++sy)
        for (int sx = 0; sx < n; ++sx) {
          const TColor c = Sample((px + (sx + 0.5) / n) / size, (py + (sy + 0.5) / n) / size);
          // Premultiplied while averaging, so edge pixels keep the colour inside.
          r += c.R * c.A;
          g += c.G * c.A;
          b += c.B * c.A;
          a += c.A;
        }
      uint32_t word = 0;
      if (a > 0) {
        const auto channel = [&](double v) {
          return static_cast<uint32_t>(std::lround(std::clamp(v / a, 0.0, 1.0) * 255));
        };
        const uint32_t alpha = static_cast<uint32_t>(std::lround(a / (n * n) * 255));
        word = alpha << 24 | channel(r) << 16 | channel(g) << 8 | channel(b);
      }
      pixels[static_cast<size_t>(py) * static_cast<size_t>(size) + static_cast<size_t>(px)] = word;
    }
  return pixels;
}

// An icon image: the bitmap header with the doubled height that icons use,
// the colour rows from the bottom up, then the mask rows (1 = see-through),
// each padded to 32 bits.
std::vector<uint8_t> IconImage(int size) {
  const std::vector<uint32_t> pixels = Draw(size);
  const uint32_t maskStride = static_cast<uint32_t>((size + 31) / 32 * 4);
  std::vector<uint8_t> out;
  Put32(out, 40);
  Put32(out, static_cast<uint32_t>(size));
  Put32(out, static_cast<uint32_t>(size * 2));
  Put16(out, 1);   // planes
  Put16(out, 32);  // bits a pixel
  Put32(out, 0);   // no compression
  Put32(out, static_cast<uint32_t>(size * size * 4) + maskStride * static_cast<uint32_t>(size));
  for (int i = 0; i < 4; ++i) Put32(out, 0);  // resolution, colours used and important
  for (int y = size - 1; y >= 0; --y)
    for (int x = 0; x < size; ++x) Put32(out, pixels[static_cast<size_t>(y * size + x)]);
  for (int y = size - 1; y >= 0; --y) {
    std::vector<uint8_t> row(maskStride, 0);
    for (int x = 0; x < size; ++x)
      if ((pixels[static_cast<size_t>(y * size + x)] >> 24) == 0)
        row[static_cast<size_t>(x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: veldra-icon OUT.ico\n");
    return 2;
  }
  const std::vector<int> sizes = {16, 24, 32, 48, 64};
  std::vector<std::vector<uint8_t>> images;
  for (int size : sizes) images.push_back(IconImage(size));

  std::vector<uint8_t> file;
  Put16(file, 0);  // reserved
  Put16(file, 1);  // an icon
  Put16(file, static_cast<uint32_t>(sizes.size()));
  uint32_t offset = static_cast<uint32_t>(6 + 16 * sizes.size());
  for (size_t i = 0; i < sizes.size(); ++i) {
    file.push_back(static_cast<uint8_t>(sizes[i]));  // width and height
    file.push_back(static_cast<uint8_t>(sizes[i]));
    file.push_back(0);  // no palette
    file.push_back(0);  // reserved
    Put16(file, 1);     // planes
    Put16(file, 32);    // bits a pixel
    Put32(file, static_cast<uint32_t>(images[i].size()));
    Put32(file, offset);
    offset += static_cast<uint32_t>(images[i].size());
  }
  for (const auto& image : images) file.insert(file.end(), image.begin(), image.end());

  std::ofstream out(argv[1], std::ios::binary);
  out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  if (!out.flush()) {
    std::fprintf(stderr, "veldra-icon: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
