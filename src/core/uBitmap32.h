// The 32-bit bitmap every picture, map and frame uses: rows stored from the top
// down, each pixel one 0xAARRGGBB word. Sizes are capped so that a size read
// from a file can never ask for an unbounded allocation.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/uBadInput.h"

namespace veldra {

// Largest width or height accepted, and largest pixel count (256 MiB of pixels).
inline constexpr int32_t kMaxBitmapDimension = 32768;
inline constexpr int64_t kMaxBitmapPixels = int64_t{1} << 26;

// A size beyond the caps. Every size a bitmap is given comes from outside (a
// file, an argument, a window), so it is bad input.
class EBitmapSize : public EBadInput {
 public:
  using EBadInput::EBadInput;
};

// Pixel storage. Frames of a full screen are megabytes each and are first
// touched all at once at start-up; on systems where the kernel backs such
// blocks with large pages on request, asking for them turns thousands of page
// faults into a handful. Small blocks are allocated as usual.
template <typename T>
struct TPixelAllocator {
  using value_type = T;
  TPixelAllocator() = default;
  template <typename U>
  TPixelAllocator(const TPixelAllocator<U>&) noexcept {}
  T* allocate(size_t n) { return static_cast<T*>(AllocatePixels(n * sizeof(T))); }
  void deallocate(T* p, size_t n) noexcept { FreePixels(p, n * sizeof(T)); }
  // New pixels are left as they are, not zeroed (vector's resize calls this):
  // only SetSize clears, and a bitmap overwritten whole next skips it.
  template <typename U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
  template <typename U>
  bool operator==(const TPixelAllocator<U>&) const noexcept {
    return true;
  }

  static void* AllocatePixels(size_t bytes);
  static void FreePixels(void* p, size_t bytes) noexcept;
};

class TBitmap32 {
 public:
  TBitmap32() = default;
  TBitmap32(int32_t width, int32_t height) { SetSize(width, height); }

  // Resizes and clears every pixel to 0. Throws EBitmapSize for a negative or
  // oversized request, leaving the bitmap as it was.
  void SetSize(int32_t width, int32_t height);
  // The same without clearing: the pixels are undefined until written, for a
  // bitmap that is overwritten whole next (no pass over memory the kernel has
  // just zeroed).
  void SetSizeNoClear(int32_t width, int32_t height);
  void Clear(uint32_t color);

  int32_t Width() const { return FWidth; }
  int32_t Height() const { return FHeight; }
  bool Empty() const { return FWidth == 0 || FHeight == 0; }

  uint32_t* Row(int32_t y) { return FBits.data() + static_cast<size_t>(y) * static_cast<size_t>(FWidth); }
  const uint32_t* Row(int32_t y) const { return FBits.data() + static_cast<size_t>(y) * static_cast<size_t>(FWidth); }
  uint32_t Pixel(int32_t x, int32_t y) const { return Row(y)[x]; }
  void SetPixel(int32_t x, int32_t y, uint32_t c) { Row(y)[x] = c; }

  uint32_t* Bits() { return FBits.data(); }
  const uint32_t* Bits() const { return FBits.data(); }
  size_t PixelCount() const { return FBits.size(); }

  bool operator==(const TBitmap32&) const = default;

 private:
  int32_t FWidth = 0;
  int32_t FHeight = 0;
  std::vector<uint32_t, TPixelAllocator<uint32_t>> FBits;
};

// True when a width and height are within the caps above.
bool BitmapSizeAllowed(int64_t width, int64_t height);
// What is wrong with a size the caps refuse, for the message of every reader:
// the picture's size and the limit it is over.
std::string BitmapSizeMessage(int64_t width, int64_t height);

}  // namespace veldra
