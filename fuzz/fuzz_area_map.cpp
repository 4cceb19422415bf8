// The wave-area run list decoder over arbitrary integers.
#include <cstring>

#include "fuzz_common.h"
#include "package/uFileIO.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace veldra;
  if (size > kFuzzMaxInput) return 0;
  TDynIntArray runs(size / 4);
  for (size_t i = 0; i < runs.size(); ++i) runs[i] = ReadLE32(data + 4 * i);
  // Keep sizes small so that one input cannot spend seconds clearing a huge map.
  if (runs.size() >= 2 && (static_cast<int64_t>(runs[0]) * runs[1] > (1 << 22))) return 0;
  TBitmap32 map;
  try {
    DecodeAreaMap(runs, map);
  } catch (const std::exception&) {
  }
  return 0;
}
