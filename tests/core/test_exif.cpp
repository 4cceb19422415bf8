// EXIF orientation: blocks built here in both byte orders are read back, any
// damage on the way gives the upright default, and each of the eight
// orientations turns a 2 x 3 picture as a camera means it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/uExif.h"
#include "core/uJpegCodec.h"

namespace veldra {
namespace {

using TBytes = std::vector<uint8_t>;

struct TIfdEntry {
  uint16_t Tag;
  uint16_t Type;  // 1 BYTE, 2 ASCII, 3 SHORT, 4 LONG, 6 SBYTE, 8 SSHORT, 9 SLONG
  uint32_t Count;
  uint32_t Value;  // a BYTE or SHORT sits in the first bytes of the field
};

struct TExif {
  bool BigEndian = false;
  std::vector<TIfdEntry> Entries;
  uint32_t IfdOffset = 8;  // from the start of the TIFF header
  uint16_t Magic = 42;
};

void Put(TBytes& b, uint32_t v, int bytes, bool bigEndian) {
  for (int i = 0; i < bytes; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * (bigEndian ? bytes - 1 - i : i))));
}

// The APP1 segment: marker, length, "Exif" and two zero bytes, the TIFF header
// (byte order, 42, offset of IFD0), then IFD0: its entry count, 12 bytes per
// entry and the offset of the next IFD (none).
TBytes ExifSegment(const TExif& e) {
  TBytes tiff = e.BigEndian ? TBytes{'M', 'M'} : TBytes{'I', 'I'};
  Put(tiff, e.Magic, 2, e.BigEndian);
  Put(tiff, e.IfdOffset, 4, e.BigEndian);
  tiff.resize(e.IfdOffset, 0);
  Put(tiff, static_cast<uint32_t>(e.Entries.size()), 2, e.BigEndian);
  for (const TIfdEntry& entry : e.Entries) {
    Put(tiff, entry.Tag, 2, e.BigEndian);
    Put(tiff, entry.Type, 2, e.BigEndian);
    Put(tiff, entry.Count, 4, e.BigEndian);
    if (entry.Type == 1 || entry.Type == 6) {
      Put(tiff, entry.Value, 1, e.BigEndian);
      Put(tiff, 0, 3, e.BigEndian);
    } else if (entry.Type == 3 || entry.Type == 8) {
      Put(tiff, entry.Value, 2, e.BigEndian);
      Put(tiff, 0, 2, e.BigEndian);
    } else {
      Put(tiff, entry.Value, 4, e.BigEndian);
    }
  }
  Put(tiff, 0, 4, e.BigEndian);
  TBytes segment = {0xFF, 0xE1};
  Put(segment, static_cast<uint32_t>(2 + 6 + tiff.size()), 2, true);
  segment.insert(segment.end(), {'E', 'x', 'i', 'f', 0, 0});
  segment.insert(segment.end(), tiff.begin(), tiff.end());
  return segment;
}

// A real JPEG with segments put right after its start marker.
TBytes JpegWith(const std::vector<TBytes>& segments) {
  TBitmap32 tiny(2, 2);
  tiny.Clear(0xFF406080u);
  const TBytes jpeg = EncodeJpeg(tiny, 80);
  TBytes out(jpeg.begin(), jpeg.begin() + 2);
  for (const TBytes& s : segments) out.insert(out.end(), s.begin(), s.end());
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

const TIfdEntry kMake = {0x010F, 2, 4, 0x006D6143};  // "Cam" and its zero, inside the field
TIfdEntry Orientation(uint32_t v) { return {0x0112, 3, 1, v}; }

TEST(Exif, ReadsTheOrientationInEitherByteOrder) {
  // An XMP block, also APP1, comes first and is stepped over.
  const TBytes xmp = {0xFF, 0xE1, 0, 9, 'h', 't', 't', 'p', ':', '/', '/'};
  for (bool bigEndian : {false, true})
    for (uint32_t v : {1u, 3u, 5u, 6u, 8u}) {
      SCOPED_TRACE(std::string(bigEndian ? "MM " : "II ") + std::to_string(v));
      EXPECT_EQ(ReadJpegOrientation(JpegWith({xmp, ExifSegment({bigEndian, {kMake, Orientation(v)}})})),
                static_cast<int>(v));
    }
  // IFD0 further into the block than right after the header.
  EXPECT_EQ(ReadJpegOrientation(JpegWith({ExifSegment({true, {Orientation(7)}, 20})})), 7);
  // After the JFIF segment that the encoder writes first.
  TBytes afterJfif = JpegWith({});
  const size_t jfifEnd = 4 + (size_t{afterJfif[4]} << 8 | afterJfif[5]);
  ASSERT_EQ(afterJfif[3], 0xE0);
  const TBytes exif = ExifSegment({false, {Orientation(6)}});
  afterJfif.insert(afterJfif.begin() + static_cast<std::ptrdiff_t>(jfifEnd), exif.begin(), exif.end());
  EXPECT_EQ(ReadJpegOrientation(afterJfif), 6);
}

// Some writers store the orientation as a LONG or a signed type; every
// integer type of TIFF is read, each at its own width in the field.
TEST(Exif, ReadsTheOrientationWhateverIntegerTypeHoldsIt) {
  for (bool bigEndian : {false, true})
    for (uint16_t type : {1, 3, 4, 6, 8, 9}) {
      SCOPED_TRACE(std::string(bigEndian ? "MM type " : "II type ") + std::to_string(type));
      EXPECT_EQ(ReadJpegOrientation(JpegWith({ExifSegment({bigEndian, {kMake, {0x0112, type, 1, 6}}})})), 6);
    }
  // A negative signed value is no orientation.
  EXPECT_EQ(ReadJpegOrientation(JpegWith({ExifSegment({true, {{0x0112, 9, 1, 0xFFFFFFFAu}}})})), kExifUpright);
  EXPECT_EQ(ReadJpegOrientation(JpegWith({ExifSegment({false, {{0x0112, 8, 1, 0xFFFAu}}})})), kExifUpright);
}

TEST(Exif, DamageOrNoTagGivesTheUprightDefault) {
  const TExif good{true, {kMake, Orientation(6)}};
  const auto damaged = [&](auto change) {
    TExif e = good;
    change(e);
    return JpegWith({ExifSegment(e)});
  };
  TBytes segmentTooLong = JpegWith({ExifSegment(good)});
  segmentTooLong[4] = 0xFF;  // the APP1 length's high byte: reaches past the file
  // The APP1 length ends the block inside IFD0's second entry: the header
  // (8 bytes), the entry count (2), one entry (12) and 6 bytes of the next.
  TBytes cutShort = JpegWith({ExifSegment(good)});
  cutShort[4] = 0;
  cutShort[5] = 2 + 6 + 8 + 2 + 12 + 6;
  TBytes ifdBeyond = JpegWith({ExifSegment(good)});
  // Bytes 0-1 the start marker, 2-5 the APP1 marker and length, 6-11 "Exif"
  // and two zeros, 12-13 the byte order, 14-15 the 42, 16-19 IFD0's offset.
  for (size_t i : {16, 17, 18, 19}) ifdBeyond[i] = 0x7F;
  TBytes badOrder = JpegWith({ExifSegment(good)});
  badOrder[12] = badOrder[13] = 'X';
  TBytes afterScan = JpegWith({});
  const TBytes exif = ExifSegment(good);
  afterScan.insert(afterScan.end() - 2, exif.begin(), exif.end());
  struct TCase {
    const char* Name;
    TBytes Bytes;
  };
  const std::vector<TCase> cases = {
      {"no EXIF", JpegWith({})},
      {"no orientation tag", damaged([](TExif& e) { e.Entries = {kMake}; })},
      {"orientation 0", damaged([](TExif& e) { e.Entries[1].Value = 0; })},
      {"orientation 9", damaged([](TExif& e) { e.Entries[1].Value = 9; })},
      {"stored as text", damaged([](TExif& e) { e.Entries[1].Type = 2; })},
      {"stored as a fraction", damaged([](TExif& e) { e.Entries[1].Type = 5; })},
      {"two values", damaged([](TExif& e) { e.Entries[1].Count = 2; })},
      {"magic 43", damaged([](TExif& e) { e.Magic = 43; })},
      {"IFD0 beyond the block", ifdBeyond},
      {"segment longer than the file", segmentTooLong},
      {"IFD0 cut short", cutShort},
      {"unknown byte order", badOrder},
      {"EXIF after the picture data", afterScan},
      {"not a JPEG", {'G', 'I', 'F', '8', '9', 'a', 0, 0}},
      {"empty", {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(ReadJpegOrientation(c.Bytes), kExifUpright);
  }
}

TEST(Exif, EachOrientationTurnsThePictureUpright) {
  // The stored 2 x 3 picture, pixels named a to f row by row:
  //   a b
  //   c d
  //   e f
  enum : uint32_t { a = 0xA, b = 0xB, c = 0xC, d = 0xD, e = 0xE, f = 0xF };
  TBitmap32 stored(2, 3);
  const uint32_t pixels[] = {a, b, c, d, e, f};
  std::copy(std::begin(pixels), std::end(pixels), stored.Bits());
  struct TCase {
    int Orientation;
    int32_t Width;
    std::vector<uint32_t> Upright;  // row by row
  };
  const std::vector<TCase> cases = {
      {1, 2, {a, b, c, d, e, f}},  // as stored
      {2, 2, {b, a, d, c, f, e}},  // mirrored left to right
      {3, 2, {f, e, d, c, b, a}},  // half a turn
      {4, 2, {e, f, c, d, a, b}},  // mirrored top to bottom
      {5, 3, {a, c, e, b, d, f}},  // mirrored along the diagonal from the top left
      {6, 3, {e, c, a, f, d, b}},  // a quarter turn clockwise
      {7, 3, {f, d, b, e, c, a}},  // mirrored along the other diagonal
      {8, 3, {b, d, f, a, c, e}},  // a quarter turn anticlockwise
      {0, 2, {a, b, c, d, e, f}},  // out of range: as stored
      {9, 2, {a, b, c, d, e, f}},
  };
  for (const TCase& t : cases) {
    SCOPED_TRACE(t.Orientation);
    const TBitmap32 out = ApplyOrientation(stored, t.Orientation);
    ASSERT_EQ(out.Width(), t.Width);
    ASSERT_EQ(out.Height(), 6 / t.Width);
    EXPECT_EQ(std::vector<uint32_t>(out.Bits(), out.Bits() + out.PixelCount()), t.Upright);
  }
  EXPECT_TRUE(ApplyOrientation(TBitmap32(), 6).Empty());
}

}  // namespace
}  // namespace veldra
