// A GIF (".gif") as a still picture: its first frame. The GIF itself is read
// by uGifImage, which the animated objects play.
#pragma once

#include <cstdint>
#include <span>

#include "core/uBitmap32.h"
#include "objects/uPictureDecodeError.h"

namespace veldra {

// The first frame painted over the logical screen, which is filled with the
// global table's background colour (black without a table); its transparent
// pixels show that fill. Every pixel has alpha 255. Throws EPictureDecodeError
// with the GIF reader's message.
TBitmap32 DecodeGifFirstFrame(std::span<const uint8_t> bytes);

}  // namespace veldra
