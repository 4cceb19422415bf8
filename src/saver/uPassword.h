// The close query's password check. Only the 95/98/Me family asks the system's
// own screen-saver password question; everywhere else the close is allowed.
#pragma once

#include "platform/uPlatform.h"

namespace veldra {

struct TSaverProcessState;

// True when the window may close. Every failure in reaching the system's
// setting or its question allows the close.
bool PasswordCloseQuery(TSystemServices& services, TSaverWindow& window, TSaverProcessState& state);

}  // namespace veldra
