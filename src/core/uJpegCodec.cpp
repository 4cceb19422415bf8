#include "core/uJpegCodec.h"

#include <jpeglib.h>
// after jpeglib.h, which it needs
#include <jerror.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace veldra {
namespace {

// libjpeg reports fatal errors through error_exit, which must not return; we
// jump back to the decoding function. Only plain C data lives across setjmp.
struct TJpegErrorMgr {
  jpeg_error_mgr Pub;
  jmp_buf Jump;
  char Message[JMSG_LENGTH_MAX + 32];
  char Accepted[JMSG_LENGTH_MAX];  // the first warning strict decoding let through
  bool Strict;
};

void OnError(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<TJpegErrorMgr*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->Message);
  std::longjmp(err->Jump, 1);
}

// The warnings that say the compressed data is damaged, so that pixels are
// missing or wrong. Others (an unknown JFIF version or Adobe transform, a bad
// ICC profile, which is not used here) leave the pixels as they are. Stray
// bytes before a marker are skipped whole (cameras and scanners write a few
// before the end marker): should they stand in for picture data, the rows
// they hide end in one of the warnings here, so they are let through.
bool DamageWarning(int code) {
  switch (code) {
    case JWRN_BOGUS_PROGRESSION:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_JPEG_EOF:
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL:
#if JPEG_LIB_VERSION >= 70 || defined(C_ARITH_CODING_SUPPORTED) || defined(D_ARITH_CODING_SUPPORTED)
    case JWRN_ARITH_BAD_CODE:
#endif
      return true;
    default:
      return false;
  }
}

// Warnings (level -1) and trace messages are never printed; in strict
// decoding a damage warning ends the decoding as an error would, and the
// first stray-data warning is kept for the caller to report.
void OnEmit(j_common_ptr cinfo, int level) {
  auto* err = reinterpret_cast<TJpegErrorMgr*>(cinfo->err);
  if (level >= 0 || !err->Strict) return;
  char text[JMSG_LENGTH_MAX];
  if (cinfo->err->msg_code == JWRN_EXTRANEOUS_DATA) {
    if (err->Accepted[0] == '\0') (*cinfo->err->format_message)(cinfo, err->Accepted);
    return;
  }
  if (!DamageWarning(cinfo->err->msg_code)) return;
  (*cinfo->err->format_message)(cinfo, text);
  std::snprintf(err->Message, sizeof err->Message, "damaged data (%s)", text);
  std::longjmp(err->Jump, 1);
}

// One ink channel as stored, to the light it lets through: writers of the
// Adobe marker store 255 - ink, others the ink itself.
inline uint32_t Light(JSAMPLE stored, bool inverted) { return inverted ? stored : 255u - stored; }

// Decoding in two steps keeps every C++ object out of the setjmp frame: the
// first pass reads the header, the second writes into a buffer that was sized
// by the caller from that header.
enum class TPass { Header, Pixels };

bool RunDecode(std::span<const uint8_t> data, TPass pass, bool strict, int32_t* width, int32_t* height, uint32_t* out,
               char* message, char* accepted) {
  jpeg_decompress_struct cinfo;
  TJpegErrorMgr jerr;
  std::memset(&cinfo, 0, sizeof cinfo);
  cinfo.err = jpeg_std_error(&jerr.Pub);
  jerr.Pub.error_exit = OnError;
  jerr.Pub.emit_message = OnEmit;
  jerr.Message[0] = '\0';
  jerr.Accepted[0] = '\0';
  jerr.Strict = strict;
  JSAMPLE* volatile row = nullptr;  // set after setjmp, read after a longjmp
  if (setjmp(jerr.Jump)) {
    std::snprintf(message, JMSG_LENGTH_MAX + 32, "%s", jerr.Message);
    std::free(row);
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  // Bound libjpeg's own working memory, whatever the stream claims.
  cinfo.mem->max_memory_to_use = 512L << 20;
  jpeg_mem_src(&cinfo, data.data(), static_cast<unsigned long>(data.size()));
  jpeg_read_header(&cinfo, TRUE);
  *width = static_cast<int32_t>(cinfo.image_width);
  *height = static_cast<int32_t>(cinfo.image_height);
  if (pass == TPass::Header) {
    jpeg_destroy_decompress(&cinfo);
    return true;
  }
  // libjpeg turns four-channel pictures into CMYK at most, never into RGB.
  const bool inks = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  cinfo.out_color_space = inks ? JCS_CMYK : JCS_RGB;
  jpeg_start_decompress(&cinfo);
  const bool inverted = cinfo.saw_Adobe_marker;
  const JDIMENSION w = cinfo.output_width;
  const size_t channels = inks ? 4 : 3;
  row = static_cast<JSAMPLE*>(std::malloc(static_cast<size_t>(w) * channels));
  if (!row) {
    std::strcpy(message, "out of memory");
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  while (cinfo.output_scanline < cinfo.output_height) {
    uint32_t* dst = out + static_cast<size_t>(cinfo.output_scanline) * w;
    JSAMPROW rows[1] = {row};
    jpeg_read_scanlines(&cinfo, rows, 1);
    if (inks) {
      // Each colour is the light its ink lets through, darkened by the black.
      for (JDIMENSION x = 0; x < w; ++x) {
        const JSAMPLE* p = row + 4 * static_cast<size_t>(x);
        const uint32_t k = Light(p[3], inverted);
        const uint32_t r = (Light(p[0], inverted) * k + 127) / 255;
        const uint32_t g = (Light(p[1], inverted) * k + 127) / 255;
        const uint32_t b = (Light(p[2], inverted) * k + 127) / 255;
        dst[x] = 0xFF000000u | r << 16 | g << 8 | b;
      }
    } else {
      for (JDIMENSION x = 0; x < w; ++x)
        dst[x] = 0xFF000000u | (uint32_t{row[3 * x]} << 16) | (uint32_t{row[3 * x + 1]} << 8) | row[3 * x + 2];
    }
  }
  jpeg_finish_decompress(&cinfo);
  std::snprintf(accepted, JMSG_LENGTH_MAX, "%s", jerr.Accepted);
  std::free(row);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

}  // namespace

void ReadJpegSize(std::span<const uint8_t> data, int32_t& width, int32_t& height, TJpegStrictness strictness) {
  char message[JMSG_LENGTH_MAX + 32] = {};
  int32_t w = 0, h = 0;
  char accepted[JMSG_LENGTH_MAX] = {};
  if (data.empty() ||
      !RunDecode(data, TPass::Header, strictness == TJpegStrictness::Strict, &w, &h, nullptr, message, accepted))
    throw EJpegError(std::string("JPEG error: ") + (data.empty() ? "empty data" : message));
  width = w;
  height = h;
}

void DecodeJpeg(std::span<const uint8_t> data, TBitmap32& bitmap, TJpegStrictness strictness, std::string* warning) {
  int32_t w = 0, h = 0;
  ReadJpegSize(data, w, h, strictness);
  if (w == 0 || h == 0)
    throw EJpegError("JPEG picture with bad dimensions (" + std::to_string(w) + "x" + std::to_string(h) + ")");
  if (!BitmapSizeAllowed(w, h)) throw EJpegError("JPEG " + BitmapSizeMessage(w, h));
  TBitmap32 decoded(w, h);
  char message[JMSG_LENGTH_MAX + 32] = {};
  char accepted[JMSG_LENGTH_MAX] = {};
  int32_t w2 = 0, h2 = 0;
  if (!RunDecode(data, TPass::Pixels, strictness == TJpegStrictness::Strict, &w2, &h2, decoded.Bits(), message,
                 accepted) ||
      w2 != w || h2 != h)
    throw EJpegError(std::string("JPEG error: ") + message);
  bitmap = std::move(decoded);
  if (warning) *warning = accepted;
}

std::vector<uint8_t> EncodeJpeg(const TBitmap32& bitmap, int quality) {
  if (bitmap.Empty()) throw EJpegError("cannot encode an empty picture as JPEG");
  jpeg_compress_struct cinfo;
  TJpegErrorMgr jerr;
  cinfo.err = jpeg_std_error(&jerr.Pub);
  jerr.Pub.error_exit = OnError;
  jerr.Pub.emit_message = OnEmit;
  jerr.Accepted[0] = '\0';
  jerr.Strict = false;
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  std::vector<JSAMPLE> row(static_cast<size_t>(bitmap.Width()) * 3);
  JSAMPLE* rowData = row.data();
  if (setjmp(jerr.Jump)) {
    jpeg_destroy_compress(&cinfo);
    std::free(mem);
    throw EJpegError(std::string("JPEG encoder error: ") + jerr.Message);
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, &mem, &size);
  cinfo.image_width = static_cast<JDIMENSION>(bitmap.Width());
  cinfo.image_height = static_cast<JDIMENSION>(bitmap.Height());
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    const uint32_t* src = bitmap.Row(static_cast<int32_t>(cinfo.next_scanline));
    for (int32_t x = 0; x < bitmap.Width(); ++x) {
      rowData[3 * x] = static_cast<JSAMPLE>(src[x] >> 16);
      rowData[3 * x + 1] = static_cast<JSAMPLE>(src[x] >> 8);
      rowData[3 * x + 2] = static_cast<JSAMPLE>(src[x]);
    }
    JSAMPROW rows[1] = {rowData};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  std::vector<uint8_t> out(mem, mem + size);
  jpeg_destroy_compress(&cinfo);
  std::free(mem);
  return out;
}

}  // namespace veldra
