// Size checks of the picture entries: a quick look at the sizes a bitmap,
// icon or GIF file states, so that an input asking for a large picture is
// passed over before the decoder allocates and clears it. The look follows
// each format's layout only as far as its sizes; the decoder still reads
// every input that passes, damaged or not.
#pragma once

#include <cstdint>
#include <span>

#include "fuzz_common.h"

namespace veldra {

inline uint32_t FuzzLE16(std::span<const uint8_t> b, size_t at) {
  return at + 2 <= b.size() ? b[at] | uint32_t{b[at + 1]} << 8 : 0;
}
inline uint32_t FuzzLE32(std::span<const uint8_t> b, size_t at) {
  return at + 4 <= b.size() ? FuzzLE16(b, at) | FuzzLE16(b, at + 2) << 16 : 0;
}
inline uint32_t FuzzBE32(std::span<const uint8_t> b, size_t at) {
  return at + 4 <= b.size() ? uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3]
                            : 0;
}

// A device-independent bitmap header at the start of dib; rowsPerPicture is
// 2 for an icon entry, whose height counts its mask rows as well.
inline bool FuzzDibWithinCaps(std::span<const uint8_t> dib, int64_t rowsPerPicture) {
  const uint32_t header = FuzzLE32(dib, 0);
  int64_t w = 0, h = 0;
  if (header == 12) {
    w = FuzzLE16(dib, 4);
    h = FuzzLE16(dib, 6);
  } else {
    w = static_cast<int32_t>(FuzzLE32(dib, 4));
    h = static_cast<int32_t>(FuzzLE32(dib, 8));
  }
  if (h < 0) h = -h;
  return FuzzSizeAllowed(w, h / rowsPerPicture);
}

inline bool FuzzBmpWithinCaps(std::span<const uint8_t> file) {
  return file.size() < 14 || FuzzDibWithinCaps(file.subspan(14), 1);
}

// Every entry of the icon directory, as a bitmap or as a PNG.
inline bool FuzzIconWithinCaps(std::span<const uint8_t> file) {
  const uint32_t count = FuzzLE16(file, 4);
  for (uint32_t i = 0; i < count && 6 + 16 * (i + 1) <= file.size(); ++i) {
    const uint32_t offset = FuzzLE32(file, 6 + 16 * i + 12);
    if (offset >= file.size()) continue;
    const auto entry = file.subspan(offset);
    const bool png = entry.size() >= 8 && entry[0] == 0x89 && entry[1] == 'P';
    if (png ? !FuzzSizeAllowed(FuzzBE32(entry, 16), FuzzBE32(entry, 20)) : !FuzzDibWithinCaps(entry, 2)) return false;
  }
  return true;
}

// The logical screen and every frame descriptor, walking the blocks as the
// decoder does; the frames together may hold a few capped pictures.
inline bool FuzzGifWithinCaps(std::span<const uint8_t> file) {
  if (file.size() < 13) return true;
  if (!FuzzSizeAllowed(FuzzLE16(file, 6), FuzzLE16(file, 8))) return false;
  size_t pos = 13 + ((file[10] & 0x80) ? 3 * (size_t{2} << (file[10] & 7)) : 0);
  int64_t total = 0;
  const auto skipSubBlocks = [&] {
    while (pos < file.size()) {
      const uint8_t n = file[pos++];
      if (n == 0) break;
      pos += n;
    }
  };
  while (pos < file.size()) {
    const uint8_t kind = file[pos++];
    if (kind == 0x21) {
      ++pos;  // the label
      skipSubBlocks();
    } else if (kind == 0x2C) {
      if (pos + 9 > file.size()) break;
      const int64_t w = FuzzLE16(file, pos + 4), h = FuzzLE16(file, pos + 6);
      const uint8_t flags = file[pos + 8];
      pos += 9 + ((flags & 0x80) ? 3 * (size_t{2} << (flags & 7)) : 0);
      if (!BitmapSizeAllowed(w, h)) return true;  // refused here, before anything is allocated
      total += w * h;
      if (total > 4 * kFuzzMaxPixels) return false;
      ++pos;  // the code size
      skipSubBlocks();
    } else {
      break;
    }
  }
  return true;
}

}  // namespace veldra
