// The area index: one scan of the area map, run by run.
#include "engine/uAreaIndex.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/uResizer.h"  // NearestIndexes

namespace veldra {
namespace {

// The first column from x on (up to end) whose word is not `word`: where a
// run of the area map ends. Runs are mostly long, so four words at a time.
inline int32_t RunEnd(const uint32_t* row, int32_t x, int32_t end, uint32_t word) {
#if defined(__SSE2__)
  const __m128i want = _mm_set1_epi32(static_cast<int32_t>(word));
  for (; x + 8 <= end; x += 8) {
    const __m128i a = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x)), want);
    const __m128i b = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x + 4)), want);
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi32(a, b)));
    if (mask != 0xFFFFu) return x + __builtin_ctz(~mask) / 2;
  }
#endif
  while (x < end && row[x] == word) ++x;
  return x;
}

}  // namespace

int AreaOfColor(uint32_t pixel) {
  // The words of area codes 1 to 6; Prepare asks this for every pixel twice.
  switch (pixel) {
    case 0x000000FFu:
      return 1;
    case 0x00FF00FFu:
      return 2;
    case 0x00FF0000u:
      return 3;
    case 0x00FFFF00u:
      return 4;
    case 0x0000FF00u:
      return 5;
    case 0x0000FFFFu:
      return 6;
    default:
      return 0;
  }
}

void TAreaIndex::Build(const TBitmap32* map, int32_t width, int32_t height, bool scaled) {
  // One scan of the map, run by run: equal words give one area code, so a run
  // of one word is one stretch of the index, and an area run is one span. The
  // parts of the picture that a smaller map does not cover lie in no area; a
  // scaled map covers all of it, each row sampled into one row of words, and
  // rows sampled from the map row of the row above repeat that row.
  FWidth = width;
  FHeight = height;
  FFirstRow.fill(kNoFirstRow);
  FLastRow.fill(0);
  FValues.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  FSpans.clear();
  FRowSpanStart.assign(static_cast<size_t>(height) + 1, 0);
  scaled = scaled && map != nullptr && !map->Empty() && width > 0 && height > 0;
  const int32_t mapW = scaled ? width : map != nullptr ? std::min(map->Width(), width) : 0;
  const int32_t mapH = scaled ? height : map != nullptr ? std::min(map->Height(), height) : 0;
  std::vector<int32_t> columns, rows;
  std::vector<uint32_t> sampled;
  if (scaled) {
    columns = NearestIndexes(map->Width(), width);
    rows = NearestIndexes(map->Height(), height);
    sampled.resize(static_cast<size_t>(width));
  }
  for (int32_t y = 0; y < height; ++y) {
    if (scaled && y > 0 && rows[static_cast<size_t>(y)] == rows[static_cast<size_t>(y) - 1]) {
      RepeatRow(y);
      continue;
    }
    const int32_t covered = y < mapH ? mapW : 0;
    const uint32_t* words = nullptr;
    if (scaled) {
      const uint32_t* in = map->Row(rows[static_cast<size_t>(y)]);
      for (int32_t x = 0; x < width; ++x) sampled[static_cast<size_t>(x)] = in[columns[static_cast<size_t>(x)]];
      words = sampled.data();
    } else if (covered > 0) {
      words = map->Row(y);
    }
    ScanRow(y, words, covered);
  }
}

void TAreaIndex::RepeatRow(int32_t y) {
  int8_t* row = FValues.data() + static_cast<size_t>(y) * FWidth;
  const size_t rowStart = FSpans.size();
  std::memcpy(row, row - FWidth, static_cast<size_t>(FWidth));
  const size_t prevStart = static_cast<size_t>(FRowSpanStart[static_cast<size_t>(y) - 1]);
  for (size_t k = prevStart; k < rowStart; ++k) {
    const TAreaSpan span = FSpans[k];
    FLastRow[span.Record] = y;
    FSpans.push_back(span);
  }
  FRowSpanStart[static_cast<size_t>(y) + 1] = static_cast<int32_t>(FSpans.size());
}

void TAreaIndex::ScanRow(int32_t y, const uint32_t* words, int32_t covered) {
  int8_t* row = FValues.data() + static_cast<size_t>(y) * FWidth;
  const size_t rowStart = FSpans.size();
  for (int32_t x = 0; x < covered;) {
    const uint32_t word = words[x];
    const int32_t end = RunEnd(words, x + 1, covered, word);
    const int r = AreaOfColor(word);
    std::memset(row + x, r - 1, static_cast<size_t>(end - x));
    if (r > 0) {
      FFirstRow[r - 1] = std::min(FFirstRow[r - 1], y);
      FLastRow[r - 1] = y;
      // Each area code has one word, so a run of it is a whole span.
      FSpans.push_back(TAreaSpan{x, end, r - 1});
    }
    x = end;
  }
  if (covered < FWidth) std::memset(row + covered, -1, static_cast<size_t>(FWidth - covered));
  // Grouped by record, each group still from left to right.
  std::stable_sort(FSpans.begin() + static_cast<std::ptrdiff_t>(rowStart), FSpans.end(),
                   [](const TAreaSpan& a, const TAreaSpan& b) { return a.Record < b.Record; });
  FRowSpanStart[static_cast<size_t>(y) + 1] = static_cast<int32_t>(FSpans.size());
}

}  // namespace veldra
