// The choice of decoder: one table from extension to decoder, with metafiles
// going to the decoder the platform installed, if any.
#include "objects/uPictureDecoder.h"

#include <array>
#include <mutex>
#include <string_view>

#include "core/uPaths.h"
#include "objects/uBmpDecoder.h"
#include "objects/uGifFirstFrame.h"
#include "objects/uIconDecoder.h"
#include "platform/uFileSys.h"

namespace veldra {

namespace {

// Larger picture files are refused before they are read.
constexpr size_t kMaxPictureFileBytes = size_t{256} << 20;

using TDecodeFunction = TBitmap32 (*)(std::span<const uint8_t> bytes, TJpegStrictness strictness);

TBitmap32 Bmp(std::span<const uint8_t> bytes, TJpegStrictness) { return DecodeBmp(bytes); }
TBitmap32 Icon(std::span<const uint8_t> bytes, TJpegStrictness) { return DecodeIcon(bytes); }
TBitmap32 GifFirstFrame(std::span<const uint8_t> bytes, TJpegStrictness) { return DecodeGifFirstFrame(bytes); }
TBitmap32 Jpeg(std::span<const uint8_t> bytes, TJpegStrictness strictness) {
  TBitmap32 out;
  DecodeJpeg(bytes, out, strictness);
  return out;
}

struct TPictureFormat {
  std::string_view Extension;  // lower case
  TDecodeFunction Decode;      // null for a metafile, which goes to the installed decoder
  bool Enhanced = false;       // an enhanced metafile
};

constexpr std::array<TPictureFormat, 10> kFormats{{
    {".bmp", Bmp},
    {".dib", Bmp},
    {".jpg", Jpeg},
    {".jpeg", Jpeg},
    {".jpe", Jpeg},
    {".jfif", Jpeg},
    {".gif", GifFirstFrame},
    {".ico", Icon},
    {".wmf", nullptr, false},
    {".emf", nullptr, true},
}};

const TPictureFormat* FormatOf(const std::string& name) {
  const std::string ext = LowerFileExt(name);
  for (const TPictureFormat& format : kFormats)
    if (format.Extension == ext) return &format;
  return nullptr;
}

std::mutex& MetafileMutex() {
  static std::mutex mutex;
  return mutex;
}

TMetafileDecoder& MetafileDecoderSlot() {
  static TMetafileDecoder decoder;
  return decoder;
}

TMetafileDecoder InstalledMetafileDecoder() {
  std::lock_guard lock(MetafileMutex());
  return MetafileDecoderSlot();
}

}  // namespace

void SetMetafileDecoder(TMetafileDecoder decoder) {
  std::lock_guard lock(MetafileMutex());
  MetafileDecoderSlot() = std::move(decoder);
}

bool PictureExtensionKnown(const std::string& name) {
  const TPictureFormat* format = FormatOf(name);
  if (!format) return false;
  if (format->Decode) return true;
  std::lock_guard lock(MetafileMutex());
  return static_cast<bool>(MetafileDecoderSlot());
}

TBitmap32 DecodePictureFile(const std::string& path) {
  // The extension is checked first, so a file no decoder takes is never read.
  if (!PictureExtensionKnown(path)) throw EPictureDecodeError("cannot decode " + path);
  const auto bytes = ReadWholeFile(path, kMaxPictureFileBytes);
  if (!bytes) throw EPictureDecodeError("cannot read " + path + " (missing, not a file, or larger than 256 MiB)");
  return DecodePictureBytes(*bytes, path);
}

TBitmap32 DecodePictureBytes(std::span<const uint8_t> data, const std::string& name, TJpegStrictness strictness) {
  const TPictureFormat* format = FormatOf(name);
  // The installed metafile decoder is copied out under the lock and called without it.
  TMetafileDecoder metafile;
  if (format && !format->Decode) metafile = InstalledMetafileDecoder();
  if (!format || (!format->Decode && !metafile)) throw EPictureDecodeError("cannot decode " + name);
  try {
    return format->Decode ? format->Decode(data, strictness) : metafile(data, format->Enhanced);
  } catch (const EBadInput& e) {
    throw EPictureDecodeError(name + ": " + e.what());
  }
}

}  // namespace veldra
