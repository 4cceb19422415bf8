// The jittered run copy in its three forms, and the choice between them.
#include "engine/uWaveKernels.h"

#include <algorithm>
#include <atomic>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace veldra {
namespace {

#if defined(__x86_64__) || defined(__i386__)
// The same blend eight columns at a time, on processors that have AVX2; the
// choice is made once per process.
__attribute__((target("avx2"))) int64_t CopyRunAvx2(const TJitterRow* table, const int32_t* jitter, int64_t rows,
                                                    uint32_t* dst, int64_t x0, int64_t x1, int64_t h) {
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

void CopyJitteredRun(const TJitterRow* table, const int32_t* jitter, int64_t rows, uint32_t* dst, int64_t x0,
                     int64_t x1, int64_t h) {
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
    if (level == TVectorLevel::Avx2) x = CopyRunAvx2(table, jitter, rows, dst, x, x1, h);
#endif
#if defined(__SSE2__)
    const int64_t end = x + (x1 - x) / 4 * 4;
    for (int32_t j = 0; j < rows; ++j) {
      const __m128i want = _mm_set1_epi32(j);
      uint32_t* d = dst + table[j].D;
      const uint32_t* s = table[j].Src;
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
    const TJitterRow& r = table[jitter[x]];
    dst[r.D + x] = r.Src[x + h];
  }
}

}  // namespace veldra
