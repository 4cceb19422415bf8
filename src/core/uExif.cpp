// EXIF orientation: a walk over the JPEG's marker segments up to the picture
// data, then the TIFF header and IFD0 of the "Exif" segment, every read
// checked against the bytes that are there.
#include "core/uExif.h"

#include <cstring>

namespace veldra {

namespace {

constexpr uint16_t kOrientationTag = 0x0112;

// The bytes of one value of each TIFF integer type: BYTE, SHORT, LONG and
// their signed kinds (6, 8, 9); 0 for the others. Cameras write SHORT, but
// some writers store the orientation as a LONG or SLONG.
size_t IntegerSize(uint16_t type) {
  switch (type) {
    case 1:
    case 6:
      return 1;
    case 3:
    case 8:
      return 2;
    case 4:
    case 9:
      return 4;
    default:
      return 0;
  }
}

// Reads of the TIFF block in its own byte order; the caller checks the range.
struct TTiff {
  std::span<const uint8_t> Bytes;
  bool BigEndian = false;
  uint16_t U16(size_t at) const {
    const uint16_t a = Bytes[at], b = Bytes[at + 1];
    return static_cast<uint16_t>(BigEndian ? a << 8 | b : b << 8 | a);
  }
  uint32_t U32(size_t at) const {
    const uint32_t hi = U16(at), lo = U16(at + 2);
    return BigEndian ? hi << 16 | lo : lo << 16 | hi;
  }
  bool Has(size_t at, size_t n) const { return at <= Bytes.size() && Bytes.size() - at >= n; }
};

int OrientationFromTiff(std::span<const uint8_t> bytes) {
  TTiff t{bytes};
  if (!t.Has(0, 8)) return kExifUpright;
  if (bytes[0] == 'M' && bytes[1] == 'M')
    t.BigEndian = true;
  else if (bytes[0] != 'I' || bytes[1] != 'I')
    return kExifUpright;
  if (t.U16(2) != 42) return kExifUpright;
  const size_t ifd = t.U32(4);
  if (!t.Has(ifd, 2)) return kExifUpright;
  const uint16_t count = t.U16(ifd);
  for (size_t i = 0; i < count; ++i) {
    const size_t entry = ifd + 2 + 12 * i;
    if (!t.Has(entry, 12)) return kExifUpright;
    if (t.U16(entry) != kOrientationTag) continue;
    // One integer, stored in the first bytes of the value field. A negative
    // signed value reads as a large unsigned one, out of range like it.
    const size_t size = IntegerSize(t.U16(entry + 2));
    if (size == 0 || t.U32(entry + 4) != 1) return kExifUpright;
    const uint32_t value = size == 1 ? bytes[entry + 8] : size == 2 ? t.U16(entry + 8) : t.U32(entry + 8);
    return value >= 1 && value <= 8 ? static_cast<int>(value) : kExifUpright;
  }
  return kExifUpright;
}

}  // namespace

int ReadJpegOrientation(std::span<const uint8_t> jpeg) {
  if (jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) return kExifUpright;
  size_t p = 2;
  while (jpeg.size() - p >= 4) {
    if (jpeg[p] != 0xFF) return kExifUpright;  // no marker where one must be
    const uint8_t marker = jpeg[p + 1];
    if (marker == 0xFF) {  // a fill byte before the marker
      ++p;
      continue;
    }
    // Markers without a length: TEM and the restart markers.
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      p += 2;
      continue;
    }
    // The picture data, the end, or a second start: no EXIF block comes after.
    if (marker == 0xDA || marker == 0xD9 || marker == 0xD8) return kExifUpright;
    const size_t length = size_t{jpeg[p + 2]} << 8 | jpeg[p + 3];
    if (length < 2 || jpeg.size() - p - 2 < length) return kExifUpright;
    const auto body = jpeg.subspan(p + 4, length - 2);
    if (marker == 0xE1 && body.size() >= 6 && std::memcmp(body.data(), "Exif\0\0", 6) == 0)
      return OrientationFromTiff(body.subspan(6));
    p += 2 + length;
  }
  return kExifUpright;
}

TBitmap32 ApplyOrientation(const TBitmap32& picture, int orientation) {
  if (orientation < 2 || orientation > 8) return picture;
  const int64_t w = picture.Width(), h = picture.Height();
  const bool swap = orientation >= 5;
  TBitmap32 out(static_cast<int32_t>(swap ? h : w), static_cast<int32_t>(swap ? w : h));
  if (out.Empty()) return out;
  // Output pixel (x, y) comes from source index Start + x * Dx + y * Dy.
  struct TWalk {
    int64_t Start, Dx, Dy;
  };
  const int64_t last = (h - 1) * w;
  const TWalk walks[9] = {{},        {0, 1, w},     {w - 1, -1, w},         {last + w - 1, -1, -w}, {last, 1, -w},
                          {0, w, 1}, {last, -w, 1}, {last + w - 1, -w, -1}, {w - 1, w, -1}};
  const TWalk& walk = walks[orientation];
  const uint32_t* src = picture.Bits();
  for (int32_t y = 0; y < out.Height(); ++y) {
    uint32_t* dst = out.Row(y);
    int64_t at = walk.Start + y * walk.Dy;
    for (int32_t x = 0; x < out.Width(); ++x, at += walk.Dx) dst[x] = src[at];
  }
  return out;
}

}  // namespace veldra
