// PNG reading and writing through libpng. libpng reports errors with longjmp,
// so the functions that call it hold only plain C data: every C++ object lives
// in the caller, and an error comes back as a message in a plain buffer.
#include "uPng.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "platform/uFileSys.h"
#include "platform/uFsPath.h"
#include "uPngData.h"

namespace veldra {
namespace {

// Ancillary chunks (text, colour profiles) are not ours to keep; this bounds
// what libpng may allocate for any one of them.
constexpr png_alloc_size_t kMaxChunkBytes = png_alloc_size_t{8} << 20;

struct TPngErrorState {
  char Message[256];
};

void OnPngError(png_structp png, png_const_charp message) {
  auto* state = static_cast<TPngErrorState*>(png_get_error_ptr(png));
  std::snprintf(state->Message, sizeof state->Message, "%s", message);
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}  // unknown chunks or odd gamma are no reason to stop

struct TPngSource {
  const uint8_t* Data;
  size_t Size;
  size_t Pos;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t count) {
  auto* src = static_cast<TPngSource*>(png_get_io_ptr(png));
  if (count > src->Size - src->Pos) png_error(png, "the file ends too early");
  std::memcpy(out, src->Data + src->Pos, count);
  src->Pos += count;
}

// Sizing the bitmap may throw, which must not cross the libpng frames: the
// failure's own text is handed back instead, to end the decoding with.
bool AllocateBitmap(TBitmap32* bitmap, png_uint_32 width, png_uint_32 height, char* error, size_t errorSize) noexcept {
  try {
    bitmap->SetSize(static_cast<int32_t>(width), static_cast<int32_t>(height));
    return true;
  } catch (const std::exception& e) {
    std::snprintf(error, errorSize, "cannot size the picture: %s", e.what());
  } catch (...) {
    std::snprintf(error, errorSize, "cannot size the picture");
  }
  return false;
}

enum class TDecodeResult { Ok, Failed, BadSize };

// Reads the header, checks the size, has the caller's bitmap sized, then reads
// every row as R, G, B, A bytes straight into the bitmap's own rows.
TDecodeResult RunDecode(TPngSource* source, TBitmap32* bitmap, png_uint_32* width, png_uint_32* height,
                        TPngErrorState* err) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, err, OnPngError, OnPngWarning);
  if (!png) {
    std::snprintf(err->Message, sizeof err->Message, "out of memory");
    return TDecodeResult::Failed;
  }
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    std::snprintf(err->Message, sizeof err->Message, "out of memory");
    return TDecodeResult::Failed;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return TDecodeResult::Failed;
  }
  png_set_read_fn(png, source, ReadFromMemory);
  // The size check is ours, so that the message can name the size.
  png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  png_set_chunk_malloc_max(png, kMaxChunkBytes);
  png_read_info(png, info);
  *width = png_get_image_width(png, info);
  *height = png_get_image_height(png, info);
  if (*width == 0 || *height == 0 || !BitmapSizeAllowed(*width, *height)) {
    png_destroy_read_struct(&png, &info, nullptr);
    return TDecodeResult::BadSize;
  }
  const int colorType = png_get_color_type(png, info);
  png_set_expand(png);  // palette to RGB, grey below 8 bits to 8 bits, tRNS to alpha
  if (png_get_bit_depth(png, info) == 16) png_set_scale_16(png);
  if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);  // acts only where there is no alpha yet
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != static_cast<size_t>(*width) * 4) png_error(png, "unexpected row layout");
  char allocError[sizeof err->Message];
  if (!AllocateBitmap(bitmap, *width, *height, allocError, sizeof allocError)) png_error(png, allocError);
  // An interlaced image is read pass by pass over the same rows, which libpng
  // fills in place.
  for (int pass = 0; pass < passes; ++pass)
    for (png_uint_32 y = 0; y < *height; ++y)
      png_read_row(png, reinterpret_cast<png_bytep>(bitmap->Row(static_cast<int32_t>(y))), nullptr);
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return TDecodeResult::Ok;
}

struct TPngSink {
  uint8_t* Data;
  size_t Size;
  size_t Capacity;
};

void WriteToMemory(png_structp png, png_bytep data, png_size_t count) {
  auto* sink = static_cast<TPngSink*>(png_get_io_ptr(png));
  if (count > sink->Capacity - sink->Size) {
    size_t capacity = sink->Capacity < 4096 ? 4096 : sink->Capacity;
    while (capacity - sink->Size < count) {
      if (capacity > SIZE_MAX / 2) png_error(png, "picture too large");
      capacity *= 2;
    }
    void* grown = std::realloc(sink->Data, capacity);
    if (!grown) png_error(png, "out of memory");
    sink->Data = static_cast<uint8_t*>(grown);
    sink->Capacity = capacity;
  }
  std::memcpy(sink->Data + sink->Size, data, count);
  sink->Size += count;
}

void FlushNothing(png_structp) {}

struct TFreeDeleter {
  void operator()(uint8_t* p) const { std::free(p); }
};

bool RunEncode(const TBitmap32* bitmap, TPngSink* sink, TPngErrorState* err) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, err, OnPngError, OnPngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  const size_t width = static_cast<size_t>(bitmap->Width());
  png_bytep row = static_cast<png_bytep>(std::malloc(width * 3));
  if (!png || !info || !row) {
    std::free(row);
    png_destroy_write_struct(&png, &info);
    std::snprintf(err->Message, sizeof err->Message, "out of memory");
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    std::free(row);
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, sink, WriteToMemory, FlushNothing);
  png_set_IHDR(png, info, static_cast<png_uint_32>(bitmap->Width()), static_cast<png_uint_32>(bitmap->Height()), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int32_t y = 0; y < bitmap->Height(); ++y) {
    const uint32_t* src = bitmap->Row(y);
    for (size_t x = 0; x < width; ++x) {
      row[3 * x] = static_cast<png_byte>(src[x] >> 16);
      row[3 * x + 1] = static_cast<png_byte>(src[x] >> 8);
      row[3 * x + 2] = static_cast<png_byte>(src[x]);
    }
    png_write_row(png, row);
  }
  png_write_end(png, nullptr);
  std::free(row);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

TBitmap32 DecodePngData(std::span<const uint8_t> data, const std::string& name) {
  if (data.size() < 8 || png_sig_cmp(data.data(), 0, 8) != 0) throw std::runtime_error(name + " is not a PNG file");
  TPngSource source{data.data(), data.size(), 0};
  TPngErrorState err{};
  TBitmap32 bitmap;
  png_uint_32 width = 0, height = 0;
  switch (RunDecode(&source, &bitmap, &width, &height, &err)) {
    case TDecodeResult::BadSize:
      throw std::runtime_error("PNG picture " + name + " has bad dimensions (" + std::to_string(width) + "x" +
                               std::to_string(height) + ")");
    case TDecodeResult::Failed:
      throw std::runtime_error("PNG error in " + name + ": " + err.Message);
    case TDecodeResult::Ok:
      break;
  }
  // The rows hold R, G, B, A bytes; turn each into one 0xAARRGGBB word in place.
  for (int32_t y = 0; y < bitmap.Height(); ++y) {
    uint32_t* row = bitmap.Row(y);
    const auto* bytes = reinterpret_cast<const uint8_t*>(row);
    for (int32_t x = 0; x < bitmap.Width(); ++x) {
      const uint8_t* p = bytes + 4 * static_cast<size_t>(x);
      const uint32_t pixel = (uint32_t{p[3]} << 24) | (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
      row[x] = pixel;
    }
  }
  return bitmap;
}

TBitmap32 ReadPng(const std::string& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(Utf8Path(path), ec);
  if (ec) throw std::runtime_error("Cannot read PNG file " + path + ": " + ec.message());
  if (size > kMaxPngFileBytes)
    throw std::runtime_error("PNG file " + path + " is too large (" + std::to_string(size) + " bytes, limit " +
                             std::to_string(kMaxPngFileBytes) + ")");
  const auto data = ReadWholeFile(path, kMaxPngFileBytes);
  if (!data) throw std::runtime_error("Cannot read PNG file " + path);
  return DecodePngData(*data, path);
}

void WritePng(const std::string& path, const TBitmap32& bitmap) {
  if (bitmap.Empty()) throw std::runtime_error("Cannot write an empty picture as PNG to " + path);
  TPngSink sink{nullptr, 0, 0};
  TPngErrorState err{};
  const bool encoded = RunEncode(&bitmap, &sink, &err);
  const std::unique_ptr<uint8_t, TFreeDeleter> owned(sink.Data);
  if (!encoded) throw std::runtime_error("PNG error while writing " + path + ": " + err.Message);
  if (!ReplaceFileAtomically(path, std::span<const uint8_t>(sink.Data, sink.Size)))
    throw std::runtime_error("Cannot write PNG file " + path);
}

}  // namespace veldra
