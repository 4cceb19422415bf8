/*
 * Rejects a loaded project whose area map or either JPEG declares a size past the fuzz caps,
 * reading only the JPEG headers, so oversized projects are skipped before any decoding.
 */
#include "fuzz_project_caps.h"

#include "core/uJpegCodec.h"
#include "fuzz_common.h"

namespace veldra {

bool FuzzProjectSizesAllowed(const TFileLoader& loader) {
  // The first two map values are checked as width and height; a map with fewer values is left to
  // the load itself.
  if (loader.AreaMapData.size() >= 2 && !FuzzSizeAllowed(loader.AreaMapData[0], loader.AreaMapData[1])) return false;
  for (const auto* jpeg : {&loader.PictureJpeg, &loader.ThumbnailJpeg}) {
    int32_t w = 0, h = 0;
    try {
      ReadJpegSize(*jpeg, w, h);
    } catch (const std::exception&) {
      continue;  // the load fails on it without decoding anything
    }
    if (!FuzzSizeAllowed(w, h)) return false;
  }
  return true;
}

}  // namespace veldra
