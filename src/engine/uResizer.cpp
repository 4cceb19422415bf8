// Picture fitting: the 15-bit fixed-point bilinear resample of the picture, the
// nearest-neighbour scaling of the area map, and FitPicture, which applies both
// to a project together with the matching scale of the wave sizes.
#include "engine/uResizer.h"

#include <algorithm>
#include <memory>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "core/uMath.h"
#include "engine/uWaveKernels.h"  // TVectorLevel
#include "package/uProject.h"

namespace veldra {

namespace {

constexpr uint32_t kOne = 32768;             // 1.0 in 15-bit fixed point
constexpr uint32_t kColorMask = 0x00FFFFFF;  // blue, green, red; alpha cleared

// Nearest neighbour from a non-empty source to a positive size; `keep` selects
// the bits of each pixel that are carried over.
TBitmap32 Nearest(const TBitmap32& source, int32_t width, int32_t height, uint32_t keep) {
  TBitmap32 result;
  result.SetSizeNoClear(width, height);  // every pixel is written below
  const std::vector<int32_t> columns = NearestIndexes(source.Width(), width);
  const std::vector<int32_t> rows = NearestIndexes(source.Height(), height);
  for (int32_t y = 0; y < height; ++y) {
    const uint32_t* in = source.Row(rows[static_cast<size_t>(y)]);
    uint32_t* out = result.Row(y);
    for (int32_t x = 0; x < width; ++x) out[x] = in[columns[static_cast<size_t>(x)]] & keep;
  }
  return result;
}

// One colour byte of the four samples, weighted; the weights add up to kOne,
// so the result is again a byte.
inline uint32_t Mix(uint32_t p00, uint32_t p10, uint32_t p01, uint32_t p11, uint32_t w00, uint32_t w10, uint32_t w01,
                    uint32_t w11, int shift) {
  return (((p00 >> shift) & 0xFF) * w00 + ((p10 >> shift) & 0xFF) * w10 + ((p01 >> shift) & 0xFF) * w01 +
          ((p11 >> shift) & 0xFF) * w11) >>
         15;
}

#if defined(__x86_64__) || defined(__i386__)
// One channel of eight pixels, the same sum as Mix: a byte times a 15-bit
// weight, four of them, stays within 32 bits.
__attribute__((target("avx2"))) inline __m256i ChannelAvx2(__m256i p, __m128i shift) {
  return _mm256_and_si256(_mm256_srl_epi32(p, shift), _mm256_set1_epi32(0xFF));
}
__attribute__((target("avx2"))) inline __m256i MixAvx2(const __m256i (&p)[4], const __m256i (&w)[4], int shift) {
  const __m128i count = _mm_cvtsi32_si128(shift);
  __m256i sum = _mm256_mullo_epi32(ChannelAvx2(p[0], count), w[0]);
  for (int k = 1; k < 4; ++k) sum = _mm256_add_epi32(sum, _mm256_mullo_epi32(ChannelAvx2(p[k], count), w[k]));
  return _mm256_sll_epi32(_mm256_srli_epi32(sum, 15), count);
}

// Eight destination pixels at a time of one row, exactly as the scalar loop
// computes them (the picture fit is a fifth of the launch at full screen);
// returns the first column left to it.
__attribute__((target("avx2"))) int32_t BilinearRowAvx2(const uint32_t* low, const uint32_t* high, const int32_t* col0,
                                                        const int32_t* col1, const uint32_t* fracX, uint32_t fy,
                                                        int32_t width, uint32_t* out) {
  const __m256i vFy = _mm256_set1_epi32(static_cast<int32_t>(fy));
  const __m256i vNotFy = _mm256_set1_epi32(static_cast<int32_t>(kOne - fy));
  const int* lowRow = reinterpret_cast<const int*>(low);
  const int* highRow = reinterpret_cast<const int*>(high);
  int32_t c = 0;
  for (; c + 8 <= width; c += 8) {
    const __m256i fx = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(fracX + c));
    const __m256i w10 = _mm256_srli_epi32(_mm256_mullo_epi32(fx, vNotFy), 15);
    const __m256i w11 = _mm256_srli_epi32(_mm256_mullo_epi32(fx, vFy), 15);
    // In the order p00, p10, p01, p11, as Mix takes them.
    const __m256i w[4] = {_mm256_sub_epi32(vNotFy, w10), w10, _mm256_sub_epi32(vFy, w11), w11};
    const __m256i i0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(col0 + c));
    const __m256i i1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(col1 + c));
    const __m256i p[4] = {_mm256_i32gather_epi32(lowRow, i0, 4), _mm256_i32gather_epi32(lowRow, i1, 4),
                          _mm256_i32gather_epi32(highRow, i0, 4), _mm256_i32gather_epi32(highRow, i1, 4)};
    const __m256i pixel = _mm256_or_si256(_mm256_or_si256(MixAvx2(p, w, 0), MixAvx2(p, w, 8)), MixAvx2(p, w, 16));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + c), pixel);
  }
  return c;
}
#endif

// The fixed-point bilinear pass proper, for a source at least 2 pixels wide.
// Positions are measured from the bottom-left pixel: destination row r from the
// bottom samples source rows j and j + 1 from the bottom.
TBitmap32 Bilinear(const TBitmap32& picture, int32_t width, int32_t height) {
  const int32_t srcWidth = picture.Width();
  const int32_t srcHeight = picture.Height();
  const int64_t stepX = int64_t{srcWidth - 1} * kOne / width;
  const int64_t stepY = int64_t{srcHeight - 1} * kOne / height;

  // c * stepX stays below (srcWidth - 1) * kOne, so column i + 1 always exists
  // here; the clamp is only a guard that keeps every read inside the row.
  std::vector<int32_t> col0(static_cast<size_t>(width));
  std::vector<int32_t> col1(static_cast<size_t>(width));
  std::vector<uint32_t> fracX(static_cast<size_t>(width));
  for (int32_t c = 0; c < width; ++c) {
    const int64_t x = c * stepX;
    const int32_t i = static_cast<int32_t>(x / kOne);
    col0[static_cast<size_t>(c)] = i;
    col1[static_cast<size_t>(c)] = i + 1 < srcWidth ? i + 1 : i;
    fracX[static_cast<size_t>(c)] = static_cast<uint32_t>(x % kOne);
  }

  TBitmap32 result;
  result.SetSizeNoClear(width, height);  // every pixel is written below
#if defined(__x86_64__) || defined(__i386__)
  const bool avx2 = VectorLevel() == TVectorLevel::Avx2;
#endif
  for (int32_t r = 0; r < height; ++r) {
    const int64_t y = r * stepY;
    const int32_t j = static_cast<int32_t>(y / kOne);
    const uint32_t fy = static_cast<uint32_t>(y % kOne);
    // A picture 1 pixel high has stepY 0 and no row j + 1; its weight is then
    // zero, so row j stands in for it rather than reading outside the picture.
    const uint32_t* low = picture.Row(srcHeight - 1 - j);
    const uint32_t* high = j + 1 < srcHeight ? picture.Row(srcHeight - 2 - j) : low;
    uint32_t* out = result.Row(height - 1 - r);
    const uint32_t notFy = kOne - fy;
    int32_t c = 0;
#if defined(__x86_64__) || defined(__i386__)
    if (avx2) c = BilinearRowAvx2(low, high, col0.data(), col1.data(), fracX.data(), fy, width, out);
#endif
    for (; c < width; ++c) {
      const size_t k = static_cast<size_t>(c);
      const uint32_t fx = fracX[k];
      const uint32_t w10 = (fx * notFy) >> 15;
      const uint32_t w00 = notFy - w10;
      const uint32_t w11 = (fx * fy) >> 15;
      const uint32_t w01 = fy - w11;
      const uint32_t p00 = low[col0[k]];
      const uint32_t p10 = low[col1[k]];
      const uint32_t p01 = high[col0[k]];
      const uint32_t p11 = high[col1[k]];
      out[c] = Mix(p00, p10, p01, p11, w00, w10, w01, w11, 0) | (Mix(p00, p10, p01, p11, w00, w10, w01, w11, 8) << 8) |
               (Mix(p00, p10, p01, p11, w00, w10, w01, w11, 16) << 16);
    }
  }
  return result;
}

}  // namespace

std::vector<int32_t> NearestIndexes(int32_t sourceSize, int32_t destSize) {
  std::vector<int32_t> indexes(static_cast<size_t>(std::max(destSize, 0)));
  for (int32_t d = 0; d < destSize; ++d)
    indexes[static_cast<size_t>(d)] = static_cast<int32_t>(int64_t{d} * sourceSize / destSize);
  return indexes;
}

TBitmap32 ResampleBilinear(const TBitmap32& picture, int32_t width, int32_t height) {
  // Nothing to resample to, or nothing to sample from: an empty result.
  if (width < 1 || height < 1 || picture.Empty()) return TBitmap32();
  // A single column has no right-hand neighbour to interpolate with.
  if (picture.Width() == 1) return Nearest(picture, width, height, kColorMask);
  if (picture.Width() == width && picture.Height() == height) {
    TBitmap32 copy = picture;
    for (size_t k = 0; k < copy.PixelCount(); ++k) copy.Bits()[k] &= kColorMask;
    return copy;
  }
  return Bilinear(picture, width, height);
}

TBitmap32 ResampleNearest(const TBitmap32& source, int32_t width, int32_t height) {
  if (width < 1 || height < 1 || source.Empty()) return TBitmap32();
  return Nearest(source, width, height, 0xFFFFFFFF);
}

void TNearestScaler::Scale(const TBitmap32& source, TBitmap32& target) {
  if (source.Empty() || target.Empty()) return;
  if (FSourceWidth != source.Width() || FTargetWidth != target.Width()) {
    FSourceWidth = source.Width();
    FTargetWidth = target.Width();
    FColumns = NearestIndexes(FSourceWidth, FTargetWidth);
  }
  if (FSourceHeight != source.Height() || FTargetHeight != target.Height()) {
    FSourceHeight = source.Height();
    FTargetHeight = target.Height();
    FRows = NearestIndexes(FSourceHeight, FTargetHeight);
  }
  const int32_t* columns = FColumns.data();
  for (int32_t y = 0; y < FTargetHeight; ++y) {
    const uint32_t* in = source.Row(FRows[static_cast<size_t>(y)]);
    uint32_t* out = target.Row(y);
    for (int32_t x = 0; x < FTargetWidth; ++x) out[x] = in[columns[x]];
  }
}

bool FitPicture(bool proportional, TProject& project, int32_t width, int32_t height, TMapFit mapFit) {
  // Without a picture the ratios below would divide by zero, and a target
  // without area (a window with no client area) has nothing to fit into: in
  // both cases the project is left exactly as it was.
  if (!project.Picture || project.Picture->Empty()) return false;
  if (width < 1 || height < 1) return false;

  const int32_t srcWidth = project.Picture->Width();
  const int32_t srcHeight = project.Picture->Height();
  int64_t w = width;
  int64_t h = height;
  if (proportional) {
    const double ratio = static_cast<double>(srcWidth) / static_cast<double>(srcHeight);
    if (srcWidth > int64_t{srcHeight} * w / h)
      h = RoundHalfEven(static_cast<double>(w) / ratio);
    else
      w = RoundHalfEven(static_cast<double>(h) * ratio);
  }
  // A very wide or very tall picture can round to no rows or no columns; that
  // too leaves the project unchanged. Fitting never grows past the target, so
  // the sizes are back within 32 bits here.
  if (w < 1 || h < 1) return false;
  const int32_t fitWidth = ClampToInt32(w);
  const int32_t fitHeight = ClampToInt32(h);

  // Everything is built aside first: a size beyond the bitmap caps throws
  // EBitmapSize from here, and the project must then still be untouched.
  TBitmap32 picture = ResampleBilinear(*project.Picture, fitWidth, fitHeight);
  const bool scaleMap = project.AreaMap && mapFit == TMapFit::Scale;
  TBitmap32 areaMap = scaleMap ? ResampleNearest(*project.AreaMap, fitWidth, fitHeight) : TBitmap32();
  // A missing map is treated as an empty one and becomes an empty bitmap.
  std::unique_ptr<TBitmap32> missingMap = project.AreaMap ? nullptr : std::make_unique<TBitmap32>();

  const double scaleX = static_cast<double>(fitWidth) / static_cast<double>(srcWidth);
  const double scaleY = static_cast<double>(fitHeight) / static_cast<double>(srcHeight);
  for (auto& wave : project.Waves) {
    if (!wave) continue;
    // Values from a scene file may be any 32-bit integer: the scaled sizes
    // saturate at the ends of the 32-bit range.
    wave->Amplitude = ClampToInt32(RoundHalfEven(wave->Amplitude * scaleX));
    wave->Jitter = ClampToInt32(RoundHalfEven(wave->Jitter * scaleY));
  }
  *project.Picture = std::move(picture);
  if (missingMap) project.AreaMap = std::move(missingMap);
  if (scaleMap) *project.AreaMap = std::move(areaMap);
  return true;
}

}  // namespace veldra
