// A fixed amount of engine work on the benchmark scene, for instruction counts
// that repeat on a busy machine (valgrind --tool=callgrind):
//   profile_engine WIDTH HEIGHT FRAMES PREPARES
// runs one scene start, FRAMES frames of 32 ms and PREPARES more Prepare calls.
#include <cstdio>
#include <cstdlib>

#include "bench_scene.h"

using namespace veldra;

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: profile_engine WIDTH HEIGHT FRAMES PREPARES\n");
    return 2;
  }
  const int32_t w = std::atoi(argv[1]), h = std::atoi(argv[2]);
  const int frames = std::atoi(argv[3]), prepares = std::atoi(argv[4]);
  auto scene = MakeScene(w, h);
  uint64_t sum = 0;
  for (int i = 0; i < frames; ++i) {
    scene->Clock.Advance(32);
    scene->Engine->RenderFrame();
    sum += scene->Engine->OutputBitmap().Pixel(w / 2, h - 1);
  }
  scene->Project.Waves[0]->Reflection = 1;
  for (int i = 0; i < prepares; ++i) {
    scene->Engine->Prepare();
    sum += scene->Engine->OutputBitmap().Pixel(w / 2, h - 1);
  }
  std::printf("%llu\n", static_cast<unsigned long long>(sum));
  return 0;
}
