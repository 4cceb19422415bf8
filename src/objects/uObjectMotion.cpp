// Placing, stepping and turning an object, and where its picture lands on the
// frame. Every value the render thread reads is computed first and written in
// one publication at the end.
#include "objects/uObjectMotion.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "core/uMath.h"
#include "core/uRandom.h"
#include "objects/uObject.h"

namespace veldra {

namespace {

// Division truncates toward zero, so Half(7) is 3 and Half(-5) is -2.
int32_t Half(int64_t v) { return ClampToInt32(v / 2); }

int32_t RoundToInt32(double v) { return ClampToInt32(RoundHalfEven(v)); }

// Random(n) for a span that may exceed the 32-bit range of the generator.
int32_t RandomSpan(int64_t n) { return Random(ClampToInt32(n)); }

// The order of a and b does not matter. The span is taken in 64 bits, so a = INT32_MIN and b =
// INT32_MAX do not overflow. For example, RandomRange(50, 10) is 10 + Random(40).
int32_t RandomRange(int32_t a, int32_t b) {
  const int64_t span = std::llabs(static_cast<int64_t>(b) - a);
  return ClampToInt32(static_cast<int64_t>(std::min(a, b)) + RandomSpan(span));
}

int32_t RandomSign() { return Random(2) == 0 ? -1 : 1; }

// The start along one axis between the sides low and high.
int32_t StartPosition(TStartPosition type, int32_t asRead, int32_t low, int32_t high) {
  // The midpoint is computed in 64 bits. For example, low 10 and high 30 give 10 + Half(20) = 20.
  const int64_t mid = static_cast<int64_t>(low) + Half(static_cast<int64_t>(high) - low);
  switch (type) {
    case TStartPosition::Low:
      return low;
    case TStartPosition::High:
      return high;
    case TStartPosition::Middle:
      return ClampToInt32(mid);
    case TStartPosition::Random:
      return RandomRange(low, high);
    case TStartPosition::Beyond: {
      const int64_t p = RandomRange(low, high);
      // With low 0 and high 100 (so mid is 50), p = 30 gives -30 and p = 70 gives 130.
      return ClampToInt32(p < mid ? low - p : 2 * static_cast<int64_t>(high) - p);
    }
    default:
      return asRead;
  }
}

// Fixes the directions an "InitialDir" names; -1 is left or up, +1 right or down.
void ApplyInitialDir(TInitialDir dir, int32_t& dirX, int32_t& dirY) {
  switch (dir) {
    case TInitialDir::Left:
      dirX = -1;
      break;
    case TInitialDir::Right:
      dirX = 1;
      break;
    case TInitialDir::Up:
      dirY = -1;
      break;
    case TInitialDir::Down:
      dirY = 1;
      break;
    case TInitialDir::LeftUp:
      dirX = dirY = -1;
      break;
    case TInitialDir::RightUp:
      dirX = 1;
      dirY = -1;
      break;
    case TInitialDir::LeftDown:
      dirX = -1;
      dirY = 1;
      break;
    case TInitialDir::RightDown:
      dirX = dirY = 1;
      break;
    default:
      break;
  }
}

}  // namespace

// With DirFlip off, a picture facing left or right is never mirrored, whatever wasFlipped holds.
// For example, facing right with old 100: now 90 gives true, now 110 gives false, and now 100
// keeps wasFlipped.
bool FacingFlipped(uint8_t objFacing, bool dirFlip, int32_t old, int32_t now, bool wasFlipped) {
  switch (static_cast<TFacing>(objFacing)) {
    case TFacing::Right:
      return dirFlip && (now < old || (now == old && wasFlipped));
    case TFacing::Left:
      return dirFlip && (now > old || (now == old && wasFlipped));
    default:
      return wasFlipped;
  }
}

// For example, take base {0,0,800,600}, a 100x80 picture and sizes of 100. Restricted, the area is
// {50,40,750,560}; unrestricted, it is {-50,-40,850,640}.
TRect MovementArea(const TRect& base, int32_t picWidth, int32_t picHeight, int32_t widthSize, int32_t heightSize,
                   bool restrictArea) {
  const int32_t hw = Half(picWidth), hh = Half(picHeight);
  const int64_t scaledHw = RoundHalfEven(hw * static_cast<double>(widthSize) / 100.0);
  const int64_t scaledHh = RoundHalfEven(hh * static_cast<double>(heightSize) / 100.0);
  // The offset is bounded to ±2^40 before the 64-bit sum, so the addition itself cannot overflow
  // before it is saturated to 32 bits.
  auto add = [](int64_t a, int64_t b) {
    return ClampToInt32(a + std::clamp<int64_t>(b, -(int64_t{1} << 40), int64_t{1} << 40));
  };
  if (restrictArea)
    return {add(base.Left, hw), add(base.Top, hh), add(base.Right, -scaledHw), add(base.Bottom, -scaledHh)};
  return {add(base.Left, -int64_t{hw}), add(base.Top, -int64_t{hh}), add(base.Right, scaledHw),
          add(base.Bottom, scaledHh)};
}

// The picture's centre is shifted by half its own size and then scaled to the frame. For example,
// ScaleX 0.5, posX 400 and PicWidth 100 give 175.
int32_t TAnimObject::ScreenLeftAt(double posX) const { return RoundToInt32(ScaleX * (posX - PicWidth / 2.0)); }
int32_t TAnimObject::ScreenTop() const { return RoundToInt32(ScaleY * (PosY - PicHeight / 2.0)); }

TRect TAnimObject::FrameRect() const {
  const int32_t left = ScreenLeft(), top = ScreenTop();
  // The drawn width applies WidthSize in percent. For example, left 175, PicWidth 100, ScaleX 0.5
  // and WidthSize 200 give a right edge of 275.
  return {left, top, RoundToInt32(left + PicWidth * ScaleX * WidthSize / 100.0),
          RoundToInt32(top + PicHeight * ScaleY * HeightSize / 100.0)};
}

void TAnimObject::InitializeBase() {
  // Reseeding comes first, so every Random draw below follows it.
  FEnvironment.DoReseed();
  // ShowTick is the reference time for Step's DisplaySec and DisplayDurationSec checks.
  ShowTick = FEnvironment.TheClock().GetTickCount();
  StepCount = 0;

  WanderSteps = 0;
  WanderLimit = Random(300) + 50;
  WanderRangeX = Random(1000);
  WanderRangeY = Random(1000);

  // MotionAreaType 0 uses the whole scene picture; any other value uses MoveAreaRect.
  const TRect base = MotionAreaType == 0 ? TRect{0, 0, PictureSize.Width, PictureSize.Height} : MoveAreaRect;
  Area = MovementArea(base, PicWidth, PicHeight, WidthSize, HeightSize, RestrictArea);

  // Start positions are chosen inside the Area computed just above. The PosLeft or PosTop value
  // read from the section is kept for AsRead and for unknown codes.
  PosLeft = StartPosition(static_cast<TStartPosition>(PosLeftType), PosLeft, Area.Left, Area.Right);
  PosTop = StartPosition(static_cast<TStartPosition>(PosTopType), PosTop, Area.Top, Area.Bottom);

  // Both signs are drawn first, and ApplyInitialDir then overrides only the axes that InitialDir
  // names.
  BounceDirX = RandomSign();
  BounceDirY = RandomSign();
  ApplyInitialDir(static_cast<TInitialDir>(InitialDir), BounceDirX, BounceDirY);
  // StartDirX and StartDirY are kept for the Cross motions, which compare the bouncer's current
  // direction against them.
  StartDirX = WanderDirX = BounceDirX;
  StartDirY = WanderDirY = BounceDirY;

  BounceX = WanderX = PosLeft;
  BounceY = WanderY = PosTop;
  // This replaces the "Speed" value read from the section. For example, MotionSpeed 10 gives a
  // rate of 100.
  MotionRate = ClampToInt32(static_cast<int64_t>(MotionSpeed) * 10);

  const auto publishing = Publishing();
  // When DisplaySec is nonzero, the object stays hidden until Step sees that many seconds since
  // ShowTick.
  Visible = DisplaySec == 0;
  Flipped = false;
  // The scale maps scene-picture coordinates to the display. For example, 400 / 800 gives 0.5.
  ScaleX = static_cast<double>(DisplayRect.Right) / PictureSize.Width;
  ScaleY = static_cast<double>(DisplayRect.Bottom) / PictureSize.Height;
  PosX = PosLeft;
  PosY = PosTop;
}

// Both walkers move on every visible step, whatever the Motion, so a Motion only chooses which one
// to follow.
void TAnimObject::AdvanceWalkers() {
  const double l = Area.Left, t = Area.Top, r = Area.Right, b = Area.Bottom;
  const double rate = MotionRate;
  // At rate 100, a draw of 999 moves 999 * 100 / 100000 = 0.999 units.
  BounceX += Random(1000) * rate * BounceDirX / 100000.0;
  BounceY += Random(1000) * rate * BounceDirY / 100000.0;
  // A side that has been reached or passed turns the direction back inward. The position is not
  // clamped, so it can pass a side by one step.
  if (l >= BounceX) BounceDirX = 1;
  if (t >= BounceY) BounceDirY = 1;
  if (r <= BounceX) BounceDirX = -1;
  if (b <= BounceY) BounceDirY = -1;

  WanderX += Random(WanderRangeX) * rate * WanderDirX / 100000.0;
  WanderY += Random(WanderRangeY) * rate * WanderDirY / 100000.0;
  // The count saturates at its largest value instead of wrapping.
  if (WanderSteps < INT32_MAX) ++WanderSteps;
  // Touching any side forces an immediate new choice of direction and range.
  if (l >= WanderX || r <= WanderX || t >= WanderY || b <= WanderY) WanderSteps = WanderLimit;
  if (WanderSteps >= WanderLimit) {
    // The horizontal direction changes only when Random(10) returns 0. A Random(3) draw of 1 makes
    // WanderDirY zero, so the wanderer then moves only sideways.
    if (Random(10) == 0) WanderDirX = RandomSign();
    WanderDirY = Random(3) - 1;
    // These side checks come after the random picks, so they win and point the wanderer back
    // inside.
    if (l >= WanderX) WanderDirX = 1;
    if (r <= WanderX) WanderDirX = -1;
    if (t >= WanderY) WanderDirY = 1;
    if (b <= WanderY) WanderDirY = -1;
    WanderLimit = Random(300) + 50;
    // After the first new choice, the horizontal range is Random(800) + 200 rather than the
    // Random(1000) used at start.
    WanderRangeX = Random(800) + 200;
    WanderRangeY = Random(1000);
    WanderSteps = 0;
  }
  // The ellipse angle is StepCount * MotionRate; the count stops at its
  // largest value rather than wrapping after 2^31 steps.
  if (StepCount < INT32_MAX) ++StepCount;
}

void TAnimObject::Hide() {
  const auto publishing = Publishing();
  Visible = false;
}

void TAnimObject::Step() {
  TTickClock& clock = FEnvironment.TheClock();
  const auto elapsedAtLeast = [&](int64_t seconds) {
    // Seconds are widened to 64 bits, so DisplaySec + DisplayDurationSec cannot overflow.
    return static_cast<int64_t>(TicksSince(ShowTick, clock.GetTickCount())) >= seconds * 1000;
  };
  bool visible = Visible;
  if (!visible && ShowTick != kNever && elapsedAtLeast(DisplaySec)) visible = true;
  // For example, with DisplaySec 5 and a duration of 60, the object shows at 5 s and hides at 65
  // s. With Redisplay, ShowTick restarts, so it shows again 5 s later.
  if (visible && DisplayDurationType == 1 && ShowTick != kNever &&
      elapsedAtLeast(static_cast<int64_t>(DisplaySec) + DisplayDurationSec)) {
    Hide();
    if (Redisplay) {
      if (ResetPos) Initialize();
      ShowTick = clock.GetTickCount();
    } else {
      ShowTick = kNever;
    }
    // Visible is read again, because Hide and the re-initialisation may both have changed it.
    visible = Visible;
  }
  // A hidden object's walkers do not advance.
  if (!visible) return;

  AdvanceWalkers();
  const int32_t old = ScreenLeft();
  const double l = Area.Left, t = Area.Top, r = Area.Right, b = Area.Bottom;
  const double cx = Area.Left + static_cast<double>(Half(static_cast<int64_t>(Area.Right) - Area.Left));
  const double cy = Area.Top + static_cast<double>(Half(static_cast<int64_t>(Area.Bottom) - Area.Top));
  // Starting from the current position, so motions that move one axis keep the other.
  double x = PosX, y = PosY;
  switch (static_cast<TMotion>(Motion)) {
    case TMotion::Wander:
      x = WanderX;
      y = WanderY;
      break;
    case TMotion::Bounce:
      x = BounceX;
      y = BounceY;
      break;
    case TMotion::BounceHorizontal:
      x = BounceX;
      break;
    case TMotion::BounceVertical:
      y = BounceY;
      break;
    case TMotion::CrossHorizontal:
      // On the way back, the bouncer is mirrored across the area, so the object keeps its start
      // direction. For example, with l 0 and r 800, a returning BounceX of 790 draws at 10.
      x = BounceDirX == StartDirX ? BounceX : l + r - BounceX;
      break;
    case TMotion::CrossVertical:
      y = BounceDirY == StartDirY ? BounceY : t + b - BounceY;
      break;
    case TMotion::Ellipse: {
      // At angle 0 the object sits at the bottom centre (sin 0, cos 1). The negated count makes it
      // move left from there.
      const double degrees = -static_cast<double>(StepCount) * MotionRate / 1000.0;
      const double a = degrees * std::numbers::pi / 180.0;
      // The radius is half the area minus half the picture. For example, an area 800 wide and a
      // picture 100 wide give 350.
      const double rx = static_cast<double>(Half(static_cast<int64_t>(Area.Right) - Area.Left)) - Half(PicWidth);
      const double ry = static_cast<double>(Half(static_cast<int64_t>(Area.Bottom) - Area.Top)) - Half(PicHeight);
      x = std::sin(a) * rx + cx;
      y = std::cos(a) * ry + cy;
      break;
    }
    case TMotion::Jitter:
      // Random(9) - 4 is scaled by rate / 1000, so at rate 100 each unit of the draw shifts the
      // object by 0.1.
      x += (Random(9) - 4) * static_cast<double>(MotionRate) / 1000.0;
      y += (Random(9) - 4) * static_cast<double>(MotionRate) / 1000.0;
      break;
    default:
      break;
  }
  // The facing compares the frame x before the step with the frame x at the new position.
  const bool flipped = FacingFlipped(ObjFacing, DirFlip, old, ScreenLeftAt(x), Flipped);

  // The step's result, published whole.
  const auto publishing = Publishing();
  // Visible is published together with the new position, so an object that has just appeared is
  // drawn at its new place.
  Visible = true;
  PosX = x;
  PosY = y;
  Flipped = flipped;
}

}  // namespace veldra
