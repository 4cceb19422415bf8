// What every still-picture decoder shares: its error, which names the fault,
// and the picture it fills, refused before it is allocated when the size a
// file states is beyond the bitmap caps.
#pragma once

#include <cstdint>

#include "core/uBadInput.h"
#include "core/uBitmap32.h"

namespace veldra {

class EPictureDecodeError : public EBadInput {
 public:
  using EBadInput::EBadInput;
};

// A picture of the size the file states; EPictureDecodeError naming the size
// and the limit when it is beyond the caps.
inline TBitmap32 NewPictureBitmap(int32_t width, int32_t height) {
  if (!BitmapSizeAllowed(width, height)) throw EPictureDecodeError(BitmapSizeMessage(width, height));
  return TBitmap32(width, height);
}

}  // namespace veldra
