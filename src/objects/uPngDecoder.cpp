// libpng reports errors with longjmp, so RunPngDecode holds only plain C data;
// the bitmap it fills is the caller's.
#include "objects/uPngDecoder.h"

#include <png.h>

#include <bit>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>

namespace veldra {

namespace {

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

std::string Str(int64_t v) { return std::to_string(v); }

}  // namespace

bool IsPng(std::span<const uint8_t> bytes) { return bytes.size() >= 8 && png_sig_cmp(bytes.data(), 0, 8) == 0; }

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

}  // namespace veldra
