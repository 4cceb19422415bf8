// Animated GIF output for renders, through giflib: each frame is reduced to
// its own 256-colour palette and appended as it comes, so a long render never
// holds more than one frame.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/uBitmap32.h"

namespace veldra {

class TGifWriter {
 public:
  // Opens the file; every frame must then have width x height pixels.
  // delayCentiseconds is the time each frame is shown; the animation loops.
  // Throws std::runtime_error naming the file when it cannot be written.
  TGifWriter(const std::string& path, int32_t width, int32_t height, int32_t delayCentiseconds);
  ~TGifWriter();  // closes the file if Close was not called (errors are then lost)
  TGifWriter(const TGifWriter&) = delete;
  TGifWriter& operator=(const TGifWriter&) = delete;

  // Appends a frame (the alpha byte is ignored). Throws std::runtime_error on a
  // write error or a frame of another size.
  void AddFrame(const TBitmap32& frame);
  // Finishes the file. Throws std::runtime_error on a write error.
  void Close();

  int32_t FrameCount() const { return FFrames; }

 private:
  struct TState;
  std::unique_ptr<TState> FState;
  int32_t FFrames = 0;
};

}  // namespace veldra
