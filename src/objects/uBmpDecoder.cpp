// A bitmap file is its 14-byte file header, then a device-independent bitmap
// (uDibReader) whose rows may also be run-length coded.
#include "objects/uBmpDecoder.h"

#include <algorithm>
#include <cstdint>

#include "core/uByteReader.h"
#include "objects/uDibReader.h"

namespace veldra {

namespace {

// Run-length coded 8- or 4-bit rows. Pixels that the runs skip (by a jump or
// an early end of line) stay black; runs reaching past the right edge are cut;
// data ending without the end-of-bitmap mark ends the bitmap where it stops.
void DecodeRle(const TDibInfo& info, std::span<const uint8_t> data, TBitmap32& out) {
  const bool four = info.Compression == kBiRle4;
  const int32_t w = info.Width;
  const int32_t h = info.Height;
  out.Clear(kDibBlack);
  int32_t x = 0;
  int32_t row = 0;
  const auto put = [&](uint32_t index) {
    if (x < w) out.SetPixel(x++, info.TopDown ? row : h - 1 - row, DibPaletteColor(info, index));
  };
  size_t p = 0;
  while (row < h && p + 2 <= data.size()) {
    const uint8_t count = data[p];
    const uint8_t value = data[p + 1];
    p += 2;
    if (count > 0) {
      for (int i = 0; i < count; ++i) put(four ? (i % 2 == 0 ? value >> 4 : value & 15) : value);
    } else if (value == 0) {
      x = 0;
      ++row;
    } else if (value == 1) {
      break;
    } else if (value == 2) {
      if (p + 2 > data.size()) break;
      x = std::min(w, x + data[p]);
      row += data[p + 1];
      p += 2;
    } else {
      size_t bytes = four ? (value + 1u) / 2 : value;
      bytes += bytes & 1;  // absolute runs are padded to a whole word
      if (p + bytes > data.size()) throw EPictureDecodeError("run-length bitmap data ends inside a run");
      for (int i = 0; i < value; ++i)
        put(four ? (i % 2 == 0 ? data[p + i / 2] >> 4 : data[p + i / 2] & 15) : data[p + i]);
      p += bytes;
    }
  }
}

}  // namespace

TBitmap32 DecodeBmp(std::span<const uint8_t> bytes) {
  try {
    TByteReader r(bytes, "truncated bitmap file header");
    if (r.ReadU8() != 'B' || r.ReadU8() != 'M') throw EPictureDecodeError("not a bitmap file");
    r.Skip(8);  // file size and reserved words, which writers fill carelessly
    const uint32_t pixelOffset = r.ReadU32();
    const auto dib = bytes.subspan(14);
    // The palette cannot reach into the pixels; an offset of 0 means they
    // follow the palette.
    const size_t paletteLimit = pixelOffset == 0 ? SIZE_MAX : pixelOffset > 14 ? pixelOffset - 14 : 0;
    const TDibInfo info = ReadDibInfo(dib, paletteLimit);
    const uint64_t start = pixelOffset != 0 ? pixelOffset : 14 + info.End;
    if (start > bytes.size()) throw EPictureDecodeError("bitmap pixel data reaches beyond the end of the file");
    const auto data = bytes.subspan(static_cast<size_t>(start));
    const bool rle = info.Compression == kBiRle8 || info.Compression == kBiRle4;
    if (!BitmapSizeAllowed(info.Width, info.Height))
      throw EPictureDecodeError(BitmapSizeMessage(info.Width, info.Height));
    // Missing rows are found before the picture is allocated.
    if (!rle) CheckDibRows(info, data);
    TBitmap32 out = NewPictureBitmap(info.Width, info.Height);
    if (rle)
      DecodeRle(info, data, out);
    else
      DecodeDibRows(info, data, out);
    return out;
  } catch (const EReadError& e) {
    // The decoder's callers take one kind of error.
    throw EPictureDecodeError(e.what());
  }
}

}  // namespace veldra
