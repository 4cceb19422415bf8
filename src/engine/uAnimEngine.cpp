#include "engine/uAnimEngine.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "core/uMath.h"
#include "core/uRandom.h"
#include "engine/uRain.h"
#include "engine/uResizer.h"
#include "engine/uSceneObjects.h"
#include "engine/uSnow.h"
#include "package/uProject.h"

namespace veldra {
namespace {

// FirstRow and LastRow of a record without an area: FirstRow > LastRow, so the
// record never acts. Pictures are capped far below this many rows.
constexpr int32_t kNoFirstRow = 50000;
constexpr int kAreaCodes = 6;

// Stands in for a missing wave record: Period 0, so it moves nothing.
const TWaveParam kStillWave{};

inline int64_t Clamp64(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Per-frame values of one record: amplitude, frequency and their per-row steps.
struct TWaveState {
  double A = 0;
  double F = 0;
  double AStep = 0;
  double FStep = 0;
};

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

TAnimEngine::TAnimEngine(TTickClock& clock, std::function<void()> reseed)
    : CosTable(CosDegreeTable()), FClock(clock), FReseed(std::move(reseed)) {
  for (auto& w : Waves) w = &kStillWave;
}

TAnimEngine::~TAnimEngine() = default;

void TAnimEngine::SetProject(TProject& project) {
  Project = &project;
  Picture = project.Picture.get();
  AreaMap = project.AreaMap.get();
  for (int i = 0; i < kWaveCount; ++i) Waves[i] = project.Waves[i] ? project.Waves[i].get() : &kStillWave;
  SpeedPercent = project.Speed;
  // Only a collection that can draw its objects takes part in the frame; the
  // plain section list of a project without the object classes does not.
  Objects = dynamic_cast<TSceneObjects*>(project.Objects.get());
}

bool TAnimEngine::HasObjects() const { return Objects != nullptr && Objects->SceneObjectCount() > 0; }

int32_t TAnimEngine::WeatherKind() const {
  return Project != nullptr && Project->Weather ? Project->Weather->Kind : kWeatherNone;
}

void TAnimEngine::Prepare() {
  LastTick = FClock.GetTickCount();

  const bool hasPicture = Picture != nullptr && !Picture->Empty();
  Width = hasPicture ? Picture->Width() : 0;
  Height = hasPicture ? Picture->Height() : 0;
  const bool take = FTakePicture && hasPicture && Project != nullptr && Project->Picture.get() == Picture;
  // The frame is not cleared: Prepare overwrites it with the picture below.
  if (!take && (WaveFrame.Width() != Width || WaveFrame.Height() != Height)) WaveFrame.SetSizeNoClear(Width, Height);
  if ((WeatherKind() > 0 || HasObjects()) && FOutput == TFrameOutput::Composite) SizeComposite();
  FOutValid = false;

  if (FReseed)
    FReseed();
  else
    Randomize();

  Phase.fill(0);

  HasReflection = false;
  for (const TWaveParam* w : Waves) HasReflection = HasReflection || w->Reflection != 0;

  BuildAreaIndex();
  BuildJitterTables();
  // Rows the pass never writes are read from WaveFrame, which holds the picture.
  if (take)
    WaveFrame = std::exchange(*Project->Picture, TBitmap32());
  else if (hasPicture)
    std::memcpy(WaveFrame.Bits(), Picture->Bits(), Picture->PixelCount() * sizeof(uint32_t));
  BuildSourceCopy(WaveFrame);

  // Room for every rectangle a frame can cover: each flake or drop and each
  // object once, so that recording them never allocates.
  const size_t objects = Objects != nullptr ? static_cast<size_t>(Objects->SceneObjectCount()) : 0;
  FDirtyLast.Reset(static_cast<size_t>(kMaxWeatherParticles) + objects + 1, Width, Height);
  FDirtyNext.Reset(static_cast<size_t>(kMaxWeatherParticles) + objects + 1, Width, Height);

  if (Objects != nullptr) {
    for (int i = 0; i < Objects->SceneObjectCount(); ++i) {
      TSceneObject& object = Objects->SceneObject(i);
      object.SetDisplayRect(TRect{0, 0, Width, Height});
      object.SetPictureSize(Project->PictureWidth, Project->PictureHeight);
      object.Start();
    }
  }

  // The frame inside Prepare is never shown: it moves the phases, objects and
  // particles on as any frame does, but it composes no pixels and runs no wave
  // pass, so WaveFrame stays the picture (and a Composite what it held).
  const uint32_t elapsed = TicksSince(LastTick, FClock.GetTickCount());
  LastTick = FClock.GetTickCount();
  const TPixelView none(nullptr, Width, Width, Height);
  RenderInto(ComposesFrame() ? &none : nullptr, 0, elapsed, false);
  FOutValid = false;
}

void TAnimEngine::SizeComposite() {
  if (Composite.Width() == Width && Composite.Height() == Height) return;
  Composite.SetSize(Width, Height);
  FOutValid = false;
}

void TAnimEngine::SetFrameOutput(TFrameOutput output) {
  FOutput = output;
  FOutValid = false;
}

void TAnimEngine::BuildAreaIndex() {
  // One scan of the map, run by run: equal words give one area code, so a run
  // of one word is one stretch of AreaIndex, and an area run is one span. The
  // parts of the picture that a smaller map does not cover lie in no area; a
  // scaled map covers all of it, each row sampled into one row of words, and
  // rows sampled from the map row of the row above repeat that row.
  FirstRow.fill(kNoFirstRow);
  LastRow.fill(0);
  AreaIndex.resize(static_cast<size_t>(Width) * static_cast<size_t>(Height));
  FSpans.clear();
  FRowSpanStart.assign(static_cast<size_t>(Height) + 1, 0);
  const bool scaled = FAreaMapScaled && AreaMap != nullptr && !AreaMap->Empty() && Width > 0 && Height > 0;
  const int32_t mapW = scaled ? Width : AreaMap != nullptr ? std::min(AreaMap->Width(), Width) : 0;
  const int32_t mapH = scaled ? Height : AreaMap != nullptr ? std::min(AreaMap->Height(), Height) : 0;
  std::vector<int32_t> columns, rows;
  std::vector<uint32_t> sampled;
  if (scaled) {
    columns = NearestIndexes(AreaMap->Width(), Width);
    rows = NearestIndexes(AreaMap->Height(), Height);
    sampled.resize(static_cast<size_t>(Width));
  }
  for (int32_t y = 0; y < Height; ++y) {
    int8_t* row = AreaIndex.data() + static_cast<size_t>(y) * Width;
    const size_t rowStart = FSpans.size();
    if (scaled && y > 0 && rows[static_cast<size_t>(y)] == rows[static_cast<size_t>(y) - 1]) {
      std::memcpy(row, row - Width, static_cast<size_t>(Width));
      const size_t prevStart = static_cast<size_t>(FRowSpanStart[static_cast<size_t>(y) - 1]);
      for (size_t k = prevStart; k < rowStart; ++k) {
        const TSpan span = FSpans[k];
        LastRow[span.Record] = y;
        FSpans.push_back(span);
      }
      FRowSpanStart[static_cast<size_t>(y) + 1] = static_cast<int32_t>(FSpans.size());
      continue;
    }
    const int32_t covered = y < mapH ? mapW : 0;
    const uint32_t* map = nullptr;
    if (scaled) {
      const uint32_t* in = AreaMap->Row(rows[static_cast<size_t>(y)]);
      for (int32_t x = 0; x < Width; ++x) sampled[static_cast<size_t>(x)] = in[columns[static_cast<size_t>(x)]];
      map = sampled.data();
    } else if (covered > 0) {
      map = AreaMap->Row(y);
    }
    for (int32_t x = 0; x < covered;) {
      const uint32_t word = map[x];
      const int32_t end = RunEnd(map, x + 1, covered, word);
      const int r = AreaOfColor(word);
      std::memset(row + x, r - 1, static_cast<size_t>(end - x));
      if (r > 0) {
        FirstRow[r - 1] = std::min(FirstRow[r - 1], y);
        LastRow[r - 1] = y;
        // Each area code has one word, so a run of it is a whole span.
        FSpans.push_back(TSpan{x, end, r - 1});
      }
      x = end;
    }
    if (covered < Width) std::memset(row + covered, -1, static_cast<size_t>(Width - covered));
    // Grouped by record, each group still from left to right.
    std::stable_sort(FSpans.begin() + static_cast<std::ptrdiff_t>(rowStart), FSpans.end(),
                     [](const TSpan& a, const TSpan& b) { return a.Record < b.Record; });
    FRowSpanStart[static_cast<size_t>(y) + 1] = static_cast<int32_t>(FSpans.size());
  }
  // A record has at most (Width + 1) / 2 spans in a row, so no intersection
  // of two of its lists holds more than Width ranges.
  FRangeA.assign(static_cast<size_t>(Width) + 2, TRange{0, 0});
  FRangeB.assign(static_cast<size_t>(Width) + 2, TRange{0, 0});
  FRangeC.assign(static_cast<size_t>(Width) + 2, TRange{0, 0});
}

void TAnimEngine::BuildSourceCopy(const TBitmap32& picture) {
  // Every row some loop row may write, and the rows a reflecting area whose
  // first row is t mirrors: row y shows picture row 2t - y - 1 while that row
  // exists, so only rows t .. 2t - 1 change.
  int64_t top = Height, bottom = -1;
  for (int32_t y = 0; y < Height; ++y)
    if (FWriteRange[static_cast<size_t>(y)].X0 < FWriteRange[static_cast<size_t>(y)].X1) {
      top = std::min<int64_t>(top, y);
      bottom = y;
    }
  for (int r = 0; r < kAreaCodes && HasReflection; ++r) {
    if (Waves[r]->Reflection == 0 || FirstRow[r] > LastRow[r]) continue;
    const int64_t last = std::min<int64_t>(LastRow[r], 2 * int64_t{FirstRow[r]} - 1);
    if (last < FirstRow[r]) continue;
    top = std::min<int64_t>(top, FirstRow[r]);
    bottom = std::max(bottom, last);
  }
  if (bottom < top) {
    SourceTop = 0;
    SourceCopy = TBitmap32();
  } else {
    SourceTop = static_cast<int32_t>(top);
    const int32_t rows = static_cast<int32_t>(bottom - top + 1);
    if (SourceCopy.Width() != Width || SourceCopy.Height() != rows) SourceCopy.SetSizeNoClear(Width, rows);
    std::memcpy(SourceCopy.Bits(), picture.Row(SourceTop),
                static_cast<size_t>(rows) * static_cast<size_t>(Width) * sizeof(uint32_t));
    for (int32_t y = SourceTop; y <= bottom && HasReflection; ++y) {
      uint32_t* out = SourceCopy.Row(y - SourceTop);
      for (const TSpan* sp = FSpans.data() + FRowSpanStart[static_cast<size_t>(y)]; sp != RowSpansEnd(y); ++sp) {
        if (Waves[sp->Record]->Reflection == 0) continue;
        const int64_t m = 2 * int64_t{FirstRow[sp->Record]} - y - 1;
        if (m >= 0)
          std::memcpy(out + sp->X0, picture.Row(static_cast<int32_t>(m)) + sp->X0,
                      static_cast<size_t>(sp->X1 - sp->X0) * sizeof(uint32_t));
      }
    }
  }
  FSourceRow.resize(static_cast<size_t>(Height));
  for (int32_t y = 0; y < Height; ++y) {
    const bool copied = y >= SourceTop && y - SourceTop < SourceCopy.Height();
    FSourceRow[static_cast<size_t>(y)] = copied ? SourceCopy.Row(y - SourceTop) : WaveFrame.Row(y);
  }
}

TBitmap32 TAnimEngine::WaveSourcePicture() const {
  TBitmap32 out;
  if (Width == 0 || Height == 0) return out;
  out.SetSize(Width, Height);
  for (int32_t y = 0; y < Height; ++y)
    std::memcpy(out.Row(y), FSourceRow[static_cast<size_t>(y)], static_cast<size_t>(Width) * sizeof(uint32_t));
  return out;
}

void TAnimEngine::BuildJitterTables() {
  for (int i = 0; i < kWaveCount; ++i) {
    // A negative Jitter draws like 0: every column keeps its row.
    const int32_t jitter = Waves[i]->Jitter;
    JitterTable[i].resize(static_cast<size_t>(Width));
    for (int32_t x = 0; x < Width; ++x) JitterTable[i][static_cast<size_t>(x)] = Random(jitter);
    CountJitterRows(i);
  }
  BuildWriteRanges();
}

void TAnimEngine::SetJitterTable(int record, std::vector<int32_t> offsets) {
  JitterTable[record] = std::move(offsets);
  CountJitterRows(record);
  BuildWriteRanges();
  // More offsets may write rows above the copy's.
  BuildSourceCopy(*Picture);
  FOutValid = false;
}

void TAnimEngine::BuildWriteRanges() {
  // Loop row y of a record writes destination rows y - j for its offsets j,
  // at columns of the record's spans in row y (the top row also takes what
  // falls above it). So destination row d can change only within the spans
  // of rows d .. d + J, J the record's largest offset. Beyond 64 offsets the
  // record's columns over all its rows stand for each row's.
  FWriteRange.assign(static_cast<size_t>(Height), TRange{Width, 0});
  FWriteLag = 0;
  for (int r = 0; r < kWaveCount; ++r) {
    if (FirstRow[r] > LastRow[r]) continue;
    const int64_t lag = std::min<int64_t>(FJitterRows[r] - 1, Height);
    FWriteLag = std::max(FWriteLag, lag);
    TRange all{Width, 0};
    for (int32_t y = FirstRow[r]; y <= LastRow[r]; ++y) {
      TRange row{Width, 0};
      for (const TSpan* sp = RecordSpans(y, r); sp != RowSpansEnd(y) && sp->Record == r; ++sp) {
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
    for (int64_t d = std::max<int64_t>(0, FirstRow[r] - lag); d <= LastRow[r]; ++d) {
      TRange& w = FWriteRange[static_cast<size_t>(d)];
      w = TRange{std::min(w.X0, all.X0), std::max(w.X1, all.X1)};
    }
  }
}

void TAnimEngine::CountJitterRows(int record) {
  // How many rows the record's columns spread over, from the very values the
  // pass uses; a record without an area never needs the jittered pass.
  int32_t most = 0;
  if (FirstRow[record] <= LastRow[record])
    for (int32_t j : JitterTable[record]) most = std::max(most, j);
  FJitterRows[record] = static_cast<int64_t>(most) + 1;
}

const TAnimEngine::TSpan* TAnimEngine::RecordSpans(int32_t y, int32_t record) const {
  const TSpan* p = FSpans.data() + FRowSpanStart[static_cast<size_t>(y)];
  const TSpan* end = RowSpansEnd(y);
  while (p != end && p->Record != record) ++p;
  return p;
}

namespace {

// Intersects two sorted lists of disjoint ranges into out; returns the count.
size_t IntersectRanges(const TAnimEngine::TRange* a, size_t na, const TAnimEngine::TRange* b, size_t nb,
                       TAnimEngine::TRange* out) {
  size_t i = 0, k = 0, n = 0;
  while (i < na && k < nb) {
    const int64_t lo = std::max(a[i].X0, b[k].X0);
    const int64_t hi = std::min(a[i].X1, b[k].X1);
    if (lo < hi) out[n++] = TAnimEngine::TRange{lo, hi};
    if (a[i].X1 < b[k].X1)
      ++i;
    else
      ++k;
  }
  return n;
}

}  // namespace

size_t TAnimEngine::SafeRanges(int32_t y, int32_t record, const TSpan* group, const TSpan* groupEnd, int64_t rows,
                               int64_t v, int64_t h, const TRange*& ranges) {
  // For offset j the destination row is d = y - j and the source row
  // s = d + v, both clamped. A column x of the group whose source column x + h
  // lies in the area on d and on s for every offset passes the test whatever
  // its offset: intersect the group with the area's span lists of those rows,
  // shifted by -h. Row y's own list is the group itself.
  const int64_t last = Height - 1;
  TRange* cur = FRangeA.data();
  TRange* out = FRangeB.data();
  TRange* shifted = FRangeC.data();
  size_t n = 0;
  for (const TSpan* sp = group; sp != groupEnd; ++sp) cur[n++] = TRange{sp->X0, sp->X1};
  auto intersectRow = [&](int64_t row) {
    size_t ns = 0;
    for (const TSpan* p = RecordSpans(static_cast<int32_t>(row), record);
         p != RowSpansEnd(static_cast<int32_t>(row)) && p->Record == record; ++p)
      shifted[ns++] = TRange{p->X0 - h, p->X1 - h};
    n = IntersectRanges(cur, n, shifted, ns, out);
    std::swap(cur, out);
  };
  for (int64_t j = 0; j < rows; ++j) {
    const int64_t d = Clamp64(y - j, 0, last), s = Clamp64(y - j + v, 0, last);
    FJitterRow[static_cast<size_t>(j)] = TJitterRow{d * Width, s * Width, FSourceRow[static_cast<size_t>(s)]};
    if (d != y || h != 0) intersectRow(d);
    if (s != d) intersectRow(s);
  }
  ranges = cur;
  return n;
}

void TAnimEngine::WavePass() { WavePassRows(nullptr); }

void TAnimEngine::SyncRow(const TPixelView& out, int32_t y) const {
  if (y >= out.Height) return;
  const TRange& w = FWriteRange[static_cast<size_t>(y)];
  const int64_t x1 = std::min<int64_t>(w.X1, out.Width);
  if (w.X0 < x1)
    std::memcpy(out.Row(y) + w.X0, WaveFrame.Row(y) + w.X0, static_cast<size_t>(x1 - w.X0) * sizeof(uint32_t));
}

void TAnimEngine::WavePassRows(const TPixelView* sync) {
  if (Width == 0 || Height == 0) return;

  std::array<TWaveState, kWaveCount> state;
  for (int i = 0; i < kWaveCount; ++i) {
    const TWaveParam& w = *Waves[i];
    TWaveState& s = state[i];
    s.A = w.Amplitude;
    // A Period of 0 would divide by zero; such a record leaves its area still.
    const double freq = w.Period != 0 ? w.WaveCount / (360.0 / w.Period) : 0.0;
    s.F = freq;
    if (w.Perspective != 0) {
      s.A = 0;
      const int32_t d = LastRow[i] - FirstRow[i];
      s.AStep = d != 0 ? static_cast<double>(w.Amplitude) / d : static_cast<double>(w.Amplitude);
      s.FStep = d != 0 ? freq / d : freq;
    }
  }

  uint32_t* dst = WaveFrame.Bits();
  const int8_t* area = AreaIndex.data();
  const size_t stride = static_cast<size_t>(Width);

  for (int32_t y = 0; y < Height; ++y) {
    for (int i = 0; i < kWaveCount; ++i) {
      if (y < FirstRow[i] || y > LastRow[i]) continue;
      const TWaveParam& w = *Waves[i];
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
          RoundHalfEven(static_cast<double>(Height - y) * s.F * 360.0 / Height + static_cast<double>(Phase[i]));
      // Period -1 would overflow the remainder of the smallest angle; every
      // remainder by it is 0 anyway.
      const int64_t inPeriod = w.Period == -1 ? 0 : angle % w.Period;
      const int64_t kv = (inPeriod % 360 < 0) ? -(inPeriod % 360) : inPeriod % 360;
      const int64_t kh = (angle % 360 < 0) ? -(angle % 360) : angle % 360;
      FShift[i] = TRowShift{RoundHalfEven(s.A * CosTable[static_cast<size_t>(kv)]),
                            RoundHalfEven(s.A * CosTable[static_cast<size_t>(kh)])};
    }

    const TSpan* spans = FSpans.data() + FRowSpanStart[static_cast<size_t>(y)];
    const TSpan* spansEnd = FSpans.data() + FRowSpanStart[static_cast<size_t>(y) + 1];
    for (const TSpan* group = spans; group != spansEnd;) {
      const int32_t record = group->Record;
      const TSpan* groupEnd = group;
      while (groupEnd != spansEnd && groupEnd->Record == record) ++groupEnd;
      const TWaveParam& w = *Waves[record];
      const int64_t v = w.Vertical != 0 ? FShift[record].V : 0;
      const int64_t h = w.Horizontal != 0 ? FShift[record].H : 0;

      if (FJitterRows[record] > 1) {
        JitteredPass(y, record, group, groupEnd, v, h);
        group = groupEnd;
        continue;
      }

      // Without jitter every pixel of the group lands in row y, so whole runs
      // pass the same-area test together and are copied whole. Where x + h
      // falls off the picture, c is clamped to the edge column and the run
      // takes that one pixel.
      const TRange* cur = nullptr;
      const size_t n = SafeRanges(y, record, group, groupEnd, 1, v, h, cur);
      const int64_t sourceRow = FJitterRow[0].S;  // offset of row clamp(y + v)
      const uint32_t* srcRow = FJitterRow[0].Src;
      uint32_t* dstRow = dst + static_cast<size_t>(y) * stride;
      const int64_t lo = std::max<int64_t>(0, -h), hi = std::min<int64_t>(Width, Width - h);
      for (size_t k = 0; k < n; ++k) {
        const int64_t x0 = std::max(cur[k].X0, lo), x1 = std::min(cur[k].X1, hi);
        if (x0 < x1) std::memcpy(dstRow + x0, srcRow + x0 + h, static_cast<size_t>(x1 - x0) * sizeof(uint32_t));
      }
      if (h != 0) {
        const int32_t edge = h < 0 ? 0 : Width - 1;
        const int64_t e0 = h < 0 ? 0 : std::max<int64_t>(0, Width - h);
        const int64_t e1 = h < 0 ? std::min<int64_t>(Width, -h) : Width;
        if (e0 < e1 && area[static_cast<size_t>(y) * stride + edge] == record && area[sourceRow + edge] == record) {
          for (const TSpan* sp = group; sp != groupEnd; ++sp) {
            const int64_t x0 = std::max<int64_t>(sp->X0, e0), x1 = std::min<int64_t>(sp->X1, e1);
            for (int64_t x = x0; x < x1; ++x) dstRow[x] = srcRow[edge];
          }
        }
      }
      group = groupEnd;
    }
    // Destination row y - lag is final: no later loop row writes it.
    if (sync != nullptr && y >= FWriteLag) SyncRow(*sync, static_cast<int32_t>(y - FWriteLag));
  }
  if (sync != nullptr)
    for (int64_t d = std::max<int64_t>(0, Height - FWriteLag); d < Height; ++d) SyncRow(*sync, static_cast<int32_t>(d));
}

namespace {

#if defined(__x86_64__) || defined(__i386__)
// The same blend eight columns at a time, on processors that have AVX2; the
// choice is made once per process.
__attribute__((target("avx2"))) int64_t SafeRunAvx2(const TAnimEngine::TJitterRow* table, const int32_t* jitter,
                                                    int64_t rows, uint32_t* dst, int64_t x0, int64_t x1, int64_t h) {
  const int64_t end = x0 + (x1 - x0) / 8 * 8;
  for (int32_t j = 0; j < rows; ++j) {
    const __m256i want = _mm256_set1_epi32(j);
    uint32_t* d = dst + table[j].D;
    const uint32_t* s = table[j].Src;  // read at x + h, within the row
    for (int64_t x = x0; x < end; x += 8) {
      const __m256i mask = _mm256_cmpeq_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(jitter + x)), want);
      __m256i* to = reinterpret_cast<__m256i*>(d + x);
      _mm256_storeu_si256(to,
                          _mm256_blendv_epi8(_mm256_loadu_si256(to),
                                             _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + (x + h))), mask));
    }
  }
  return end;
}

#endif

TVectorLevel BestVectorLevel() {
#if defined(__x86_64__) || defined(__i386__)
  if (__builtin_cpu_supports("avx2")) return TVectorLevel::Avx2;
#endif
#if defined(__SSE2__)
  return TVectorLevel::Sse2;
#else
  return TVectorLevel::Scalar;
#endif
}

std::atomic<TVectorLevel> gVectorLevel{BestVectorLevel()};

}  // namespace

void SetVectorLevel(TVectorLevel level) { gVectorLevel.store(std::min(level, BestVectorLevel())); }
TVectorLevel VectorLevel() { return gVectorLevel.load(); }

void TAnimEngine::SafeRun(const int32_t* jitter, int64_t rows, uint32_t* dst, int64_t x0, int64_t x1, int64_t h) const {
  int64_t x = x0;
  // With few offsets, several columns at a time: for each offset in turn, the
  // columns that have it take their source pixels along the whole run, the
  // others keep what the destination row holds. Every load and store is
  // contiguous. Each column has one offset, so the order of the offsets does
  // not matter; each offset's row is read after the previous one's stores, so
  // rows that coincide at the top edge stay right.
  const TVectorLevel level = gVectorLevel.load(std::memory_order_relaxed);
  if (rows <= 4 && level != TVectorLevel::Scalar) {
#if defined(__x86_64__) || defined(__i386__)
    if (level == TVectorLevel::Avx2) x = SafeRunAvx2(FJitterRow.data(), jitter, rows, dst, x, x1, h);
#endif
#if defined(__SSE2__)
    const int64_t end = x + (x1 - x) / 4 * 4;
    for (int32_t j = 0; j < rows; ++j) {
      const __m128i want = _mm_set1_epi32(j);
      uint32_t* d = dst + FJitterRow[static_cast<size_t>(j)].D;
      const uint32_t* s = FJitterRow[static_cast<size_t>(j)].Src;
      for (int64_t k = x; k < end; k += 4) {
        const __m128i mask = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(jitter + k)), want);
        __m128i* to = reinterpret_cast<__m128i*>(d + k);
        const __m128i from = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + (k + h)));
        _mm_storeu_si128(to, _mm_or_si128(_mm_and_si128(mask, from), _mm_andnot_si128(mask, _mm_loadu_si128(to))));
      }
    }
    x = end;
#endif
  }
  for (; x < x1; ++x) {
    const TJitterRow& r = FJitterRow[static_cast<size_t>(jitter[x])];
    dst[r.D + x] = r.Src[x + h];
  }
}

void TAnimEngine::JitteredPass(int32_t y, int32_t record, const TSpan* group, const TSpan* groupEnd, int64_t v,
                               int64_t h) {
  const int32_t* jitter = JitterTable[record].data();
  uint32_t* dst = WaveFrame.Bits();
  const int8_t* area = AreaIndex.data();
  const int64_t last = Height - 1;

  // The general form: every column its own destination row d and source row s,
  // the source column clamped to the picture.
  auto pixels = [&](int64_t x0, int64_t x1) {
    for (int64_t x = x0; x < x1; ++x) {
      const int64_t row = y - static_cast<int64_t>(jitter[x]);
      const int64_t sRow = Clamp64(row + v, 0, last);
      const int64_t d = Clamp64(row, 0, last) * Width, s = sRow * Width;
      const int64_t c = Clamp64(x + h, 0, Width - 1);
      if (area[d + c] == record && area[s + c] == record) dst[d + x] = FSourceRow[static_cast<size_t>(sRow)][c];
    }
  };
  if (FJitterRows[record] > static_cast<int64_t>(FJitterRow.size())) {
    for (const TSpan* sp = group; sp != groupEnd; ++sp) pixels(sp->X0, sp->X1);
    return;
  }

  // A few offsets only: the safe runs are copied without looking at the area
  // index; the rest of the group (area borders, clamped columns) is tested
  // pixel by pixel.
  const int64_t rows = FJitterRows[record];
  const TRange* cur = nullptr;
  const size_t n = SafeRanges(y, record, group, groupEnd, rows, v, h, cur);
  const int64_t lo = std::max<int64_t>(0, -h), hi = std::min<int64_t>(Width, Width - h);

  size_t k = 0;
  for (const TSpan* sp = group; sp != groupEnd; ++sp) {
    int64_t pos = sp->X0;
    for (; k < n && cur[k].X0 < sp->X1; ++k) {
      const int64_t x0 = std::max(cur[k].X0, lo), x1 = std::min(cur[k].X1, hi);
      if (x0 >= x1) continue;
      pixels(pos, x0);
      SafeRun(jitter, rows, dst, x0, x1, h);
      pos = x1;
    }
    pixels(pos, sp->X1);
  }
}

void TAnimEngine::StartScene(TProject& project, TWeatherChoice weather) {
  SetProject(project);
  Prepare();
  SetWeather(weather == TWeatherChoice::AsScene ? WeatherKind() > 0 : weather == TWeatherChoice::On);
}

void TAnimEngine::SetWeather(bool on) {
  WeatherOn = on;
  Snow.reset();
  Rain.reset();
  if (!on) return;
  // The composite is shown from now on. Prepare sized it only for a weather
  // Kind above 0 or for objects; switched on for any other project it would
  // stay empty and every frame would be blank, so it takes the frame's size.
  if (FOutput == TFrameOutput::Composite && (Composite.Width() != Width || Composite.Height() != Height)) {
    SizeComposite();
    const TPixelView composite(Composite);
    for (int32_t y = 0; y < Height; ++y)
      std::memcpy(composite.Row(y), WaveFrame.Row(y), static_cast<size_t>(Width) * sizeof(uint32_t));
  }
  // Particles are placed over the frame's size. Lent rows are known only
  // frame by frame, so until then the particles see a view of that size
  // without pixels, which nothing is drawn into.
  const int32_t kind = WeatherKind();
  const int32_t count = Project->Weather->Count;
  if (kind == kWeatherSnow) {
    Snow = std::make_unique<TSnow>();
    if (FOutput == TFrameOutput::Composite)
      Snow->SetTarget(&Composite);
    else
      Snow->SetTarget(TPixelView(nullptr, Width, Width, Height));
    Snow->SetCount(count);
    Snow->Init();
  } else if (kind == kWeatherRain) {
    Rain = std::make_unique<TRain>();
    if (FOutput == TFrameOutput::Composite)
      Rain->SetTarget(&Composite);
    else
      Rain->SetTarget(TPixelView(nullptr, Width, Width, Height));
    Rain->SetCount(count);
    Rain->Init();
  }
}

void TAnimEngine::RenderFrame() {
  const uint32_t elapsed = TicksSince(LastTick, FClock.GetTickCount());
  LastTick = FClock.GetTickCount();
  if (!ComposesFrame()) {
    RenderInto(nullptr, 0, elapsed);
    return;
  }
  // With lent rows the Composite is sized only when a frame is asked of it. In
  // the other case, one sized for an earlier picture is composed over what
  // both share.
  if (FOutput == TFrameOutput::LentTarget) SizeComposite();
  const TPixelView composite(Composite);
  RenderInto(&composite, 0, elapsed);
}

void TAnimEngine::RenderFrameTo(const TPixelView& target, uint64_t generation) {
  const uint32_t elapsed = TicksSince(LastTick, FClock.GetTickCount());
  LastTick = FClock.GetTickCount();
  RenderInto(&target, generation, elapsed);
}

void TAnimEngine::RenderInto(const TPixelView* out, uint64_t generation, uint32_t elapsed, bool wavePass) {
  // out still holds the last frame composed into it unless anything else
  // changed it or WaveFrame since: then only the rows the wave pass may
  // change and what objects and particles covered need composing again.
  const bool inSync = out != nullptr && !out->Empty() && FOutValid && *out == FOutView && generation == FOutGeneration;
  FOutValid = false;

  if (wavePass) WavePassRows(inSync ? out : nullptr);

  for (int i = 0; i < kWaveCount; ++i) {
    const TWaveParam& w = *Waves[i];
    const int64_t step =
        RoundHalfEven(static_cast<double>(static_cast<int64_t>(w.Speed) * elapsed) / 50.0 * SpeedPercent / 100.0);
    // Phases wrap around in 32 bits.
    const uint32_t phase = static_cast<uint32_t>(Phase[i]);
    Phase[i] = static_cast<int32_t>(w.Direction != 0 ? phase + static_cast<uint32_t>(step)
                                                     : phase - static_cast<uint32_t>(step));
  }

  if (out == nullptr) return;  // WaveFrame is the frame
  // An opaque copy at (0, 0), clipped to what out and WaveFrame share (a
  // Prepare for a new picture may follow a SetWeather of an old one).
  const TRect all{0, 0, std::min(out->Width, Width), std::min(out->Height, Height)};
  if (out->Empty()) {
    // Rows without pixels (the frame inside Prepare, for lent rows): the
    // objects are still asked and the particles still move.
  } else if (!inSync || FDirtyLast.All()) {
    CopyRect(*out, all);
  } else {
    for (const TRect& r : FDirtyLast) CopyRect(*out, r);
  }
  FDirtyNext.Clear();
  DrawObjects(*out);
  if (WeatherOn) StepWeather(elapsed, *out);
  std::swap(FDirtyLast, FDirtyNext);
  FOutView = *out;
  FOutGeneration = generation;
  FOutValid = true;
}

void TAnimEngine::CopyRect(const TPixelView& out, const TRect& r) const {
  const int32_t right = std::min({r.Right, out.Width, Width}), bottom = std::min({r.Bottom, out.Height, Height});
  if (r.Left >= right) return;
  const size_t n = static_cast<size_t>(right - r.Left);
  for (int32_t y = r.Top; y < bottom; ++y) {
    const uint32_t* from = WaveFrame.Row(y) + r.Left;
    uint32_t* to = out.Row(y) + r.Left;
    // Flakes and drops are a few pixels wide: a plain loop beats a call.
    if (n <= 8)
      for (size_t i = 0; i < n; ++i) to[i] = from[i];
    else
      std::memcpy(to, from, n * sizeof(uint32_t));
  }
}

void TAnimEngine::DrawObjects(const TPixelView& out) {
  if (Objects == nullptr) return;
  for (int i = 0; i < Objects->SceneObjectCount(); ++i) {
    Objects->SceneObject(i).GetDrawState(FDrawState);
    if (FDrawState.Visible && !out.Empty()) {
      DrawSceneObject(out, FDrawState);
      const TRect& r = FDrawState.FrameRect;
      FDirtyNext.Add(r.Left, r.Top, r.Right, r.Bottom);
    }
    FDrawState.Picture.reset();
  }
}

void TAnimEngine::StepWeather(uint32_t elapsed, const TPixelView& out) {
  const TWeatherParam& weather = *Project->Weather;
  const int32_t ms = static_cast<int32_t>(std::min<uint32_t>(elapsed, INT32_MAX));
  // Particles keep the Composite as their target; rows lent by the caller are
  // theirs for this step only, and then only the frame's size stays.
  const bool lent = out.Pixels == nullptr || out.Pixels != Composite.Bits();
  auto step = [&](auto& particles) {
    particles.Dirty = &FDirtyNext;
    if (lent) particles.SetTarget(out);
    particles.Step();
    if (lent && FOutput == TFrameOutput::Composite)
      particles.SetTarget(&Composite);
    else if (lent)
      particles.SetTarget(TPixelView(nullptr, Width, Width, Height));
    particles.Dirty = nullptr;
  };
  if (weather.Kind == kWeatherSnow && Snow) {
    Snow->Elapsed = ms;
    Snow->SpeedPercent = SpeedPercent;
    Snow->SpeedIndex = weather.Speed;
    Snow->Opacity = weather.Opacity;
    step(*Snow);
  } else if (weather.Kind == kWeatherRain && Rain) {
    Rain->Elapsed = ms;
    Rain->SpeedPercent = SpeedPercent;
    Rain->SpeedIndex = weather.Speed;
    Rain->Length = weather.Length;
    Rain->Opacity = weather.Opacity;
    // Only the cosine of the angle is used, so the angle is kept within a turn.
    Rain->DropAngle = static_cast<int32_t>((180 - static_cast<int64_t>(weather.Angle)) % 360);
    step(*Rain);
  }
}

TBitmap32& TAnimEngine::OutputBitmap() { return ComposesFrame() ? Composite : WaveFrame; }

}  // namespace veldra
