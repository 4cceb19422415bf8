// The device-independent bitmap underneath both Windows bitmaps and bitmap
// icon entries: its header, colour masks and palette, and its uncompressed
// rows. The bitmap decoder (uBmpDecoder) adds the file header and run-length
// rows, the icon decoder (uIconDecoder) the mask. Every fault throws
// EPictureDecodeError or, for data that ends too early, EReadError.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "core/uBitmap32.h"

namespace veldra {

inline constexpr uint32_t kDibBlack = 0xFF000000u;

enum : uint32_t { kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3, kBiAlphaBitfields = 6 };

struct TDibInfo {
  int32_t Width = 0;
  int32_t Height = 0;  // rows, always positive
  bool TopDown = false;
  uint16_t BitCount = 0;
  uint32_t Compression = kBiRgb;
  std::array<uint32_t, 4> Masks{};  // red, green, blue, alpha; used for 16 and 32 bits
  std::vector<uint32_t> Palette;    // 0xFFRRGGBB
  size_t End = 0;                   // offset after header, masks and palette
};

// Reads a bitmap info header (the 12-byte core header or any header of 40
// bytes or more), its colour masks and its palette from the start of dib. The
// palette is cut short where it would reach past paletteLimit (an offset in
// dib; SIZE_MAX for none), since some writers store fewer entries than the
// header implies.
TDibInfo ReadDibInfo(std::span<const uint8_t> dib, size_t paletteLimit);

// The bytes of one row, padded to four bytes.
int64_t DibRowStride(int32_t width, int bits);

// A palette index with no entry shows black.
uint32_t DibPaletteColor(const TDibInfo& info, uint32_t index);

// Refuses data too short for the uncompressed rows, before the picture is allocated.
void CheckDibRows(const TDibInfo& info, std::span<const uint8_t> data);

// Uncompressed rows from data into out, which has the bitmap's size. 32-bit
// pixels keep their stored alpha byte unless masks place colour there (for
// the key comparison, not for blending: see uPictureDecoder.h); every other
// depth gives alpha 255.
void DecodeDibRows(const TDibInfo& info, std::span<const uint8_t> data, TBitmap32& out);

}  // namespace veldra
