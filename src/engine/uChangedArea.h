// The part of a frame that changed since the frame before, as a few
// rectangles a window can send to the screen on their own instead of the
// whole frame. Rectangles are gathered on a grid of small tiles, so hundreds
// of flakes and a band of water become a bounded number of rectangles.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/uSceneObjects.h"  // TRect

namespace veldra {

class TChangedArea {
 public:
  static constexpr int32_t kTileWidth = 16;
  static constexpr int32_t kTileHeight = 16;

  // A frame of width x height; until the next Clear the whole of it changed.
  void Reset(int32_t width, int32_t height);
  // The whole frame changed.
  void SetWhole();
  // Nothing changed yet; Add then gathers this frame's rectangles.
  void Clear();
  // Columns Left..Right-1 and rows Top..Bottom-1 changed; clipped to the frame.
  void Add(const TRect& r);
  // Turns what was added into Rects: the changed tiles, each row of tiles'
  // runs joined with the same run below them. Nothing to do while Whole.
  void Finish();

  bool Whole() const { return FWhole; }
  // Disjoint rectangles inside the frame that hold every pixel Add named;
  // empty while Whole.
  const std::vector<TRect>& Rects() const { return FRects; }

 private:
  int32_t FWidth = 0;
  int32_t FHeight = 0;
  int32_t FColumns = 0;  // tiles across
  int32_t FRows = 0;     // tiles down
  bool FWhole = true;
  std::vector<uint8_t> FTiles;  // FRows x FColumns, 1 where something changed
  std::vector<TRect> FRects;
  std::vector<size_t> FOpen;  // the rectangles the last row of tiles ended, by column
  std::vector<size_t> FNextOpen;
};

}  // namespace veldra
