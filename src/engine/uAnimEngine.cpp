#include "engine/uAnimEngine.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "core/uMath.h"
#include "core/uRandom.h"
#include "engine/uRain.h"
#include "engine/uSceneObjects.h"
#include "engine/uSnow.h"
#include "package/uQVProject.h"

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
  WaveFrame.SetSize(Width, Height);
  if (WeatherKind() > 0 || HasObjects()) Composite.SetSize(Width, Height);

  if (FReseed)
    FReseed();
  else
    Randomize();

  Phase.fill(0);

  HasReflection = false;
  for (const TWaveParam* w : Waves) HasReflection = HasReflection || w->Reflection != 0;
  if (HasReflection) {
    ReflectionCopy.SetSize(Width, Height);
    if (hasPicture) std::memcpy(ReflectionCopy.Bits(), Picture->Bits(), Picture->PixelCount() * sizeof(uint32_t));
    BuildReflection();
  }

  BuildAreaIndex();
  BuildJitterTables();

  if (Objects != nullptr) {
    for (int i = 0; i < Objects->SceneObjectCount(); ++i) {
      TSceneObject& object = Objects->SceneObject(i);
      object.SetDisplayRect(TRect{0, 0, Width, Height});
      object.SetPictureSize(Project->PictureWidth, Project->PictureHeight);
      object.Start();
    }
  }

  RenderFrame();

  if (hasPicture) std::memcpy(WaveFrame.Bits(), Picture->Bits(), Picture->PixelCount() * sizeof(uint32_t));
}

// The area code of a map pixel; the parts of the picture that a smaller map
// does not cover lie in no area.
static int MapAreaAt(const TBitmap32* map, int32_t x, int32_t y) {
  if (map == nullptr || x >= map->Width() || y >= map->Height()) return 0;
  return AreaOfColor(map->Pixel(x, y));
}

void TAnimEngine::BuildReflection() {
  std::array<int32_t, kAreaCodes> topRow;
  topRow.fill(-1);
  for (int32_t y = 0; y < Height; ++y) {
    for (int32_t x = 0; x < Width; ++x) {
      const int r = MapAreaAt(AreaMap, x, y);
      if (r == 0 || Waves[r - 1]->Reflection == 0) continue;
      if (topRow[r - 1] == -1) topRow[r - 1] = y;
      const int32_t m = 2 * topRow[r - 1] - y - 1;
      if (m >= 0) ReflectionCopy.SetPixel(x, y, Picture->Pixel(x, m));
    }
  }
}

void TAnimEngine::BuildAreaIndex() {
  FirstRow.fill(kNoFirstRow);
  LastRow.fill(0);
  AreaIndex.assign(static_cast<size_t>(Width) * static_cast<size_t>(Height), -1);
  for (int32_t y = 0; y < Height; ++y) {
    int16_t* row = AreaIndex.data() + static_cast<size_t>(y) * Width;
    for (int32_t x = 0; x < Width; ++x) {
      const int r = MapAreaAt(AreaMap, x, y);
      if (r > 0) {
        if (y <= FirstRow[r - 1]) FirstRow[r - 1] = y;
        if (y >= LastRow[r - 1]) LastRow[r - 1] = y;
      }
      row[x] = static_cast<int16_t>(r - 1);
    }
  }
  BuildSpans();
}

void TAnimEngine::BuildSpans() {
  FSpans.clear();
  FRowSpanStart.assign(static_cast<size_t>(Height) + 1, 0);
  for (int32_t y = 0; y < Height; ++y) {
    const int16_t* row = AreaIndex.data() + static_cast<size_t>(y) * Width;
    const size_t rowStart = FSpans.size();
    for (int32_t x = 0; x < Width;) {
      const int16_t r = row[x];
      int32_t end = x + 1;
      while (end < Width && row[end] == r) ++end;
      if (r >= 0) FSpans.push_back(TSpan{x, end, r});
      x = end;
    }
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

void TAnimEngine::BuildJitterTables() {
  for (int i = 0; i < kWaveCount; ++i) {
    // A negative Jitter draws like 0: every column keeps its row.
    const int32_t jitter = Waves[i]->Jitter;
    JitterTable[i].resize(static_cast<size_t>(Width));
    for (int32_t x = 0; x < Width; ++x) JitterTable[i][static_cast<size_t>(x)] = Random(jitter);
    CountJitterRows(i);
  }
}

void TAnimEngine::SetJitterTable(int record, std::vector<int32_t> offsets) {
  JitterTable[record] = std::move(offsets);
  CountJitterRows(record);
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
    FJitterRow[static_cast<size_t>(j)] = TJitterRow{d * Width, s * Width};
    if (d != y || h != 0) intersectRow(d);
    if (s != d) intersectRow(s);
  }
  ranges = cur;
  return n;
}

void TAnimEngine::WavePass() {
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

  const TBitmap32& source = WaveSource();
  const uint32_t* src = source.Bits();
  uint32_t* dst = WaveFrame.Bits();
  const int16_t* area = AreaIndex.data();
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
      const uint32_t* srcRow = src + sourceRow;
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
  }
}

namespace {

#if defined(__x86_64__) || defined(__i386__)
// The same blend eight columns at a time, on processors that have AVX2; the
// choice is made once per process.
__attribute__((target("avx2"))) int64_t SafeRunAvx2(const TAnimEngine::TJitterRow* table, const int32_t* jitter,
                                                    int64_t rows, const uint32_t* src, uint32_t* dst, int64_t x,
                                                    int64_t x1, int64_t h) {
  for (; x + 8 <= x1; x += 8) {
    const __m256i offsets = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(jitter + x));
    for (int32_t j = 0; j < rows; ++j) {
      const __m256i mask = _mm256_cmpeq_epi32(offsets, _mm256_set1_epi32(j));
      if (_mm256_movemask_epi8(mask) == 0) continue;
      __m256i* d = reinterpret_cast<__m256i*>(dst + table[j].D + x);
      const __m256i* s = reinterpret_cast<const __m256i*>(src + table[j].S + x + h);
      _mm256_storeu_si256(d, _mm256_blendv_epi8(_mm256_loadu_si256(d), _mm256_loadu_si256(s), mask));
    }
  }
  return x;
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

void TAnimEngine::SafeRun(const int32_t* jitter, int64_t rows, const uint32_t* src, uint32_t* dst, int64_t x0,
                          int64_t x1, int64_t h) const {
  int64_t x = x0;
  // With few offsets, several columns at a time: for each offset the columns
  // that have it take their source pixels, the others keep what the
  // destination row holds. Every load and store is contiguous; each offset's
  // row is read again after the previous one's store, so rows that coincide at
  // the top edge stay right.
  const TVectorLevel level = gVectorLevel.load(std::memory_order_relaxed);
  if (rows <= 4 && level != TVectorLevel::Scalar) {
#if defined(__x86_64__) || defined(__i386__)
    if (level == TVectorLevel::Avx2) x = SafeRunAvx2(FJitterRow.data(), jitter, rows, src, dst, x, x1, h);
#endif
#if defined(__SSE2__)
    for (; x + 4 <= x1; x += 4) {
      const __m128i offsets = _mm_loadu_si128(reinterpret_cast<const __m128i*>(jitter + x));
      for (int32_t j = 0; j < rows; ++j) {
        const __m128i mask = _mm_cmpeq_epi32(offsets, _mm_set1_epi32(j));
        if (_mm_movemask_epi8(mask) == 0) continue;
        __m128i* d = reinterpret_cast<__m128i*>(dst + FJitterRow[static_cast<size_t>(j)].D + x);
        const __m128i* s = reinterpret_cast<const __m128i*>(src + FJitterRow[static_cast<size_t>(j)].S + x + h);
        const __m128i old = _mm_loadu_si128(d);
        _mm_storeu_si128(d, _mm_or_si128(_mm_and_si128(mask, _mm_loadu_si128(s)), _mm_andnot_si128(mask, old)));
      }
    }
#endif
  }
  for (; x < x1; ++x) {
    const TJitterRow& r = FJitterRow[static_cast<size_t>(jitter[x])];
    dst[r.D + x] = src[r.S + x + h];
  }
}

void TAnimEngine::JitteredPass(int32_t y, int32_t record, const TSpan* group, const TSpan* groupEnd, int64_t v,
                               int64_t h) {
  const int32_t* jitter = JitterTable[record].data();
  const uint32_t* src = WaveSource().Bits();
  uint32_t* dst = WaveFrame.Bits();
  const int16_t* area = AreaIndex.data();
  const int64_t last = Height - 1;

  // The general form: every column its own destination row d and source row s,
  // the source column clamped to the picture.
  auto pixels = [&](int64_t x0, int64_t x1) {
    for (int64_t x = x0; x < x1; ++x) {
      const int64_t row = y - static_cast<int64_t>(jitter[x]);
      const int64_t d = Clamp64(row, 0, last) * Width, s = Clamp64(row + v, 0, last) * Width;
      const int64_t c = Clamp64(x + h, 0, Width - 1);
      if (area[d + c] == record && area[s + c] == record) dst[d + x] = src[s + c];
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
      SafeRun(jitter, rows, src, dst, x0, x1, h);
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
  if (Composite.Width() != WaveFrame.Width() || Composite.Height() != WaveFrame.Height()) {
    Composite.SetSize(WaveFrame.Width(), WaveFrame.Height());
    CopyToComposite();
  }
  const int32_t kind = WeatherKind();
  const int32_t count = Project->Weather->Count;
  if (kind == kWeatherSnow) {
    Snow = std::make_unique<TSnow>();
    Snow->SetTarget(&Composite);
    Snow->SetCount(count);
    Snow->Init();
  } else if (kind == kWeatherRain) {
    Rain = std::make_unique<TRain>();
    Rain->SetTarget(&Composite);
    Rain->SetCount(count);
    Rain->Init();
  }
}

void TAnimEngine::RenderFrame() {
  const uint32_t elapsed = TicksSince(LastTick, FClock.GetTickCount());
  LastTick = FClock.GetTickCount();

  WavePass();

  for (int i = 0; i < kWaveCount; ++i) {
    const TWaveParam& w = *Waves[i];
    const int64_t step =
        RoundHalfEven(static_cast<double>(static_cast<int64_t>(w.Speed) * elapsed) / 50.0 * SpeedPercent / 100.0);
    // Phases wrap around in 32 bits.
    const uint32_t phase = static_cast<uint32_t>(Phase[i]);
    Phase[i] = static_cast<int32_t>(w.Direction != 0 ? phase + static_cast<uint32_t>(step)
                                                     : phase - static_cast<uint32_t>(step));
  }

  if (WeatherOn || HasObjects()) {
    CopyToComposite();
    DrawObjects();
  }
  if (WeatherOn) StepWeather(elapsed);
}

void TAnimEngine::CopyToComposite() {
  // An opaque copy at (0, 0), clipped to the smaller of the two sizes (a
  // Prepare for a new picture may follow a SetWeather of an old one).
  const int32_t w = std::min(Composite.Width(), WaveFrame.Width());
  const int32_t h = std::min(Composite.Height(), WaveFrame.Height());
  for (int32_t y = 0; y < h; ++y)
    std::memcpy(Composite.Row(y), WaveFrame.Row(y), static_cast<size_t>(w) * sizeof(uint32_t));
}

void TAnimEngine::DrawObjects() {
  if (Objects == nullptr) return;
  for (int i = 0; i < Objects->SceneObjectCount(); ++i) {
    Objects->SceneObject(i).GetDrawState(FDrawState);
    if (FDrawState.Visible) DrawSceneObject(Composite, FDrawState);
    FDrawState.Picture.reset();
  }
}

void TAnimEngine::StepWeather(uint32_t elapsed) {
  const TWeatherParam& weather = *Project->Weather;
  const int32_t ms = static_cast<int32_t>(std::min<uint32_t>(elapsed, INT32_MAX));
  if (weather.Kind == kWeatherSnow && Snow) {
    Snow->Elapsed = ms;
    Snow->SpeedPercent = SpeedPercent;
    Snow->SpeedIndex = weather.Speed;
    Snow->Opacity = weather.Opacity;
    Snow->Step();
  } else if (weather.Kind == kWeatherRain && Rain) {
    Rain->Elapsed = ms;
    Rain->SpeedPercent = SpeedPercent;
    Rain->SpeedIndex = weather.Speed;
    Rain->Length = weather.Length;
    Rain->Opacity = weather.Opacity;
    // Only the cosine of the angle is used, so the angle is kept within a turn.
    Rain->DropAngle = static_cast<int32_t>((180 - static_cast<int64_t>(weather.Angle)) % 360);
    Rain->Step();
  }
}

TBitmap32& TAnimEngine::OutputBitmap() { return WeatherOn || HasObjects() ? Composite : WaveFrame; }

}  // namespace veldra
