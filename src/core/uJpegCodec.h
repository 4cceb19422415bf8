// JPEG through libjpeg: decoding a complete JPEG file held in memory into a
// 32-bit bitmap, and encoding one (the scene writer's side).
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

#include "core/uBitmap32.h"

namespace veldra {

class EJpegError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads width and height from the header without decoding; throws EJpegError
// when the header is not a readable JPEG header.
void ReadJpegSize(std::span<const uint8_t> data, int32_t& width, int32_t& height);

// Decodes into bitmap (alpha 255). Throws EJpegError on undecodable data or a
// size beyond the bitmap caps, leaving the bitmap untouched.
void DecodeJpeg(std::span<const uint8_t> data, TBitmap32& bitmap);

// Encodes the colour channels of a bitmap at the given quality (1..100).
std::vector<uint8_t> EncodeJpeg(const TBitmap32& bitmap, int quality);

}  // namespace veldra
