// The scene engine: composes every frame off screen from the background moved
// by the water waves, the animated objects and the snow or rain. It never
// paints and never sleeps; its callers pace it and show OutputBitmap.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/uBitmap32.h"
#include "core/uClock.h"
#include "core/uPixelView.h"
#include "engine/uDirtyRects.h"
#include "engine/uSceneObjects.h"
#include "package/uSceneRecords.h"

namespace veldra {

class TProject;
class TSnow;
class TRain;

// The widest vector instructions the wave pass uses. The best the processor
// has is chosen at start; tests lower it to check every path against the same
// reference. Levels above what the processor has are lowered to it.
enum class TVectorLevel { Scalar, Sse2, Avx2 };
void SetVectorLevel(TVectorLevel level);
TVectorLevel VectorLevel();

// The area code (1 to 6) whose map value equals all 32 bits of the pixel, else 0.
int AreaOfColor(uint32_t pixel);

// Whether a scene starts with its snow or rain: as the project says (the
// players), or forced on or off (the render tool's --weather).
enum class TWeatherChoice { AsScene, On, Off };

// Where finished frames go: the engine's own Composite, or rows the caller
// lends for each frame (a front end's window image, through RenderFrameTo).
enum class TFrameOutput { Composite, LentTarget };

class TAnimEngine {
 public:
  // Create. The engine reads time only through clock. reseed runs at every
  // Prepare before the jitter tables are drawn: the players reseed from the
  // clock, a render that must be reproducible passes its own.
  explicit TAnimEngine(TTickClock& clock, std::function<void()> reseed = {});
  ~TAnimEngine();
  TAnimEngine(const TAnimEngine&) = delete;
  TAnimEngine& operator=(const TAnimEngine&) = delete;

  // Borrows the project's picture, area map, wave records and objects and copies
  // its Speed. Call it again after fitting the picture or changing the speed.
  void SetProject(TProject& project);
  // Sizes the bitmaps, builds every table, starts the objects and runs one
  // frame that moves everything on but composes nothing: WaveFrame is the
  // plain picture after it.
  void Prepare();
  // Creates the snow or rain for the weather Kind, or removes it.
  void SetWeather(bool on);
  // How a scene starts, in the players and the render tool alike: SetProject,
  // Prepare, then the weather as chosen; AsScene turns it on exactly when the
  // project has snow or rain.
  void StartScene(TProject& project, TWeatherChoice weather = TWeatherChoice::AsScene);
  // Composes the next frame from the time passed since the previous one.
  void RenderFrame();
  // Composite when the weather is on or objects exist, else WaveFrame.
  TBitmap32& OutputBitmap();

  // Scaled: the area map spans the whole picture whatever its size and is
  // read by nearest neighbour, exactly as FitPicture scales it (for a picture
  // fitted with TMapFit::Keep). Otherwise a smaller map covers the picture's
  // top-left part only. Takes effect at the next Prepare.
  void SetAreaMapScaled(bool scaled) { FAreaMapScaled = scaled; }

  // Taken: Prepare moves the project's picture into WaveFrame rather than
  // copying it, and the project's picture is empty after it; for a caller that
  // never prepares again (the full-screen player). A picture that is not the
  // project's is always copied.
  void SetTakePicture(bool take) { FTakePicture = take; }

  // With LentTarget, set before Prepare, Prepare sizes no Composite: the
  // frames go to the caller's rows through RenderFrameTo. A RenderFrame in
  // between still works; it sizes the Composite then.
  void SetFrameOutput(TFrameOutput output);
  // RenderFrame, with the finished frame (what OutputBitmap would show)
  // composed into target, which is Width x Height. While generation and the
  // rows stay those of the previous call, the target is taken to hold the
  // frame composed into it then, and only what changed since is rewritten;
  // a new generation or other rows are composed whole.
  void RenderFrameTo(const TPixelView& target, uint64_t generation);

  // State, public for the tests and the tools to read; only the engine writes it.
  int32_t Height = 0;
  int32_t Width = 0;
  std::array<int32_t, kWaveCount> Phase{};
  const TBitmap32* Picture = nullptr;
  // The rows SourceTop .. SourceTop + height - 1 of the wave source: every
  // row the wave pass may write, with the reflecting areas' mirror painted in.
  // The pass reads its other rows from WaveFrame, where they stay the picture,
  // so after Prepare (and SetJitterTable) no pixel of Picture is read and its
  // owner may free it.
  TBitmap32 SourceCopy;
  int32_t SourceTop = 0;
  const TBitmap32* AreaMap = nullptr;
  TBitmap32 WaveFrame;
  TBitmap32 Composite;
  int32_t SpeedPercent = 100;
  std::vector<int8_t> AreaIndex;  // Height rows of Width values, -1 outside every area
  std::array<std::vector<int32_t>, kWaveCount> JitterTable;
  std::array<const TWaveParam*, kWaveCount> Waves{};
  std::array<int32_t, kWaveCount> FirstRow{};
  std::array<int32_t, kWaveCount> LastRow{};
  TProject* Project = nullptr;
  std::unique_ptr<TSnow> Snow;
  std::unique_ptr<TRain> Rain;
  bool WeatherOn = false;
  bool HasReflection = false;
  TSceneObjects* Objects = nullptr;  // null when the project's objects cannot be drawn
  uint32_t LastTick = 0;
  std::array<double, 361> CosTable{};

  int AreaAt(int32_t x, int32_t y) const { return AreaIndex[static_cast<size_t>(y) * Width + x]; }
  // The whole picture the wave pass reads, as one bitmap: Picture with the
  // reflection painted in. Built on request, for the tests and the tools.
  TBitmap32 WaveSourcePicture() const;

  // The steps of Prepare and RenderFrame, callable one by one by the tests.
  void BuildAreaIndex();
  void BuildJitterTables();
  // After the jitter tables, from the picture, with WaveFrame holding it
  // outside the rows the pass writes.
  void BuildSourceCopy(const TBitmap32& picture);
  void WavePass();
  // Replaces one record's jitter table (it must hold Width values >= 0), for
  // tests that need chosen offsets. It reads the picture again: not after a
  // Prepare that took it.
  void SetJitterTable(int record, std::vector<int32_t> offsets);

 public:
  // Row offsets (row * Width) of destination and source for one jitter
  // offset, and the source row's pixels.
  struct TJitterRow {
    int64_t D;
    int64_t S;
    const uint32_t* Src;
  };
  // A half-open range of columns, in the wide type the shifted ranges need.
  struct TRange {
    int64_t X0;
    int64_t X1;
  };

 private:
  // One run of equal AreaIndex values in a row; a row's runs are stored
  // grouped by record, each group from left to right.
  struct TSpan {
    int32_t X0;
    int32_t X1;  // exclusive
    int32_t Record;
  };
  struct TRowShift {
    int64_t V;
    int64_t H;
  };

  bool HasObjects() const;
  int32_t WeatherKind() const;
  // Composite is shown (and so composed) rather than WaveFrame.
  bool ComposesFrame() const { return WeatherOn || HasObjects(); }
  void BuildWriteRanges();
  // The frame's work after the clock is read: the pass (unless wavePass is
  // false), the phases, and the frame composed into out (none: WaveFrame is
  // the frame).
  void RenderInto(const TPixelView* out, uint64_t generation, uint32_t elapsed, bool wavePass = true);
  // The wave pass; with sync, every row of out the pass may have changed is
  // brought up to WaveFrame as soon as no later row of the pass can write it.
  void WavePassRows(const TPixelView* sync);
  void SyncRow(const TPixelView& out, int32_t y) const;
  void CopyRect(const TPixelView& out, const TRect& r) const;
  void DrawObjects(const TPixelView& out);
  void StepWeather(uint32_t elapsed, const TPixelView& out);
  void SizeComposite();
  // The first span of record in row y (or the row's end), and the row's end.
  const TSpan* RecordSpans(int32_t y, int32_t record) const;
  const TSpan* RowSpansEnd(int32_t y) const { return FSpans.data() + FRowSpanStart[static_cast<size_t>(y) + 1]; }

  TTickClock& FClock;
  std::function<void()> FReseed;
  TFrameOutput FOutput = TFrameOutput::Composite;
  bool FAreaMapScaled = false;
  bool FTakePicture = false;
  // The rows the last frame was composed into, and whether they still hold
  // it (anything that changes WaveFrame or the rows otherwise clears FOutValid).
  TPixelView FOutView;
  uint64_t FOutGeneration = 0;
  bool FOutValid = false;
  // What objects and particles covered in the last frame, and in this one.
  TDirtyRects FDirtyLast;
  TDirtyRects FDirtyNext;
  // Per row, the columns X0..X1-1 the wave pass may write (empty: none).
  std::vector<TRange> FWriteRange;
  int64_t FWriteLag = 0;  // rows a destination row trails the last loop row that writes it
  // Per row, the pixels the wave pass reads: WaveFrame's row or SourceCopy's.
  std::vector<const uint32_t*> FSourceRow;
  std::vector<TSpan> FSpans;
  std::vector<int32_t> FRowSpanStart;  // Height + 1 offsets into FSpans
  std::vector<TRange> FRangeA;         // intersection buffers, sized by Prepare
  std::vector<TRange> FRangeB;
  std::vector<TRange> FRangeC;
  TObjectDrawState FDrawState;  // reused every frame, so drawing allocates nothing
  // Copies the columns x0..x1-1 of a run that passes the same-area test for
  // every offset, each from its offset's rows.
  void SafeRun(const int32_t* jitter, int64_t rows, uint32_t* dst, int64_t x0, int64_t x1, int64_t h) const;
  // The columns of a group that pass the same-area test for each of the first
  // `rows` jitter offsets, as sorted ranges; also fills FJitterRow for them.
  size_t SafeRanges(int32_t y, int32_t record, const TSpan* group, const TSpan* groupEnd, int64_t rows, int64_t v,
                    int64_t h, const TRange*& ranges);
  void CountJitterRows(int record);
  void JitteredPass(int32_t y, int32_t record, const TSpan* group, const TSpan* groupEnd, int64_t v, int64_t h);

  std::array<int64_t, kWaveCount> FJitterRows{};  // 1 + the largest offset in each jitter table
  std::array<TJitterRow, 64> FJitterRow{};        // per row, for jitters up to 64 rows
  std::array<TRowShift, kWaveCount> FShift{};
};

}  // namespace veldra
