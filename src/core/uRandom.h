// The process-wide random generator. Every worker thread draws from it at once,
// so its state is a single atomic counter fed through a mixing function: no
// draw ever observes a torn state and no lock is taken.
#pragma once

#include <cstdint>

namespace veldra {

// A uniform integer in 0 .. n-1; 0 when n <= 0.
int32_t Random(int32_t n);
// A uniform real in [0, 1).
double RandomReal();
// Reseeds from the clock.
void Randomize();
// Reseeds with a fixed value, for reproducible renders and tests.
void RandSeed(uint64_t seed);

}  // namespace veldra
