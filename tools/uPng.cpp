// PNG for the tools: reading goes through the objects' PNG reader; writing is
// the tools' own, through libpng. libpng reports errors with longjmp, so the
// writer's functions that call it hold only plain C data: every C++ object
// lives in the caller, and an error comes back as a message in a plain buffer.
#include "uPng.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "objects/uPngDecoder.h"
#include "platform/uFileSys.h"
#include "platform/uFsPath.h"
#include "uPngData.h"

namespace veldra {
namespace {

struct TPngErrorState {
  char Message[256];
};

void OnPngError(png_structp png, png_const_charp message) {
  auto* state = static_cast<TPngErrorState*>(png_get_error_ptr(png));
  std::snprintf(state->Message, sizeof state->Message, "%s", message);
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}  // a warning does not stop the writing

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

// The tools read PNG through the players' own reader (the one behind icon
// entries), so a picture, a map or a render is read the one way, with the
// same size caps and messages.
TBitmap32 DecodePngData(std::span<const uint8_t> data, const std::string& name) {
  try {
    return DecodePng(data);
  } catch (const EPictureDecodeError& e) {
    throw std::runtime_error(name + ": " + e.what());
  }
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
