// The changed tiles of a frame, and the rectangles a window sends for them.
#include "engine/uChangedArea.h"

#include <algorithm>

namespace veldra {

void TChangedArea::Reset(int32_t width, int32_t height) {
  FWidth = std::max(width, 0);
  FHeight = std::max(height, 0);
  FColumns = (FWidth + kTileWidth - 1) / kTileWidth;
  FRows = (FHeight + kTileHeight - 1) / kTileHeight;
  FTiles.assign(static_cast<size_t>(FColumns) * static_cast<size_t>(FRows), 0);
  FRects.clear();
  // Runs in a row are at least a tile apart: no frame needs more room.
  FRects.reserve(static_cast<size_t>((FColumns + 1) / 2) * static_cast<size_t>(FRows));
  FOpen.reserve(static_cast<size_t>(FColumns));
  FNextOpen.reserve(static_cast<size_t>(FColumns));
  FWhole = true;
}

void TChangedArea::SetWhole() {
  FWhole = true;
  FRects.clear();
}

void TChangedArea::Clear() {
  std::fill(FTiles.begin(), FTiles.end(), uint8_t{0});
  FRects.clear();
  FWhole = false;
}

void TChangedArea::Add(const TRect& r) {
  if (FWhole) return;
  const int32_t left = std::max(r.Left, 0), top = std::max(r.Top, 0);
  const int32_t right = std::min(r.Right, FWidth), bottom = std::min(r.Bottom, FHeight);
  if (left >= right || top >= bottom) return;
  const int32_t c0 = left / kTileWidth, c1 = (right - 1) / kTileWidth;
  for (int32_t row = top / kTileHeight; row <= (bottom - 1) / kTileHeight; ++row) {
    uint8_t* tiles = FTiles.data() + static_cast<size_t>(row) * static_cast<size_t>(FColumns);
    std::fill(tiles + c0, tiles + c1 + 1, uint8_t{1});
  }
}

void TChangedArea::Finish() {
  if (FWhole) return;
  FRects.clear();
  FOpen.clear();
  for (int32_t row = 0; row < FRows; ++row) {
    const uint8_t* tiles = FTiles.data() + static_cast<size_t>(row) * static_cast<size_t>(FColumns);
    const int32_t top = row * kTileHeight, bottom = std::min(FHeight, top + kTileHeight);
    FNextOpen.clear();
    size_t open = 0;  // FOpen is in column order, as runs are found
    for (int32_t c = 0; c < FColumns;) {
      if (tiles[c] == 0) {
        ++c;
        continue;
      }
      const int32_t first = c;
      while (c < FColumns && tiles[c] != 0) ++c;
      const int32_t left = first * kTileWidth, right = std::min(FWidth, c * kTileWidth);
      // A run over the same columns as one the row above ended grows it down.
      while (open < FOpen.size() && FRects[FOpen[open]].Left < left) ++open;
      if (open < FOpen.size() && FRects[FOpen[open]].Left == left && FRects[FOpen[open]].Right == right &&
          FRects[FOpen[open]].Bottom == top) {
        FRects[FOpen[open]].Bottom = bottom;
        FNextOpen.push_back(FOpen[open]);
      } else {
        FNextOpen.push_back(FRects.size());
        FRects.push_back(TRect{left, top, right, bottom});
      }
    }
    FOpen.swap(FNextOpen);
  }
}

}  // namespace veldra
