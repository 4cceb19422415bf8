// The sound converter of a build without libsndfile (the Windows tool): it
// converts nothing, and says which tool does.
#include "uSoundConverter.h"

namespace veldra {

bool SoundConversionAvailable() { return false; }

TConvertedSound ConvertSound(std::span<const uint8_t>) {
  throw ESoundConversion("this veldra does not convert sounds; veldra on Linux converts it to 16-bit PCM");
}

}  // namespace veldra
