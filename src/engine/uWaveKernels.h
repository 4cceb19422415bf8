// The wave pass's innermost copy, in scalar, SSE2 and AVX2 forms: the columns
// of a jittered run that pass the same-area test whatever their offset, each
// taken from its offset's rows. Its plain counterpart, pixel by pixel straight
// from the rules, is the reference pass beside it (uWaveReference.h), which
// the tests, the benchmarks and the wave fuzzer hold the whole pass to.
#pragma once

#include <cstdint>

namespace veldra {

// The widest vector instructions the wave pass uses. The best the processor
// has is chosen at start; tests lower it to check every path against the same
// reference. Levels above what the processor has are lowered to it.
enum class TVectorLevel { Scalar, Sse2, Avx2 };
void SetVectorLevel(TVectorLevel level);
TVectorLevel VectorLevel();

// Row offsets (row * width) of destination and source for one jitter
// offset, and the source row's pixels.
struct TJitterRow {
  int64_t D;
  int64_t S;
  const uint32_t* Src;
};

// Copies the columns x0 .. x1 - 1 of a run, column x from table[jitter[x]]:
// dst[D + x] = Src[x + h]. Every jitter value in the run is below rows, and
// every source column x + h lies within its row. With few offsets (rows <= 4)
// several columns go at a time, as far as the vector level allows.
void CopyJitteredRun(const TJitterRow* table, const int32_t* jitter, int64_t rows, uint32_t* dst, int64_t x0,
                     int64_t x1, int64_t h);

}  // namespace veldra
