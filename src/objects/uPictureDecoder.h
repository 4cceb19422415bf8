// Decoders for still object pictures, chosen by the file's extension: Windows
// bitmaps, JPEG, GIF (the first frame) and icons (bitmap or PNG entries), and
// the PNG reader behind icon entries and the tools. Pixels carry alpha 255,
// except that a 32-bit bitmap keeps its own alpha bytes and an icon has alpha
// 0 where it is transparent. That alpha is never blended by: objects are
// drawn by their key colour and opacity alone. It is kept because the key is
// compared in all 32 bits, so it tells a transparent pixel from an opaque one
// of the same colour (a key taken from an icon's transparent corner hides its
// transparent pixels, not its black ones). Files come from scene packages, so
// sizes are checked before anything is allocated and damaged data is an error.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>

#include "core/uBitmap32.h"
#include "core/uJpegCodec.h"

namespace veldra {

class EPictureDecodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads the file and decodes it by its extension (case-insensitive): ".bmp",
// ".dib"; ".jpg", ".jpeg", ".jpe", ".jfif"; ".gif"; ".ico". Windows and
// enhanced metafiles (".wmf", ".emf") go to the metafile decoder when the
// platform has installed one; otherwise they, and every other extension,
// throw EPictureDecodeError ("cannot decode ..."). A file that cannot be read
// or is damaged throws EPictureDecodeError as well.
TBitmap32 DecodePictureFile(const std::string& path);
// The same decoding for bytes already read; name gives the extension. JPEG
// pictures are decoded with the given strictness (the packer checks strictly).
TBitmap32 DecodePictureBytes(std::span<const uint8_t> bytes, const std::string& name,
                             TJpegStrictness strictness = TJpegStrictness::Lenient);
// Whether a decoder takes this file name's extension.
bool PictureExtensionKnown(const std::string& name);

TBitmap32 DecodeBmp(std::span<const uint8_t> bytes);
// The icon's entry with the largest area, then the most bits per pixel, then
// the first; when that entry cannot be decoded, the next in that order. Bitmap
// entries take their transparency from the mask, PNG entries from their alpha.
TBitmap32 DecodeIcon(std::span<const uint8_t> bytes);
// Any PNG (palette, grey, 16 bits, transparency and interlacing converted),
// with its own alpha; alpha 255 where it has none.
TBitmap32 DecodePng(std::span<const uint8_t> bytes);
// The first frame painted over the logical screen, which is filled with the
// global table's background colour (black without a table); its transparent
// pixels show that fill. Every pixel has alpha 255.
TBitmap32 DecodeGifFirstFrame(std::span<const uint8_t> bytes);

// The Windows front end draws metafiles through the system. It installs its
// decoder here at start-up; bytes in, picture out, EPictureDecodeError on failure.
using TMetafileDecoder = std::function<TBitmap32(std::span<const uint8_t> bytes, bool enhanced)>;
void SetMetafileDecoder(TMetafileDecoder decoder);

}  // namespace veldra
