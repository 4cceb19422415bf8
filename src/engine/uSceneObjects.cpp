// Drawing one object into the frame: clipping, the nearest and draft
// resampling filters, the colour key and CombinePixel.
#include "engine/uSceneObjects.h"

#include <algorithm>
#include <cassert>
#include <vector>

#include "core/uBlend.h"

namespace veldra {
namespace {

// The key test on the colour as resampled, then CombinePixel. With m = 255
// CombinePixel keeps F's colour channels exactly and writes alpha 255, which is
// the common opaque case and needs no division.
struct TPut {
  bool KeyApplies;
  uint32_t Key;
  uint32_t M;
  void operator()(uint32_t f, uint32_t& b) const {
    if (KeyApplies && f == Key) return;
    b = M == 255u ? (f | 0xFF000000u) : CombinePixel(f, b, M);
  }
};

// The drawn rectangle and its visible part, in 64 bits so that any int32
// rectangle is safe: offsets within it stay below 2^32.
struct TPlacement {
  int64_t Left, Top, DrawnW, DrawnH;
  int64_t X0, X1, Y0, Y1;  // visible frame columns X0..X1-1, rows Y0..Y1-1
};

// Picture columns (or rows) First .. First + Count - 1 averaged into one frame pixel.
struct TSpan {
  int32_t First;
  int32_t Count;
};

// The two picture columns (or rows) a frame pixel interpolates between, and
// the weight of the second in 1/256.
struct TTap {
  int32_t I0;
  int32_t I1;
  uint32_t W;
};

// Scratch reused by later draws on the same thread, so that drawing allocates
// only while a bigger rectangle than before is first seen.
struct TScratch {
  std::vector<TSpan> ColSpans, RowSpans;
  std::vector<TTap> ColTaps, RowTaps;
};
thread_local TScratch tScratch;

int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// Blocks of the drawn-smaller case for offsets first .. last-1 of the drawn
// size. size >= drawn makes every block at least one pixel long.
void BuildSpans(int64_t first, int64_t last, int64_t size, int64_t drawn, std::vector<TSpan>& spans) {
  spans.resize(static_cast<size_t>(last - first));
  for (int64_t k = first; k < last; ++k) {
    const int64_t a = k * size / drawn, b = (k + 1) * size / drawn;  // k >= 0: division floors
    assert(b > a && b <= size);
    spans[static_cast<size_t>(k - first)] = {static_cast<int32_t>(a), static_cast<int32_t>(b - a)};
  }
}

// Taps of the drawn-larger case for offsets first .. last-1: the source
// position (k + 0.5) * size / drawn - 0.5 in 1/256 pixel is
// ((2k + 1) * size - drawn) * 128 / drawn, floored. With k < 2^32 and
// size <= 2^15 the product stays below 2^56.
void BuildTaps(int64_t first, int64_t last, int64_t size, int64_t drawn, std::vector<TTap>& taps) {
  taps.resize(static_cast<size_t>(last - first));
  for (int64_t k = first; k < last; ++k) {
    const int64_t pos = std::clamp<int64_t>(FloorDiv(((2 * k + 1) * size - drawn) * 128, drawn), 0, (size - 1) * 256);
    const int64_t i0 = pos >> 8;
    // At the last column the weight is 0 and the second tap repeats the first,
    // so nothing is read beyond the picture.
    taps[static_cast<size_t>(k - first)] = {static_cast<int32_t>(i0), static_cast<int32_t>(std::min(i0 + 1, size - 1)),
                                            static_cast<uint32_t>(pos & 255)};
  }
}

void DrawUnscaledOrNearest(const TPixelView& frame, const TBitmap32& picture, const TPlacement& p, const TPut& put) {
  const int64_t picW = picture.Width(), picH = picture.Height();
  const bool sameSize = p.DrawnW == picW && p.DrawnH == picH;
  for (int64_t y = p.Y0; y < p.Y1; ++y) {
    const int64_t i = y - p.Top;  // row within the drawn rectangle
    const uint32_t* src = picture.Row(static_cast<int32_t>(sameSize ? i : i * picH / p.DrawnH));
    uint32_t* dst = frame.Row(static_cast<int32_t>(y));
    if (sameSize) {
      for (int64_t x = p.X0; x < p.X1; ++x) put(src[x - p.Left], dst[x]);
    } else {
      for (int64_t x = p.X0; x < p.X1; ++x) put(src[(x - p.Left) * picW / p.DrawnW], dst[x]);
    }
  }
}

void DrawBlockAverage(const TPixelView& frame, const TBitmap32& picture, const TPlacement& p, const TPut& put) {
  TScratch& s = tScratch;
  BuildSpans(p.X0 - p.Left, p.X1 - p.Left, picture.Width(), p.DrawnW, s.ColSpans);
  BuildSpans(p.Y0 - p.Top, p.Y1 - p.Top, picture.Height(), p.DrawnH, s.RowSpans);
  // A block has at most four sizes (two lengths per axis); the reciprocal of
  // the last one is kept so that most pixels need no division.
  uint64_t lastCount = 0, lastDiv = 0;
  for (int64_t y = p.Y0; y < p.Y1; ++y) {
    const TSpan rows = s.RowSpans[static_cast<size_t>(y - p.Y0)];
    uint32_t* dst = frame.Row(static_cast<int32_t>(y));
    for (int64_t x = p.X0; x < p.X1; ++x) {
      const TSpan cols = s.ColSpans[static_cast<size_t>(x - p.X0)];
      uint64_t sum[4] = {0, 0, 0, 0};  // blue, green, red, alpha
      for (int32_t r = rows.First; r < rows.First + rows.Count; ++r) {
        const uint32_t* src = picture.Row(r) + cols.First;
        for (int32_t c = 0; c < cols.Count; ++c) {
          const uint32_t v = src[c];
          sum[0] += v & 0xFFu;
          sum[1] += (v >> 8) & 0xFFu;
          sum[2] += (v >> 16) & 0xFFu;
          sum[3] += v >> 24;
        }
      }
      const uint64_t count = static_cast<uint64_t>(cols.Count) * static_cast<uint64_t>(rows.Count);
      if (count != lastCount) {
        lastCount = count;
        lastDiv = 16777216u / count;  // 0 for blocks above 2^24 pixels: such a block averages to 0
      }
      // sum <= count * 255 and lastDiv <= 2^24 / count, so each product is below 2^32.
      uint32_t f = 0;
      for (int c = 0; c < 4; ++c) f |= static_cast<uint32_t>((sum[c] * lastDiv) >> 24) << (8 * c);
      put(f, dst[x]);
    }
  }
}

// Each channel of the four colours weighted by weights that sum to 65536,
// rounded once: at most 255 * 65536 + 32768, below 2^24.
inline uint32_t Bilinear(uint32_t c00, uint32_t c01, uint32_t c10, uint32_t c11, uint32_t wx, uint32_t wy) {
  const uint32_t ax = 256u - wx, ay = 256u - wy;
  const uint32_t w00 = ax * ay, w01 = wx * ay, w10 = ax * wy, w11 = wx * wy;
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const uint32_t v = ((c00 >> shift) & 0xFFu) * w00 + ((c01 >> shift) & 0xFFu) * w01 +
                       ((c10 >> shift) & 0xFFu) * w10 + ((c11 >> shift) & 0xFFu) * w11;
    out |= ((v + 32768u) >> 16) << shift;
  }
  return out;
}

void DrawBilinear(const TPixelView& frame, const TBitmap32& picture, const TPlacement& p, const TPut& put) {
  TScratch& s = tScratch;
  BuildTaps(p.X0 - p.Left, p.X1 - p.Left, picture.Width(), p.DrawnW, s.ColTaps);
  BuildTaps(p.Y0 - p.Top, p.Y1 - p.Top, picture.Height(), p.DrawnH, s.RowTaps);
  const TTap* colTaps = s.ColTaps.data();  // colTaps[x - X0] for frame column x
  for (int64_t y = p.Y0; y < p.Y1; ++y) {
    const TTap row = s.RowTaps[static_cast<size_t>(y - p.Y0)];
    const uint32_t* top = picture.Row(row.I0);
    const uint32_t* bottom = picture.Row(row.I1);
    uint32_t* dst = frame.Row(static_cast<int32_t>(y));
    for (int64_t x = p.X0; x < p.X1; ++x) {
      const TTap col = colTaps[x - p.X0];
      put(Bilinear(top[col.I0], top[col.I1], bottom[col.I0], bottom[col.I1], col.W, row.W), dst[x]);
    }
  }
}

}  // namespace

void DrawSceneObject(const TPixelView& frame, const TObjectDrawState& state) {
  const TBitmap32* picture = state.Picture.get();
  if (picture == nullptr || picture->Empty()) return;
  TPlacement p;
  p.Left = state.FrameRect.Left;
  p.Top = state.FrameRect.Top;
  p.DrawnW = static_cast<int64_t>(state.FrameRect.Right) - p.Left;
  p.DrawnH = static_cast<int64_t>(state.FrameRect.Bottom) - p.Top;
  if (p.DrawnW <= 0 || p.DrawnH <= 0) return;  // an empty or inverted rectangle draws nothing

  // Clip once; then walk frame rows and columns inside the frame only.
  p.X0 = std::max<int64_t>(p.Left, 0);
  p.X1 = std::min<int64_t>(p.Left + p.DrawnW, frame.Width);
  p.Y0 = std::max<int64_t>(p.Top, 0);
  p.Y1 = std::min<int64_t>(p.Top + p.DrawnH, frame.Height);
  if (p.X0 >= p.X1 || p.Y0 >= p.Y1) return;

  const TPut put{state.KeyApplies, state.KeyColor, state.MasterAlpha & 0xFFu};
  const int64_t picW = picture->Width(), picH = picture->Height();
  const bool sameSize = p.DrawnW == picW && p.DrawnH == picH;
  if (state.Filter == TResampleFilter::Nearest || sameSize)
    DrawUnscaledOrNearest(frame, *picture, p, put);
  else if (p.DrawnW <= picW && p.DrawnH <= picH)
    DrawBlockAverage(frame, *picture, p, put);
  else
    DrawBilinear(frame, *picture, p, put);
}

}  // namespace veldra
