// The process-wide random generator: range, reproducibility from a seed, and
// draws from several threads at once (run this suite under TSan as well).
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <climits>
#include <thread>
#include <vector>

#include "core/uRandom.h"

namespace veldra {
namespace {

TEST(Random, EmptyAndNegativeRangesGiveZero) {
  RandSeed(1);
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(Random(0), 0);
    EXPECT_EQ(Random(-5), 0);
    EXPECT_EQ(Random(INT32_MIN), 0);
    EXPECT_EQ(Random(1), 0);
  }
}

TEST(Random, DrawsStayInRangeAndCoverIt) {
  RandSeed(7);
  for (int32_t n : {2, 3, 7, 1000, INT32_MAX}) {
    for (int i = 0; i < 2000; ++i) {
      const int32_t r = Random(n);
      ASSERT_GE(r, 0) << "n " << n;
      ASSERT_LT(r, n) << "n " << n;
    }
  }
  // Ten buckets, 20000 draws: each bucket near 2000 (a fault such as a modulo
  // of the wrong half of the state shows as an empty or crowded bucket).
  std::array<int, 10> buckets{};
  for (int i = 0; i < 20000; ++i) ++buckets[static_cast<size_t>(Random(10))];
  for (int b : buckets) {
    EXPECT_GT(b, 1700);
    EXPECT_LT(b, 2300);
  }
  for (int i = 0; i < 1000; ++i) {
    const double r = RandomReal();
    ASSERT_GE(r, 0.0);
    ASSERT_LT(r, 1.0);
  }
}

TEST(Random, ASeedReproducesItsSequence) {
  auto draw = [](uint64_t seed) {
    RandSeed(seed);
    std::vector<int32_t> v;
    for (int i = 0; i < 64; ++i) v.push_back(Random(1 << 30));
    return v;
  };
  EXPECT_EQ(draw(42), draw(42));
  EXPECT_NE(draw(42), draw(43));
  Randomize();
  const auto a = draw(5);
  Randomize();  // reseeding from the clock does not disturb a later fixed seed
  EXPECT_EQ(draw(5), a);
}

TEST(Random, ThreadsDrawAtOnceWithoutHarm) {
  Randomize();
  constexpr int kThreads = 4, kDraws = 20000;
  std::atomic<int> outOfRange{0};
  std::vector<std::thread> threads;
  std::array<std::array<int, 4>, kThreads> counts{};
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kDraws; ++i) {
        const int32_t r = Random(4);
        if (r < 0 || r >= 4)
          ++outOfRange;
        else
          ++counts[static_cast<size_t>(t)][static_cast<size_t>(r)];
        if (i % 1000 == 0) RandSeed(static_cast<uint64_t>(i));  // reseeding races with the draws too
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(outOfRange.load(), 0);
  for (const auto& c : counts)
    for (int n : c) EXPECT_GT(n, 0);  // no thread is stuck on one value
}

}  // namespace
}  // namespace veldra
