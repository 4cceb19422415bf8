// Tests of GIF playback: frame composition with disposal, transparency and
// clipping; the speed table; the schedule's timing, catch-up and loops; and the
// animation driven by hand and on its timer thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "objects/uGifAnimation.h"

namespace veldra {
namespace {

// ---------------------------------------------------------------------------
// Fixtures: a four-colour global table and frames built field by field.

// Global table: 0 red, 1 green, 2 blue, 3 white.
std::vector<TGifColor> Palette() { return {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}}; }

struct TFrameSpec {
  int32_t Left = 0, Top = 0, Width = 0, Height = 0;
  std::vector<uint8_t> Pixels;
  bool HasControl = true;
  uint8_t Disposal = 0;
  bool Transparent = false;
  uint8_t TransparentIndex = 0;
  uint16_t Delay = 10;
  bool HasLoop = false;
  uint16_t LoopCount = 0;
};

TGifFrame MakeFrame(const TFrameSpec& s) {
  TGifFrame f;
  f.Left = s.Left;
  f.Top = s.Top;
  f.Width = s.Width;
  f.Height = s.Height;
  f.Pixels = s.Pixels;
  if (s.HasControl) f.Controls.push_back({s.Disposal, s.Transparent, s.Delay, s.TransparentIndex});
  f.HasLoop = s.HasLoop;
  f.LoopCount = s.LoopCount;
  return f;
}

TGifImage MakeGif(const std::vector<TFrameSpec>& frames, int32_t width = 4, int32_t height = 4) {
  TGifImage gif;
  gif.ScreenWidth = width;
  gif.ScreenHeight = height;
  gif.GlobalColors = Palette();
  for (const TFrameSpec& s : frames) gif.Frames.push_back(MakeFrame(s));
  return gif;
}

// A frame covering the whole 4x4 screen in one colour index.
TFrameSpec Full(uint8_t index, uint16_t delay = 10) {
  TFrameSpec s;
  s.Width = 4;
  s.Height = 4;
  s.Pixels.assign(16, index);
  s.Delay = delay;
  return s;
}

std::shared_ptr<TBitmap32> NewPicture(int32_t width = 4, int32_t height = 4) {
  auto picture = std::make_shared<TBitmap32>(width, height);
  picture->Clear(kGifBackdrop);
  return picture;
}

// The picture as rows of letters: '.' backdrop, R G B W the palette, K black,
// '?' anything else (which no test expects).
std::vector<std::string> Grid(const TBitmap32& picture) {
  std::vector<std::string> rows;
  for (int32_t y = 0; y < picture.Height(); ++y) {
    std::string row;
    for (int32_t x = 0; x < picture.Width(); ++x) {
      switch (picture.Pixel(x, y)) {
        case kGifBackdrop:
          row += '.';
          break;
        case 0x00FF0000:
          row += 'R';
          break;
        case 0x0000FF00:
          row += 'G';
          break;
        case 0x000000FF:
          row += 'B';
          break;
        case 0x00FFFFFF:
          row += 'W';
          break;
        case 0x00000000:
          row += 'K';
          break;
        default:
          row += '?';
      }
    }
    rows.push_back(row);
  }
  return rows;
}

using TRows = std::vector<std::string>;

// Paints the given frames in order on a fresh backdrop and returns the grid.
TRows Compose(const TGifImage& gif, const std::vector<int32_t>& order) {
  auto image = std::make_shared<const TGifImage>(gif);
  TGifComposer composer(image);
  auto picture = NewPicture(gif.ScreenWidth, gif.ScreenHeight);
  for (int32_t index : order) composer.PaintFrame(*picture, index);
  return Grid(*picture);
}

// ---------------------------------------------------------------------------
// Composition

TEST(GifComposer, DisposalZeroAndOneKeepTheFrameAndTransparencyLeavesWhatIsBelow) {
  for (uint8_t disposal : {0, 1}) {
    TFrameSpec back = Full(0);  // all red
    back.Disposal = disposal;
    TFrameSpec top;  // 2x2 at (1,1): green, transparent(white); white, blue
    top.Left = 1;
    top.Top = 1;
    top.Width = 2;
    top.Height = 2;
    top.Pixels = {1, 3, 3, 2};
    top.Transparent = true;
    top.TransparentIndex = 3;
    TFrameSpec dot;  // 1x1 at (3,3), blue, drawn after `top` whose disposal keeps it
    dot.Left = 3;
    dot.Top = 3;
    dot.Width = 1;
    dot.Height = 1;
    dot.Pixels = {2};
    top.Disposal = disposal;
    EXPECT_EQ(Compose(MakeGif({back, top, dot}), {0, 1, 2}), (TRows{"RRRR", "RGRR", "RRBR", "RRRB"}))
        << "disposal " << int{disposal};
  }
}

TEST(GifComposer, DisposalTwoRestoresTheRectangleToTheBackdrop) {
  TFrameSpec back = Full(0);
  TFrameSpec patch;  // 2x2 green at (1,0), restored to backdrop after it
  patch.Left = 1;
  patch.Width = 2;
  patch.Height = 2;
  patch.Pixels = {1, 1, 1, 1};
  patch.Disposal = 2;
  TFrameSpec dot;  // 1x1 blue at (0,3)
  dot.Top = 3;
  dot.Width = 1;
  dot.Height = 1;
  dot.Pixels = {2};
  const TGifImage gif = MakeGif({back, patch, dot});
  EXPECT_EQ(Compose(gif, {0, 1}), (TRows{"RGGR", "RGGR", "RRRR", "RRRR"}));
  // The red below the patch is not brought back: the rectangle becomes backdrop.
  EXPECT_EQ(Compose(gif, {0, 1, 2}), (TRows{"R..R", "R..R", "RRRR", "BRRR"}));
}

TEST(GifComposer, DisposalThreeRestoresWhatWasShownBeforeTheFrame) {
  TFrameSpec back = Full(0);
  TFrameSpec mid;  // 2x2 at (0,0) white, kept
  mid.Width = 2;
  mid.Height = 2;
  mid.Pixels = {3, 3, 3, 3};
  TFrameSpec patch;  // 2x2 green at (1,1) over red and white, restored after it
  patch.Left = 1;
  patch.Top = 1;
  patch.Width = 2;
  patch.Height = 2;
  patch.Pixels = {1, 1, 1, 1};
  patch.Disposal = 3;
  TFrameSpec dot;  // 1x1 blue at (3,0)
  dot.Left = 3;
  dot.Width = 1;
  dot.Height = 1;
  dot.Pixels = {2};
  const TGifImage gif = MakeGif({back, mid, patch, dot});
  EXPECT_EQ(Compose(gif, {0, 1, 2}), (TRows{"WWRR", "WGGR", "RGGR", "RRRR"}));
  EXPECT_EQ(Compose(gif, {0, 1, 2, 3}), (TRows{"WWRB", "WWRR", "RRRR", "RRRR"}));
}

TEST(GifComposer, FrameZeroClearsItsRectangleBeforeItIsDrawnAgain) {
  TFrameSpec first;  // 3x3 at (0,0): red with a transparent (white) centre and corner
  first.Width = 3;
  first.Height = 3;
  first.Pixels = {0, 0, 0, 0, 3, 0, 0, 0, 3};
  first.Transparent = true;
  first.TransparentIndex = 3;
  const TGifImage gif = MakeGif({first, Full(1)});
  // On the second pass the green under frame 0's transparent pixels gives way
  // to the backdrop; outside frame 0's rectangle the green stays.
  EXPECT_EQ(Compose(gif, {0, 1, 0}), (TRows{"RRRG", "R.RG", "RR.G", "GGGG"}));
}

TEST(GifComposer, FramesWithDisposalFourToSevenAreSkippedEntirely) {
  for (uint8_t disposal = 4; disposal <= 7; ++disposal) {
    TFrameSpec patch;  // 2x2 red at (0,0), restored to backdrop after it
    patch.Width = 2;
    patch.Height = 2;
    patch.Pixels = {0, 0, 0, 0};
    patch.Disposal = 2;
    TFrameSpec odd = Full(2);  // all blue, never drawn
    odd.Disposal = disposal;
    TFrameSpec dot;  // 1x1 green at (3,3)
    dot.Left = 3;
    dot.Top = 3;
    dot.Width = 1;
    dot.Height = 1;
    dot.Pixels = {1};
    const TGifImage gif = MakeGif({patch, odd, dot});
    EXPECT_EQ(Compose(gif, {0, 1}), (TRows{"RR..", "RR..", "....", "...."})) << int{disposal};
    // Frame 0's disposal was still due and is carried out before frame 2.
    EXPECT_EQ(Compose(gif, {0, 1, 2}), (TRows{"....", "....", "....", "...G"})) << int{disposal};
  }
}

TEST(GifComposer, FramesAreClippedToThePicture) {
  // 3x3 frame at (-1,-1), indices row by row: only its lower right 2x2 shows.
  TFrameSpec upperLeft;
  upperLeft.Left = -1;
  upperLeft.Top = -1;
  upperLeft.Width = 3;
  upperLeft.Height = 3;
  upperLeft.Pixels = {3, 3, 3, 3, 0, 1, 3, 2, 0};
  // 2x3 frame at (3,2): only its left column's upper two pixels show.
  TFrameSpec lowerRight;
  lowerRight.Left = 3;
  lowerRight.Top = 2;
  lowerRight.Width = 2;
  lowerRight.Height = 3;
  lowerRight.Pixels = {1, 3, 2, 3, 3, 3};
  // Larger than the screen on every side: rows 1..4 and columns 1..4 show.
  TFrameSpec huge;
  huge.Left = -1;
  huge.Top = -1;
  huge.Width = 6;
  huge.Height = 6;
  huge.Pixels.assign(36, 2);
  EXPECT_EQ(Compose(MakeGif({upperLeft, lowerRight}), {0, 1}), (TRows{"RG..", "BR..", "...G", "...B"}));
  EXPECT_EQ(Compose(MakeGif({huge}), {0}), (TRows{"BBBB", "BBBB", "BBBB", "BBBB"}));

  // Positions and sizes whose sums overflow 32 bits, or lie wholly outside,
  // draw nothing.
  const int32_t big = std::numeric_limits<int32_t>::max();
  const int32_t small = std::numeric_limits<int32_t>::min();
  const struct {
    int32_t Left, Top, Width, Height;
  } outside[] = {{big - 1, 0, 10, 1}, {0, big, 1, 10}, {small, 0, 10, 1}, {4, 0, 1, 1}, {0, -1, 1, 1}, {0, 0, -5, 4}};
  for (const auto& o : outside) {
    TFrameSpec s;
    s.Left = o.Left;
    s.Top = o.Top;
    s.Width = o.Width;
    s.Height = o.Height;
    s.Pixels.assign(10, 0);
    EXPECT_EQ(Compose(MakeGif({s}), {0}), (TRows{"....", "....", "....", "...."})) << o.Left << "," << o.Top;
  }
}

TEST(GifComposer, BadIndicesAndShortPixelDataAreHandledSafely) {
  // Indices 4 and 200 lie beyond the four-colour table: they paint black.
  TFrameSpec beyond;
  beyond.Width = 2;
  beyond.Height = 1;
  beyond.Pixels = {4, 200};
  // A transparent index beyond the table counts as 0, so red is transparent.
  TFrameSpec transparentBeyond;
  transparentBeyond.Top = 1;
  transparentBeyond.Width = 3;
  transparentBeyond.Height = 1;
  transparentBeyond.Pixels = {0, 1, 9};
  transparentBeyond.Transparent = true;
  transparentBeyond.TransparentIndex = 9;
  // A 3x2 frame with only four indices stored: the missing two are left alone.
  TFrameSpec shortData;
  shortData.Top = 2;
  shortData.Width = 3;
  shortData.Height = 2;
  shortData.Pixels = {1, 1, 1, 2};
  // Pixels with no size at all draw nothing; nor do frames that do not exist.
  TFrameSpec sizeless;
  sizeless.Pixels = {0, 0};
  const TGifImage gif = MakeGif({beyond, transparentBeyond, shortData, sizeless});
  EXPECT_EQ(Compose(gif, {0, 1, 2, 3, 4, -1, 1000}), (TRows{"KK..", ".GK.", "GGG.", "B..."}));

  // A local table replaces the global one: index 1 is white here, 2 beyond it.
  TGifImage local = MakeGif({beyond});
  local.Frames[0].Pixels = {1, 2};
  local.Frames[0].LocalColors = {{0, 0, 0}, {255, 255, 255}};
  EXPECT_EQ(Compose(local, {0}), (TRows{"WK..", "....", "....", "...."}));

  // No global table and no local one: everything paints black.
  TGifImage bare = MakeGif({beyond});
  bare.GlobalColors.clear();
  EXPECT_EQ(Compose(bare, {0}), (TRows{"KK..", "....", "....", "...."}));
}

TEST(GifComposer, PaintsIntoAnEmptyOrSmallerPictureWithoutHarm) {
  TFrameSpec patch = Full(0);
  patch.Disposal = 3;
  auto gif = std::make_shared<const TGifImage>(MakeGif({patch, Full(1)}));
  TGifComposer composer(gif);
  TBitmap32 empty;
  composer.PaintFrame(empty, 0);
  composer.PaintFrame(empty, 1);
  auto big = NewPicture(4, 4);
  composer.PaintFrame(*big, 0);
  TBitmap32 small(2, 2);
  small.Clear(kGifBackdrop);
  composer.PaintFrame(small, 1);  // the saved 4x4 rectangle does not fit here and is dropped
  EXPECT_EQ(Grid(small), (TRows{"GG", "GG"}));
}

// ---------------------------------------------------------------------------
// Speed table

TEST(GifAnimationSpeed, FollowsTheTable) {
  const struct {
    int32_t AnimSpeed, Speed;
  } cases[] = {
      {0, 0},
      {5, 50},
      {10, 100},  // a * 10
      {11, 150},
      {12, 200},
      {27, 950},  // a * 50 - 400
      {28, 1000},
      {29, 1000},  // 1000 at most
      {-1, 0},
      {std::numeric_limits<int32_t>::min(), 0},
      {std::numeric_limits<int32_t>::max(), 1000},
  };
  for (const auto& c : cases) EXPECT_EQ(GifAnimationSpeed(c.AnimSpeed), c.Speed) << c.AnimSpeed;
}

// ---------------------------------------------------------------------------
// Schedule

TGifImage Frames(int32_t count, uint16_t delay = 10) {
  std::vector<TFrameSpec> specs(static_cast<size_t>(count), Full(0, delay));
  return MakeGif(specs);
}

std::vector<int32_t> AdvanceTo(TGifSchedule& schedule, uint32_t now) {
  std::vector<int32_t> due;
  schedule.Advance(now, due);
  return due;
}

TEST(GifSchedule, FirstWaitFollowsDelayAndSpeed) {
  const struct {
    int32_t Speed;
    uint16_t Delay;
    bool HasControl;
    uint32_t Wait;
  } cases[] = {
      {100, 10, true, 120},        // 10 * 12
      {50, 10, true, 240},         // 120 * 100 / 50
      {200, 10, true, 60},         // 120 * 100 / 200
      {150, 10, true, 80},         // 12000 / 150
      {100, 1, true, 36},          // raised to 3: 3 * 12
      {100, 2, true, 36},          // raised to 3
      {100, 3, true, 36},          //
      {100, 0, true, 120},         // 0 counts as 10
      {100, 77, false, 120},       // no graphic control: 10
      {160, 3, true, 23},          // 3600 / 160 = 22.5, half rounds up
      {1000, 3, true, 4},          // 3.6
      {2000, 3, true, 4},          // speeds above 1000 count as 1000
      {1, 65535, true, 78642000},  // 65535 * 12 * 100
  };
  for (const auto& c : cases) {
    TFrameSpec first = Full(0, c.Delay);
    first.HasControl = c.HasControl;
    TGifSchedule schedule(MakeGif({first, Full(1)}), c.Speed, 5000);
    ASSERT_TRUE(schedule.Running());
    EXPECT_EQ(schedule.WaitFrom(5000), c.Wait) << c.Speed << " " << c.Delay;
    EXPECT_TRUE(AdvanceTo(schedule, 5000 + c.Wait - 1).empty());
    EXPECT_EQ(AdvanceTo(schedule, 5000 + c.Wait), std::vector<int32_t>{1});
  }
}

TEST(GifSchedule, LatenessShortensTheNextWaitByHalf) {
  const struct {
    int32_t Speed;
    uint32_t Late;
    uint32_t NextWait;
  } cases[] = {
      {100, 30, 105},  // 120 - 30 div 2
      {100, 31, 105},  // 31 div 2 = 15
      {200, 30, 53},   // (120 - 15) * 100 / 200 = 52.5, rounded away from zero
      {50, 10, 230},   // (120 - 5) * 2
      {100, 0, 120},
  };
  for (const auto& c : cases) {
    TGifSchedule schedule(Frames(3), c.Speed, 0);
    const uint32_t firstWait = schedule.WaitFrom(0);
    const uint32_t polled = firstWait + c.Late;
    EXPECT_EQ(AdvanceTo(schedule, polled), std::vector<int32_t>{1});
    EXPECT_EQ(schedule.WaitFrom(polled), c.NextWait) << c.Speed << " " << c.Late;
    EXPECT_EQ(AdvanceTo(schedule, polled + c.NextWait), std::vector<int32_t>{2});
  }
}

TEST(GifSchedule, AWaitOfZeroOrLessShowsTheNextFrameAtOnce) {
  // Speed 100, delay 10, polled at 1000 instead of 120: late by 880, so the
  // wait after frame 1 is 120 - 440 = -320, no wait; frame 2 follows at once
  // and the wait after it, not late at all, is the full 120 ms.
  TGifSchedule schedule(Frames(5), 100, 0);
  EXPECT_EQ(AdvanceTo(schedule, 1000), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(schedule.WaitFrom(1000), 120u);

  // At speed 10 a wait that was no wait must not count as late for the next
  // one, or the lateness would grow and the frames never stop coming. Speed
  // 10, delay 10: waits are 1200 ms; polled 2800 late, the wait after frame 1
  // is (120 - 1400) * 10 < 0, frame 2 follows, then 1200 ms again.
  TGifImage forever = Frames(3);
  forever.Frames[0].HasLoop = true;
  TGifSchedule slow(forever, 10, 0);
  EXPECT_EQ(AdvanceTo(slow, 4000), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(slow.WaitFrom(4000), 1200u);
  // Polled after the longest gap the tick counter can express.
  EXPECT_EQ(AdvanceTo(slow, 4000 + std::numeric_limits<uint32_t>::max()), (std::vector<int32_t>{0, 1}));
  EXPECT_TRUE(slow.Running());
}

TEST(GifSchedule, TimesAreCountedAcrossTheWrapOfTheTickCounter) {
  const uint32_t start = 0xFFFFFFF0u;  // 16 ms before the wrap; due 104 ms after it
  TGifSchedule schedule(Frames(2), 100, start);
  EXPECT_EQ(schedule.WaitFrom(start), 120u);
  EXPECT_EQ(schedule.WaitFrom(50), 54u);
  EXPECT_TRUE(AdvanceTo(schedule, 103).empty());
  EXPECT_EQ(AdvanceTo(schedule, 104), std::vector<int32_t>{1});
}

TEST(GifSchedule, LoopsRestartAtTheFrameCarryingTheExtension) {
  struct TCase {
    const char* Name;
    int32_t Frames;
    std::vector<std::pair<int32_t, uint16_t>> Loops;  // frame, count
    std::vector<int32_t> Shown;
    bool StillRunning;
  };
  const TCase cases[] = {
      {"no loop plays once", 3, {}, {1, 2}, false},
      {"count 0 repeats for good", 3, {{0, 0}}, {1, 2, 0, 1, 2, 0, 1, 2, 0, 1}, true},
      {"count 1 is a single pass", 3, {{0, 1}}, {1, 2}, false},
      {"count 2 gives two passes", 3, {{0, 2}}, {1, 2, 0, 1, 2}, false},
      {"passes restart at the carrying frame", 4, {{1, 2}}, {1, 2, 3, 1, 2, 3}, false},
      {"a later extension is ignored", 4, {{1, 3}, {2, 0}}, {1, 2, 3, 1, 2, 3, 1, 2, 3}, false},
      {"on the last frame it repeats that frame", 3, {{2, 0}}, {1, 2, 2, 2, 2, 2, 2, 2, 2, 2}, true},
  };
  for (const TCase& c : cases) {
    TGifImage gif = Frames(c.Frames);
    for (const auto& [frame, count] : c.Loops) {
      gif.Frames[static_cast<size_t>(frame)].HasLoop = true;
      gif.Frames[static_cast<size_t>(frame)].LoopCount = count;
    }
    uint32_t now = 0;
    TGifSchedule schedule(gif, 100, now);
    std::vector<int32_t> shown;
    while (schedule.Running() && shown.size() < 10) {
      now += schedule.WaitFrom(now);
      schedule.Advance(now, shown);
    }
    EXPECT_EQ(shown, c.Shown) << c.Name;
    EXPECT_EQ(schedule.Running(), c.StillRunning) << c.Name;
    if (!c.StillRunning) {
      // The last frame stays for good.
      EXPECT_TRUE(AdvanceTo(schedule, now + 1000000).empty()) << c.Name;
    }
  }
}

TEST(GifSchedule, SpeedZeroASingleFrameAndNoFrameNeverAdvance) {
  TGifImage single = Frames(1);
  single.Frames[0].HasLoop = true;  // a loop does not make one frame play again
  const struct {
    const char* Name;
    TGifImage Gif;
    int32_t Speed;
  } cases[] = {
      {"speed 0", Frames(3), 0},
      {"negative speed", Frames(3), -50},
      {"single frame", single, 100},
      {"no frame", Frames(0), 100},
  };
  for (const auto& c : cases) {
    TGifSchedule schedule(c.Gif, c.Speed, 0);
    EXPECT_FALSE(schedule.Running()) << c.Name;
    for (uint32_t now : {0u, 120u, 1000000u, 0xFFFFFFFFu}) EXPECT_TRUE(AdvanceTo(schedule, now).empty()) << c.Name;
  }
}

// ---------------------------------------------------------------------------
// Animation driven by hand

// Three whole-screen frames: red, green, blue, 120 ms each at speed 100.
std::shared_ptr<const TGifImage> RedGreenBlue(bool loop = false, uint16_t delay = 10) {
  TGifImage gif = MakeGif({Full(0, delay), Full(1, delay), Full(2, delay)});
  gif.Frames[0].HasLoop = loop;
  return std::make_shared<const TGifImage>(gif);
}

char Shown(const TBitmap32& picture) {
  const std::string row = Grid(picture)[0];
  return row[0];
}

TEST(GifAnimationByHand, PaintsTheDueFrameAtTheRightTick) {
  TManualClock clock(500);
  auto picture = NewPicture();
  TGifAnimation animation(RedGreenBlue(), picture, 100, clock, false);
  EXPECT_FALSE(animation.Threaded());
  animation.PaintPending();  // not started yet: nothing
  EXPECT_EQ(Shown(*picture), '.');
  animation.Start();
  EXPECT_EQ(Grid(*picture), (TRows{"RRRR", "RRRR", "RRRR", "RRRR"}));
  clock.Advance(119);
  animation.PaintPending();
  EXPECT_EQ(Shown(*picture), 'R');
  clock.Advance(1);  // 620 = 500 + 120
  animation.PaintPending();
  EXPECT_EQ(Shown(*picture), 'G');
  clock.Advance(120);
  animation.PaintPending();
  EXPECT_EQ(Shown(*picture), 'B');
  clock.Advance(100000);  // no loop: blue stays
  animation.PaintPending();
  EXPECT_EQ(Grid(*picture), (TRows{"BBBB", "BBBB", "BBBB", "BBBB"}));
}

TEST(GifAnimationByHand, NothingIsPaintedAfterStop) {
  TManualClock clock(0);
  auto picture = NewPicture();
  TGifAnimation animation(RedGreenBlue(true), picture, 100, clock, false);
  animation.Stop();   // before Start: harmless
  animation.Start();  // after Stop: the animation stays stopped
  EXPECT_EQ(Shown(*picture), '.');

  TGifAnimation running(RedGreenBlue(true), picture, 100, clock, false);
  running.Start();
  clock.Advance(120);
  running.PaintPending();
  EXPECT_EQ(Shown(*picture), 'G');
  running.Stop();
  running.Stop();
  clock.Advance(120);
  running.PaintPending();
  running.Start();
  EXPECT_EQ(Shown(*picture), 'G');
}

TEST(GifAnimationByHand, SpeedZeroShowsTheFirstFrameForGood) {
  TManualClock clock(0);
  auto picture = NewPicture();
  TGifAnimation animation(RedGreenBlue(true), picture, 0, clock, false);
  animation.Start();
  clock.Advance(1000000);
  animation.PaintPending();
  EXPECT_EQ(Shown(*picture), 'R');
}

// ---------------------------------------------------------------------------
// Animation on its timer thread, with real time

// Calls PaintPending every millisecond until `done` holds or five seconds
// pass, and returns the distinct colours seen in order.
template <typename TDone>
std::string PaintUntil(TGifAnimation& animation, const TBitmap32& picture, TDone done) {
  std::string seen(1, Shown(picture));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done(seen) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    animation.PaintPending();
    if (Shown(picture) != seen.back()) seen += Shown(picture);
  }
  return seen;
}

TEST(GifAnimationThreaded, FramesArriveInOrderThroughPaintPending) {
  TSystemClock clock;
  auto picture = NewPicture();
  // Delay 3 at speed 1000: 4 ms per frame.
  TGifAnimation animation(RedGreenBlue(false, 3), picture, 1000, clock, true);
  EXPECT_TRUE(animation.Threaded());
  animation.Start();
  EXPECT_EQ(Shown(*picture), 'R');  // the first frame is painted by Start itself
  const std::string seen = PaintUntil(animation, *picture, [](const std::string& s) { return s.back() == 'B'; });
  // Green may be painted over within one PaintPending; the order never goes back.
  EXPECT_TRUE(seen == "RGB" || seen == "RB") << seen;
  animation.Stop();
  EXPECT_EQ(Grid(*picture), (TRows{"BBBB", "BBBB", "BBBB", "BBBB"}));
}

TEST(GifAnimationThreaded, StopReturnsAtOnceDuringALongWaitAndNothingIsPaintedAfter) {
  TSystemClock clock;
  for (const int32_t speed : {100, 0}) {
    auto picture = NewPicture();
    // Delay 65535: 786 s at speed 100; speed 0 waits for good.
    TGifAnimation animation(RedGreenBlue(true, 65535), picture, speed, clock, true);
    animation.Start();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const auto before = std::chrono::steady_clock::now();
    animation.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5)) << speed;
    animation.PaintPending();
    EXPECT_EQ(Shown(*picture), 'R') << speed;
  }
}

TEST(GifAnimationThreaded, QueuedPaintsAreDroppedByStop) {
  TSystemClock clock;
  auto picture = NewPicture();
  // Repeats red, green, blue for good, 4 ms per frame.
  TGifAnimation animation(RedGreenBlue(true, 3), picture, 1000, clock, true);
  animation.Start();
  const std::string seen = PaintUntil(animation, *picture, [](const std::string& s) { return s.size() >= 3; });
  ASSERT_GE(seen.size(), 3u) << seen;
  animation.Stop();
  const TBitmap32 stopped = *picture;
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // several frames' worth
  animation.PaintPending();
  EXPECT_EQ(*picture, stopped);
}

TEST(GifAnimationThreaded, DestroyingARunningAnimationEndsItsTimer) {
  TSystemClock clock;
  auto picture = NewPicture();
  for (const uint16_t delay : {3, 65535}) {
    auto animation = std::make_unique<TGifAnimation>(RedGreenBlue(true, delay), picture, 1000, clock, true);
    animation->Start();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    animation->PaintPending();
    animation.reset();                           // must join the timer, whatever it is doing
    EXPECT_EQ(picture.use_count(), 1) << delay;  // the animation let go of the picture
  }
}

}  // namespace
}  // namespace veldra
