// An icon is a directory of entries, each a device-independent bitmap
// (uDibReader) whose stored height counts its mask rows too, or a PNG
// (uPngDecoder).
#include "objects/uIconDecoder.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/uByteReader.h"
#include "objects/uDibReader.h"
#include "objects/uPngDecoder.h"

namespace veldra {

namespace {

struct TIconDirEntry {
  int64_t Area = 0;  // from the directory, where 0 stands for 256
  int Bits = 0;
  uint32_t Size = 0;
  uint32_t Offset = 0;
};

TBitmap32 DecodeIconBitmap(std::span<const uint8_t> entry) {
  TDibInfo info = ReadDibInfo(entry, SIZE_MAX);
  if (info.Compression != kBiRgb && info.Compression != kBiBitfields && info.Compression != kBiAlphaBitfields)
    throw EPictureDecodeError("unsupported icon compression " + std::to_string(info.Compression));
  // The stored height counts the colour rows and the mask rows together.
  info.Height /= 2;
  if (info.Height == 0) throw EPictureDecodeError("icon image with no rows");
  const auto pixels = entry.subspan(info.End);
  if (!BitmapSizeAllowed(info.Width, info.Height))
    throw EPictureDecodeError(BitmapSizeMessage(info.Width, info.Height));
  CheckDibRows(info, pixels);
  TBitmap32 out = NewPictureBitmap(info.Width, info.Height);
  DecodeDibRows(info, pixels, out);

  if (info.BitCount == 32) {
    // A 32-bit entry whose alpha bytes are all 0 carries no alpha at all
    // (its transparency lies in the mask alone), so it is shown opaque.
    bool anyAlpha = false;
    for (size_t i = 0; i < out.PixelCount() && !anyAlpha; ++i) anyAlpha = (out.Bits()[i] >> 24) != 0;
    if (!anyAlpha)
      for (size_t i = 0; i < out.PixelCount(); ++i) out.Bits()[i] |= kDibBlack;
  }
  // The mask follows the colour rows, in the same row order; a set bit makes
  // the pixel fully transparent. An entry cut short before its mask is shown
  // without one.
  const uint64_t colorBytes = static_cast<uint64_t>(DibRowStride(info.Width, info.BitCount)) * info.Height;
  const int64_t maskStride = DibRowStride(info.Width, 1);
  if (colorBytes + static_cast<uint64_t>(maskStride) * info.Height <= pixels.size()) {
    const uint8_t* mask = pixels.data() + colorBytes;
    for (int32_t row = 0; row < info.Height; ++row) {
      const uint8_t* m = mask + static_cast<size_t>(maskStride) * static_cast<size_t>(row);
      uint32_t* dst = out.Row(info.TopDown ? row : info.Height - 1 - row);
      for (int32_t x = 0; x < info.Width; ++x)
        if ((m[x / 8] >> (7 - x % 8)) & 1) dst[x] = 0;
    }
  }
  return out;
}

// A PNG entry keeps its alpha as a 32-bit bitmap entry does, for the key
// comparison (see uPictureDecoder.h). A fully transparent pixel becomes the
// word 0, as a masked pixel of a bitmap entry is, so that the key colour taken
// from one such pixel matches all of them.
TBitmap32 DecodeIconPng(std::span<const uint8_t> entry) {
  TBitmap32 out = DecodePng(entry);
  for (size_t i = 0; i < out.PixelCount(); ++i)
    if ((out.Bits()[i] >> 24) == 0) out.Bits()[i] = 0;
  return out;
}

}  // namespace

TBitmap32 DecodeIcon(std::span<const uint8_t> bytes) {
  try {
    TByteReader r(bytes, "truncated icon directory");
    const uint16_t reserved = r.ReadU16();
    const uint16_t type = r.ReadU16();
    const uint16_t count = r.ReadU16();
    if (reserved != 0 || type != 1) throw EPictureDecodeError("not an icon file");
    if (count == 0) throw EPictureDecodeError("icon holds no image");
    // Refused before the list is made, so that a few bytes stating 65535
    // entries do not cost a megabyte.
    if (r.Remaining() / 16 < count) throw EPictureDecodeError("truncated icon directory");
    std::vector<TIconDirEntry> entries;
    entries.reserve(count);
    for (int i = 0; i < count; ++i) {
      const auto e = r.ReadBytes(16);
      TIconDirEntry entry;
      entry.Area = int64_t{e[0] ? e[0] : 256} * (e[1] ? e[1] : 256);
      entry.Bits = e[6] | e[7] << 8;
      entry.Size = e[8] | uint32_t{e[9]} << 8 | uint32_t{e[10]} << 16 | uint32_t{e[11]} << 24;
      entry.Offset = e[12] | uint32_t{e[13]} << 8 | uint32_t{e[14]} << 16 | uint32_t{e[15]} << 24;
      entries.push_back(entry);
    }
    // The entry with the largest area is shown; among equal areas the one with
    // more bits per pixel, and among those the first.
    std::stable_sort(entries.begin(), entries.end(), [](const TIconDirEntry& a, const TIconDirEntry& b) {
      return a.Area != b.Area ? a.Area > b.Area : a.Bits > b.Bits;
    });
    // An entry that cannot be decoded gives way to the next; the icon is
    // refused, with the first entry's fault, only when none can be. The
    // entries of an icon do not overlap, so once the entries tried hold more
    // bytes than the file, the rest are not tried.
    std::optional<std::string> firstFault;
    uint64_t triedBytes = 0;
    for (const TIconDirEntry& e : entries) {
      try {
        if (uint64_t{e.Offset} + e.Size > bytes.size())
          throw EPictureDecodeError("icon image reaches beyond the end of the file");
        if (triedBytes > 0 && triedBytes + e.Size > bytes.size()) break;
        triedBytes += e.Size;
        const auto entry = bytes.subspan(e.Offset, e.Size);
        return IsPng(entry) ? DecodeIconPng(entry) : DecodeIconBitmap(entry);
      } catch (const EBadInput& fault) {
        if (!firstFault) firstFault = fault.what();
      }
    }
    throw EPictureDecodeError(*firstFault);
  } catch (const EReadError& e) {
    // The decoder's callers take one kind of error.
    throw EPictureDecodeError(e.what());
  }
}

}  // namespace veldra
