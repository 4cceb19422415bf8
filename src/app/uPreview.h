// Preview mode: the scene's picture drawn once, stretched, into a window the
// system names. Only the project-file entry is unpacked, to a private
// temporary file that is always removed again. The window is reached through
// the platform's TPreviewHost.
#pragma once

#include <string>

#include "platform/uPlatform.h"

namespace veldra {

inline constexpr char kPreviewProjectFile[] = "~QVTemp.QVP";

// Reads the window argument first (EConvertError when it is not a number),
// waits for the window to be visible (giving up when it is gone), draws, and
// removes the temporary project file. tempFolder ends in a separator.
void RunPreviewMode(const std::string& windowArg, const std::string& programPath, const std::string& tempFolder,
                    TPreviewHost& host);

}  // namespace veldra
