// The project-file reader, then the hand-over steps that decode what it read.
#include <vector>

#include "core/uJpegCodec.h"
#include "fuzz_common.h"
#include "package/uFileIO.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace veldra;
  if (size > kFuzzMaxInput) return 0;
  TMyStream stream(std::vector<uint8_t>(data, data + size));
  TFileLoader loader;
  try {
    loader.LoadFromStream(stream);
  } catch (const std::exception&) {
    return 0;
  }
  for (int32_t v : loader.AreaMapData) (void)v;
  try {
    TBitmap32 map;
    if (loader.AreaMapData.size() >= 2 && int64_t{loader.AreaMapData[0]} * loader.AreaMapData[1] <= (1 << 22))
      DecodeAreaMap(loader.AreaMapData, map);
  } catch (const std::exception&) {
  }
  for (const auto* jpeg : {&loader.PictureJpeg, &loader.ThumbnailJpeg}) {
    try {
      int32_t w = 0, h = 0;
      ReadJpegSize(*jpeg, w, h);
      if (int64_t{w} * h > (1 << 20)) continue;  // large pictures only cost time here
      TBitmap32 picture;
      DecodeJpeg(*jpeg, picture);
    } catch (const std::exception&) {
    }
  }
  return 0;
}
