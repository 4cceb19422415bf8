// The still object pictures: the choice of decoder by the file's extension,
// and the one entry point the objects and the packer decode through. Each
// format has its unit: Windows bitmaps (uBmpDecoder), icons with bitmap or
// PNG entries (uIconDecoder, uPngDecoder), GIF's first frame
// (uGifFirstFrame), JPEG (core/uJpegCodec), and metafiles through a decoder
// the platform installs here.
//
// Pixels carry alpha 255, except that a 32-bit bitmap keeps its own alpha
// bytes and an icon has alpha 0 where it is transparent. That alpha is never
// blended by: objects are drawn by their key colour and opacity alone. It is
// kept because the key is compared in all 32 bits, so it tells a transparent
// pixel from an opaque one of the same colour (a key taken from an icon's
// transparent corner hides its transparent pixels, not its black ones). Files
// come from scene packages, so sizes are checked before anything is allocated
// and damaged data is an error.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "core/uBitmap32.h"
#include "core/uJpegCodec.h"
#include "objects/uPictureDecodeError.h"

namespace veldra {

// Reads the file and decodes it by its extension (case-insensitive): ".bmp",
// ".dib"; ".jpg", ".jpeg", ".jpe", ".jfif"; ".gif"; ".ico". Windows and
// enhanced metafiles (".wmf", ".emf") go to the metafile decoder when the
// platform has installed one; otherwise they, and every other extension,
// throw EPictureDecodeError ("cannot decode ..."). A file that cannot be read
// or is damaged throws EPictureDecodeError as well.
TBitmap32 DecodePictureFile(const std::string& path);
// The same decoding for bytes already read; name gives the extension. JPEG
// pictures are decoded with the given strictness (the packer checks strictly).
// Every fault of the data is an EPictureDecodeError whose message begins with
// the name.
TBitmap32 DecodePictureBytes(std::span<const uint8_t> bytes, const std::string& name,
                             TJpegStrictness strictness = TJpegStrictness::Lenient);
// Whether a decoder takes this file name's extension.
bool PictureExtensionKnown(const std::string& name);

// The Windows front end draws metafiles through the system. It installs its
// decoder here at start-up; bytes in, picture out, EPictureDecodeError on failure.
using TMetafileDecoder = std::function<TBitmap32(std::span<const uint8_t> bytes, bool enhanced)>;
void SetMetafileDecoder(TMetafileDecoder decoder);

}  // namespace veldra
