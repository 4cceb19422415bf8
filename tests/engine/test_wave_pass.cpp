// The water waves: hand-worked pixels on tiny pictures, and the engine's fast
// pass compared pixel for pixel with the plain reference on varied scenes.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "engine/engine_fixtures.h"
#include "engine/uWaveReference.h"
#include "package/uFileLoader.h"

namespace veldra {
namespace {

std::vector<uint32_t> Row(const TBitmap32& b, int32_t y) { return {b.Row(y), b.Row(y) + b.Width()}; }
std::vector<uint32_t> Column(const TBitmap32& b, int32_t x) {
  std::vector<uint32_t> c;
  for (int32_t y = 0; y < b.Height(); ++y) c.push_back(b.Pixel(x, y));
  return c;
}

TEST(WavePass, WaveCountZeroSwaysTheWholeAreaSideways) {
  // 6 x 1, one area; Horizontal only, Amplitude 2, WaveCount 0: every row has
  // the angle round(Phase), so H = round(2 cos Phase) and c = clamp(x + H, 0, 5).
  auto project = MakeProject(6, 1);
  PaintArea(*project, 1, 0, 0, 6, 1);
  TWaveParam& w = project->WaveParam(0);
  w = QuietWave();
  w.Amplitude = 2;
  w.Horizontal = 1;
  TEngineRig rig(*project);
  rig.Engine.Prepare();

  struct TCase {
    int32_t Phase;
    std::vector<int32_t> Columns;
  };
  const TCase cases[] = {
      {0, {2, 3, 4, 5, 5, 5}},     // H = 2, the right edge repeats
      {45, {1, 2, 3, 4, 5, 5}},    // 2 * 0.707 = 1.41 -> 1
      {60, {1, 2, 3, 4, 5, 5}},    // 2 * 0.5 = 1
      {90, {0, 1, 2, 3, 4, 5}},    // cos 90 = 0
      {120, {0, 0, 1, 2, 3, 4}},   // -1
      {180, {0, 0, 0, 1, 2, 3}},   // -2, the left edge repeats
      {-180, {0, 0, 0, 1, 2, 3}},  // the cosine of a negative angle
      {720, {2, 3, 4, 5, 5, 5}},   // whole turns
  };
  for (const auto& c : cases) {
    rig.Engine.SetPhase(0, c.Phase);
    rig.Engine.WavePass();
    std::vector<uint32_t> expected;
    for (int32_t x : c.Columns) expected.push_back(Px(x, 0));
    EXPECT_EQ(Row(rig.Engine.WaveFrame(), 0), expected) << "phase " << c.Phase;
  }
}

TEST(WavePass, PeriodCutsTheVerticalCosineButNotTheHorizontal) {
  // 3 x 3, Amplitude 1, WaveCount 0, Phase 180, both shifts on.
  // Period 180: V = cos((180 mod 180) mod 360) = cos 0 = 1, H = cos 180 = -1.
  // Period 360: V = H = -1. The sign of Period does not matter.
  struct TCase {
    int32_t Period;
    int32_t V;
  };
  for (const TCase c : {TCase{180, 1}, TCase{-180, 1}, TCase{360, -1}}) {
    auto project = MakeProject(3, 3);
    PaintArea(*project, 1, 0, 0, 3, 3);
    TWaveParam& w = project->WaveParam(0);
    w = QuietWave();
    w.Amplitude = 1;
    w.Period = c.Period;
    w.Horizontal = w.Vertical = 1;
    TEngineRig rig(*project);
    rig.Engine.Prepare();
    rig.Engine.SetPhase(0, 180);
    rig.Engine.WavePass();
    for (int32_t y = 0; y < 3; ++y) {
      const int32_t s = std::clamp(y + c.V, 0, 2);
      EXPECT_EQ(Row(rig.Engine.WaveFrame(), y), (std::vector<uint32_t>{Px(0, s), Px(0, s), Px(1, s)}))
          << "period " << c.Period << " row " << y;
    }
  }
}

TEST(WavePass, AngleFallsDownThePictureAndPhaseMovesIt) {
  // 1 x 4, WaveCount 1, Period 360: f = 1, angle = round((4 - y) * 360 / 4 + Phase).
  // Phase 0: 360, 270, 180, 90 -> V = 1, 0, -1, 0 -> rows read 1, 1, 1, 3.
  // Phase 90: 450, 360, 270, 180 -> V = 0, 1, 0, -1 -> rows read 0, 2, 2, 2.
  auto project = MakeProject(1, 4);
  PaintArea(*project, 1, 0, 0, 1, 4);
  TWaveParam& w = project->WaveParam(0);
  w = QuietWave();
  w.Amplitude = 1;
  w.WaveCount = 1;
  w.Vertical = 1;
  TEngineRig rig(*project);
  rig.Engine.Prepare();
  rig.Engine.WavePass();
  EXPECT_EQ(Column(rig.Engine.WaveFrame(), 0), (std::vector<uint32_t>{Px(0, 1), Px(0, 1), Px(0, 1), Px(0, 3)}));
  rig.Engine.SetPhase(0, 90);
  rig.Engine.WavePass();
  EXPECT_EQ(Column(rig.Engine.WaveFrame(), 0), (std::vector<uint32_t>{Px(0, 0), Px(0, 2), Px(0, 2), Px(0, 2)}));
}

TEST(WavePass, PerspectiveGrowsTheAmplitudeRowByRow) {
  // 1 x 5, one area on rows 0..4 (D = 4), Amplitude 4, WaveCount 0: the step is
  // 4 / 4 = 1 and a reaches 1, 2, 3, 4, 5 on rows 0..4; the angle is 0, so V = a.
  // Source rows 0+1, 1+2, 2+3, 3+4, 4+5 clamp to 1, 3, 4, 4, 4.
  auto project = MakeProject(1, 5);
  PaintArea(*project, 1, 0, 0, 1, 5);
  TWaveParam& w = project->WaveParam(0);
  w = QuietWave();
  w.Amplitude = 4;
  w.Vertical = w.Perspective = 1;
  TEngineRig rig(*project);
  rig.Engine.Prepare();
  rig.Engine.WavePass();
  EXPECT_EQ(Column(rig.Engine.WaveFrame(), 0),
            (std::vector<uint32_t>{Px(0, 1), Px(0, 3), Px(0, 4), Px(0, 4), Px(0, 4)}));
}

TEST(WavePass, JitterMovesEachColumnsDestinationUp) {
  // 2 x 4, Amplitude 1, WaveCount 0, Phase 0: V = 1. Column 0 has offset 0,
  // column 1 offset 2. Column 1, loop rows y = 0..3: d = clamp(y - 2) = 0, 0, 0, 1 and
  // s = clamp(y - 2 + 1) = 0, 0, 1, 2; the last write wins, so (1, 0) = Px(1, 1),
  // (1, 1) = Px(1, 2) and rows 2, 3 of column 1 are not written.
  auto project = MakeProject(2, 4);
  PaintArea(*project, 1, 0, 0, 2, 4);
  TWaveParam& w = project->WaveParam(0);
  w = QuietWave();
  w.Amplitude = 1;
  w.Vertical = 1;
  TEngineRig rig(*project);
  rig.Engine.Prepare();
  rig.Engine.SetJitterTable(0, {0, 2});
  const uint32_t mark = 0x12345678u;
  for (int32_t y = 0; y < 4; ++y) rig.Engine.SetWaveFramePixel(1, y, mark);
  rig.Engine.WavePass();
  EXPECT_EQ(Column(rig.Engine.WaveFrame(), 0), (std::vector<uint32_t>{Px(0, 1), Px(0, 2), Px(0, 3), Px(0, 3)}));
  EXPECT_EQ(Column(rig.Engine.WaveFrame(), 1), (std::vector<uint32_t>{Px(1, 1), Px(1, 2), mark, mark}));
}

TEST(WavePass, JitterTablesHoldZeroToJitterMinusOne) {
  auto project = MakeProject(300, 2);
  PaintArea(*project, 1, 0, 0, 300, 2);
  project->WaveParam(0) = QuietWave();
  project->WaveParam(0).Jitter = 3;
  project->WaveParam(1) = QuietWave();
  project->WaveParam(1).Jitter = -4;  // taken as no jitter
  TEngineRig rig(*project);
  rig.Engine.Prepare();
  int seen[3] = {};
  for (int32_t j : rig.Engine.JitterTable()[0]) {
    ASSERT_TRUE(j >= 0 && j <= 2) << j;
    ++seen[j];
  }
  EXPECT_TRUE(seen[0] > 0 && seen[1] > 0 && seen[2] > 0);
  for (int i = 1; i < kWaveCount; ++i)
    EXPECT_EQ(rig.Engine.JitterTable()[i], std::vector<int32_t>(300, 0)) << "record " << i;
}

TEST(WavePass, PixelsWhoseSourceLeavesTheAreaKeepTheirValue) {
  // 4 x 1, areas 1 1 2 2, both waves H = +1: x = 1 would read column 2 of the
  // other area and keeps what it had; x = 3 reads the clamped column 3.
  auto project = MakeProject(4, 1);
  PaintArea(*project, 1, 0, 0, 2, 1);
  PaintArea(*project, 2, 2, 0, 4, 1);
  for (int i : {0, 1}) {
    TWaveParam& w = project->WaveParam(i);
    w = QuietWave();
    w.Amplitude = 1;
    w.Horizontal = 1;
  }
  TEngineRig rig(*project);
  rig.Engine.Prepare();
  const uint32_t mark = 0x0BADF00Du;
  rig.Engine.SetWaveFramePixel(1, 0, mark);
  rig.Engine.WavePass();
  EXPECT_EQ(Row(rig.Engine.WaveFrame(), 0), (std::vector<uint32_t>{Px(1, 0), mark, Px(3, 0), Px(3, 0)}));
}

TEST(WavePass, OnlyTheSixAreaWordsMove) {
  // Map words of codes 0 and 7..9 (all 0), an area colour with its alpha set
  // and a colour one off: none is an area, so a big wave moves nothing.
  auto project = MakeProject(3, 2);
  const uint32_t words[] = {0x00000000u, 0xFF0000FFu, 0x000000FEu, 0x00FF00FEu, 0x80FFFF00u, 0x00000000u};
  for (int i = 0; i < 6; ++i) project->AreaMap->SetPixel(i % 3, i / 3, words[i]);
  for (int i = 0; i < kWaveCount; ++i) {
    TWaveParam& w = project->WaveParam(i);
    w = QuietWave();
    w.Amplitude = 5;
    w.Horizontal = w.Vertical = 1;
  }
  TEngineRig rig(*project);
  rig.Engine.Prepare();
  EXPECT_EQ(rig.Engine.AreaIndex(), std::vector<int8_t>(6, -1));
  EXPECT_EQ(rig.Engine.FirstRow()[0], 50000);
  EXPECT_EQ(rig.Engine.LastRow()[0], 0);
  rig.Engine.RenderFrame();
  EXPECT_EQ(rig.Engine.WaveFrame(), *project->Picture);
}

TEST(WavePass, AreaIndexAndRowRangesFollowTheMap) {
  for (int code = 1; code <= 6; ++code) {
    auto project = MakeProject(4, 5);
    PaintArea(*project, code, 1, 2, 3, 4);
    TEngineRig rig(*project);
    rig.Engine.Prepare();
    EXPECT_EQ(rig.Engine.AreaAt(1, 2), code - 1);
    EXPECT_EQ(rig.Engine.AreaAt(0, 2), -1);
    EXPECT_EQ(rig.Engine.FirstRow()[code - 1], 2);
    EXPECT_EQ(rig.Engine.LastRow()[code - 1], 3);
  }
}

TEST(Reflection, MirrorsTheRowsAboveTheAreasFirstRow) {
  // 1 x 6, reflecting area on rows 2..5: row 2 shows row 1, row 3 row 0, and
  // rows 4 and 5 (from twice the distance on) keep the picture.
  auto project = MakeProject(1, 6);
  PaintArea(*project, 1, 0, 2, 1, 6);
  project->WaveParam(0) = QuietWave();
  project->WaveParam(0).Reflection = 1;
  TEngineRig rig(*project);
  rig.Engine.Prepare();
  ASSERT_TRUE(rig.Engine.HasReflection());
  EXPECT_EQ(Column(rig.Engine.WaveSourcePicture(), 0),
            (std::vector<uint32_t>{Px(0, 0), Px(0, 1), Px(0, 1), Px(0, 0), Px(0, 4), Px(0, 5)}));
  // Only rows 2 and 3 differ from the picture; the copy holds the rows the
  // waves may write, 2 to 5, and the pass reads rows 0 and 1 from the frame.
  EXPECT_EQ(rig.Engine.SourceTop(), 2);
  EXPECT_EQ(rig.Engine.SourceCopy().Height(), 4);
  // Prepare leaves the plain picture; the next frame shows the mirror.
  EXPECT_EQ(rig.Engine.WaveFrame(), *project->Picture);
  rig.Engine.RenderFrame();
  EXPECT_EQ(rig.Engine.WaveFrame(), rig.Engine.WaveSourcePicture());
}

TEST(Reflection, AnAreaStartingOnTheTopRowShowsNone) {
  auto project = MakeProject(2, 3);
  PaintArea(*project, 3, 0, 0, 2, 3);
  project->WaveParam(2) = QuietWave();
  project->WaveParam(2).Reflection = 1;
  TEngineRig rig(*project);
  rig.Engine.Prepare();
  EXPECT_EQ(rig.Engine.WaveSourcePicture(), *project->Picture);
  EXPECT_EQ(rig.Engine.SourceCopy(), *project->Picture);
}

TEST(Reflection, OtherAreasReadTheReflectionCopyUnchanged) {
  // Area 1 reflects; area 2 beside it sways. With or without the reflection,
  // area 2 ends with the same pixels: outside reflecting areas the copy is the picture.
  auto render = [](bool reflect) {
    auto project = MakeProject(4, 6);
    PaintArea(*project, 1, 0, 3, 2, 6);
    PaintArea(*project, 2, 2, 1, 4, 6);
    project->WaveParam(0) = QuietWave();
    project->WaveParam(0).Reflection = reflect ? 1 : 0;
    TWaveParam& w = project->WaveParam(1);
    w = QuietWave();
    w.Amplitude = 2;
    w.WaveCount = 1;
    w.Vertical = w.Horizontal = 1;
    TEngineRig rig(*project);
    rig.Engine.Prepare();
    rig.Engine.RenderFrame();
    TBitmap32 out = rig.Engine.WaveFrame();
    return out;
  };
  const TBitmap32 with = render(true), without = render(false);
  for (int32_t y = 0; y < 6; ++y)
    for (int32_t x = 2; x < 4; ++x) EXPECT_EQ(with.Pixel(x, y), without.Pixel(x, y)) << x << "," << y;
  EXPECT_EQ(with.Pixel(0, 3), Px(0, 2));  // the reflection itself
  EXPECT_EQ(without.Pixel(0, 3), Px(0, 3));
}

TEST(WavePass, RecordsOutsideTheDataModelStayStill) {
  // Period 0 (as in a project that failed to load), a map smaller than the
  // picture, Jitter negative: nothing divides by zero or reads outside.
  auto project = MakeProject(4, 4);
  project->AreaMap->SetSize(2, 3);
  PaintArea(*project, 1, 0, 0, 2, 3);
  TWaveParam& w = project->WaveParam(0);
  w.Amplitude = 3;
  w.WaveCount = 17;
  w.Vertical = w.Horizontal = 1;
  w.Period = 0;
  w.Jitter = -5;
  TEngineRig rig(*project);
  rig.Engine.Prepare();
  EXPECT_EQ(rig.Engine.AreaAt(1, 2), 0);
  EXPECT_EQ(rig.Engine.AreaAt(2, 0), -1);  // beyond the map
  EXPECT_EQ(rig.Engine.AreaAt(0, 3), -1);
  for (int k = 0; k < 3; ++k) {
    rig.Clock.Advance(32);
    rig.Engine.RenderFrame();
  }
  EXPECT_EQ(rig.Engine.WaveFrame(), *project->Picture);
}

// --- The fast pass against the reference ----------------------------------

// A scene drawn from a seed: area maps of blocks, noise or stripes (sometimes
// smaller than the picture), and wave records from ordinary to extreme.
std::unique_ptr<TProject> RandomScene(uint32_t seed) {
  std::mt19937 rng(seed);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
  const int32_t w = 1 + pick(40), h = 1 + pick(40);
  auto project = MakeProject(w, h);
  TBitmap32& map = *project->AreaMap;
  if (pick(5) == 0) map.SetSize(std::max(1, w - pick(5)), std::max(1, h - pick(5)));
  map.Clear(0);
  const int style = pick(4);
  const uint32_t stray[] = {0xFF0000FFu, 0x00000001u, 0x00FFFFFFu};
  for (int32_t y = 0; y < map.Height(); ++y)
    for (int32_t x = 0; x < map.Width(); ++x) {
      int code = 0;
      if (style == 0) code = 1 + pick(6);                                         // noise
      if (style == 1) code = (y * 6 / map.Height()) % 7;                          // horizontal bands
      if (style == 2) code = ((x / 3 + y / 4) % 3 == 0) ? 0 : 1 + (x / 5) % 3;    // checks
      if (style == 3) code = (x > w / 4 && y > h / 3) ? 1 : (y > h / 2 ? 2 : 0);  // two blobs
      uint32_t word = AreaCodePixel(code);
      if (pick(50) == 0) word = stray[pick(3)];
      map.SetPixel(x, y, word);
    }
  const int32_t periods[] = {360, 360, 180, 90, 7, 1, -1, -360, 0, 1000, INT32_MIN};
  const int32_t jitters[] = {0, 0, 0, 1, 2, 3, 7, -2, 100, INT32_MAX};
  const int32_t amplitudes[] = {0, 1, 3, 6, 12, -4, 40, 100000, INT32_MAX, INT32_MIN};
  for (int i = 0; i < kWaveCount; ++i) {
    TWaveParam& wv = project->WaveParam(i);
    wv.Amplitude = amplitudes[pick(10)];
    wv.WaveCount = pick(8) == 0 ? (pick(2) ? INT32_MAX : INT32_MIN) : pick(40) - 5;
    wv.Speed = pick(40) - 10;
    wv.Direction = pick(2);
    wv.Horizontal = static_cast<uint8_t>(pick(2));
    wv.Vertical = static_cast<uint8_t>(pick(2));
    wv.Perspective = static_cast<uint8_t>(pick(2));
    wv.Period = periods[pick(11)];
    wv.Jitter = jitters[pick(10)];
    wv.Reflection = static_cast<uint8_t>(pick(4) == 0);
  }
  return project;
}

void CompareWithReference(uint32_t scenes);

TEST(WavePass, FastPassEqualsTheReferenceOnVariedScenes) {
  // Every vector path the processor has, down to plain scalar code.
  const TVectorLevel best = VectorLevel();
  for (TVectorLevel level : {TVectorLevel::Scalar, TVectorLevel::Sse2, TVectorLevel::Avx2}) {
    if (level > best) continue;
    SetVectorLevel(level);
    CompareWithReference(400);
  }
  SetVectorLevel(best);
}

void CompareWithReference(uint32_t scenes) {
  for (uint32_t seed = 1; seed <= scenes; ++seed) {
    auto project = RandomScene(seed);
    TEngineRig rig(*project, seed);
    rig.Engine.Prepare();
    TWaveSet waves;
    for (int i = 0; i < kWaveCount; ++i) waves[i] = project->WaveParam(i);
    const TBitmap32 source = rig.Engine.HasReflection()
                                 ? ReferenceReflection(*project->Picture, *project->AreaMap, waves)
                                 : *project->Picture;
    if (rig.Engine.HasReflection()) {
      ASSERT_EQ(rig.Engine.WaveSourcePicture(), source) << "seed " << seed;
    }
    TBitmap32 expected = rig.Engine.WaveFrame();
    // After Prepare the pass reads nothing of the picture (the player frees
    // it): a picture overwritten now must change no frame.
    project->Picture->Clear(0xDEADBEEFu);
    std::mt19937 rng(seed);
    for (int frame = 0; frame < 6; ++frame) {
      if (frame == 3) rig.Engine.SetPhase(static_cast<int>(seed % 8), INT32_MAX - 5);  // near the wrap
      const auto phase = rig.Engine.Phase();
      rig.Clock.Advance(rng() % 120);
      rig.Engine.RenderFrame();
      ReferenceWavePass(source, *project->AreaMap, waves, phase, rig.Engine.JitterTable(), expected);
      ASSERT_EQ(rig.Engine.WaveFrame(), expected)
          << "seed " << seed << " frame " << frame << " vector level " << static_cast<int>(VectorLevel());
    }
  }
}

}  // namespace
}  // namespace veldra

namespace veldra {
namespace {

TEST(WavePass, AreaOfColorKnowsTheSixAreaWordsExactly) {
  for (int code = 0; code <= 9; ++code) EXPECT_EQ(AreaOfColor(AreaCodePixel(code)), code >= 1 && code <= 6 ? code : 0);
  for (int code = 1; code <= 6; ++code) {
    EXPECT_EQ(AreaOfColor(AreaCodePixel(code) | 0xFF000000u), 0) << code;  // alpha counts
    EXPECT_EQ(AreaOfColor(AreaCodePixel(code) ^ 1u), 0) << code;
  }
}

}  // namespace
}  // namespace veldra
