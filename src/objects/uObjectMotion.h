// How an object is placed and moved: the stored codes of "Motion",
// "InitialDir", the start types ("PosLeftType", "PosTopType") and "ObjFacing"
// by name, and the facing rule. TAnimObject's InitializeBase, AdvanceWalkers
// and Step are defined in uObjectMotion.cpp beside them.
#pragma once

#include <cstdint>

#include "engine/uSceneObjects.h"

namespace veldra {

// "Motion": what a step does to the position. Other codes (8, 10 and above)
// leave the object where it starts.
enum class TMotion : uint8_t {
  None = 0,
  Wander = 1,            // the wanderer's position
  Bounce = 2,            // the bouncer's position
  BounceHorizontal = 3,  // the bouncer's x only
  BounceVertical = 4,    // the bouncer's y only
  CrossHorizontal = 5,   // always in the start direction, reappearing at the other side
  CrossVertical = 6,
  Ellipse = 7,  // clockwise round the area from its bottom, 0.1 degree per step at rate 100
  Jitter = 9,   // a random shake that nothing bounds
};

// "InitialDir": which start directions are fixed; the others stay random.
// Other codes (0, 9 and above) keep both random.
enum class TInitialDir : uint8_t {
  Random = 0,
  Left = 1,
  Right = 2,
  Up = 3,
  Down = 4,
  LeftUp = 5,
  RightUp = 6,
  LeftDown = 7,
  RightDown = 8,
};

// "PosLeftType" and "PosTopType": how the start along one axis is chosen
// between the low and high sides of the area. Other codes (6 and above)
// keep the position as read.
enum class TStartPosition : uint8_t {
  AsRead = 0,
  Low = 1,     // the left or top side
  High = 2,    // the right or bottom side
  Middle = 3,  // low + half(high - low)
  Random = 4,  // RandomRange(low, high)
  // A random point p between the sides, taken to low - p when it lies in the
  // lower half and to 2 * high - p otherwise: outside the area, beyond the
  // nearer side.
  Beyond = 5,
};

// "ObjFacing": which way the picture faces. Other codes are never mirrored.
enum class TFacing : uint8_t { Left = 0, Right = 1 };

// Whether a picture is drawn mirrored after a step that took its frame x from
// old to now: a picture facing right turns when moving left, one facing left
// when moving right; standing still keeps the mirroring; other facings keep it
// unchanged.
bool FacingFlipped(uint8_t objFacing, bool dirFlip, int32_t old, int32_t now, bool wasFlipped);

// The limits of an object's centre, from its movement area (the scene's
// picture or "MoveAreaRect"), its picture's size and its drawn size in percent
// ("WidthSize", "HeightSize"). A picture is drawn from half its own size left
// of and above its centre, so with "RestrictArea" the centre keeps half the
// picture's own size from the left and top sides and half its drawn size from
// the right and bottom; without, it may go as far beyond each side. Sums
// saturate, since sizes from a scene file may be anything. The packer checks
// scenes against the same limits.
TRect MovementArea(const TRect& base, int32_t picWidth, int32_t picHeight, int32_t widthSize, int32_t heightSize,
                   bool restrictArea);

}  // namespace veldra
