// The animated GIF writer of renders. giflib does the encoding and the colour
// reduction; this file feeds it one frame at a time and turns every giflib
// failure into an exception that names the file.
#include "uGifWriter.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "platform/uFileSys.h"

namespace veldra {
namespace {

// Largest logical screen side a GIF can record (a 16-bit field).
constexpr int32_t kMaxGifSide = 65535;
constexpr int kMaxColors = 256;

[[noreturn]] void Fail(const std::string& path, const std::string& reason) {
  std::string message = "Cannot write GIF file ";
  message += path;
  message += ": ";
  message += reason;
  throw std::runtime_error(message);
}

[[noreturn]] void FailGif(const std::string& path, int errorCode) {
  const char* text = GifErrorString(errorCode);
  Fail(path, text ? text : "unknown giflib error");
}

// giflib writes through this so that the stream, its permissions and the
// final flush stay ours to check.
int WriteToFile(GifFileType* gif, const GifByteType* data, int length) {
  if (length <= 0) return 0;
  auto* file = static_cast<std::FILE*>(gif->UserData);
  return static_cast<int>(std::fwrite(data, 1, static_cast<size_t>(length), file));
}

struct TMapDeleter {
  void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};

}  // namespace

struct TGifWriter::TState {
  std::string Path;
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t Delay = 0;
  std::FILE* File = nullptr;
  GifFileType* Gif = nullptr;
  // Set once a write has failed: the file is then incomplete and only closing remains.
  bool Failed = false;
  // One frame's colour planes and palette indices, made at the first frame and reused.
  std::vector<GifByteType> Red, Green, Blue, Indices;
  std::array<GifColorType, kMaxColors> Colors{};

  // Any error on this last way out has nowhere to go.
  ~TState() { Release(); }

  // Ends the giflib stream and the file whatever happened before; returns an
  // error text, or nullptr when everything reached the disk.
  const char* Release() {
    const char* error = nullptr;
    if (Gif) {
      int code = E_GIF_SUCCEEDED;
      if (EGifCloseFile(Gif, &code) != GIF_OK) error = GifErrorString(code);
      Gif = nullptr;
    }
    if (File) {
      // giflib does not check the write of the closing byte, so look at the stream itself.
      if (std::ferror(File) && !error) error = GifErrorString(E_GIF_ERR_WRITE_FAILED);
      if (std::fclose(File) != 0 && !error) error = GifErrorString(E_GIF_ERR_CLOSE_FAILED);
      File = nullptr;
    }
    return error;
  }

  [[noreturn]] void FailWrite(int code) {
    Failed = true;
    FailGif(Path, code);
  }
};

TGifWriter::TGifWriter(const std::string& path, int32_t width, int32_t height, int32_t delayCentiseconds) {
  if (width < 1 || width > kMaxGifSide || height < 1 || height > kMaxGifSide) {
    throw std::invalid_argument("GIF frames must be 1 to 65535 pixels on each side, not " + std::to_string(width) +
                                "x" + std::to_string(height));
  }
  auto state = std::make_unique<TState>();
  state->Path = path;
  state->Width = width;
  state->Height = height;
  // The delay field holds 16 bits: a negative delay shows frames at once, a
  // longer one is held as long as the format allows.
  state->Delay = std::clamp(delayCentiseconds, 0, 65535);

  // Opened here rather than by giflib, which would make the file readable by its owner alone.
  state->File = OpenFileForWrite(path).release();
  if (!state->File) Fail(path, std::strerror(errno));
  int code = E_GIF_SUCCEEDED;
  state->Gif = EGifOpen(state->File, WriteToFile, &code);
  if (!state->Gif) FailGif(path, code);
  // Frames carry graphics control blocks and the loop needs an application block, both GIF89a.
  EGifSetGifVersion(state->Gif, true);
  // No global colour table: every frame brings its own.
  if (EGifPutScreenDesc(state->Gif, width, height, 8, 0, nullptr) != GIF_OK) {
    FailGif(path, state->Gif->Error);
  }
  // Loop count 0 in the application block that browsers read: play forever.
  static const char kLoopId[] = "NETSCAPE2.0";
  const GifByteType loopData[3] = {1, 0, 0};  // sub-block 1, loop count 0 as a 16-bit little-endian word
  if (EGifPutExtensionLeader(state->Gif, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
      EGifPutExtensionBlock(state->Gif, 11, kLoopId) != GIF_OK ||
      EGifPutExtensionBlock(state->Gif, 3, loopData) != GIF_OK || EGifPutExtensionTrailer(state->Gif) != GIF_OK) {
    FailGif(path, state->Gif->Error);
  }
  FState = std::move(state);
}

TGifWriter::~TGifWriter() = default;

void TGifWriter::AddFrame(const TBitmap32& frame) {
  TState& s = *FState;
  if (!s.Gif) Fail(s.Path, "the file is already closed");
  if (s.Failed) Fail(s.Path, "an earlier write failed");
  if (frame.Width() != s.Width || frame.Height() != s.Height) {
    Fail(s.Path, "a frame of " + std::to_string(frame.Width()) + "x" + std::to_string(frame.Height()) +
                     " pixels does not fit the animation's " + std::to_string(s.Width) + "x" +
                     std::to_string(s.Height));
  }

  const size_t count = frame.PixelCount();
  if (s.Indices.size() != count) {
    s.Red.resize(count);
    s.Green.resize(count);
    s.Blue.resize(count);
    s.Indices.resize(count);
  }
  const uint32_t* bits = frame.Bits();
  for (size_t i = 0; i < count; ++i) {
    const uint32_t c = bits[i];  // 0xAARRGGBB; alpha has no place in a frame without transparency
    s.Red[i] = static_cast<GifByteType>(c >> 16);
    s.Green[i] = static_cast<GifByteType>(c >> 8);
    s.Blue[i] = static_cast<GifByteType>(c);
  }

  int used = kMaxColors;
  if (GifQuantizeBuffer(static_cast<unsigned>(s.Width), static_cast<unsigned>(s.Height), &used, s.Red.data(),
                        s.Green.data(), s.Blue.data(), s.Indices.data(), s.Colors.data()) != GIF_OK) {
    FailGif(s.Path, E_GIF_ERR_NOT_ENOUGH_MEM);  // its only failure is an allocation, and nothing is written yet
  }
  // A colour table holds a power of two entries, at least two; the entries
  // past the colours in use are black and never referenced.
  const int tableSize = 1 << GifBitSize(std::max(used, 2));
  std::unique_ptr<ColorMapObject, TMapDeleter> map(GifMakeMapObject(tableSize, s.Colors.data()));
  if (!map) FailGif(s.Path, E_GIF_ERR_NOT_ENOUGH_MEM);

  GraphicsControlBlock gcb{};
  gcb.DisposalMode = DISPOSE_DO_NOT;  // every frame covers the whole screen, so nothing needs undoing
  gcb.UserInputFlag = false;
  gcb.DelayTime = s.Delay;
  gcb.TransparentColor = NO_TRANSPARENT_COLOR;
  GifByteType gcbBytes[4];
  const size_t gcbLength = EGifGCBToExtension(&gcb, gcbBytes);
  if (EGifPutExtension(s.Gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(gcbLength), gcbBytes) != GIF_OK) {
    s.FailWrite(s.Gif->Error);
  }
  if (EGifPutImageDesc(s.Gif, 0, 0, s.Width, s.Height, false, map.get()) != GIF_OK) s.FailWrite(s.Gif->Error);
  for (int32_t y = 0; y < s.Height; ++y) {
    GifPixelType* row = s.Indices.data() + static_cast<size_t>(y) * static_cast<size_t>(s.Width);
    if (EGifPutLine(s.Gif, row, s.Width) != GIF_OK) s.FailWrite(s.Gif->Error);
  }
  ++FFrames;
}

void TGifWriter::Close() {
  TState& s = *FState;
  if (!s.Gif) return;  // closing twice is harmless
  const bool failedBefore = s.Failed;
  const char* error = s.Release();
  if (failedBefore) Fail(s.Path, "an earlier write failed, so the file is incomplete");
  if (error) Fail(s.Path, error);
}

}  // namespace veldra
