// The classic default colour scheme, for systems without one of their own.
#include <iterator>

#include "platform/uSystemColors.h"

namespace veldra {

namespace {

// 0x00BBGGRR, by system colour number (scroll bar, desktop, captions, menus,
// windows, frames, buttons, tool tips, ...).
constexpr uint32_t kDefaultSystemColors[] = {
    0xC8D0D4, 0xA56E3A, 0x6A240A, 0x808080, 0xC8D0D4, 0xFFFFFF, 0x000000, 0x000000, 0x000000, 0xFFFFFF, 0xC8D0D4,
    0xC8D0D4, 0x808080, 0x6A240A, 0xFFFFFF, 0xC8D0D4, 0x808080, 0x808080, 0x000000, 0xC8D0D4, 0xFFFFFF, 0x404040,
    0xC8D0D4, 0x000000, 0xE1FFFF, 0x000000, 0x800000, 0xF0CAA6, 0xC0C0C0, 0xC56A31, 0xC8D0D4};

}  // namespace

uint32_t SystemColorValue(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= std::size(kDefaultSystemColors)) return 0;
  return kDefaultSystemColors[index];
}

}  // namespace veldra
