// Preview mode: the scene's picture drawn once, stretched, into a window the
// system names. Only the project-file entry is unpacked, to a private
// temporary file that is always removed again.
#pragma once

#include <cstdint>
#include <string>

#include "core/uBitmap32.h"
#include "platform/uPlatform.h"

namespace veldra {

inline constexpr char kPreviewProjectFile[] = "~QVTemp.QVP";

class TPreviewHost {
 public:
  virtual ~TPreviewHost() = default;
  // False once the handle no longer names a window.
  virtual bool IsWindow(TWindowHandle window) = 0;
  virtual bool IsWindowVisible(TWindowHandle window) = 0;
  virtual void ProcessMessages() = 0;
  // The window's width and height (right minus left, bottom minus top).
  virtual void WindowSize(TWindowHandle window, int32_t& width, int32_t& height) = 0;
  // Draws the picture stretched into (0, 0, width, height) of the window.
  virtual void DrawStretched(TWindowHandle window, const TBitmap32& picture, int32_t width, int32_t height) = 0;
};

// Reads the window argument first (EConvertError when it is not a number),
// waits for the window to be visible (giving up when it is gone), draws, and
// removes the temporary project file. tempFolder ends in a separator.
void RunPreviewMode(const std::string& windowArg, const std::string& programPath, const std::string& tempFolder,
                    TPreviewHost& host);

}  // namespace veldra
