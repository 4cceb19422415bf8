// Fixtures for the object tests: picture files written by our own small
// writers (32-bit bitmaps, GIFs through giflib), a clock that threads may
// share, and an objects environment stepped by hand with a fixed seed.
#pragma once

#include <gif_lib.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "core/uBitmap32.h"
#include "core/uClock.h"
#include "core/uReport.h"
#include "objects/uAnimObjects.h"
#include "support/temp_folder.h"

namespace veldra {

// A 32-bit Windows bitmap (alpha kept), rows stored bottom-up.
void WriteBmp32(const std::string& path, const TBitmap32& picture);

// GIFs through giflib's encoder, record by record. Lines of an interlaced
// frame are handed over in the order of the four passes, so a decoder must put
// them back. Throws std::runtime_error when giflib refuses a record.
class TGifBuilder {
 public:
  // A global table of a power-of-two size, or none when empty.
  TGifBuilder(int width, int height, const std::vector<GifColorType>& global, int background);
  ~TGifBuilder();
  TGifBuilder(const TGifBuilder&) = delete;
  TGifBuilder& operator=(const TGifBuilder&) = delete;

  void Control(int disposal, bool transparent, int delay, int index);
  void Loop(int count);
  // Rows top-down, each `width` indices long; a local table when one is given.
  void Frame(int left, int top, int width, const std::vector<std::vector<uint8_t>>& rows, bool interlace = false,
             const std::vector<GifColorType>& local = {});
  std::vector<uint8_t> Finish();

  std::vector<size_t> FrameEnds;  // file length after each frame's data

 private:
  static int Append(GifFileType* gif, const GifByteType* data, int n);
  static void Check(int result);
  GifFileType* FGif = nullptr;
  std::vector<uint8_t> FBytes;
};

struct TGifFrameSpec {
  int32_t Left = 0, Top = 0, Width = 0, Height = 0;
  std::vector<uint8_t> Pixels;  // Width * Height indices
  int Disposal = 0;
  int Delay = 10;
  int TransparentIndex = -1;  // -1: no transparency flag
  bool Control = true;        // write a graphic control block
};
struct TGifSpec {
  int32_t Width = 0, Height = 0;
  std::vector<uint32_t> Palette;  // 0x00RRGGBB, padded to a power of two
  std::vector<TGifFrameSpec> Frames;
  int LoopCount = -1;  // -1: no loop extension
};
void WriteGif(const std::string& path, const TGifSpec& spec);

// A manual clock that worker and timer threads may read while the test moves it.
class TSharedClock : public TTickClock {
 public:
  explicit TSharedClock(uint32_t start = 0) : FTick(start) {}
  uint32_t GetTickCount() override { return FTick.load(); }
  void Sleep(uint32_t ms) override { FTick += ms; }
  void Advance(uint32_t ms) { FTick += ms; }

 private:
  std::atomic<uint32_t> FTick;
};

// A fresh folder under the system's temporary folder, removed with the fixture.
using TTempFolder = testsupport::TTempFolder;

// An environment stepped by hand on a shared clock; Initialize reseeds with Seed.
struct TObjectRig {
  explicit TObjectRig(uint64_t seed = 7, bool threaded = false);
  TSharedClock Clock{100000};
  uint64_t Seed;
  TTempFolder Folder;
  TObjectEnvironment Environment;
};

// Keeps the failure reports made while it lives (by hand: one thread only).
struct TReportLog {
  TReportLog() {
    SetReportSink([this](const std::string& line) { Lines.push_back(line); });
  }
  ~TReportLog() { SetReportSink({}); }
  TReportLog(const TReportLog&) = delete;
  TReportLog& operator=(const TReportLog&) = delete;
  std::vector<std::string> Lines;
};

// An objects text section: "[ObjN]" and the given lines, CR LF ended.
std::string Section(int index, const std::vector<std::string>& lines);

}  // namespace veldra
