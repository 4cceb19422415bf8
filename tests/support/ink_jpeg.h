// A 16 x 8 four-channel JPEG written by libjpeg, for the tests and fuzz seeds
// of the JPEG reader's CMYK and YCCK paths. ink(x, channel) is the amount of
// cyan, magenta, yellow or black (0..255) in column x; with the Adobe marker
// each is stored as 255 - ink, as the programs that write that marker do.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

// After the standard headers: it uses size_t and FILE without declaring them.
#include <jpeglib.h>

namespace veldra {

inline std::vector<uint8_t> EncodeInkJpeg(J_COLOR_SPACE space, bool adobeMarker, int quality,
                                          const std::function<uint8_t(int x, int channel)>& ink) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &mem, &size);
  cinfo.image_width = 16;
  cinfo.image_height = 8;
  cinfo.input_components = 4;
  cinfo.in_color_space = JCS_CMYK;
  jpeg_set_defaults(&cinfo);
  jpeg_set_colorspace(&cinfo, space);
  cinfo.write_Adobe_marker = adobeMarker ? TRUE : FALSE;
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<JSAMPLE> row(16 * 4);
  for (int x = 0; x < 16; ++x)
    for (int c = 0; c < 4; ++c) {
      const uint8_t amount = ink(x, c);
      row[static_cast<size_t>(4 * x + c)] = static_cast<JSAMPLE>(adobeMarker ? 255 - amount : amount);
    }
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  std::vector<uint8_t> out(mem, mem + size);
  jpeg_destroy_compress(&cinfo);
  std::free(mem);
  return out;
}

}  // namespace veldra
