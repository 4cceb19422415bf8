/*
 * Writes picture files for the object tests. WriteBmp32 stores a TBitmap32 as an uncompressed
 * 32-bit bitmap. TGifBuilder drives giflib's encoder record by record into an in-memory byte
 * vector, and WriteGif turns a TGifSpec into calls on it. A builder is used in order: optional
 * Control and Loop records before each Frame, then Finish once; the destructor closes the encoder
 * only if Finish never ran. TObjectRig ties an object environment to its own clock, seed and
 * images folder.
 */
#include "object_fixtures.h"

#include <gif_lib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "core/uByteWriter.h"
#include "core/uRandom.h"

namespace veldra {

void WriteBmp32(const std::string& path, const TBitmap32& picture) {
  const uint32_t dataSize = static_cast<uint32_t>(picture.PixelCount() * 4);
  std::vector<uint8_t> out;
  out.push_back('B');
  out.push_back('M');
  // The 14-byte file header and 40-byte info header put the pixels at 54; a 12 x 8 picture gives
  // 384 data bytes and 438 in all.
  Put32(out, 54 + dataSize);
  Put32(out, 0);
  Put32(out, 54);
  Put32(out, 40);
  Put32(out, static_cast<uint32_t>(picture.Width()));
  Put32(out, static_cast<uint32_t>(picture.Height()));
  Put16(out, 1);
  Put16(out, 32);
  Put32(out, 0);  // BI_RGB
  Put32(out, dataSize);
  for (int i = 0; i < 4; ++i) Put32(out, 0);
  // A positive height means bottom-up rows, so the last row is written first; 32-bit rows need no
  // padding.
  for (int32_t y = picture.Height() - 1; y >= 0; --y)
    for (int32_t x = 0; x < picture.Width(); ++x) Put32(out, picture.Pixel(x, y));
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
}

TGifBuilder::TGifBuilder(int width, int height, const std::vector<GifColorType>& global, int background) {
  int error = 0;
  // giflib keeps &FBytes as UserData, which is how Append finds the vector to grow.
  FGif = EGifOpen(&FBytes, Append, &error);
  if (FGif == nullptr) throw std::runtime_error("giflib cannot open an encoder");
  // Extensions need the GIF89 signature, so the version is forced.
  EGifSetGifVersion(FGif, true);
  ColorMapObject* map = global.empty() ? nullptr : GifMakeMapObject(static_cast<int>(global.size()), global.data());
  const int result = EGifPutScreenDesc(FGif, width, height, 8, background, map);
  // Freed before Check, so a refused descriptor does not leak the map.
  GifFreeMapObject(map);
  Check(result);
}

TGifBuilder::~TGifBuilder() {
  if (FGif) EGifCloseFile(FGif, nullptr);
}

void TGifBuilder::Control(int disposal, bool transparent, int delay, int index) {
  // Disposal goes in bits 2 to 4 and the transparent flag in bit 0; delay is little-endian.
  // Disposal 2 with transparency and delay 0x0102 give 0x09, 0x02, 0x01.
  const GifByteType b[4] = {static_cast<GifByteType>((disposal & 7) << 2 | (transparent ? 1 : 0)),
                            static_cast<GifByteType>(delay & 0xFF), static_cast<GifByteType>(delay >> 8),
                            static_cast<GifByteType>(index)};
  Check(EGifPutExtension(FGif, GRAPHICS_EXT_FUNC_CODE, 4, b));
}

void TGifBuilder::Loop(int count) {
  // Sub-block id 1, then the count little-endian: count 5 gives 1, 5, 0.
  const GifByteType sub[3] = {1, static_cast<GifByteType>(count & 0xFF), static_cast<GifByteType>(count >> 8)};
  Check(EGifPutExtensionLeader(FGif, APPLICATION_EXT_FUNC_CODE));
  Check(EGifPutExtensionBlock(FGif, 11, "NETSCAPE2.0"));
  Check(EGifPutExtensionBlock(FGif, 3, sub));
  Check(EGifPutExtensionTrailer(FGif));
}

void TGifBuilder::Frame(int left, int top, int width, const std::vector<std::vector<uint8_t>>& rows, bool interlace,
                        const std::vector<GifColorType>& local) {
  const int height = static_cast<int>(rows.size());
  ColorMapObject* map = local.empty() ? nullptr : GifMakeMapObject(static_cast<int>(local.size()), local.data());
  // The encoder drops, without freeing, its copy of the previous frame's
  // local table when a frame has none.
  if (!map && FGif->Image.ColorMap) {
    GifFreeMapObject(FGif->Image.ColorMap);
    FGif->Image.ColorMap = nullptr;
  }
  const int result = EGifPutImageDesc(FGif, left, top, width, height, interlace, map);
  GifFreeMapObject(map);
  Check(result);
  std::vector<int> order;
  if (interlace) {
    // The four interlace passes: a height of 10 is sent as rows 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
    for (int y = 0; y < height; y += 8) order.push_back(y);
    for (int y = 4; y < height; y += 8) order.push_back(y);
    for (int y = 2; y < height; y += 4) order.push_back(y);
    for (int y = 1; y < height; y += 2) order.push_back(y);
  } else {
    for (int y = 0; y < height; ++y) order.push_back(y);
  }
  for (int y : order) {
    // EGifPutLine takes a non-const pointer, so each row is copied first.
    std::vector<uint8_t> line = rows[static_cast<size_t>(y)];
    Check(EGifPutLine(FGif, line.data(), width));
  }
  FrameEnds.push_back(FBytes.size());
}

std::vector<uint8_t> TGifBuilder::Finish() {
  const int result = EGifCloseFile(FGif, nullptr);
  FGif = nullptr;
  Check(result);
  return FBytes;
}

int TGifBuilder::Append(GifFileType* gif, const GifByteType* data, int n) {
  auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
  out->insert(out->end(), data, data + n);
  return n;
}

void TGifBuilder::Check(int result) {
  if (result != GIF_OK) throw std::runtime_error("giflib refused a GIF record");
}

void WriteGif(const std::string& path, const TGifSpec& spec) {
  // Rounded up to a power of two, at least 2: 4 colours stay 4, 5 become 8. Padding entries stay
  // black from zero-initialisation.
  size_t size = 2;
  while (size < spec.Palette.size()) size *= 2;
  std::vector<GifColorType> colors(size);
  for (size_t i = 0; i < spec.Palette.size(); ++i)
    colors[i] = {static_cast<GifByteType>(spec.Palette[i] >> 16), static_cast<GifByteType>(spec.Palette[i] >> 8),
                 static_cast<GifByteType>(spec.Palette[i])};
  TGifBuilder gif(spec.Width, spec.Height, colors, 0);
  for (size_t f = 0; f < spec.Frames.size(); ++f) {
    const TGifFrameSpec& frame = spec.Frames[f];
    // The loop extension is written once, before the first frame's control.
    if (f == 0 && spec.LoopCount >= 0) gif.Loop(spec.LoopCount);
    if (frame.Control)
      gif.Control(frame.Disposal, frame.TransparentIndex >= 0, frame.Delay, std::max(frame.TransparentIndex, 0));
    std::vector<std::vector<uint8_t>> rows;
    for (int32_t y = 0; y < frame.Height; ++y) {
      // Pixels must hold Width * Height indices, row after row.
      const auto row = frame.Pixels.begin() + static_cast<std::ptrdiff_t>(y) * frame.Width;
      rows.emplace_back(row, row + frame.Width);
    }
    gif.Frame(frame.Left, frame.Top, frame.Width, rows);
  }
  const std::vector<uint8_t> bytes = gif.Finish();
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TObjectRig::TObjectRig(uint64_t seed, bool threaded) : Seed(seed) {
  Environment.Clock = &Clock;
  Environment.Threaded = threaded;
  Environment.Reseed = [seed] { RandSeed(seed); };
  // The trailing separator lets callers append file names directly.
  Environment.ImagesFolder = Folder.File("images") + "/";
  std::filesystem::create_directories(Folder.File("images"));
}

std::string Section(int index, const std::vector<std::string>& lines) {
  std::string text = "[Obj" + std::to_string(index) + "]\r\n";
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

}  // namespace veldra
