// The system's own colour scheme.
#include <windows.h>

#include "platform/uSystemColors.h"

namespace veldra {

uint32_t SystemColorValue(int32_t index) {
  // GetSysColor answers 0 for a number it does not know, as the table elsewhere does.
  return static_cast<uint32_t>(::GetSysColor(index));
}

}  // namespace veldra
