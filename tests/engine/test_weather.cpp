// The snow and rain layers: the flake shapes and streak pixels, their alphas,
// the fall per frame, the restarts at the edges, the order of the random draws
// and the behaviour with no target or with hostile inputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

#include "core/uBitmap32.h"
#include "core/uRandom.h"
#include "engine/uRain.h"
#include "engine/uSnow.h"

namespace veldra {
namespace {

struct TPixel {
  int32_t X;
  int32_t Y;
  uint32_t Value;
};

// Every pixel of the bitmap equals the background except those listed.
void ExpectPixels(const TBitmap32& bitmap, uint32_t background, const std::vector<TPixel>& changed) {
  TBitmap32 expected(bitmap.Width(), bitmap.Height());
  expected.Clear(background);
  for (const TPixel& p : changed) expected.SetPixel(p.X, p.Y, p.Value);
  std::ostringstream differences;
  for (int32_t y = 0; y < bitmap.Height(); ++y)
    for (int32_t x = 0; x < bitmap.Width(); ++x)
      if (bitmap.Pixel(x, y) != expected.Pixel(x, y))
        differences << " (" << x << "," << y << ") got " << std::hex << bitmap.Pixel(x, y) << " want "
                    << expected.Pixel(x, y) << std::dec;
  EXPECT_TRUE(differences.str().empty()) << "pixels differ:" << differences.str();
}

// A grey pixel with the given level in red, green and blue and the alpha byte given.
uint32_t Grey(uint32_t level, uint32_t alphaByte = 0xFF) { return (alphaByte << 24) | level * 0x010101u; }

// One channel of the source-over blend, computed in double: the reference.
uint32_t RefChannel(uint32_t f, uint32_t b, uint32_t a) {
  return static_cast<uint32_t>(std::floor((f * a + b * (255.0 - a)) / 255.0 + 0.5));
}
uint32_t RefBlend(uint32_t grey, uint32_t alpha, uint32_t background) {
  uint32_t out = background & 0xFF000000u;
  for (int shift = 0; shift <= 16; shift += 8) out |= RefChannel(grey, (background >> shift) & 0xFF, alpha) << shift;
  return out;
}

bool IsWhole(double v) { return v == std::floor(v); }

// ---------------------------------------------------------------------------
// Snow

using TAlphaGrid = std::array<std::array<uint32_t, 5>, 5>;  // [row][column]

// A flake centred at (2, 2) with opacity 9: 16k = 144, 6k = 54, 20k = 180, 24k = 216.
const TAlphaGrid kFlake2At22 = {{{0, 0, 0, 0, 0},  //
                                 {0, 0, 0, 0, 0},
                                 {0, 0, 144, 54, 0},
                                 {0, 0, 54, 0, 0},
                                 {0, 0, 0, 0, 0}}};
const TAlphaGrid kFlake3At22 = {{{0, 0, 0, 0, 0},  //
                                 {0, 54, 144, 54, 0},
                                 {0, 144, 180, 144, 0},
                                 {0, 54, 144, 54, 0},
                                 {0, 0, 0, 0, 0}}};
const TAlphaGrid kFlake4At22 = {{{0, 0, 0, 0, 0},  // square (1,1)..(4,4) without its corners
                                 {0, 0, 216, 216, 0},
                                 {0, 216, 216, 216, 216},
                                 {0, 216, 216, 216, 216},
                                 {0, 0, 216, 216, 0}}};

// White blended over black with alpha a gives a in every channel (255a/255),
// so the grid of alphas is the grid of channel levels.
void ExpectFlakeGrid(const TBitmap32& bitmap, const TAlphaGrid& grid, uint32_t alphaByte) {
  std::vector<TPixel> changed;
  for (int32_t y = 0; y < 5; ++y)
    for (int32_t x = 0; x < 5; ++x)
      if (grid[y][x] != 0) changed.push_back({x, y, Grey(grid[y][x], alphaByte)});
  ExpectPixels(bitmap, Grey(0, alphaByte), changed);
}

TEST(SnowFlake, ShapesAndClippingAtOpacityNine) {
  struct TCase {
    const char* Name;
    int32_t X, Y, Size;
    TAlphaGrid Alphas;
  };
  const TCase cases[] = {
      {"size 2", 2, 2, 2, kFlake2At22},
      {"size 3", 2, 2, 3, kFlake3At22},
      {"size 4", 2, 2, 4, kFlake4At22},
      // Size 3 at the top-left corner keeps only its lower-right quarter.
      {"size 3 clipped", 0, 0, 3, {{{180, 144, 0, 0, 0}, {144, 54, 0, 0, 0}, {}, {}, {}}}},
      // Size 4 at (4, 4) spans (3,3)..(6,6); (3,3) is a corner, so only (4,3), (3,4) and (4,4) remain.
      {"size 4 clipped", 4, 4, 4, {{{}, {}, {}, {0, 0, 0, 0, 216}, {0, 0, 0, 216, 216}}}},
      // Size 2 at (-1, 2): only its right neighbour (0, 2) lies inside.
      {"size 2 clipped", -1, 2, 2, {{{}, {}, {54, 0, 0, 0, 0}, {}, {}}}},
      {"size 2 far outside", INT32_MAX, INT32_MIN, 2, {}},
      {"size 5 is not a flake", 2, 2, 5, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TBitmap32 bitmap(5, 5);
    bitmap.Clear(Grey(0, 0x7F));  // the alpha byte 0x7F must survive the blend
    TSnow::DrawFlake(bitmap, c.X, c.Y, c.Size, 9);
    ExpectFlakeGrid(bitmap, c.Alphas, 0x7F);
  }
}

TEST(SnowFlake, AlphasAreExactMultiplesKeptToEightBits) {
  struct TCase {
    int32_t Size, Opacity;
    uint32_t Centre, Right;  // alphas at (x, y) and (x + 1, y)
  };
  const TCase cases[] = {
      {2, 9, 144, 54},           // 16 x 9, 6 x 9
      {3, 9, 180, 144},          // 20 x 9, 16 x 9
      {4, 9, 216, 216},          // 24 x 9
      {2, 10, 160, 60},          // the largest opacity that does not wrap: 24 x 10 = 240
      {4, 10, 240, 240},         //
      {2, 11, 176, 66},          // 16 x 11, 6 x 11
      {3, 11, 220, 176},         // 20 x 11, 16 x 11
      {4, 11, 8, 8},             // 24 x 11 = 264, 264 - 256 = 8
      {3, 13, 4, 208},           // 20 x 13 = 260 -> 4, 16 x 13 = 208
      {3, 0, 0, 0},              // invisible
      {4, -1, 232, 232},         // -24 mod 256 = 232
      {4, INT32_MAX, 232, 232},  // 2^31 - 1 = -1 mod 256, so -24 mod 256 again
      {2, INT32_MIN, 0, 0},      // 2^31 is 0 mod 256
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "size " << c.Size << " opacity " << c.Opacity);
    TBitmap32 bitmap(5, 5);
    bitmap.Clear(Grey(0));
    TSnow::DrawFlake(bitmap, 2, 2, c.Size, c.Opacity);
    EXPECT_EQ(bitmap.Pixel(2, 2), Grey(c.Centre));
    EXPECT_EQ(bitmap.Pixel(3, 2), Grey(c.Right));
  }
}

TEST(SnowFlake, BlendMovesEachChannelTowardWhite) {
  // Over a coloured pixel: red 100, green 0, blue 255, alpha 144 (size 2, opacity 9).
  TBitmap32 bitmap(3, 3);
  bitmap.Clear(0x206400FFu);
  TSnow::DrawFlake(bitmap, 0, 0, 2, 9);
  // red: (255 x 144 + 100 x 111) / 255 = 47820 / 255 = 187.53 -> 188 (0xBC)
  // green: 255 x 144 / 255 = 144 (0x90); blue stays 255; the alpha byte 0x20 stays.
  EXPECT_EQ(bitmap.Pixel(0, 0), 0x20BC90FFu);
}

class SnowStep : public testing::Test {
 protected:
  // One flake on a width x height target with the normal inputs: speed index
  // 10 (100 %), 100 %, 32 ms and opacity 9.
  void Place(int32_t width, int32_t height, TSnow::TFlake flake) {
    Target.SetSize(width, height);
    Target.Clear(Grey(0));
    Snow.SetTarget(&Target);
    Snow.Particles = {flake};
    Snow.Count = 1;
    Snow.SpeedIndex = 10;
    Snow.SpeedPercent = 100;
    Snow.Elapsed = 32;
    Snow.Opacity = 9;
  }
  TBitmap32 Target;
  TSnow Snow;
};

TEST_F(SnowStep, FallAndDriftPerFrame) {
  const double normal = 32.0 / 70;  // v = 32 / 70 x 100 / 100 x 100 / 100 = 0.457
  struct TCase {
    int32_t SpeedIndex, SpeedPercent;
    double V;
  };
  const TCase cases[] = {
      {10, 100, normal},
      {10, 50, normal / 2},
      {0, 100, normal * 10 / 100},           // table value 10
      {-7, 100, normal * 10 / 100},          // below the table: its first value, 10
      {20, 100, normal * 500 / 100},         // table value 500
      {INT32_MAX, 100, normal * 500 / 100},  // beyond the table: its last value, 500
      {10, 0, 0},                            // speed 0: nothing moves
  };
  for (const TCase& c : cases) {
    for (int32_t size = 2; size <= 4; ++size)
      for (int32_t drift = -1; drift <= 1; ++drift) {
        SCOPED_TRACE(testing::Message() << "index " << c.SpeedIndex << " percent " << c.SpeedPercent << " size " << size
                                        << " drift " << drift);
        Place(1000, 1000, {500, 100, size, drift});
        Snow.SpeedIndex = c.SpeedIndex;
        Snow.SpeedPercent = c.SpeedPercent;
        Snow.Step();
        // A size-4 flake at the normal speed falls 4 x 0.457 = 1.83 and drifts 0.46.
        EXPECT_DOUBLE_EQ(Snow.Particles[0].Y, 100 + size * c.V);
        EXPECT_DOUBLE_EQ(Snow.Particles[0].X, 500 + drift * c.V);
      }
  }
}

TEST_F(SnowStep, SpeedZeroFreezesTheFlakes) {
  Place(50, 50, {10.25, 20.75, 3, 1});
  Snow.SpeedPercent = 0;
  for (int i = 0; i < 200; ++i) Snow.Step();
  EXPECT_EQ(Snow.Particles[0].X, 10.25);
  EXPECT_EQ(Snow.Particles[0].Y, 20.75);
}

TEST_F(SnowStep, DrawsAfterMovingAtTheRoundedPositionWithTheSizeAfterItsChange) {
  // Both flakes are drawn centred at (2, 2), with whatever size the one-in-20
  // change left them.
  struct TCase {
    const char* Name;
    TSnow::TFlake Flake;
    int32_t Elapsed;
  };
  const TCase cases[] = {
      // (2.5, 1.5) rounds half to even to (2, 2); elapsed 0 keeps it there.
      {"ties to even", {2.5, 1.5, 3, 0}, 0},
      // Moves from (1.6, 0.4), which would be drawn at (2, 0), to
      // (1.6 + 0.457, 0.4 + 3 x 0.457) = (2.06, 1.77).
      {"drawn where it moved to", {1.6, 0.4, 3, 1}, 32},
  };
  const TAlphaGrid* grids[] = {&kFlake2At22, &kFlake3At22, &kFlake4At22};
  for (const TCase& c : cases) {
    std::set<int32_t> sizesSeen;
    for (uint64_t seed = 0; seed < 600; ++seed) {
      SCOPED_TRACE(testing::Message() << c.Name << ", seed " << seed);
      RandSeed(seed);
      Place(5, 5, c.Flake);
      Snow.Elapsed = c.Elapsed;
      Snow.Step();
      const int32_t size = Snow.Particles[0].Size;
      ASSERT_TRUE(size >= 2 && size <= 4);
      sizesSeen.insert(size);
      ExpectFlakeGrid(Target, *grids[size - 2], 0xFF);
    }
    EXPECT_EQ(sizesSeen.size(), 3u) << "600 steps should have shown a size change both ways";
  }
}

TEST_F(SnowStep, SizeStaysWithinTwoToFour) {
  Place(100, 100, {50, 0, 4, 0});
  Snow.SpeedPercent = 0;
  std::set<int32_t> sizesSeen;
  for (int i = 0; i < 2000; ++i) {
    Snow.Step();
    sizesSeen.insert(Snow.Particles[0].Size);
  }
  EXPECT_EQ(sizesSeen, (std::set<int32_t>{2, 3, 4}));

  // A size set from outside is brought into range by the next step.
  Snow.Particles[0].Size = INT32_MAX;
  Snow.Step();
  EXPECT_EQ(Snow.Particles[0].Size, 4);
  Snow.Particles[0].Size = INT32_MIN;
  Snow.Step();
  EXPECT_EQ(Snow.Particles[0].Size, 2);
}

TEST_F(SnowStep, FlakePastTheBottomRowRestartsAboveTheTopAtTheSameX) {
  struct TCase {
    double Y;
    int32_t Elapsed;
    bool Restarts;
  };
  const TCase cases[] = {
      {9, 0, false},     // on the bottom row (height - 1 = 9): stays
      {9.001, 0, true},  // below it: restarts
      {8.5, 32, true},   // falls 2 x 0.457 = 0.91 to 9.41
      {8.0, 32, false},  // falls to 8.91
  };
  for (const TCase& c : cases) {
    std::set<double> restarts;
    for (uint64_t seed = 0; seed < 100; ++seed) {
      SCOPED_TRACE(testing::Message() << "y " << c.Y << " seed " << seed);
      RandSeed(seed);
      Place(20, 10, {5, c.Y, 2, 0});
      Snow.Elapsed = c.Elapsed;
      Snow.Step();
      const TSnow::TFlake& f = Snow.Particles[0];
      EXPECT_EQ(f.X, 5);
      if (c.Restarts) {
        EXPECT_TRUE(IsWhole(f.Y) && f.Y >= -99 && f.Y <= 0) << f.Y;
        restarts.insert(f.Y);
      } else {
        EXPECT_GT(f.Y, 0);
      }
    }
    if (c.Restarts) {
      EXPECT_GT(restarts.size(), 30u) << "the restart row should be drawn at random";
    }
  }
}

TEST_F(SnowStep, SidewaysReplacementRunsBothChecksInTurn) {
  // Width 20. Drifting out at the left (0.25 - 0.457 < 0) the flake goes to
  // 20 + r; unless r = 0 that lies beyond 20 and it goes at once to -r', so it
  // ends either exactly on the right edge or 0 to 49 pixels beyond the left.
  int onRightEdge = 0, beyondLeft = 0;
  for (uint64_t seed = 0; seed < 400; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    RandSeed(seed);
    Place(20, 100, {0.25, 50, 2, -1});
    Snow.Step();
    const double x = Snow.Particles[0].X;
    if (x == 20) {
      ++onRightEdge;
    } else {
      EXPECT_TRUE(IsWhole(x) && x >= -49 && x <= 0) << x;
      ++beyondLeft;
    }
  }
  EXPECT_GT(onRightEdge, 0);
  EXPECT_GT(beyondLeft, 300);

  // Drifting out at the right (19.9 + 0.457 > 20): only the second check fires.
  for (uint64_t seed = 0; seed < 100; ++seed) {
    RandSeed(seed);
    Place(20, 100, {19.9, 50, 2, 1});
    Snow.Step();
    const double x = Snow.Particles[0].X;
    EXPECT_TRUE(IsWhole(x) && x >= -49 && x <= 0) << x;
  }

  // A flake drifting left keeps being thrown back and never passes the right edge.
  RandSeed(3);
  Place(20, 100, {0.25, 50, 2, -1});
  for (int i = 0; i < 500; ++i) {
    Snow.Particles[0].Y = 50;  // keep it away from the bottom
    Snow.Step();
    ASSERT_LE(Snow.Particles[0].X, 20);
  }

  // Without drift a flake on either edge stays there.
  for (double edge : {0.0, 20.0}) {
    Place(20, 100, {edge, 50, 2, 0});
    for (int i = 0; i < 50; ++i) Snow.Step();
    EXPECT_EQ(Snow.Particles[0].X, edge);
  }
}

TEST(Snow, RandomDrawsFollowTheDocumentedOrder) {
  // Init: per flake X, Y, Drift = 1 - Random(3), Size = 2 + Random(3).
  TBitmap32 target(30, 20);
  TSnow snow;
  snow.SetTarget(&target);
  snow.SetCount(6);
  RandSeed(77);
  snow.Init();
  RandSeed(77);
  for (const TSnow::TFlake& f : snow.Particles) {
    EXPECT_EQ(f.X, Random(30));
    EXPECT_EQ(f.Y, Random(20));
    EXPECT_EQ(f.Drift, 1 - Random(3));
    EXPECT_EQ(f.Size, 2 + Random(3));
  }

  // Step with every branch taken: the size draw (and its -1/0/+1 when it is 0),
  // both sideways draws, then the bottom draw.
  snow.SpeedIndex = 10;
  snow.SpeedPercent = 100;
  snow.Elapsed = 32;
  int sizeChanges = 0;
  for (uint64_t seed = 0; seed < 100; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    snow.Particles = {{0.25, 19.5, 3, -1}};  // leaves at the left and past the bottom row 19
    RandSeed(seed);
    snow.Step();
    RandSeed(seed);
    int32_t size = 3;
    if (Random(20) == 0) {
      size += Random(3) - 1;
      ++sizeChanges;
    }
    double x = 30 + Random(50);
    if (x > 30) x = -Random(50);
    const double y = -Random(100);
    EXPECT_EQ(snow.Particles[0].X, x);
    EXPECT_EQ(snow.Particles[0].Y, y);
    EXPECT_EQ(snow.Particles[0].Size, size);
  }
  EXPECT_GT(sizeChanges, 0);
}

TEST(Snow, InitPlacesFlakesOverTheTarget) {
  TBitmap32 target(40, 30);
  TSnow snow;
  snow.SetTarget(&target);
  snow.SetCount(1000);
  snow.Init();
  std::set<int32_t> drifts, sizes;
  for (const TSnow::TFlake& f : snow.Particles) {
    EXPECT_TRUE(IsWhole(f.X) && f.X >= 0 && f.X <= 39);
    EXPECT_TRUE(IsWhole(f.Y) && f.Y >= 0 && f.Y <= 29);
    drifts.insert(f.Drift);
    sizes.insert(f.Size);
  }
  EXPECT_EQ(drifts, (std::set<int32_t>{-1, 0, 1}));
  EXPECT_EQ(sizes, (std::set<int32_t>{2, 3, 4}));
}

// ---------------------------------------------------------------------------
// Both layers

TEST(Weather, CountIsCappedAtOneThousand) {
  struct TCase {
    int32_t Requested, Expected;
  };
  const TCase cases[] = {{1500, 1000}, {1000, 1000}, {7, 7}, {0, 0}, {-3, 0}, {INT32_MIN, 0}, {INT32_MAX, 1000}};
  TBitmap32 target(10, 10);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Requested);
    TSnow snow;
    snow.SetTarget(&target);
    snow.SetCount(c.Requested);
    snow.Init();
    EXPECT_EQ(snow.Count, c.Expected);
    EXPECT_EQ(snow.Particles.size(), static_cast<size_t>(c.Expected));
    TRain rain;
    rain.SetTarget(&target);
    rain.SetCount(c.Requested);
    rain.Init();
    EXPECT_EQ(rain.Count, c.Expected);
    EXPECT_EQ(rain.Particles.size(), static_cast<size_t>(c.Expected));
  }

  // No flakes: a step draws nothing.
  target.Clear(Grey(0));
  TSnow snow;
  snow.SetTarget(&target);
  snow.SetCount(0);
  snow.Init();
  snow.Opacity = 9;
  snow.Elapsed = 32;
  snow.Step();
  ExpectPixels(target, Grey(0), {});
}

TEST(Weather, WithoutATargetParticlesMoveOverAnEmptySize) {
  // Width and height 0: Init places everything at (0, 0); a step moves each
  // particle, the bottom check sends it up to 99 rows up and the sideways
  // checks keep it within -49..0 (snow) or -99..20 (rain).
  TBitmap32 empty;
  for (TBitmap32* target : {static_cast<TBitmap32*>(nullptr), &empty}) {
    TSnow snow;
    snow.SetTarget(target);
    snow.SetCount(200);
    snow.Init();
    snow.Elapsed = 32;
    snow.Opacity = 9;
    TRain rain;
    rain.SetTarget(target);
    rain.SetCount(200);
    rain.Init();
    rain.Elapsed = 32;
    rain.DropAngle = 45;
    rain.Length = 30;
    rain.Opacity = 6;
    for (int i = 0; i < 5; ++i) {
      snow.Step();
      rain.Step();
    }
    for (const TSnow::TFlake& f : snow.Particles) {
      EXPECT_TRUE(f.X >= -49 && f.X <= 0) << f.X;
      EXPECT_TRUE(f.Y >= -99 && f.Y <= 0) << f.Y;
    }
    for (const TRain::TDrop& d : rain.Particles) EXPECT_TRUE(d.X >= -99 && d.X <= 20 && d.Y <= 20);
  }
}

TEST(Weather, HostileInputsStayDefinedAndCheap) {
  // Values a scene file can hold at their extremes: the sanitizers check that
  // nothing overflows, and the huge streaks must be clipped, not walked.
  struct TCase {
    int32_t Elapsed, SpeedIndex, SpeedPercent, Opacity, Length, DropAngle;
  };
  const TCase cases[] = {
      {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MIN},
      {32, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MAX},
      {INT32_MIN, 10, INT32_MAX, 6, INT32_MAX, 90},
      {32, 10, 100, 6, INT32_MAX, 45},   // streaks billions of pixels long
      {32, 10, 100, 6, INT32_MIN, 135},  // and upward
  };
  for (const TCase& c : cases) {
    TBitmap32 target(64, 48);
    TSnow snow;
    snow.SetTarget(&target);
    snow.SetCount(1000);
    snow.Init();
    TRain rain;
    rain.SetTarget(&target);
    rain.SetCount(1000);
    rain.Init();
    snow.Elapsed = rain.Elapsed = c.Elapsed;
    snow.SpeedIndex = rain.SpeedIndex = c.SpeedIndex;
    snow.SpeedPercent = rain.SpeedPercent = c.SpeedPercent;
    snow.Opacity = rain.Opacity = c.Opacity;
    rain.Length = c.Length;
    rain.DropAngle = c.DropAngle;
    for (int i = 0; i < 4; ++i) {
      snow.Step();
      rain.Step();
    }
    for (const TSnow::TFlake& f : snow.Particles) EXPECT_TRUE(f.Size >= 2 && f.Size <= 4);
  }
}

// ---------------------------------------------------------------------------
// Rain

class RainStep : public testing::Test {
 protected:
  void Place(int32_t width, int32_t height, TRain::TDrop drop) {
    Target.SetSize(width, height);
    Target.Clear(Grey(0));
    Rain.SetTarget(&Target);
    Rain.Particles = {drop};
    Rain.Count = 1;
    Rain.SpeedIndex = 10;
    Rain.SpeedPercent = 100;
    Rain.Elapsed = 32;
    Rain.DropAngle = 90;
    Rain.Length = 0;
    Rain.Opacity = 6;
  }
  TBitmap32 Target;
  TRain Rain;
};

TEST_F(RainStep, AngleSixtyStreakPixels) {
  // Weather Angle 60 gives DropAngle 180 - 60 = 120, cos = -0.5. The drop at
  // (10.5, 1.5) is drawn from (10, 2) (ties to even); size 2, length factor 4,
  // Length 20: y1 = round(2 + 4 x 2 x 20 / 10) = 18, x1 = round(10 - 0.5 x 16) = 2,
  // joint xm = round(10 + (-8 x 6) / 8) = 4, ym = round(2 + 16 x 6 / 8) = 14.
  // Grey 200 + 55 div 3 = 218; tail alpha round(90 x 6 x 10 / 100) = 54, head
  // round(195 x 6 x 10 / 100) = 117. Over black: round(218 x 54 / 255) = 46 and
  // round(218 x 117 / 255) = 100.
  Place(20, 24, {10.5, 1.5, 2, 4});
  Rain.Elapsed = 0;
  Rain.DropAngle = 120;
  Rain.Length = 20;
  Rain.Step();
  // Tail (10,2) -> (4,14): 12 steps down, x moves by the nearest integer to
  // i / 2 (a half stays back), so the x values come in pairs. Head (4,14) ->
  // (2,18): 4 steps, likewise; (2,18) itself is not drawn.
  const uint32_t tail = Grey(46), head = Grey(100);
  ExpectPixels(Target, Grey(0),
               {{10, 2, tail},
                {10, 3, tail},
                {9, 4, tail},
                {9, 5, tail},
                {8, 6, tail},
                {8, 7, tail},
                {7, 8, tail},
                {7, 9, tail},
                {6, 10, tail},
                {6, 11, tail},
                {5, 12, tail},
                {5, 13, tail},
                {4, 14, head},
                {4, 15, head},
                {3, 16, head},
                {3, 17, head}});
  EXPECT_EQ(Rain.Particles[0].X, 10.5);  // Elapsed 0: the drop did not move
  EXPECT_EQ(Rain.Particles[0].Y, 1.5);
}

TEST_F(RainStep, StreakAlphasAndShades) {
  // A vertical streak (drop angle 90) of length factor 1 and Length 40 runs
  // from y = 0 to y1 = 4s with its joint at 3s: the tail pixel (1, 0) and the
  // last head pixel (1, 4s - 1) are read. The background has red 0, green 255
  // and blue 128 so that neighbouring alphas give different pixels.
  struct TCase {
    int32_t Size, Opacity;
    uint32_t Grey, Tail, Head;
  };
  const TCase cases[] = {
      {2, 6, 218, 54, 117},  // 9k = 54, round(19.5k) = 117
      {3, 6, 227, 66, 129},  // 11k, round(21.5k) = 129
      {4, 6, 255, 78, 141},  // 13k, round(23.5k) = 141
      {2, 3, 218, 27, 58},   // round(58.5) = 58, half to even
      {3, 3, 227, 33, 64},   // round(64.5) = 64
      {4, 3, 255, 39, 70},   // round(70.5) = 70
      {4, 11, 255, 143, 2},  // round(258.5) = 258, kept to 8 bits: 2
      {3, 0, 227, 0, 0},     // invisible
  };
  const uint32_t background = 0xFF00FF80u;
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "size " << c.Size << " opacity " << c.Opacity);
    TBitmap32 target(3, 20);
    target.Clear(background);
    TRain::DrawDrop(target, 1, 0, c.Size, 1, 40, c.Opacity, 90);
    const int32_t y1 = 4 * c.Size, ym = 3 * c.Size;
    EXPECT_EQ(target.Pixel(1, 0), RefBlend(c.Grey, c.Tail, background));
    EXPECT_EQ(target.Pixel(1, ym - 1), RefBlend(c.Grey, c.Tail, background));
    EXPECT_EQ(target.Pixel(1, ym), RefBlend(c.Grey, c.Head, background));
    EXPECT_EQ(target.Pixel(1, y1 - 1), RefBlend(c.Grey, c.Head, background));
    EXPECT_EQ(target.Pixel(1, y1), background);
    EXPECT_EQ(target.Pixel(0, 0), background);
    EXPECT_EQ(target.Pixel(2, 0), background);
  }
}

TEST(RainStreak, JointAndEndsRoundAsStated) {
  // Size 2, length factor 1, opacity 6 over black: tail level 46, head level 100
  // (see AngleSixtyStreakPixels).
  const uint32_t tail = Grey(46), head = Grey(100);
  struct TCase {
    const char* Name;
    int32_t X0, Y0, Length, DropAngle;
    std::vector<TPixel> Pixels;
  };
  const std::vector<TCase> cases = {
      // y1 = 0 + 2 x 10 / 10 = 2; ym = round(0 + 12 / 8) = round(1.5) = 2 = y1:
      // the head's two points coincide and only the tail is drawn.
      {"joint on the end", 2, 0, 10, 90, {{2, 0, tail}, {2, 1, tail}}},
      // From y0 = 1: y1 = 3, ym = round(2.5) = 2, so one pixel each.
      {"joint rounded down to even", 2, 1, 10, 90, {{2, 1, tail}, {2, 2, head}}},
      // Length 35: y1 = 7; cos 45 = 0.7071, x1 = round(4.95) = 5; xm = round(30 / 8)
      // = round(3.75) = 4 (real division), ym = round(42 / 8) = round(5.25) = 5.
      // Tail (0,0) -> (4,5): x offsets nearest to 4i/5 = 0, 0.8, 1.6, 2.4, 3.2.
      // Head (4,5) -> (5,7): offsets nearest to i/2 = 0, 0.5 (a half stays back).
      {"slanted, joint by real division",
       0,
       0,
       35,
       45,
       {{0, 0, tail}, {1, 1, tail}, {2, 2, tail}, {2, 3, tail}, {3, 4, tail}, {4, 5, head}, {4, 6, head}}},
      // Length -35 draws upward: y1 = -7, x1 = round(0.7071 x -7) = -5; from (5, 7)
      // to (0, 0) with the joint at (5 - 4, 7 - 5) = (1, 2).
      {"upward",
       5,
       7,
       -35,
       45,
       {{5, 7, tail}, {4, 6, tail}, {3, 5, tail}, {3, 4, tail}, {2, 3, tail}, {1, 2, head}, {1, 1, head}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TBitmap32 target(8, 8);
    target.Clear(Grey(0));
    TRain::DrawDrop(target, c.X0, c.Y0, 2, 1, c.Length, 6, c.DropAngle);
    ExpectPixels(target, Grey(0), c.Pixels);
  }
}

TEST_F(RainStep, FallPerFrameAndSlant) {
  // v = 32 / 50 x 100 / 100 x 100 / 100 = 0.64; a drop falls Size x v x 3 and
  // moves cos(DropAngle) times that sideways.
  struct TCase {
    int32_t Size, DropAngle, SpeedIndex, SpeedPercent;
    double Fall, Slide;
  };
  const TCase cases[] = {
      {2, 90, 10, 100, 3.84, 0},       // 2 x 0.64 x 3
      {4, 90, 10, 100, 7.68, 0},       // 4 x 0.64 x 3
      {2, 120, 10, 100, 3.84, -1.92},  // half a pixel left per pixel of fall
      {3, 60, 10, 100, 5.76, 2.88},    // 3 x 0.64 x 3, half right
      {2, 90, -1, 100, 0.384, 0},      // below the table: value 10
      {2, 90, 21, 100, 19.2, 0},       // beyond the table: value 500
      {4, 120, 10, 0, 0, 0},           // speed 0: frozen
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "size " << c.Size << " angle " << c.DropAngle << " index " << c.SpeedIndex);
    Place(1000, 1000, {500, 100, c.Size, 1});
    Rain.DropAngle = c.DropAngle;
    Rain.SpeedIndex = c.SpeedIndex;
    Rain.SpeedPercent = c.SpeedPercent;
    Rain.Step();
    EXPECT_NEAR(Rain.Particles[0].Y, 100 + c.Fall, 1e-9);
    EXPECT_NEAR(Rain.Particles[0].X, 500 + c.Slide, 1e-9);
  }
}

TEST_F(RainStep, DrawsWhereTheDropMovedTo) {
  // Size 4 from (10, 0) falls 4 x 0.64 x 3 = 7.68 to y0 = 8. Length factor 1 and
  // Length 10: y1 = 8 + 4 = 12, ym = round(8 + 24 / 8) = 11. Grey 255 over black
  // shows the alphas: tail 13 x 6 = 78, head round(23.5 x 6) = 141.
  Place(20, 20, {10, 0, 4, 1});
  Rain.Length = 10;
  Rain.Step();
  ExpectPixels(Target, Grey(0), {{10, 8, Grey(78)}, {10, 9, Grey(78)}, {10, 10, Grey(78)}, {10, 11, Grey(141)}});
}

TEST_F(RainStep, LengthZeroDrawsNothingButDropsMove) {
  Place(40, 40, {20, 5, 4, 4});
  Rain.Length = 0;
  Rain.Step();
  ExpectPixels(Target, Grey(0), {});
  EXPECT_NEAR(Rain.Particles[0].Y, 5 + 7.68, 1e-9);
}

TEST_F(RainStep, DropFarPastTheBottomRestartsAboveTheTopAtTheSameX) {
  struct TCase {
    double Y;
    bool Restarts;
  };
  const TCase cases[] = {{30, false}, {30.01, true}};  // height 10: the limit is 10 + 20
  for (const TCase& c : cases) {
    for (uint64_t seed = 0; seed < 50; ++seed) {
      RandSeed(seed);
      Place(20, 10, {7, c.Y, 2, 1});
      Rain.Elapsed = 0;
      Rain.Step();
      EXPECT_EQ(Rain.Particles[0].X, 7);
      if (c.Restarts) {
        EXPECT_TRUE(IsWhole(Rain.Particles[0].Y) && Rain.Particles[0].Y >= -99 && Rain.Particles[0].Y <= 0);
      } else {
        EXPECT_EQ(Rain.Particles[0].Y, 30);
      }
    }
  }
}

TEST_F(RainStep, SidewaysReplacementRunsBothChecksInTurn) {
  // Width 30. Blown out at the left (-19.9 - 1.92 < -20) the drop goes to
  // 30 + r; beyond 50 it goes at once to -r', so it ends in 30..50 or -99..0.
  int nearRight = 0, beyondLeft = 0;
  for (uint64_t seed = 0; seed < 200; ++seed) {
    RandSeed(seed);
    Place(30, 100, {-19.9, 10, 2, 1});
    Rain.DropAngle = 120;
    Rain.Step();
    const double x = Rain.Particles[0].X;
    ASSERT_TRUE(IsWhole(x)) << x;
    if (x >= 30 && x <= 50)
      ++nearRight;
    else if (x >= -99 && x <= 0)
      ++beyondLeft;
    else
      ADD_FAILURE() << "x " << x;
  }
  EXPECT_GT(nearRight, 10);
  EXPECT_GT(beyondLeft, 100);

  // Blown out at the right (49.9 + 1.92 > 50): only the second check fires.
  for (uint64_t seed = 0; seed < 50; ++seed) {
    RandSeed(seed);
    Place(30, 100, {49.9, 10, 2, 1});
    Rain.DropAngle = 60;
    Rain.Step();
    const double x = Rain.Particles[0].X;
    EXPECT_TRUE(IsWhole(x) && x >= -99 && x <= 0) << x;
  }
}

TEST(Rain, RandomDrawsFollowTheDocumentedOrder) {
  TBitmap32 target(30, 20);
  TRain rain;
  rain.SetTarget(&target);
  rain.SetCount(6);
  RandSeed(91);
  rain.Init();
  RandSeed(91);
  for (const TRain::TDrop& d : rain.Particles) {
    EXPECT_EQ(d.X, Random(30));
    EXPECT_EQ(d.Y, Random(20));
    EXPECT_EQ(d.Size, 2 + Random(3));
    EXPECT_EQ(d.LengthFactor, 1 + Random(4));
  }
}

// The pixels of a Bresenham line from the definition: step i along the major
// axis moves the minor axis by the nearest integer to i x minor / major, a half
// staying back; steps 0 .. major - 1, the end point excluded.
std::vector<std::pair<int32_t, int32_t>> ReferenceLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  std::vector<std::pair<int32_t, int32_t>> pixels;
  const int32_t dx = x1 - x0, dy = y1 - y0;
  const int32_t major = std::max(std::abs(dx), std::abs(dy));
  const bool xMajor = std::abs(dx) >= std::abs(dy);
  for (int32_t i = 0; i < major; ++i) {
    const double ideal = static_cast<double>(i) * (xMajor ? std::abs(dy) : std::abs(dx)) / major;
    const int32_t offset = static_cast<int32_t>(std::ceil(ideal - 0.5));
    const int32_t along = i * ((xMajor ? dx : dy) < 0 ? -1 : 1);
    const int32_t across = offset * ((xMajor ? dy : dx) < 0 ? -1 : 1);
    pixels.emplace_back(xMajor ? x0 + along : x0 + across, xMajor ? y0 + across : y0 + along);
  }
  return pixels;
}

TEST(RainLine, EveryOctantAndClippingMatchTheReference) {
  // Every line with both ends in -4..9 x -4..8 over a 6 x 5 target. White at
  // alpha 102 over black gives level 102; a pixel blended twice would differ.
  TBitmap32 target(6, 5);
  int drawnLines = 0;
  for (int32_t y0 = -4; y0 <= 8; ++y0)
    for (int32_t x0 = -4; x0 <= 9; ++x0)
      for (int32_t y1 = -4; y1 <= 8; ++y1)
        for (int32_t x1 = -4; x1 <= 9; ++x1) {
          target.Clear(Grey(0));
          TRain::BlendLine(target, x0, y0, x1, y1, 0xFFFFFF, 102);
          std::vector<TPixel> expected;
          for (auto [x, y] : ReferenceLine(x0, y0, x1, y1))
            if (x >= 0 && x < 6 && y >= 0 && y < 5) expected.push_back({x, y, Grey(102)});
          if (!expected.empty()) ++drawnLines;
          TBitmap32 want(6, 5);
          want.Clear(Grey(0));
          for (const TPixel& p : expected) want.SetPixel(p.X, p.Y, p.Value);
          if (target != want) {
            ADD_FAILURE() << "line (" << x0 << "," << y0 << ") -> (" << x1 << "," << y1 << ")";
            ExpectPixels(target, Grey(0), expected);
            return;
          }
        }
  EXPECT_GT(drawnLines, 10000);
}

TEST(RainLine, ReferenceShapesByHand) {
  // The reference itself on a few lines worked out by hand.
  using TLine = std::vector<std::pair<int32_t, int32_t>>;
  EXPECT_EQ(ReferenceLine(0, 0, 0, 0), TLine{});                                  // coincident: nothing
  EXPECT_EQ(ReferenceLine(0, 0, 3, 0), (TLine{{0, 0}, {1, 0}, {2, 0}}));          // end excluded
  EXPECT_EQ(ReferenceLine(3, 3, 0, 0), (TLine{{3, 3}, {2, 2}, {1, 1}}));          // diagonal backwards
  EXPECT_EQ(ReferenceLine(0, 0, 4, 2), (TLine{{0, 0}, {1, 0}, {2, 1}, {3, 1}}));  // 1/2 stays back, 1 and 3/2
  EXPECT_EQ(ReferenceLine(0, 0, -1, -3), (TLine{{0, 0}, {0, -1}, {-1, -2}}));     // 1/3 -> 0, 2/3 -> 1
}

TEST(RainLine, HugeLinesAreClippedExactly) {
  TBitmap32 target(6, 6);
  // From (3, -2e9) to (4, 2e9): at row y the ideal x is 3 + (y + 2e9) / 4e9,
  // a half exactly at row 0 (which stays at x = 3) and just above a half below it.
  target.Clear(Grey(0));
  TRain::BlendLine(target, 3, -2000000000, 4, 2000000000, 0xFFFFFF, 102);
  ExpectPixels(target, Grey(0),
               {{3, 0, Grey(102)},
                {4, 1, Grey(102)},
                {4, 2, Grey(102)},
                {4, 3, Grey(102)},
                {4, 4, Grey(102)},
                {4, 5, Grey(102)}});

  // The full diagonal of the 32-bit range crosses the target on its diagonal.
  target.Clear(Grey(0));
  TRain::BlendLine(target, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, 0xFFFFFF, 102);
  std::vector<TPixel> diagonal;
  for (int32_t i = 0; i < 6; ++i) diagonal.push_back({i, i, Grey(102)});
  ExpectPixels(target, Grey(0), diagonal);

  // Lines that pass beside the target draw nothing.
  target.Clear(Grey(0));
  TRain::BlendLine(target, INT32_MIN, -1, INT32_MAX, -1, 0xFFFFFF, 102);
  TRain::BlendLine(target, 6, INT32_MAX, 6, INT32_MIN, 0xFFFFFF, 102);
  TRain::BlendLine(target, INT32_MIN, 7, INT32_MAX, INT32_MAX, 0xFFFFFF, 102);
  ExpectPixels(target, Grey(0), {});
}

}  // namespace
}  // namespace veldra
