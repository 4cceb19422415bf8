// The size check of the entries that load whole project files.
#pragma once

#include "package/uFileLoader.h"

namespace veldra {

// Whether the map and pictures a read project file names stay within the fuzz
// caps; a project that asks for more is passed over before anything is decoded.
bool FuzzProjectSizesAllowed(const TFileLoader& loader);

}  // namespace veldra
