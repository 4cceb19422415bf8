#include "object_fixtures.h"

#include <gif_lib.h>

#include <fstream>
#include <random>
#include <stdexcept>

#include "core/uRandom.h"

namespace veldra {

namespace {

void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

}  // namespace

void WriteBmp32(const std::string& path, const TBitmap32& picture) {
  const uint32_t dataSize = static_cast<uint32_t>(picture.PixelCount() * 4);
  std::vector<uint8_t> out;
  out.push_back('B');
  out.push_back('M');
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
  for (int32_t y = picture.Height() - 1; y >= 0; --y)
    for (int32_t x = 0; x < picture.Width(); ++x) Put32(out, picture.Pixel(x, y));
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
}

void WriteGif(const std::string& path, const TGifSpec& spec) {
  int error = 0;
  GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
  if (gif == nullptr) throw std::runtime_error("cannot write " + path);
  int size = 2;
  while (size < static_cast<int>(spec.Palette.size())) size *= 2;
  std::vector<GifColorType> colors(static_cast<size_t>(size));
  for (size_t i = 0; i < spec.Palette.size(); ++i)
    colors[i] = {static_cast<GifByteType>(spec.Palette[i] >> 16), static_cast<GifByteType>(spec.Palette[i] >> 8),
                 static_cast<GifByteType>(spec.Palette[i])};
  ColorMapObject* map = GifMakeMapObject(size, colors.data());
  EGifSetGifVersion(gif, true);
  EGifPutScreenDesc(gif, spec.Width, spec.Height, 8, 0, map);
  for (size_t f = 0; f < spec.Frames.size(); ++f) {
    const TGifFrameSpec& frame = spec.Frames[f];
    if (f == 0 && spec.LoopCount >= 0) {
      EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE);
      EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0");
      const uint8_t loop[3] = {1, static_cast<uint8_t>(spec.LoopCount), static_cast<uint8_t>(spec.LoopCount >> 8)};
      EGifPutExtensionBlock(gif, 3, loop);
      EGifPutExtensionTrailer(gif);
    }
    if (frame.Control) {
      const uint8_t control[4] = {
          static_cast<uint8_t>((frame.Disposal & 7) << 2 | (frame.TransparentIndex >= 0 ? 1 : 0)),
          static_cast<uint8_t>(frame.Delay), static_cast<uint8_t>(frame.Delay >> 8),
          static_cast<uint8_t>(frame.TransparentIndex >= 0 ? frame.TransparentIndex : 0)};
      EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control);
    }
    EGifPutImageDesc(gif, frame.Left, frame.Top, frame.Width, frame.Height, false, nullptr);
    std::vector<GifPixelType> row(static_cast<size_t>(frame.Width));
    for (int32_t y = 0; y < frame.Height; ++y) {
      for (int32_t x = 0; x < frame.Width; ++x)
        row[static_cast<size_t>(x)] = frame.Pixels[static_cast<size_t>(y * frame.Width + x)];
      EGifPutLine(gif, row.data(), frame.Width);
    }
  }
  GifFreeMapObject(map);
  if (EGifCloseFile(gif, &error) != GIF_OK) throw std::runtime_error("cannot finish " + path);
}

TTempFolder::TTempFolder() {
  std::random_device random;
  Path = std::filesystem::temp_directory_path() / ("veldra-objects-" + std::to_string(random()));
  std::filesystem::create_directories(Path);
}

TTempFolder::~TTempFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(Path, ignored);
}

TObjectRig::TObjectRig(uint64_t seed, bool threaded) : Seed(seed) {
  Environment.Clock = &Clock;
  Environment.Threaded = threaded;
  Environment.Reseed = [seed] { RandSeed(seed); };
  Environment.ImagesFolder = Folder.File("images") + "/";
  std::filesystem::create_directories(Folder.Path / "images");
}

std::string Section(int index, const std::vector<std::string>& lines) {
  std::string text = "[Obj" + std::to_string(index) + "]\r\n";
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

}  // namespace veldra
