// The wave pass: its tables (jitter, write ranges, source copy), the per-row
// shifts, and the pass over each row's spans record by record.
#include "engine/uWavePass.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "core/uMath.h"
#include "core/uRandom.h"

namespace veldra {
namespace {

constexpr int kAreaCodes = 6;

// Stands in for a missing wave record: Period 0, so it moves nothing.
const TWaveParam kStillWave{};

inline int64_t Clamp64(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

TWavePass::TWavePass() : FCos(CosDegreeTable()) {
  for (auto& w : FWaves) w = &kStillWave;
}

void TWavePass::SetWave(int record, const TWaveParam* wave) { FWaves[record] = wave != nullptr ? wave : &kStillWave; }

void TWavePass::Prepare(const TAreaIndex& areas) {
  FAreas = &areas;
  FWidth = areas.Width();
  FHeight = areas.Height();
  FPhase.fill(0);
  FHasReflection = false;
  for (const TWaveParam* w : FWaves) FHasReflection = FHasReflection || w->Reflection != 0;
  // A record has at most (Width + 1) / 2 spans in a row, so no intersection
  // of two of its lists holds more than Width ranges.
  FRangeA.assign(static_cast<size_t>(FWidth) + 2, TRange{0, 0});
  FRangeB.assign(static_cast<size_t>(FWidth) + 2, TRange{0, 0});
  FRangeC.assign(static_cast<size_t>(FWidth) + 2, TRange{0, 0});
  for (int i = 0; i < kWaveCount; ++i) {
    // A negative Jitter draws like 0: every column keeps its row.
    const int32_t jitter = FWaves[i]->Jitter;
    FJitter[i].resize(static_cast<size_t>(FWidth));
    for (int32_t x = 0; x < FWidth; ++x) FJitter[i][static_cast<size_t>(x)] = Random(jitter);
    CountJitterRows(i);
  }
  BuildWriteRanges();
}

void TWavePass::SetJitterTable(int record, std::vector<int32_t> offsets, const TBitmap32& picture,
                               const TBitmap32& frame) {
  FJitter[record] = std::move(offsets);
  CountJitterRows(record);
  if (FAreas == nullptr) return;  // not prepared: Prepare draws every table anew
  BuildWriteRanges();
  // More offsets may write rows above the copy's.
  BuildSourceCopy(picture, frame);
}

void TWavePass::CountJitterRows(int record) {
  // How many rows the record's columns spread over, from the very values the
  // pass uses; a record without an area never needs the jittered pass.
  int32_t most = 0;
  if (FAreas != nullptr && FAreas->HasArea(record))
    for (int32_t j : FJitter[record]) most = std::max(most, j);
  FJitterRows[record] = static_cast<int64_t>(most) + 1;
}

void TWavePass::BuildWriteRanges() {
  // Loop row y of a record writes destination rows y - j for its offsets j,
  // at columns of the record's spans in row y (the top row also takes what
  // falls above it). So destination row d can change only within the spans
  // of rows d .. d + J, J the record's largest offset. Beyond 64 offsets the
  // record's columns over all its rows stand for each row's.
  FWriteRange.assign(static_cast<size_t>(FHeight), TRange{FWidth, 0});
  FWriteLag = 0;
  const TAreaIndex& areas = *FAreas;
  for (int r = 0; r < kWaveCount; ++r) {
    if (!areas.HasArea(r)) continue;
    const int64_t lag = std::min<int64_t>(FJitterRows[r] - 1, FHeight);
    FWriteLag = std::max(FWriteLag, lag);
    TRange all{FWidth, 0};
    for (int32_t y = areas.FirstRow()[r]; y <= areas.LastRow()[r]; ++y) {
      TRange row{FWidth, 0};
      for (const TAreaSpan* sp = areas.RecordSpans(y, r); sp != areas.RowSpansEnd(y) && sp->Record == r; ++sp) {
        row.X0 = std::min<int64_t>(row.X0, sp->X0);
        row.X1 = std::max<int64_t>(row.X1, sp->X1);
      }
      all = TRange{std::min(all.X0, row.X0), std::max(all.X1, row.X1)};
      if (lag >= 64 || row.X0 >= row.X1) continue;
      for (int64_t d = std::max<int64_t>(0, y - lag); d <= y; ++d) {
        TRange& w = FWriteRange[static_cast<size_t>(d)];
        w = TRange{std::min(w.X0, row.X0), std::max(w.X1, row.X1)};
      }
    }
    if (lag < 64) continue;
    for (int64_t d = std::max<int64_t>(0, areas.FirstRow()[r] - lag); d <= areas.LastRow()[r]; ++d) {
      TRange& w = FWriteRange[static_cast<size_t>(d)];
      w = TRange{std::min(w.X0, all.X0), std::max(w.X1, all.X1)};
    }
  }
  FWriteBands.clear();
  for (int32_t top = 0; top < FHeight; top += kWriteBandRows) {
    const int32_t bottom = std::min(FHeight, top + kWriteBandRows);
    TRange band{FWidth, 0};
    for (int32_t y = top; y < bottom; ++y) {
      const TRange& w = FWriteRange[static_cast<size_t>(y)];
      if (w.X0 < w.X1) band = TRange{std::min(band.X0, w.X0), std::max(band.X1, w.X1)};
    }
    if (band.X0 < band.X1)
      FWriteBands.push_back(TRect{static_cast<int32_t>(band.X0), top, static_cast<int32_t>(band.X1), bottom});
  }
}

void TWavePass::BuildSourceCopy(const TBitmap32& picture, const TBitmap32& frame) {
  // Every row some loop row may write, and the rows a reflecting area whose
  // first row is t mirrors: row y shows picture row 2t - y - 1 while that row
  // exists, so only rows t .. 2t - 1 change.
  const TAreaIndex& areas = *FAreas;
  const auto& firstRow = areas.FirstRow();
  int64_t top = FHeight, bottom = -1;
  for (int32_t y = 0; y < FHeight; ++y)
    if (FWriteRange[static_cast<size_t>(y)].X0 < FWriteRange[static_cast<size_t>(y)].X1) {
      top = std::min<int64_t>(top, y);
      bottom = y;
    }
  for (int r = 0; r < kAreaCodes && FHasReflection; ++r) {
    if (FWaves[r]->Reflection == 0 || !areas.HasArea(r)) continue;
    const int64_t last = std::min<int64_t>(areas.LastRow()[r], 2 * int64_t{firstRow[r]} - 1);
    if (last < firstRow[r]) continue;
    top = std::min<int64_t>(top, firstRow[r]);
    bottom = std::max(bottom, last);
  }
  if (bottom < top) {
    FSourceTop = 0;
    FSourceCopy = TBitmap32();
  } else {
    FSourceTop = static_cast<int32_t>(top);
    const int32_t rows = static_cast<int32_t>(bottom - top + 1);
    if (FSourceCopy.Width() != FWidth || FSourceCopy.Height() != rows) FSourceCopy.SetSizeNoClear(FWidth, rows);
    std::memcpy(FSourceCopy.Bits(), picture.Row(FSourceTop),
                static_cast<size_t>(rows) * static_cast<size_t>(FWidth) * sizeof(uint32_t));
    for (int32_t y = FSourceTop; y <= bottom && FHasReflection; ++y) {
      uint32_t* out = FSourceCopy.Row(y - FSourceTop);
      for (const TAreaSpan* sp = areas.RowSpans(y); sp != areas.RowSpansEnd(y); ++sp) {
        if (FWaves[sp->Record]->Reflection == 0) continue;
        const int64_t m = 2 * int64_t{firstRow[sp->Record]} - y - 1;
        if (m >= 0)
          std::memcpy(out + sp->X0, picture.Row(static_cast<int32_t>(m)) + sp->X0,
                      static_cast<size_t>(sp->X1 - sp->X0) * sizeof(uint32_t));
      }
    }
  }
  FSourceRow.resize(static_cast<size_t>(FHeight));
  for (int32_t y = 0; y < FHeight; ++y) {
    const bool copied = y >= FSourceTop && y - FSourceTop < FSourceCopy.Height();
    FSourceRow[static_cast<size_t>(y)] = copied ? FSourceCopy.Row(y - FSourceTop) : frame.Row(y);
  }
}

TBitmap32 TWavePass::SourcePicture() const {
  TBitmap32 out;
  if (FWidth == 0 || FHeight == 0) return out;
  out.SetSize(FWidth, FHeight);
  for (int32_t y = 0; y < FHeight; ++y)
    std::memcpy(out.Row(y), FSourceRow[static_cast<size_t>(y)], static_cast<size_t>(FWidth) * sizeof(uint32_t));
  return out;
}

void TWavePass::AdvancePhases(uint32_t elapsed, int32_t speedPercent) {
  for (int i = 0; i < kWaveCount; ++i) {
    const TWaveParam& w = *FWaves[i];
    const int64_t step =
        RoundHalfEven(static_cast<double>(static_cast<int64_t>(w.Speed) * elapsed) / 50.0 * speedPercent / 100.0);
    // Phases wrap around in 32 bits.
    const uint32_t phase = static_cast<uint32_t>(FPhase[i]);
    FPhase[i] = static_cast<int32_t>(w.Direction != 0 ? phase + static_cast<uint32_t>(step)
                                                      : phase - static_cast<uint32_t>(step));
  }
}

namespace {

// Intersects two sorted lists of disjoint ranges into out; returns the count.
template <class TRange>
size_t IntersectRanges(const TRange* a, size_t na, const TRange* b, size_t nb, TRange* out) {
  size_t i = 0, k = 0, n = 0;
  while (i < na && k < nb) {
    const int64_t lo = std::max(a[i].X0, b[k].X0);
    const int64_t hi = std::min(a[i].X1, b[k].X1);
    if (lo < hi) out[n++] = TRange{lo, hi};
    if (a[i].X1 < b[k].X1)
      ++i;
    else
      ++k;
  }
  return n;
}

}  // namespace

size_t TWavePass::SafeRanges(int32_t y, int32_t record, const TAreaSpan* group, const TAreaSpan* groupEnd, int64_t rows,
                             int64_t v, int64_t h, const TRange*& ranges) {
  // For offset j the destination row is d = y - j and the source row
  // s = d + v, both clamped. A column x of the group whose source column x + h
  // lies in the area on d and on s for every offset passes the test whatever
  // its offset: intersect the group with the area's span lists of those rows,
  // shifted by -h. Row y's own list is the group itself.
  const TAreaIndex& areas = *FAreas;
  const int64_t last = FHeight - 1;
  TRange* cur = FRangeA.data();
  TRange* out = FRangeB.data();
  TRange* shifted = FRangeC.data();
  size_t n = 0;
  for (const TAreaSpan* sp = group; sp != groupEnd; ++sp) cur[n++] = TRange{sp->X0, sp->X1};
  auto intersectRow = [&](int64_t row) {
    size_t ns = 0;
    for (const TAreaSpan* p = areas.RecordSpans(static_cast<int32_t>(row), record);
         p != areas.RowSpansEnd(static_cast<int32_t>(row)) && p->Record == record; ++p)
      shifted[ns++] = TRange{p->X0 - h, p->X1 - h};
    n = IntersectRanges(cur, n, shifted, ns, out);
    std::swap(cur, out);
  };
  for (int64_t j = 0; j < rows; ++j) {
    const int64_t d = Clamp64(y - j, 0, last), s = Clamp64(y - j + v, 0, last);
    FJitterRow[static_cast<size_t>(j)] = TJitterRow{d * FWidth, s * FWidth, FSourceRow[static_cast<size_t>(s)]};
    if (d != y || h != 0) intersectRow(d);
    if (s != d) intersectRow(s);
  }
  ranges = cur;
  return n;
}

void TWavePass::SyncRow(const TPixelView& out, const TBitmap32& frame, int32_t y) const {
  if (y >= out.Height) return;
  const TRange& w = FWriteRange[static_cast<size_t>(y)];
  const int64_t x1 = std::min<int64_t>(w.X1, out.Width);
  if (w.X0 < x1) std::memcpy(out.Row(y) + w.X0, frame.Row(y) + w.X0, static_cast<size_t>(x1 - w.X0) * sizeof(uint32_t));
}

void TWavePass::StartStates(TWaveStates& state) const {
  const TAreaIndex& areas = *FAreas;
  for (int i = 0; i < kWaveCount; ++i) {
    const TWaveParam& w = *FWaves[i];
    TWaveState& s = state[i];
    s.A = w.Amplitude;
    // A Period of 0 would divide by zero; such a record leaves its area still.
    const double freq = w.Period != 0 ? w.WaveCount / (360.0 / w.Period) : 0.0;
    s.F = freq;
    if (w.Perspective != 0) {
      s.A = 0;
      const int32_t d = areas.LastRow()[i] - areas.FirstRow()[i];
      s.AStep = d != 0 ? static_cast<double>(w.Amplitude) / d : static_cast<double>(w.Amplitude);
      s.FStep = d != 0 ? freq / d : freq;
    }
  }
}

// Inline, as PlainGroup below: both run inside the pass once per row or group.
inline void TWavePass::ShiftRow(int32_t y, TWaveStates& state) {
  const TAreaIndex& areas = *FAreas;
  for (int i = 0; i < kWaveCount; ++i) {
    if (y < areas.FirstRow()[i] || y > areas.LastRow()[i]) continue;
    const TWaveParam& w = *FWaves[i];
    TWaveState& s = state[i];
    if (w.Perspective != 0) {
      s.A += s.AStep;
      s.F -= 0.8 * s.FStep;
    }
    if (w.Period == 0) {
      FShift[i] = TRowShift{0, 0};
      continue;
    }
    const int64_t angle =
        RoundHalfEven(static_cast<double>(FHeight - y) * s.F * 360.0 / FHeight + static_cast<double>(FPhase[i]));
    // Period -1 would overflow the remainder of the smallest angle; every
    // remainder by it is 0 anyway.
    const int64_t inPeriod = w.Period == -1 ? 0 : angle % w.Period;
    const int64_t kv = (inPeriod % 360 < 0) ? -(inPeriod % 360) : inPeriod % 360;
    const int64_t kh = (angle % 360 < 0) ? -(angle % 360) : angle % 360;
    FShift[i] = TRowShift{RoundHalfEven(s.A * FCos[static_cast<size_t>(kv)]),
                          RoundHalfEven(s.A * FCos[static_cast<size_t>(kh)])};
  }
}

void TWavePass::Run(TBitmap32& frame, const TPixelView* sync) {
  if (FWidth == 0 || FHeight == 0) return;
  TWaveStates state;
  StartStates(state);
  uint32_t* dst = frame.Bits();
  const TAreaIndex& areas = *FAreas;
  for (int32_t y = 0; y < FHeight; ++y) {
    ShiftRow(y, state);
    const TAreaSpan* spansEnd = areas.RowSpansEnd(y);
    for (const TAreaSpan* group = areas.RowSpans(y); group != spansEnd;) {
      const int32_t record = group->Record;
      const TAreaSpan* groupEnd = group;
      while (groupEnd != spansEnd && groupEnd->Record == record) ++groupEnd;
      const TWaveParam& w = *FWaves[record];
      const int64_t v = w.Vertical != 0 ? FShift[record].V : 0;
      const int64_t h = w.Horizontal != 0 ? FShift[record].H : 0;
      if (FJitterRows[record] > 1)
        JitteredGroup(y, record, group, groupEnd, v, h, dst);
      else
        PlainGroup(y, record, group, groupEnd, v, h, dst);
      group = groupEnd;
    }
    // Destination row y - lag is final: no later loop row writes it.
    if (sync != nullptr && y >= FWriteLag) SyncRow(*sync, frame, static_cast<int32_t>(y - FWriteLag));
  }
  if (sync != nullptr)
    for (int64_t d = std::max<int64_t>(0, FHeight - FWriteLag); d < FHeight; ++d)
      SyncRow(*sync, frame, static_cast<int32_t>(d));
}

inline void TWavePass::PlainGroup(int32_t y, int32_t record, const TAreaSpan* group, const TAreaSpan* groupEnd,
                                  int64_t v, int64_t h, uint32_t* dst) {
  // Without jitter every pixel of the group lands in row y, so whole runs
  // pass the same-area test together and are copied whole. Where x + h
  // falls off the picture, c is clamped to the edge column and the run
  // takes that one pixel.
  const int8_t* area = FAreas->Values().data();
  const size_t stride = static_cast<size_t>(FWidth);
  const TRange* cur = nullptr;
  const size_t n = SafeRanges(y, record, group, groupEnd, 1, v, h, cur);
  const int64_t sourceRow = FJitterRow[0].S;  // offset of row clamp(y + v)
  const uint32_t* srcRow = FJitterRow[0].Src;
  uint32_t* dstRow = dst + static_cast<size_t>(y) * stride;
  const int64_t lo = std::max<int64_t>(0, -h), hi = std::min<int64_t>(FWidth, FWidth - h);
  for (size_t k = 0; k < n; ++k) {
    const int64_t x0 = std::max(cur[k].X0, lo), x1 = std::min(cur[k].X1, hi);
    if (x0 < x1) std::memcpy(dstRow + x0, srcRow + x0 + h, static_cast<size_t>(x1 - x0) * sizeof(uint32_t));
  }
  if (h == 0) return;
  const int32_t edge = h < 0 ? 0 : FWidth - 1;
  const int64_t e0 = h < 0 ? 0 : std::max<int64_t>(0, FWidth - h);
  const int64_t e1 = h < 0 ? std::min<int64_t>(FWidth, -h) : FWidth;
  if (e0 < e1 && area[static_cast<size_t>(y) * stride + edge] == record && area[sourceRow + edge] == record) {
    for (const TAreaSpan* sp = group; sp != groupEnd; ++sp) {
      const int64_t x0 = std::max<int64_t>(sp->X0, e0), x1 = std::min<int64_t>(sp->X1, e1);
      for (int64_t x = x0; x < x1; ++x) dstRow[x] = srcRow[edge];
    }
  }
}

void TWavePass::JitteredGroup(int32_t y, int32_t record, const TAreaSpan* group, const TAreaSpan* groupEnd, int64_t v,
                              int64_t h, uint32_t* dst) {
  const int32_t* jitter = FJitter[record].data();
  const int8_t* area = FAreas->Values().data();
  const int64_t last = FHeight - 1;

  // The general form: every column its own destination row d and source row s,
  // the source column clamped to the picture.
  auto pixels = [&](int64_t x0, int64_t x1) {
    for (int64_t x = x0; x < x1; ++x) {
      const int64_t row = y - static_cast<int64_t>(jitter[x]);
      const int64_t sRow = Clamp64(row + v, 0, last);
      const int64_t d = Clamp64(row, 0, last) * FWidth, s = sRow * FWidth;
      const int64_t c = Clamp64(x + h, 0, FWidth - 1);
      if (area[d + c] == record && area[s + c] == record) dst[d + x] = FSourceRow[static_cast<size_t>(sRow)][c];
    }
  };
  if (FJitterRows[record] > static_cast<int64_t>(FJitterRow.size())) {
    for (const TAreaSpan* sp = group; sp != groupEnd; ++sp) pixels(sp->X0, sp->X1);
    return;
  }

  // A few offsets only: the safe runs are copied without looking at the area
  // index; the rest of the group (area borders, clamped columns) is tested
  // pixel by pixel.
  const int64_t rows = FJitterRows[record];
  const TRange* cur = nullptr;
  const size_t n = SafeRanges(y, record, group, groupEnd, rows, v, h, cur);
  const int64_t lo = std::max<int64_t>(0, -h), hi = std::min<int64_t>(FWidth, FWidth - h);

  size_t k = 0;
  for (const TAreaSpan* sp = group; sp != groupEnd; ++sp) {
    int64_t pos = sp->X0;
    for (; k < n && cur[k].X0 < sp->X1; ++k) {
      const int64_t x0 = std::max(cur[k].X0, lo), x1 = std::min(cur[k].X1, hi);
      if (x0 >= x1) continue;
      pixels(pos, x0);
      CopyJitteredRun(FJitterRow.data(), jitter, rows, dst, x0, x1, h);
      pos = x1;
    }
    pixels(pos, sp->X1);
  }
}

}  // namespace veldra
