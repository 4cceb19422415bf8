// The area map read once at Prepare into what the wave pass walks: one byte
// per picture pixel naming its wave record (-1 outside every area), each
// row's runs of one record as spans, and the first and last row of each record.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/uBitmap32.h"
#include "package/uSceneRecords.h"  // kWaveCount

namespace veldra {

// The area code (1 to 6) whose map value equals all 32 bits of the pixel, else 0.
int AreaOfColor(uint32_t pixel);

// FirstRow of a record without an area; its LastRow is 0, so FirstRow >
// LastRow and the record never acts. Pictures are capped far below this many rows.
inline constexpr int32_t kNoFirstRow = 50000;

// One run of equal index values in a row; a row's runs are stored grouped by
// record, each group from left to right.
struct TAreaSpan {
  int32_t X0;
  int32_t X1;  // exclusive
  int32_t Record;
};

class TAreaIndex {
 public:
  // Reads map over a picture of width x height. Scaled: the map spans the
  // whole picture whatever its size and is read by nearest neighbour, as
  // FitPicture scales it; otherwise a smaller map covers the picture's
  // top-left part only. A null map leaves every pixel outside the areas.
  void Build(const TBitmap32* map, int32_t width, int32_t height, bool scaled);

  int32_t Width() const { return FWidth; }
  int32_t Height() const { return FHeight; }
  // Height rows of Width values: the record (0 to 5) of each pixel, -1 outside every area.
  const std::vector<int8_t>& Values() const { return FValues; }
  int At(int32_t x, int32_t y) const { return FValues[static_cast<size_t>(y) * FWidth + x]; }
  const std::array<int32_t, kWaveCount>& FirstRow() const { return FFirstRow; }
  const std::array<int32_t, kWaveCount>& LastRow() const { return FLastRow; }
  bool HasArea(int record) const { return FFirstRow[record] <= FLastRow[record]; }

  // The spans of row y, and the end of them.
  const TAreaSpan* RowSpans(int32_t y) const { return FSpans.data() + FRowSpanStart[static_cast<size_t>(y)]; }
  const TAreaSpan* RowSpansEnd(int32_t y) const { return FSpans.data() + FRowSpanStart[static_cast<size_t>(y) + 1]; }
  // The first span of record in row y (or the row's end).
  const TAreaSpan* RecordSpans(int32_t y, int32_t record) const {
    const TAreaSpan* p = RowSpans(y);
    const TAreaSpan* end = RowSpansEnd(y);
    while (p != end && p->Record != record) ++p;
    return p;
  }

 private:
  // Row y repeats row y - 1 (a scaled map that samples the same map row twice).
  void RepeatRow(int32_t y);
  // Row y from words[0 .. covered - 1]; the rest of the row lies in no area.
  void ScanRow(int32_t y, const uint32_t* words, int32_t covered);

  int32_t FWidth = 0;
  int32_t FHeight = 0;
  std::vector<int8_t> FValues;
  std::array<int32_t, kWaveCount> FFirstRow{};
  std::array<int32_t, kWaveCount> FLastRow{};
  std::vector<TAreaSpan> FSpans;
  std::vector<int32_t> FRowSpanStart;  // Height + 1 offsets into FSpans
};

}  // namespace veldra
