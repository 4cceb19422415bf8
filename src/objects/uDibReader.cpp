/*
 * Reads a device-independent bitmap. ReadDibInfo parses the header, the colour masks and the
 * palette into a TDibInfo, and DecodeDibRows uses that info to turn uncompressed rows into 32-bit
 * pixels. CheckDibRows, which DecodeDibRows also runs itself, refuses data shorter than Height
 * rows of DibRowStride bytes each. Palette indices pass through DibPaletteColor and mask fields
 * through TMaskChannel, so a missing entry gives black and an empty mask gives 0, not a fault.
 */
#include "objects/uDibReader.h"

#include <algorithm>
#include <bit>
#include <string>

#include "core/uByteReader.h"
#include "objects/uPictureDecodeError.h"

namespace veldra {

namespace {

// One colour channel described by a bit mask, scaled to 0..255.
struct TMaskChannel {
  uint32_t Mask = 0;
  int Shift = 0;
  uint32_t Max = 0;

  // For example, mask 0x03E0 gives Shift 5 and Max 31; a zero mask gives Shift 0 and Max 0.
  explicit TMaskChannel(uint32_t mask) : Mask(mask), Shift(mask ? std::countr_zero(mask) : 0), Max(mask >> Shift) {}
  uint32_t Get(uint32_t pixel) const {
    if (Max == 0) return 0;
    const uint64_t v = (pixel & Mask) >> Shift;
    // The result is rounded to the nearest step: the 5-bit value 16 gives (16 * 255 + 15) / 31 =
    // 132.
    return static_cast<uint32_t>((v * 255 + Max / 2) / Max);
  }
};

std::string Str(int64_t v) { return std::to_string(v); }

}  // namespace

TDibInfo ReadDibInfo(std::span<const uint8_t> dib, size_t paletteLimit) {
  TByteReader r(dib, "truncated bitmap header");
  TDibInfo info;
  const uint32_t headerSize = r.ReadU32();
  size_t entryBytes = 4;
  uint32_t colorsUsed = 0;
  // The core header has unsigned 16-bit dimensions, no compression field, and 3-byte palette
  // entries.
  if (headerSize == 12) {
    info.Width = r.ReadU16();
    info.Height = r.ReadU16();
    r.Skip(2);  // planes
    info.BitCount = r.ReadU16();
    entryBytes = 3;
  } else if (headerSize >= 40) {
    // A header that claims more bytes than the data holds is refused here, before Seek moves to
    // its end.
    if (headerSize > dib.size()) throw EPictureDecodeError("truncated bitmap header");
    info.Width = r.ReadI32();
    const int32_t height = r.ReadI32();
    r.Skip(2);  // planes
    info.BitCount = r.ReadU16();
    info.Compression = r.ReadU32();
    r.Skip(12);  // image size, resolution
    colorsUsed = r.ReadU32();
    // INT32_MIN is refused because it cannot be negated.
    if (height == INT32_MIN) throw EPictureDecodeError("bitmap height out of range");
    info.TopDown = height < 0;
    info.Height = height < 0 ? -height : height;
    // Seek skips any header fields not read, to where the masks or the palette begin.
    r.Seek(headerSize);
    if (info.Compression == kBiBitfields || info.Compression == kBiAlphaBitfields) {
      // Masks follow a 40-byte header, and sit inside the larger ones.
      const int maskCount = info.Compression == kBiAlphaBitfields || headerSize >= 56 ? 4 : 3;
      if (headerSize == 40) {
        for (int i = 0; i < maskCount; ++i) info.Masks[i] = r.ReadU32();
      } else {
        // In a larger header the masks sit at offset 40; one too short for all of them, such as 52
        // bytes, yields 3 masks and leaves the alpha mask 0.
        TByteReader m(dib.subspan(40, headerSize - 40), "truncated bitmap header");
        for (int i = 0; i < maskCount && m.Remaining() >= 4; ++i) info.Masks[i] = m.ReadU32();
      }
    }
  } else {
    throw EPictureDecodeError("unsupported bitmap header size " + Str(headerSize));
  }
  if (info.Width <= 0 || info.Height <= 0)
    throw EPictureDecodeError("bitmap with bad dimensions (" + Str(info.Width) + "x" + Str(info.Height) + ")");

  const uint16_t bits = info.BitCount;
  const uint32_t c = info.Compression;
  const bool supported =
      (c == kBiRgb && (bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32)) ||
      ((c == kBiBitfields || c == kBiAlphaBitfields) && (bits == 16 || bits == 32)) || (c == kBiRle8 && bits == 8) ||
      (c == kBiRle4 && bits == 4);
  if (!supported)
    throw EPictureDecodeError("unsupported bitmap: " + Str(bits) + " bits per pixel, compression " + Str(c));
  // Plain 16-bit rows are 5-5-5 with the top bit unused.
  if (c == kBiRgb && bits == 16) info.Masks = {0x7C00, 0x03E0, 0x001F, 0};

  if (bits <= 8) {
    // The palette holds 2 to the power of bits entries, cut to colorsUsed when that is smaller and
    // then to what fits before paletteLimit: 8 bits, a 40-byte header and a limit of 440 give (440
    // - 40) / 4 = 100 entries.
    size_t count = size_t{1} << bits;
    if (colorsUsed != 0 && colorsUsed < count) count = colorsUsed;
    count = std::min(count, paletteLimit > r.Position() ? (paletteLimit - r.Position()) / entryBytes : 0);
    info.Palette.reserve(count);
    for (size_t i = 0; i < count; ++i) {
      const auto e = r.ReadBytes(static_cast<int64_t>(entryBytes));
      // Entries are stored blue, green, red; each gets alpha 255.
      info.Palette.push_back(kDibBlack | uint32_t{e[2]} << 16 | uint32_t{e[1]} << 8 | e[0]);
    }
  }
  // The bitmap decoder takes its pixels from here when the file's pixel offset is 0.
  info.End = r.Position();
  return info;
}

// For example, width 3 at 24 bits gives (72 + 31) / 32 * 4 = 12 bytes.
int64_t DibRowStride(int32_t width, int bits) { return (int64_t{width} * bits + 31) / 32 * 4; }

uint32_t DibPaletteColor(const TDibInfo& info, uint32_t index) {
  return index < info.Palette.size() ? info.Palette[index] : kDibBlack;
}

void CheckDibRows(const TDibInfo& info, std::span<const uint8_t> data) {
  // The product is taken in 64 bits, so a huge width times height cannot wrap to a small size.
  const uint64_t need =
      static_cast<uint64_t>(DibRowStride(info.Width, info.BitCount)) * static_cast<uint64_t>(info.Height);
  if (need > data.size()) throw EPictureDecodeError("bitmap pixel data reaches beyond the end of the file");
}

void DecodeDibRows(const TDibInfo& info, std::span<const uint8_t> data, TBitmap32& out) {
  const int32_t w = info.Width;
  const int32_t h = info.Height;
  const int64_t stride = DibRowStride(w, info.BitCount);
  CheckDibRows(info, data);
  const TMaskChannel red(info.Masks[0]), green(info.Masks[1]), blue(info.Masks[2]), alpha(info.Masks[3]);
  // Uncompressed data or the standard byte masks let each 32-bit pixel be copied as it is, stored
  // alpha byte included.
  const bool plain32 =
      info.Compression == kBiRgb || (info.Masks[0] == 0xFF0000 && info.Masks[1] == 0xFF00 && info.Masks[2] == 0xFF &&
                                     (info.Masks[3] == 0 || info.Masks[3] == 0xFF000000u));
  // The top byte holds alpha only when no colour mask reaches into it.
  const bool storedAlpha = ((info.Masks[0] | info.Masks[1] | info.Masks[2]) & 0xFF000000u) == 0;
  for (int32_t row = 0; row < h; ++row) {
    const uint8_t* src = data.data() + static_cast<size_t>(stride) * static_cast<size_t>(row);
    uint32_t* dst = out.Row(info.TopDown ? row : h - 1 - row);
    switch (info.BitCount) {
      case 1:
      case 4:
      case 8: {
        const int bits = info.BitCount;
        const uint32_t mask = (1u << bits) - 1;
        for (int32_t x = 0; x < w; ++x) {
          const int64_t bit = int64_t{x} * bits;
          // Pixels are packed from the high bits down: at 4 bits, x = 3 lies at bit 12, that is
          // byte 1 with shift 8 - 4 - 4 = 0, the low nibble.
          const uint32_t shift = static_cast<uint32_t>(8 - bits - bit % 8);
          dst[x] = DibPaletteColor(info, (src[bit / 8] >> shift) & mask);
        }
        break;
      }
      case 16:
        for (int32_t x = 0; x < w; ++x) {
          // 16-bit pixels are stored low byte first.
          const uint32_t v = src[2 * x] | uint32_t{src[2 * x + 1]} << 8;
          dst[x] = kDibBlack | red.Get(v) << 16 | green.Get(v) << 8 | blue.Get(v);
        }
        break;
      case 24:
        for (int32_t x = 0; x < w; ++x) {
          const uint8_t* p = src + 3 * static_cast<size_t>(x);
          dst[x] = kDibBlack | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
        }
        break;
      case 32:
        for (int32_t x = 0; x < w; ++x) {
          const uint8_t* p = src + 4 * static_cast<size_t>(x);
          const uint32_t v = p[0] | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
          if (plain32) {
            dst[x] = v;
          } else {
            // An alpha mask takes precedence; failing that, the top byte is kept when no colour
            // uses it; otherwise the pixel is opaque.
            const uint32_t a = info.Masks[3] ? alpha.Get(v) : storedAlpha ? v >> 24 : 255;
            dst[x] = a << 24 | red.Get(v) << 16 | green.Get(v) << 8 | blue.Get(v);
          }
        }
        break;
    }
  }
}

}  // namespace veldra
