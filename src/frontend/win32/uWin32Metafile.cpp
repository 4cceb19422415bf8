#include "frontend/win32/uWin32Metafile.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "frontend/win32/uWin32Dib.h"

namespace veldra {
namespace {

constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr size_t kPlaceableHeaderSize = 22;
constexpr size_t kWmfHeaderSize = 18;
constexpr uint16_t kMetaSetWindowOrg = 0x020B;
constexpr uint16_t kMetaSetWindowExt = 0x020C;
constexpr int kPixelsPerInch = 96;
constexpr int kHundredthMmPerInch = 2540;

uint16_t Word(std::span<const uint8_t> b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }
int16_t Short(std::span<const uint8_t> b, size_t at) { return static_cast<int16_t>(Word(b, at)); }
uint32_t Dword(std::span<const uint8_t> b, size_t at) {
  return uint32_t{Word(b, at)} | uint32_t{Word(b, at + 2)} << 16;
}

[[noreturn]] void Fail(const std::string& why) { throw std::runtime_error("cannot decode metafile: " + why); }

void CheckSize(int64_t width, int64_t height) {
  if (width <= 0 || height <= 0 || !BitmapSizeAllowed(width, height))
    Fail("size " + std::to_string(width) + "x" + std::to_string(height) + " is out of range");
}

// Where the picture lies in the metafile's logical units.
struct TLogicalRect {
  int32_t Left = 0, Top = 0, Width = 0, Height = 0;
};

// A plain Windows metafile states its size only through its first window
// origin and extent records; the records are walked with every length checked.
TLogicalRect PlainWindowRect(std::span<const uint8_t> wmf) {
  if (wmf.size() < kWmfHeaderSize) Fail("the header is cut short");
  const uint16_t headerWords = Word(wmf, 2);
  if (headerWords != kWmfHeaderSize / 2) Fail("the header size is " + std::to_string(headerWords) + " words");
  TLogicalRect r;
  bool haveExtent = false, haveOrigin = false;
  size_t at = kWmfHeaderSize;
  while (at + 6 <= wmf.size() && !(haveExtent && haveOrigin)) {
    const uint64_t bytes = uint64_t{Dword(wmf, at)} * 2;
    const uint16_t function = Word(wmf, at + 4);
    if (bytes < 6 || bytes > wmf.size() - at) Fail("a record runs past the end");
    if (function == 0) break;  // the end record
    if ((function == kMetaSetWindowExt || function == kMetaSetWindowOrg) && bytes >= 10) {
      // Parameters are stored last to first: y, then x.
      const int16_t y = Short(wmf, at + 6), x = Short(wmf, at + 8);
      if (function == kMetaSetWindowExt && !haveExtent) {
        r.Width = x;
        r.Height = y;
        haveExtent = true;
      } else if (function == kMetaSetWindowOrg && !haveOrigin) {
        r.Left = x;
        r.Top = y;
        haveOrigin = true;
      }
    }
    at += static_cast<size_t>(bytes);
  }
  if (!haveExtent) Fail("no window extent states its size");
  return r;
}

// Draws twice, on white and on black: a pixel the metafile paints comes out
// the same on both, a pixel it leaves alone shows the background, so the
// undrawn part can be told from drawn white or black.
TBitmap32 RenderTwice(int32_t width, int32_t height, const std::function<void(HDC)>& play) {
  BITMAPINFO info = TopDownDibInfo(width, height);
  void* bits = nullptr;
  HBITMAP dib = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!dib || !bits) Fail("no memory for " + std::to_string(width) + "x" + std::to_string(height) + " pixels");
  HDC dc = ::CreateCompatibleDC(nullptr);
  HGDIOBJ old = dc ? ::SelectObject(dc, dib) : nullptr;
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  std::vector<uint32_t> onWhite(count);
  TBitmap32 out(width, height);
  if (dc) {
    const auto* pixels = static_cast<const uint32_t*>(bits);
    for (const DWORD fill : {WHITENESS, BLACKNESS}) {
      ::PatBlt(dc, 0, 0, width, height, fill);
      const int saved = ::SaveDC(dc);
      play(dc);
      ::RestoreDC(dc, saved);
      ::GdiFlush();
      if (fill == WHITENESS) {
        std::memcpy(onWhite.data(), pixels, count * 4);
      } else {
        uint32_t* o = out.Bits();
        for (size_t i = 0; i < count; ++i) {
          const uint32_t c = pixels[i] & 0xFFFFFF;
          o[i] = c == (onWhite[i] & 0xFFFFFF) ? 0xFF000000u | c : 0;
        }
      }
    }
    ::SelectObject(dc, old);
    ::DeleteDC(dc);
  }
  ::DeleteObject(dib);
  if (!dc) Fail("no drawing surface");
  return out;
}

// Escape records are printer commands with nothing to draw into a picture;
// they are skipped rather than handed to the system.
int CALLBACK PlayRecordWithoutEscapes(HDC dc, HANDLETABLE* table, METARECORD* record, int objects, LPARAM) {
  if (record->rdFunction != META_ESCAPE) ::PlayMetaFileRecord(dc, table, record, static_cast<UINT>(objects));
  return 1;
}

TBitmap32 DecodeWindowsMetafile(std::span<const uint8_t> bytes) {
  int64_t width = 0, height = 0;
  TLogicalRect window;
  std::span<const uint8_t> wmf = bytes;
  if (bytes.size() >= kPlaceableHeaderSize && Dword(bytes, 0) == kPlaceableKey) {
    // The placeable header: key, handle, bounding box, units per inch, reserved, checksum.
    const int16_t left = Short(bytes, 6), top = Short(bytes, 8), right = Short(bytes, 10), bottom = Short(bytes, 12);
    const uint16_t inch = Word(bytes, 14);
    if (inch == 0) Fail("0 units per inch");
    window = {left, top, right - left, bottom - top};
    width = ::MulDiv(std::abs(window.Width), kPixelsPerInch, inch);
    height = ::MulDiv(std::abs(window.Height), kPixelsPerInch, inch);
    wmf = bytes.subspan(kPlaceableHeaderSize);
  } else {
    window = PlainWindowRect(bytes);
    width = std::abs(window.Width);
    height = std::abs(window.Height);
  }
  CheckSize(width, height);
  if (wmf.size() > std::numeric_limits<UINT>::max()) Fail("too large");
  HMETAFILE metafile = ::SetMetaFileBitsEx(static_cast<UINT>(wmf.size()), wmf.data());
  if (!metafile) Fail("the system does not take it");
  TBitmap32 out;
  try {
    out = RenderTwice(static_cast<int32_t>(width), static_cast<int32_t>(height), [&](HDC dc) {
      // The metafile's logical rectangle onto the whole picture; window
      // records inside it set the same values again.
      ::SetMapMode(dc, MM_ANISOTROPIC);
      ::SetWindowOrgEx(dc, window.Left, window.Top, nullptr);
      ::SetWindowExtEx(dc, window.Width, window.Height, nullptr);
      ::SetViewportOrgEx(dc, 0, 0, nullptr);
      ::SetViewportExtEx(dc, static_cast<int>(width), static_cast<int>(height), nullptr);
      ::EnumMetaFile(dc, metafile, &PlayRecordWithoutEscapes, 0);
    });
  } catch (...) {
    ::DeleteMetaFile(metafile);
    throw;
  }
  ::DeleteMetaFile(metafile);
  return out;
}

TBitmap32 DecodeEnhancedMetafile(std::span<const uint8_t> bytes) {
  if (bytes.size() > std::numeric_limits<UINT>::max()) Fail("too large");
  HENHMETAFILE metafile = ::SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), bytes.data());
  if (!metafile) Fail("the system does not take it");
  ENHMETAHEADER header{};
  if (::GetEnhMetaFileHeader(metafile, sizeof header, &header) == 0) {
    ::DeleteEnhMetaFile(metafile);
    Fail("no header");
  }
  // The frame is in hundredths of a millimetre.
  const int64_t width =
      ::MulDiv(std::abs(header.rclFrame.right - header.rclFrame.left), kPixelsPerInch, kHundredthMmPerInch);
  const int64_t height =
      ::MulDiv(std::abs(header.rclFrame.bottom - header.rclFrame.top), kPixelsPerInch, kHundredthMmPerInch);
  TBitmap32 out;
  try {
    CheckSize(width, height);
    const RECT target{0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
    out = RenderTwice(static_cast<int32_t>(width), static_cast<int32_t>(height),
                      [&](HDC dc) { ::PlayEnhMetaFile(dc, metafile, &target); });
  } catch (...) {
    ::DeleteEnhMetaFile(metafile);
    throw;
  }
  ::DeleteEnhMetaFile(metafile);
  return out;
}

}  // namespace

TBitmap32 DecodeMetafile(std::span<const uint8_t> bytes, bool enhanced) {
  return enhanced ? DecodeEnhancedMetafile(bytes) : DecodeWindowsMetafile(bytes);
}

}  // namespace veldra
