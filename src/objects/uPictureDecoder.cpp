// The still-picture decoders: Windows bitmaps and icons (both device-independent
// bitmaps underneath, so they share one header and row reader; icons may hold
// PNG entries as well, read through libpng), the first frame of a GIF, and the
// choice of decoder by file extension.
#include "objects/uPictureDecoder.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <bit>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>

#include "core/uByteReader.h"
#include "core/uJpegCodec.h"
#include "core/uPaths.h"
#include "objects/uGifImage.h"
#include "platform/uFileSys.h"

namespace veldra {

namespace {

// Larger picture files are refused before they are read.
constexpr size_t kMaxPictureFileBytes = size_t{256} << 20;

constexpr uint32_t kBlack = 0xFF000000u;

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

// One colour channel described by a bit mask, scaled to 0..255.
struct TMaskChannel {
  uint32_t Mask = 0;
  int Shift = 0;
  uint32_t Max = 0;

  explicit TMaskChannel(uint32_t mask) : Mask(mask), Shift(mask ? std::countr_zero(mask) : 0), Max(mask >> Shift) {}
  uint32_t Get(uint32_t pixel) const {
    if (Max == 0) return 0;
    const uint64_t v = (pixel & Mask) >> Shift;
    return static_cast<uint32_t>((v * 255 + Max / 2) / Max);
  }
};

std::string Str(int64_t v) { return std::to_string(v); }

// Reads a bitmap info header (the 12-byte core header or any header of 40
// bytes or more), its colour masks and its palette from the start of dib. The
// palette is cut short where it would reach past paletteLimit (an offset in
// dib; SIZE_MAX for none), since some writers store fewer entries than the
// header implies.
TDibInfo ReadDibInfo(std::span<const uint8_t> dib, size_t paletteLimit) {
  TByteReader r(dib, "truncated bitmap header");
  TDibInfo info;
  const uint32_t headerSize = r.ReadU32();
  size_t entryBytes = 4;
  uint32_t colorsUsed = 0;
  if (headerSize == 12) {
    info.Width = r.ReadU16();
    info.Height = r.ReadU16();
    r.Skip(2);  // planes
    info.BitCount = r.ReadU16();
    entryBytes = 3;
  } else if (headerSize >= 40) {
    if (headerSize > dib.size()) throw EPictureDecodeError("truncated bitmap header");
    info.Width = r.ReadI32();
    const int32_t height = r.ReadI32();
    r.Skip(2);  // planes
    info.BitCount = r.ReadU16();
    info.Compression = r.ReadU32();
    r.Skip(12);  // image size, resolution
    colorsUsed = r.ReadU32();
    if (height == INT32_MIN) throw EPictureDecodeError("bitmap height out of range");
    info.TopDown = height < 0;
    info.Height = height < 0 ? -height : height;
    r.Seek(headerSize);
    if (info.Compression == kBiBitfields || info.Compression == kBiAlphaBitfields) {
      // Masks follow a 40-byte header, and sit inside the larger ones.
      const int maskCount = info.Compression == kBiAlphaBitfields || headerSize >= 56 ? 4 : 3;
      if (headerSize == 40) {
        for (int i = 0; i < maskCount; ++i) info.Masks[i] = r.ReadU32();
      } else {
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
  if (c == kBiRgb && bits == 16) info.Masks = {0x7C00, 0x03E0, 0x001F, 0};

  if (bits <= 8) {
    size_t count = size_t{1} << bits;
    if (colorsUsed != 0 && colorsUsed < count) count = colorsUsed;
    count = std::min(count, paletteLimit > r.Position() ? (paletteLimit - r.Position()) / entryBytes : 0);
    info.Palette.reserve(count);
    for (size_t i = 0; i < count; ++i) {
      const auto e = r.ReadBytes(static_cast<int64_t>(entryBytes));
      info.Palette.push_back(kBlack | uint32_t{e[2]} << 16 | uint32_t{e[1]} << 8 | e[0]);
    }
  }
  info.End = r.Position();
  return info;
}

int64_t RowStride(int32_t width, int bits) { return (int64_t{width} * bits + 31) / 32 * 4; }

// A palette index with no entry shows black.
uint32_t PaletteColor(const TDibInfo& info, uint32_t index) {
  return index < info.Palette.size() ? info.Palette[index] : kBlack;
}

// Uncompressed rows (each padded to four bytes) from data into out, which has
// the bitmap's size. 32-bit pixels keep their stored alpha byte unless masks
// place colour there (for the key comparison, not for blending: see the
// header); every other depth gives alpha 255.
void CheckRowData(const TDibInfo& info, std::span<const uint8_t> data) {
  const uint64_t need =
      static_cast<uint64_t>(RowStride(info.Width, info.BitCount)) * static_cast<uint64_t>(info.Height);
  if (need > data.size()) throw EPictureDecodeError("bitmap pixel data reaches beyond the end of the file");
}

void DecodeRows(const TDibInfo& info, std::span<const uint8_t> data, TBitmap32& out) {
  const int32_t w = info.Width;
  const int32_t h = info.Height;
  const int64_t stride = RowStride(w, info.BitCount);
  CheckRowData(info, data);
  const TMaskChannel red(info.Masks[0]), green(info.Masks[1]), blue(info.Masks[2]), alpha(info.Masks[3]);
  const bool plain32 =
      info.Compression == kBiRgb || (info.Masks[0] == 0xFF0000 && info.Masks[1] == 0xFF00 && info.Masks[2] == 0xFF &&
                                     (info.Masks[3] == 0 || info.Masks[3] == 0xFF000000u));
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
          const uint32_t shift = static_cast<uint32_t>(8 - bits - bit % 8);
          dst[x] = PaletteColor(info, (src[bit / 8] >> shift) & mask);
        }
        break;
      }
      case 16:
        for (int32_t x = 0; x < w; ++x) {
          const uint32_t v = src[2 * x] | uint32_t{src[2 * x + 1]} << 8;
          dst[x] = kBlack | red.Get(v) << 16 | green.Get(v) << 8 | blue.Get(v);
        }
        break;
      case 24:
        for (int32_t x = 0; x < w; ++x) {
          const uint8_t* p = src + 3 * static_cast<size_t>(x);
          dst[x] = kBlack | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
        }
        break;
      case 32:
        for (int32_t x = 0; x < w; ++x) {
          const uint8_t* p = src + 4 * static_cast<size_t>(x);
          const uint32_t v = p[0] | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
          if (plain32) {
            dst[x] = v;
          } else {
            const uint32_t a = info.Masks[3] ? alpha.Get(v) : storedAlpha ? v >> 24 : 255;
            dst[x] = a << 24 | red.Get(v) << 16 | green.Get(v) << 8 | blue.Get(v);
          }
        }
        break;
    }
  }
}

// Run-length coded 8- or 4-bit rows. Pixels that the runs skip (by a jump or
// an early end of line) stay black; runs reaching past the right edge are cut;
// data ending without the end-of-bitmap mark ends the bitmap where it stops.
void DecodeRle(const TDibInfo& info, std::span<const uint8_t> data, TBitmap32& out) {
  const bool four = info.Compression == kBiRle4;
  const int32_t w = info.Width;
  const int32_t h = info.Height;
  out.Clear(kBlack);
  int32_t x = 0;
  int32_t row = 0;
  const auto put = [&](uint32_t index) {
    if (x < w) out.SetPixel(x++, info.TopDown ? row : h - 1 - row, PaletteColor(info, index));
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

TBitmap32 NewBitmap(int32_t width, int32_t height) {
  if (!BitmapSizeAllowed(width, height)) throw EPictureDecodeError(BitmapSizeMessage(width, height));
  return TBitmap32(width, height);
}

// --- PNG ---------------------------------------------------------------------
// libpng reports errors with longjmp, so RunPngDecode holds only plain C data;
// the bitmap it fills is the caller's.

// A cap on what libpng allocates for one chunk, where it checks one; the
// ancillary chunks it sizes without checking are skipped (see RunPngDecode).
constexpr png_alloc_size_t kMaxPngChunkBytes = png_alloc_size_t{8} << 20;

// deflate expands data by at most about 1032 to 1, so rows needing more than
// that from the bytes left cannot all be there: the picture is refused before
// it is allocated.
constexpr uint64_t kMaxDeflateRatio = 1032;

// Rows are read straight into the bitmap as blue, green, red, alpha bytes,
// which are 0xAARRGGBB words only in little-endian order.
static_assert(std::endian::native == std::endian::little);

struct TPngRead {
  const uint8_t* Data;
  size_t Size;
  size_t Pos;
  uint32_t Width;
  uint32_t Height;
  bool OverCaps;      // the size is beyond the bitmap caps
  bool DataTooShort;  // the bytes left cannot hold the rows
  char Message[256];
};

void OnPngError(png_structp png, png_const_charp message) {
  auto* in = static_cast<TPngRead*>(png_get_error_ptr(png));
  std::snprintf(in->Message, sizeof in->Message, "%s", message);
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}  // unknown chunks or odd gamma are no reason to stop

void ReadPngBytes(png_structp png, png_bytep out, png_size_t count) {
  auto* in = static_cast<TPngRead*>(png_get_io_ptr(png));
  if (count > in->Size - in->Pos) png_error(png, "the data ends too early");
  std::memcpy(out, in->Data + in->Pos, count);
  in->Pos += count;
}

// Allocation may throw, which must not cross libpng's frames.
bool AllocatePngBitmap(TBitmap32* bitmap, png_uint_32 width, png_uint_32 height) noexcept {
  try {
    bitmap->SetSize(static_cast<int32_t>(width), static_cast<int32_t>(height));
    return true;
  } catch (...) {
    return false;
  }
}

bool RunPngDecode(TPngRead* in, TBitmap32* bitmap) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, in, OnPngError, OnPngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    std::snprintf(in->Message, sizeof in->Message, "out of memory");
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, in, ReadPngBytes);
  // The size check is ours, so that the message can name the size and the limit.
  png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  png_set_chunk_malloc_max(png, kMaxPngChunkBytes);
  // Every ancillary chunk but transparency is skipped unread: none is used,
  // and libpng sizes the buffer of a text, profile or palette-suggestion
  // chunk by its stated length (up to 2 GiB) and clears it before reading,
  // however few bytes follow.
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
  png_read_info(png, info);
  in->Width = png_get_image_width(png, info);
  in->Height = png_get_image_height(png, info);
  in->OverCaps = !BitmapSizeAllowed(in->Width, in->Height);
  const uint64_t rowBits = uint64_t{in->Width} * png_get_bit_depth(png, info) * png_get_channels(png, info);
  in->DataTooShort = !in->OverCaps && (rowBits + 7) / 8 * in->Height > (in->Size - in->Pos) * kMaxDeflateRatio;
  if (in->OverCaps || in->DataTooShort) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_expand(png);  // palette to colours, grey below 8 bits to 8 bits, tRNS to alpha
  if (png_get_bit_depth(png, info) == 16) png_set_scale_16(png);
  const int colorType = png_get_color_type(png, info);
  if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  png_set_bgr(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);  // acts only where there is no alpha yet
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != size_t{in->Width} * 4) png_error(png, "unexpected row layout");
  if (!AllocatePngBitmap(bitmap, in->Width, in->Height)) png_error(png, "out of memory");
  // An interlaced picture is read pass by pass over the same rows, which
  // libpng fills in place.
  for (int pass = 0; pass < passes; ++pass)
    for (png_uint_32 y = 0; y < in->Height; ++y)
      png_read_row(png, reinterpret_cast<png_bytep>(bitmap->Row(static_cast<int32_t>(y))), nullptr);
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

bool IsPng(std::span<const uint8_t> bytes) { return bytes.size() >= 8 && png_sig_cmp(bytes.data(), 0, 8) == 0; }

// --- Icons -------------------------------------------------------------------

struct TIconDirEntry {
  int64_t Area = 0;  // from the directory, where 0 stands for 256
  int Bits = 0;
  uint32_t Size = 0;
  uint32_t Offset = 0;
};

TBitmap32 DecodeIconBitmap(std::span<const uint8_t> entry) {
  TDibInfo info = ReadDibInfo(entry, SIZE_MAX);
  if (info.Compression != kBiRgb && info.Compression != kBiBitfields && info.Compression != kBiAlphaBitfields)
    throw EPictureDecodeError("unsupported icon compression " + Str(info.Compression));
  // The stored height counts the colour rows and the mask rows together.
  info.Height /= 2;
  if (info.Height == 0) throw EPictureDecodeError("icon image with no rows");
  const auto pixels = entry.subspan(info.End);
  if (!BitmapSizeAllowed(info.Width, info.Height))
    throw EPictureDecodeError(BitmapSizeMessage(info.Width, info.Height));
  CheckRowData(info, pixels);
  TBitmap32 out = NewBitmap(info.Width, info.Height);
  DecodeRows(info, pixels, out);

  if (info.BitCount == 32) {
    // A 32-bit entry whose alpha bytes are all 0 carries no alpha at all
    // (its transparency lies in the mask alone), so it is shown opaque.
    bool anyAlpha = false;
    for (size_t i = 0; i < out.PixelCount() && !anyAlpha; ++i) anyAlpha = (out.Bits()[i] >> 24) != 0;
    if (!anyAlpha)
      for (size_t i = 0; i < out.PixelCount(); ++i) out.Bits()[i] |= kBlack;
  }
  // The mask follows the colour rows, in the same row order; a set bit makes
  // the pixel fully transparent. An entry cut short before its mask is shown
  // without one.
  const uint64_t colorBytes = static_cast<uint64_t>(RowStride(info.Width, info.BitCount)) * info.Height;
  const int64_t maskStride = RowStride(info.Width, 1);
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
// comparison (see the header). A fully transparent pixel becomes the word 0,
// as a masked pixel of a bitmap entry is, so that the key colour taken from
// one such pixel matches all of them.
TBitmap32 DecodeIconPng(std::span<const uint8_t> entry) {
  TBitmap32 out = DecodePng(entry);
  for (size_t i = 0; i < out.PixelCount(); ++i)
    if ((out.Bits()[i] >> 24) == 0) out.Bits()[i] = 0;
  return out;
}

uint32_t GifColor(const std::vector<TGifColor>& colors, uint32_t index) {
  if (index >= colors.size()) return kBlack;
  return kBlack | colors[index].Rgb();
}

std::mutex& MetafileMutex() {
  static std::mutex mutex;
  return mutex;
}

TMetafileDecoder& MetafileDecoderSlot() {
  static TMetafileDecoder decoder;
  return decoder;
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
    if (!rle) CheckRowData(info, data);
    TBitmap32 out = NewBitmap(info.Width, info.Height);
    if (rle)
      DecodeRle(info, data, out);
    else
      DecodeRows(info, data, out);
    return out;
  } catch (const EReadError& e) {
    throw EPictureDecodeError(e.what());
  }
}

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
      } catch (const EPictureDecodeError& fault) {
        if (!firstFault) firstFault = fault.what();
      } catch (const EReadError& fault) {
        if (!firstFault) firstFault = fault.what();
      }
    }
    throw EPictureDecodeError(*firstFault);
  } catch (const EReadError& e) {
    throw EPictureDecodeError(e.what());
  }
}

TBitmap32 DecodePng(std::span<const uint8_t> bytes) {
  if (!IsPng(bytes)) throw EPictureDecodeError("not a PNG picture");
  TPngRead in{bytes.data(), bytes.size(), 0, 0, 0, false, false, {}};
  TBitmap32 out;
  if (!RunPngDecode(&in, &out)) {
    if (in.OverCaps) throw EPictureDecodeError("PNG " + BitmapSizeMessage(in.Width, in.Height));
    if (in.DataTooShort)
      throw EPictureDecodeError("PNG data ends before its " + Str(in.Width) + "x" + Str(in.Height) + " picture");
    throw EPictureDecodeError(std::string("damaged PNG: ") + in.Message);
  }
  return out;
}

TBitmap32 DecodeGifFirstFrame(std::span<const uint8_t> bytes) {
  TGifImage gif;
  try {
    gif = DecodeGif(bytes);
  } catch (const EGifDecodeError& e) {
    throw EPictureDecodeError(e.what());
  }
  TBitmap32 out = NewBitmap(gif.ScreenWidth, gif.ScreenHeight);
  out.Clear(GifColor(gif.GlobalColors, gif.BackgroundIndex));
  const TGifFrame& frame = gif.Frames.front();
  const auto& colors = frame.ActiveColors(gif.GlobalColors);
  // When several graphic controls precede the frame, the last one applies.
  const bool transparent = !frame.Controls.empty() && frame.Controls.back().TransparentFlag;
  const uint8_t transparentIndex = transparent ? frame.Controls.back().TransparentIndex : 0;
  // Frames are kept as stored, so the part outside the logical screen is cut here.
  const int32_t rows = std::clamp(gif.ScreenHeight - frame.Top, 0, frame.Height);
  const int32_t cols = std::clamp(gif.ScreenWidth - frame.Left, 0, frame.Width);
  for (int32_t y = 0; y < rows; ++y) {
    const uint8_t* src = frame.Pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(frame.Width);
    uint32_t* dst = out.Row(frame.Top + y) + frame.Left;
    for (int32_t x = 0; x < cols; ++x)
      if (!transparent || src[x] != transparentIndex) dst[x] = GifColor(colors, src[x]);
  }
  return out;
}

void SetMetafileDecoder(TMetafileDecoder decoder) {
  std::lock_guard lock(MetafileMutex());
  MetafileDecoderSlot() = std::move(decoder);
}

TBitmap32 DecodePictureFile(const std::string& path) {
  // The extension is checked first, so a file no decoder takes is never read.
  if (!PictureExtensionKnown(path)) throw EPictureDecodeError("cannot decode " + path);
  const auto bytes = ReadWholeFile(path, kMaxPictureFileBytes);
  if (!bytes) throw EPictureDecodeError("cannot read " + path + " (missing, not a file, or larger than 256 MiB)");
  return DecodePictureBytes(*bytes, path);
}

bool PictureExtensionKnown(const std::string& name) {
  const std::string ext = LowerFileExt(name);
  if (ext == ".wmf" || ext == ".emf") {
    std::lock_guard lock(MetafileMutex());
    return static_cast<bool>(MetafileDecoderSlot());
  }
  return ext == ".bmp" || ext == ".dib" || ext == ".jpg" || ext == ".jpeg" || ext == ".jpe" || ext == ".jfif" ||
         ext == ".gif" || ext == ".ico";
}

TBitmap32 DecodePictureBytes(std::span<const uint8_t> data, const std::string& name, TJpegStrictness strictness) {
  const std::string ext = LowerFileExt(name);
  const bool metafile = ext == ".wmf" || ext == ".emf";
  TMetafileDecoder metafileDecoder;
  if (metafile) {
    std::lock_guard lock(MetafileMutex());
    metafileDecoder = MetafileDecoderSlot();
  }
  if (!PictureExtensionKnown(name)) throw EPictureDecodeError("cannot decode " + name);
  try {
    if (ext == ".bmp" || ext == ".dib") return DecodeBmp(data);
    if (ext == ".gif") return DecodeGifFirstFrame(data);
    if (ext == ".ico") return DecodeIcon(data);
    if (metafile) {
      if (!metafileDecoder) throw EPictureDecodeError("cannot decode " + name);
      return metafileDecoder(data, ext == ".emf");
    }
    TBitmap32 out;
    DecodeJpeg(data, out, strictness);
    return out;
  } catch (const EPictureDecodeError& e) {
    throw EPictureDecodeError(name + ": " + e.what());
  } catch (const EJpegError& e) {
    throw EPictureDecodeError(name + ": " + e.what());
  } catch (const EBitmapSize& e) {
    throw EPictureDecodeError(name + ": " + e.what());
  }
}

}  // namespace veldra
