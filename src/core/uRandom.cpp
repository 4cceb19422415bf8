#include "core/uRandom.h"

#include <atomic>
#include <chrono>

namespace veldra {
namespace {

std::atomic<uint64_t> gState{0x853c49e6748fea9bULL};

// splitmix64: each draw takes its own counter value, so concurrent draws are
// independent and a single-threaded sequence is reproducible from a seed.
uint64_t Next() {
  uint64_t z = gState.fetch_add(0x9e3779b97f4a7c15ULL, std::memory_order_relaxed) + 0x9e3779b97f4a7c15ULL;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

}  // namespace

int32_t Random(int32_t n) {
  if (n <= 0) return 0;
  // Multiply-shift maps 32 random bits onto 0 .. n-1.
  return static_cast<int32_t>(((Next() >> 32) * static_cast<uint64_t>(n)) >> 32);
}

double RandomReal() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }

void Randomize() {
  auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  gState.store(static_cast<uint64_t>(now) * 0x2545F4914F6CDD1DULL, std::memory_order_relaxed);
}

void RandSeed(uint64_t seed) { gState.store(seed, std::memory_order_relaxed); }

}  // namespace veldra
