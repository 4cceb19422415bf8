// JPEG through libjpeg: decoding a complete JPEG file held in memory into a
// 32-bit bitmap, and encoding one (the scene writer's side).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/uBadInput.h"
#include "core/uBitmap32.h"

namespace veldra {

class EJpegError : public EBadInput {
 public:
  using EBadInput::EBadInput;
};

// How damaged data is taken. libjpeg decodes through many kinds of damage with
// no more than a warning (a stream cut short decodes with its missing rows
// grey); the players show such pictures as they come out. The scene packer
// checks pictures strictly: there a warning that the data is corrupt is an
// error, except stray bytes between the picture data and a marker, which are
// skipped whole and leave every row as it is.
enum class TJpegStrictness { Lenient, Strict };

// Reads width and height from the header without decoding; throws EJpegError
// when the header is not a readable JPEG header.
void ReadJpegSize(std::span<const uint8_t> data, int32_t& width, int32_t& height,
                  TJpegStrictness strictness = TJpegStrictness::Lenient);

// Decodes into bitmap (alpha 255). Grey, YCbCr and RGB pictures come through
// libjpeg's own conversion; CMYK and YCCK pictures are converted here, with
// the inverted ink values that writers of the Adobe marker store. Throws
// EJpegError on undecodable data (with Strict, also on data that libjpeg
// warns is corrupt) or a size beyond the bitmap caps, leaving the bitmap untouched.
// With Strict, warning (when given) receives libjpeg's text of the stray bytes
// it skipped, or is emptied when there were none.
void DecodeJpeg(std::span<const uint8_t> data, TBitmap32& bitmap, TJpegStrictness strictness = TJpegStrictness::Lenient,
                std::string* warning = nullptr);

// Encodes the colour channels of a bitmap at the given quality (1..100).
std::vector<uint8_t> EncodeJpeg(const TBitmap32& bitmap, int quality);

}  // namespace veldra
