// Unpacking speed: the marker scan and a whole unpacking of a player-sized
// file against reading the same file, and the area-map decoding against
// filling the same bitmap.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench_main.h"
#include "package/uFileLoader.h"
#include "package/uProject.h"
#include "package/uProjectExtractor.h"
#include "package/uProjectWriter.h"
#include "platform/uFileSys.h"

using namespace veldra;

namespace {

const std::string& ScenePath() {
  static const std::string path = [] {
    std::string p = TempFolder() + "bench-scene-" + std::to_string(::getpid()) + ".scr";
    std::vector<uint8_t> bytes(8u << 20);  // a player of 8 MiB
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
    const auto pkg = WritePackage({{"QVTemp.qvp", std::vector<uint8_t>(1000, 7)}}, false, "", false);
    bytes.insert(bytes.end(), pkg.begin(), pkg.end());
    ReplaceFileAtomically(p, bytes);
    return p;
  }();
  return path;
}

void BM_ReadWholeFile(benchmark::State& state) {
  for (auto _ : state) {
    std::FILE* f = std::fopen(ScenePath().c_str(), "rb");
    static char buf[1001];
    size_t total = 0, n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) total += n;
    std::fclose(f);
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_ReadWholeFile);

void BM_LocatePackage(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(LocatePackage(ScenePath()));
}
BENCHMARK(BM_LocatePackage);

// The unpacking reads the player once: one scan, then the entries.
void BM_ExtractPackage(benchmark::State& state) {
  const std::string folder = TempFolder() + "bench-unpacked-" + std::to_string(::getpid()) + "/";
  for (auto _ : state) {
    TProject project;
    const TExtractResult r = ExtractPackage(ScenePath(), project, false, folder);
    RemoveExtractedFiles(r);
  }
}
BENCHMARK(BM_ExtractPackage);

TDynIntArray MapRuns() {
  // A 1920x1080 map with short runs, about the worst a painted map gives.
  std::vector<uint8_t> codes(1920 * 1080);
  for (size_t i = 0; i < codes.size(); ++i) codes[i] = static_cast<uint8_t>((i / 37) % 7);
  return EncodeAreaMap(1920, 1080, codes);
}

void BM_FillBitmap(benchmark::State& state) {
  TBitmap32 map;
  for (auto _ : state) {
    map.SetSize(1920, 1080);
    map.Clear(0x0000FF);
    benchmark::DoNotOptimize(map.Bits());
  }
}
BENCHMARK(BM_FillBitmap);

void BM_DecodeAreaMap(benchmark::State& state) {
  const TDynIntArray runs = MapRuns();
  TBitmap32 map;
  for (auto _ : state) {
    DecodeAreaMap(runs, map);
    benchmark::DoNotOptimize(map.Bits());
  }
}
BENCHMARK(BM_DecodeAreaMap);

}  // namespace

int main(int argc, char** argv) {
  const int rc = RunWithRatios(argc, argv,
                               {{"BM_LocatePackage", "BM_ReadWholeFile"},
                                {"BM_ExtractPackage", "BM_ReadWholeFile"},
                                {"BM_DecodeAreaMap", "BM_FillBitmap"}});
  DeleteFileAt(ScenePath());
  return rc;
}
