/*
 * Implements the bitmap's storage and size rules. Pixel blocks of 4 MiB or more are rounded up to
 * a 2 MiB multiple, aligned to 2 MiB, and on Linux marked for large pages; smaller blocks use
 * plain operator new. Each resize checks the size against the caps first and throws EBitmapSize,
 * with a message naming the size and the limit, before any storage changes.
 */
#include "core/uBitmap32.h"

#include <algorithm>
#include <new>
#include <string>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace veldra {
namespace {

// Blocks from this size on are aligned to, and rounded up to, the large-page size.
constexpr size_t kLargePage = size_t{2} << 20;
// FreePixels tests the same threshold on the same byte count, so a block is always freed with the
// delete form that allocated it.
constexpr size_t kLargeBlock = size_t{4} << 20;

// Rounds up to the next whole large page; for example, 5 MiB becomes 6 MiB.
size_t LargeBytes(size_t bytes) { return (bytes + kLargePage - 1) / kLargePage * kLargePage; }

}  // namespace

template <typename T>
void* TPixelAllocator<T>::AllocatePixels(size_t bytes) {
  if (bytes < kLargeBlock) return ::operator new(bytes);
  const size_t size = LargeBytes(bytes);
  void* p = ::operator new (size, std::align_val_t{kLargePage});
#if defined(__linux__)
  // Only advice: where large pages are off or short, the block stays as it is.
  ::madvise(p, size, MADV_HUGEPAGE);
#endif
  return p;
}

template <typename T>
void TPixelAllocator<T>::FreePixels(void* p, size_t bytes) noexcept {
  if (bytes < kLargeBlock)
    ::operator delete(p);
  else
    ::operator delete (p, std::align_val_t{kLargePage});
}

template struct TPixelAllocator<uint32_t>;

bool BitmapSizeAllowed(int64_t width, int64_t height) {
  // Each side is at most 32768 before the product is taken, so the product fits easily; 16384x8192
  // passes both side checks but is refused for its pixel count.
  return width >= 0 && height >= 0 && width <= kMaxBitmapDimension && height <= kMaxBitmapDimension &&
         width * height <= kMaxBitmapPixels;
}

std::string BitmapSizeMessage(int64_t width, int64_t height) {
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  if (width < 0 || height < 0) return "picture with bad dimensions (" + size + ")";
  if (width > kMaxBitmapDimension || height > kMaxBitmapDimension)
    return "picture of " + size + " pixels is over the limit of " + std::to_string(kMaxBitmapDimension) +
           " pixels a side";
  return "picture of " + size + " pixels (" + std::to_string(width * height) + " in all) is over the limit of " +
         std::to_string(kMaxBitmapPixels) + " pixels";
}

void TBitmap32::SetSize(int32_t width, int32_t height) {
  if (!BitmapSizeAllowed(width, height)) throw EBitmapSize(BitmapSizeMessage(width, height));
  FBits.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0u);
  FWidth = width;
  FHeight = height;
}

void TBitmap32::SetSizeNoClear(int32_t width, int32_t height) {
  if (!BitmapSizeAllowed(width, height)) throw EBitmapSize(BitmapSizeMessage(width, height));
  const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
  // A different size gets a new block: the old one is not kept beside it.
  if (n != FBits.size()) {
    // Swapping with an empty vector frees the old block before resize allocates, so both blocks
    // never exist at once; the allocator leaves the new pixels unset.
    decltype(FBits)().swap(FBits);
    FBits.resize(n);
  }
  FWidth = width;
  FHeight = height;
}

void TBitmap32::Clear(uint32_t color) { std::fill(FBits.begin(), FBits.end(), color); }

}  // namespace veldra
