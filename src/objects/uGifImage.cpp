// Decoding a GIF held in memory through giflib's record-level reader, so that
// every size and count is checked before the frame it belongs to is allocated.
// Interlaced frames are put back into top-down row order here.
#include "objects/uGifImage.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace veldra {

namespace {

// A file may hold this many graphic control extensions in all; more is taken
// as damage rather than kept, since each one is kept in memory.
constexpr size_t kMaxGifControls = 65536;

// No LZW stream yields more than 4096 pixels per byte of data: a code of w
// bits stands for at most 2^w pixels, and 2^w / w peaks at 4096 / 12 per bit,
// about 2731 per byte. A frame asking for more than this bound times the
// bytes left cannot be complete, so it is treated as a truncated file before
// its pixels are allocated.
constexpr int64_t kMaxPixelsPerLzwByte = 4096;

struct TGifInput {
  std::span<const uint8_t> Bytes;
  size_t Pos = 0;
  bool Exhausted = false;  // a read asked for more than was left
};

int ReadGifInput(GifFileType* gif, GifByteType* out, int count) {
  auto* in = static_cast<TGifInput*>(gif->UserData);
  if (count <= 0) return 0;
  const size_t left = in->Bytes.size() - in->Pos;
  size_t n = static_cast<size_t>(count);
  if (n > left) {
    n = left;
    in->Exhausted = true;
  }
  if (n > 0) std::memcpy(out, in->Bytes.data() + in->Pos, n);
  in->Pos += n;
  return static_cast<int>(n);
}

struct TGifCloser {
  void operator()(GifFileType* gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};
using TGifHandle = std::unique_ptr<GifFileType, TGifCloser>;

// Thrown inside the reader when the data ran out; decoding then either keeps
// the complete frames or fails, see DecodeGif.
struct TGifTruncated {};

std::vector<TGifColor> CopyColors(const ColorMapObject* map) {
  std::vector<TGifColor> colors;
  if (map == nullptr || map->Colors == nullptr || map->ColorCount <= 0) return colors;
  colors.reserve(static_cast<size_t>(std::min(map->ColorCount, 256)));
  for (int i = 0; i < map->ColorCount && i < 256; ++i)
    colors.push_back({map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue});
  return colors;
}

class TGifReader {
 public:
  TGifReader(GifFileType* gif, TGifInput& input) : FGif(gif), FInput(input) {}

  // A giflib failure: running out of data is truncation; anything else is damage.
  [[noreturn]] void Fail(const char* what) {
    if (FInput.Exhausted) throw TGifTruncated{};
    throw EGifDecodeError(std::string("damaged GIF: ") + what + " (" + GifErrorString(FGif->Error) + ")");
  }

  void ReadExtension() {
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(FGif, &code, &block) == GIF_ERROR) Fail("extension");
    if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4) {
      if (FTotalControls >= kMaxGifControls) throw EGifDecodeError("damaged GIF: too many graphic control extensions");
      ++FTotalControls;
      TGifGraphicControl control;
      control.Disposal = static_cast<uint8_t>((block[1] >> 2) & 7);
      control.TransparentFlag = (block[1] & 1) != 0;
      control.Delay = static_cast<uint16_t>(block[2] | (block[3] << 8));
      control.TransparentIndex = block[4];
      FPending.Controls.push_back(control);
    }
    // The application identifier comes first, the loop sub-block after it.
    const bool netscape = code == APPLICATION_EXT_FUNC_CODE && block != nullptr && block[0] == 11 &&
                          std::memcmp(block + 1, "NETSCAPE2.0", 11) == 0;
    bool first = true;
    while (block != nullptr) {
      if (DGifGetExtensionNext(FGif, &block) == GIF_ERROR) Fail("extension");
      if (netscape && first && block != nullptr && block[0] >= 3 && block[1] == 1) {
        FPending.HasLoop = true;
        FPending.LoopCount = static_cast<uint16_t>(block[2] | (block[3] << 8));
      }
      first = false;
    }
  }

  // The format lets a frame's LZW codes start wider than 8 bits, but its
  // pixels are byte indices into at most 256 colours, and giflib refuses such
  // a frame without saying why; the size is read here to name it. The byte
  // follows the 9-byte descriptor and the frame's own colour table, if any.
  void CheckCodeSize(const TGifImage& image) const {
    const std::span<const uint8_t> rest = FInput.Bytes.subspan(FInput.Pos);
    if (rest.size() < 9) return;  // giflib reports the truncation
    const uint8_t flags = rest[8];
    const size_t at = 9 + ((flags & 0x80) != 0 ? size_t{3} << ((flags & 7) + 1) : 0);
    if (at < rest.size() && rest[at] > 8)
      throw EGifDecodeError("GIF frame " + std::to_string(image.Frames.size() + 1) +
                            " has an LZW minimum code size of " + std::to_string(rest[at]) +
                            "; frames with code sizes above 8 are not read");
  }

  void ReadFrame(TGifImage& image) {
    CheckCodeSize(image);
    if (DGifGetImageDesc(FGif) == GIF_ERROR) Fail("image descriptor");
    const GifImageDesc& desc = FGif->Image;
    if (image.Frames.size() >= static_cast<size_t>(kMaxGifFrames))
      throw EGifDecodeError("GIF has more than " + std::to_string(kMaxGifFrames) + " frames");
    if (desc.Width < 0 || desc.Height < 0 || desc.Width > kMaxGifSide || desc.Height > kMaxGifSide)
      throw EGifDecodeError("GIF frame of " + std::to_string(desc.Width) + "x" + std::to_string(desc.Height) +
                            " pixels is over the limit of " + std::to_string(kMaxGifSide) + " pixels a side");
    const int64_t pixels = int64_t{desc.Width} * desc.Height;
    if (FTotalPixels + pixels > kMaxGifTotalFramePixels)
      throw EGifDecodeError("GIF frames hold more than " + std::to_string(kMaxGifTotalFramePixels) + " pixels");
    const int64_t left = static_cast<int64_t>(FInput.Bytes.size() - FInput.Pos);
    if (pixels > left * kMaxPixelsPerLzwByte) throw TGifTruncated{};

    TGifFrame frame = std::move(FPending);
    FPending = TGifFrame{};
    frame.Left = desc.Left;
    frame.Top = desc.Top;
    frame.Width = desc.Width;
    frame.Height = desc.Height;
    frame.LocalColors = CopyColors(desc.ColorMap);
    if (pixels == 0) {
      // A frame without pixels is kept, so that its delay and extensions
      // still count; its compressed data (normally just the end block) is skipped.
      int codeSize = 0;
      GifByteType* block = nullptr;
      if (DGifGetCode(FGif, &codeSize, &block) == GIF_ERROR) Fail("image data");
      while (block != nullptr)
        if (DGifGetCodeNext(FGif, &block) == GIF_ERROR) Fail("image data");
    } else {
      frame.Pixels.resize(static_cast<size_t>(pixels));
      const auto rowAt = [&](int32_t y) { return frame.Pixels.data() + static_cast<size_t>(y) * desc.Width; };
      if (desc.Interlace) {
        // The four passes of an interlaced frame: every 8th row from 0, every
        // 8th from 4, every 4th from 2, every 2nd from 1.
        static constexpr int32_t kStart[4] = {0, 4, 2, 1};
        static constexpr int32_t kStep[4] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass)
          for (int32_t y = kStart[pass]; y < desc.Height; y += kStep[pass])
            if (DGifGetLine(FGif, rowAt(y), desc.Width) == GIF_ERROR) Fail("image data");
      } else {
        for (int32_t y = 0; y < desc.Height; ++y)
          if (DGifGetLine(FGif, rowAt(y), desc.Width) == GIF_ERROR) Fail("image data");
      }
    }
    FTotalPixels += pixels;
    image.Frames.push_back(std::move(frame));
    // giflib also records every descriptor in its own list, growing it by one
    // reallocation per frame; nothing here reads that list, so it is emptied
    // to keep many-frame files linear in time.
    GifFreeSavedImages(FGif);
    FGif->ImageCount = 0;
  }

 private:
  GifFileType* FGif;
  TGifInput& FInput;
  TGifFrame FPending;  // extensions met since the last frame
  int64_t FTotalPixels = 0;
  size_t FTotalControls = 0;
};

}  // namespace

TGifImage DecodeGif(std::span<const uint8_t> bytes) {
  TGifInput input{bytes};
  int error = 0;
  TGifHandle gif(DGifOpen(&input, ReadGifInput, &error));
  if (!gif) throw EGifDecodeError(std::string("not a readable GIF (") + GifErrorString(error) + ")");

  TGifImage image;
  image.ScreenWidth = gif->SWidth;
  image.ScreenHeight = gif->SHeight;
  // A logical screen of no pixels leaves nothing to show and no frame a place.
  const std::string screen = std::to_string(image.ScreenWidth) + "x" + std::to_string(image.ScreenHeight);
  if (image.ScreenWidth <= 0 || image.ScreenHeight <= 0)
    throw EGifDecodeError("GIF screen of " + screen + " pixels is empty");
  if (image.ScreenWidth > kMaxGifSide || image.ScreenHeight > kMaxGifSide ||
      int64_t{image.ScreenWidth} * image.ScreenHeight > kMaxGifScreenPixels)
    throw EGifDecodeError("GIF screen of " + screen + " pixels is over the limit of " + std::to_string(kMaxGifSide) +
                          " pixels a side and " + std::to_string(kMaxGifScreenPixels) + " pixels in all");
  image.GlobalColors = CopyColors(gif->SColorMap);
  image.BackgroundIndex = static_cast<uint8_t>(gif->SBackGroundColor);

  // A file that ends early after at least one complete frame keeps those
  // frames, as viewers show them; the frame cut short and any extensions
  // after the last complete frame are dropped. Ending before the first
  // complete frame is an error, as is any other damage.
  TGifReader reader(gif.get(), input);
  try {
    for (;;) {
      GifRecordType type = UNDEFINED_RECORD_TYPE;
      if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) reader.Fail("record type");
      if (type == TERMINATE_RECORD_TYPE) break;
      if (type == IMAGE_DESC_RECORD_TYPE)
        reader.ReadFrame(image);
      else if (type == EXTENSION_RECORD_TYPE)
        reader.ReadExtension();
    }
  } catch (const TGifTruncated&) {
    if (image.Frames.empty()) throw EGifDecodeError("GIF data ends before the first complete frame");
  }
  if (image.Frames.empty()) throw EGifDecodeError("GIF holds no frame");
  return image;
}

}  // namespace veldra
