// The water waves: every frame, each area's pixels are moved by its wave
// record (vertical and horizontal cosine shifts, perspective, jitter), read
// from a copy of the picture with the reflecting areas' mirror painted in.
// Prepare builds the tables the pass runs on (jitter tables, the rows and
// columns each row may write, the source copy); the pass itself allocates nothing.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/uBitmap32.h"
#include "core/uPixelView.h"
#include "engine/uAreaIndex.h"
#include "engine/uSceneObjects.h"  // TRect
#include "engine/uWaveKernels.h"
#include "package/uSceneRecords.h"

namespace veldra {

// One table per record: the row offset of each column, 0 to Jitter - 1.
using TJitterTables = std::array<std::vector<int32_t>, kWaveCount>;

class TWavePass {
 public:
  TWavePass();

  // The record a wave moves its area by, borrowed; null stands for a wave
  // that moves nothing (Period 0).
  void SetWave(int record, const TWaveParam* wave);

  // After areas is built, and kept by the pass until the next Prepare: the
  // phases back to 0, every jitter table drawn afresh (Random, record by
  // record, column by column) and the rows each row of the pass may write.
  void Prepare(const TAreaIndex& areas);
  // After Prepare, from the picture, with frame holding it outside the rows
  // the pass writes: the pass reads those rows from frame and every other
  // row from its own copy, so that afterwards it reads no pixel of picture.
  void BuildSourceCopy(const TBitmap32& picture, const TBitmap32& frame);
  // Replaces one record's jitter table (Width values >= 0), for tests that
  // need chosen offsets, and builds the source copy again from picture.
  void SetJitterTable(int record, std::vector<int32_t> offsets, const TBitmap32& picture, const TBitmap32& frame);

  // One pass into frame (the frame given to BuildSourceCopy). With sync,
  // every row of sync the pass may have changed is brought up to frame as
  // soon as no later row of the pass can write it.
  void Run(TBitmap32& frame, const TPixelView* sync);
  // Moves every record's phase on by the time passed, at the scene's speed.
  void AdvancePhases(uint32_t elapsed, int32_t speedPercent);
  // Sets one record's phase, for tests and benchmarks that need chosen angles.
  void SetPhase(int record, int32_t phase) { FPhase[record] = phase; }

  const std::array<int32_t, kWaveCount>& Phase() const { return FPhase; }
  const TJitterTables& JitterTables() const { return FJitter; }
  // Some record reflects.
  bool HasReflection() const { return FHasReflection; }
  // The rows SourceTop .. SourceTop + height - 1 of the wave source: every
  // row the pass may write, with the reflecting areas' mirror painted in.
  const TBitmap32& SourceCopy() const { return FSourceCopy; }
  int32_t SourceTop() const { return FSourceTop; }
  // The whole picture the pass reads, as one bitmap: the picture with the
  // reflection painted in. Built on request, for the tests and the tools.
  TBitmap32 SourcePicture() const;
  // Where a pass may change the frame: per band of kWriteBandRows rows, the
  // columns any of its rows may write (none for a band that writes nothing).
  // What a window must show again after a frame, besides objects and particles.
  const std::vector<TRect>& WriteBands() const { return FWriteBands; }
  static constexpr int32_t kWriteBandRows = 16;

 private:
  // A half-open range of columns, in the wide type the shifted ranges need.
  struct TRange {
    int64_t X0;
    int64_t X1;
  };
  struct TRowShift {
    int64_t V;
    int64_t H;
  };
  // Per-frame values of one record: amplitude, frequency and their per-row steps.
  struct TWaveState {
    double A = 0;
    double F = 0;
    double AStep = 0;
    double FStep = 0;
  };
  using TWaveStates = std::array<TWaveState, kWaveCount>;

  void CountJitterRows(int record);
  void BuildWriteRanges();
  void StartStates(TWaveStates& state) const;
  // FShift of every record with row y, its state moved on by one row.
  void ShiftRow(int32_t y, TWaveStates& state);
  // The group of record's spans in row y without jitter: whole runs at once.
  void PlainGroup(int32_t y, int32_t record, const TAreaSpan* group, const TAreaSpan* groupEnd, int64_t v, int64_t h,
                  uint32_t* dst);
  // The same with jitter: every column its own destination row.
  void JitteredGroup(int32_t y, int32_t record, const TAreaSpan* group, const TAreaSpan* groupEnd, int64_t v, int64_t h,
                     uint32_t* dst);
  // The columns of a group that pass the same-area test for each of the first
  // `rows` jitter offsets, as sorted ranges; also fills FJitterRow for them.
  size_t SafeRanges(int32_t y, int32_t record, const TAreaSpan* group, const TAreaSpan* groupEnd, int64_t rows,
                    int64_t v, int64_t h, const TRange*& ranges);
  void SyncRow(const TPixelView& out, const TBitmap32& frame, int32_t y) const;

  std::array<const TWaveParam*, kWaveCount> FWaves{};
  std::array<double, 361> FCos{};
  std::array<int32_t, kWaveCount> FPhase{};
  bool FHasReflection = false;
  const TAreaIndex* FAreas = nullptr;
  int32_t FWidth = 0;
  int32_t FHeight = 0;
  TJitterTables FJitter;
  std::array<int64_t, kWaveCount> FJitterRows{};  // 1 + the largest offset in each jitter table
  // Per row, the columns X0..X1-1 the pass may write (empty: none).
  std::vector<TRange> FWriteRange;
  std::vector<TRect> FWriteBands;
  int64_t FWriteLag = 0;  // rows a destination row trails the last loop row that writes it
  TBitmap32 FSourceCopy;
  int32_t FSourceTop = 0;
  // Per row, the pixels the pass reads: the frame's row or the source copy's.
  std::vector<const uint32_t*> FSourceRow;
  std::vector<TRange> FRangeA;  // intersection buffers, sized by Prepare
  std::vector<TRange> FRangeB;
  std::vector<TRange> FRangeC;
  std::array<TJitterRow, 64> FJitterRow{};  // per row, for jitters up to 64 rows
  std::array<TRowShift, kWaveCount> FShift{};
};

}  // namespace veldra
