// A decoded GIF as the objects need it: the logical screen, the global colour
// table and every frame with its own pixels, graphic control and loop
// extensions. Decoding goes through giflib; sizes and counts are capped before
// anything is allocated, because GIF files come from scene packages.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/uBadInput.h"

namespace veldra {

struct TGifColor {
  uint8_t Red = 0;
  uint8_t Green = 0;
  uint8_t Blue = 0;
  bool operator==(const TGifColor&) const = default;
  // As a picture colour 0x00RRGGBB (alpha 0), and as a Windows colour value 0x00BBGGRR.
  uint32_t Rgb() const { return uint32_t{Red} << 16 | uint32_t{Green} << 8 | Blue; }
  uint32_t ColorRef() const { return uint32_t{Blue} << 16 | uint32_t{Green} << 8 | Red; }
};

// One graphic control extension (block type 0xF9).
struct TGifGraphicControl {
  uint8_t Disposal = 0;  // 0..7 as stored
  bool TransparentFlag = false;
  uint16_t Delay = 0;  // hundredths of a second
  uint8_t TransparentIndex = 0;
};

struct TGifFrame {
  int32_t Left = 0;  // position within the logical screen; may reach beyond it
  int32_t Top = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  std::vector<TGifColor> LocalColors;        // empty: the frame uses the global table
  std::vector<uint8_t> Pixels;               // Width * Height colour indices, top row first, never interlaced
  std::vector<TGifGraphicControl> Controls;  // the graphic control extensions before this frame; the last applies
  bool HasLoop = false;                      // a "NETSCAPE2.0" loop extension before this frame
  uint16_t LoopCount = 0;                    // its count; 0 repeats for good

  // The colour table the frame's indices refer to.
  const std::vector<TGifColor>& ActiveColors(const std::vector<TGifColor>& global) const {
    return LocalColors.empty() ? global : LocalColors;
  }
};

struct TGifImage {
  int32_t ScreenWidth = 0;
  int32_t ScreenHeight = 0;
  std::vector<TGifColor> GlobalColors;  // empty when the file has none
  uint8_t BackgroundIndex = 0;
  std::vector<TGifFrame> Frames;
};

class EGifDecodeError : public EBadInput {
 public:
  using EBadInput::EBadInput;
};

// Limits on what a GIF may ask for before anything is allocated.
inline constexpr int32_t kMaxGifSide = 16384;
inline constexpr int64_t kMaxGifScreenPixels = 16 * 1024 * 1024;
inline constexpr int32_t kMaxGifFrames = 4096;
inline constexpr int64_t kMaxGifTotalFramePixels = 256 * 1024 * 1024;

// Decodes a whole GIF. Throws EGifDecodeError on damaged data, a file that is
// not a GIF, no frame at all, or a size or count above the limits.
TGifImage DecodeGif(std::span<const uint8_t> bytes);

}  // namespace veldra
