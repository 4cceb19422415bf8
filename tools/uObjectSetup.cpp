// Checking an object's movement area and start against the limits the player
// computes for it (MovementArea), one axis at a time.
#include "uObjectSetup.h"

#include <cmath>
#include <variant>

#include "objects/uObjectMotion.h"
#include "objects/uObjectParams.h"

namespace veldra::scenepack {
namespace {

// A common key's value read as the player reads it, with its table's default.
int32_t KeyValue(const TIniText& params, std::string_view section, std::string_view name) {
  for (const auto& k : CommonObjectKeys())
    if (k.Name == name) return std::get<int32_t>(ReadKeyValue(params, section, name, k.Type, TKeyValue(k.Default)));
  return 0;
}

// One axis of an object: across (x) or down (y).
struct TAxis {
  const char* Coordinate;  // "x" or "y"
  const char* Extent;      // "wide" or "high"
  std::string_view LowKey, HighKey, SizeKey, TypeKey, PosKey;
  int32_t BaseLow = 0, BaseHigh = 0;  // the movement area
  int32_t Low = 0, High = 0;          // the limits of the centre
  int32_t Picture = 0, Scene = 0;
};

// What bouncing and wandering do when the limits of the centre cross: each
// move turns back at once, so the object stays about the upper limit.
std::string CrossedLimits(const TAxis& a) {
  const std::string c = a.Coordinate;
  return "the player's limits for its centre cross (" + c + " from " + std::to_string(a.Low) + " to " +
         std::to_string(a.High) + "), so moves that bounce or wander turn back at once and keep it about " + c + " = " +
         std::to_string(a.High);
}

// The start along the axis when it does not depend on chance; false otherwise.
bool FixedStart(const TAxis& a, int32_t type, int32_t asRead, int64_t& start) {
  switch (static_cast<TStartPosition>(type)) {
    case TStartPosition::Low:
      start = a.Low;
      return true;
    case TStartPosition::High:
      start = a.High;
      return true;
    case TStartPosition::Middle:
      start = a.Low + (static_cast<int64_t>(a.High) - a.Low) / 2;
      return true;
    case TStartPosition::Random:
    case TStartPosition::Beyond:
      return false;
    default:
      start = asRead;
      return true;
  }
}

void CheckAxis(const std::string& where, const TAxis& a, const TIniText& params, std::string_view section, bool ownArea,
               std::vector<std::string>& notes) {
  const int32_t size = KeyValue(params, section, a.SizeKey);
  if (ownArea && a.BaseLow > a.BaseHigh) {
    // Without RestrictArea the margins beyond the sides may still leave the centre a span between them.
    const std::string c = a.Coordinate;
    notes.push_back(where + ": " + std::string(a.LowKey) + " " + std::to_string(a.BaseLow) + " is beyond " +
                    std::string(a.HighKey) + " " + std::to_string(a.BaseHigh) + ", an inverted movement area; " +
                    (a.Low > a.High ? CrossedLimits(a)
                                    : "the player moves the object's centre only between " + c + " = " +
                                          std::to_string(a.Low) + " and " + std::to_string(a.High)));
    return;
  }
  if (a.Picture <= 0) return;  // nothing measured
  const bool restrictArea = KeyValue(params, section, "RestrictArea") != 0;
  if (restrictArea && a.Low > a.High) {
    notes.push_back(where + ": the picture is " + std::to_string(a.Picture) + " pixels " + a.Extent + " (" +
                    std::string(a.SizeKey) + " " + std::to_string(size) + ") and its movement area " +
                    std::to_string(static_cast<int64_t>(a.BaseHigh) - a.BaseLow) + "; with RestrictArea=1 " +
                    CrossedLimits(a));
    return;
  }
  const int32_t type = KeyValue(params, section, a.TypeKey);
  int64_t start = 0;
  if (restrictArea || !FixedStart(a, type, KeyValue(params, section, a.PosKey), start)) return;
  // The picture is drawn from half its own size before its centre, at its drawn size.
  const double from = static_cast<double>(start) - a.Picture / 2;
  const double to = from + std::round(a.Picture * static_cast<double>(size) / 100.0);
  if (to > 0 && from < a.Scene) return;
  const int32_t motion = KeyValue(params, section, "Motion");
  const bool stays = motion == 0 || motion == 8 || motion >= 10;
  const std::string c = a.Coordinate;
  notes.push_back(where + ": with RestrictArea=0 and " + std::string(a.TypeKey) + "=" + std::to_string(type) +
                  " the object starts out of sight, its picture from " + c + " = " + std::to_string(std::lround(from)) +
                  " to " + std::to_string(std::lround(to)) + " beside a scene picture " + std::to_string(a.Scene) +
                  " pixels " + a.Extent + "; " +
                  (stays ? "with Motion=" + std::to_string(motion) + " it never comes into view"
                         : std::string("it comes into view only when its motion brings it in")));
}

}  // namespace

void NoteObjectSetup(const std::string& where, const TIniText& params, std::string_view section, TObjectSize picture,
                     TObjectSize scene, std::vector<std::string>& notes) {
  const bool ownArea = KeyValue(params, section, "MotionAreaType") != 0;
  const TRect base =
      ownArea ? TRect{KeyValue(params, section, "MoveAreaRectleft"), KeyValue(params, section, "MoveAreaRecttop"),
                      KeyValue(params, section, "MoveAreaRectright"), KeyValue(params, section, "MoveAreaRectbottom")}
              : TRect{0, 0, scene.Width, scene.Height};
  const TRect limits =
      MovementArea(base, picture.Width, picture.Height, KeyValue(params, section, "WidthSize"),
                   KeyValue(params, section, "HeightSize"), KeyValue(params, section, "RestrictArea") != 0);
  const TAxis across{"x",           "wide",        "MoveAreaRectleft", "MoveAreaRectright", "WidthSize",
                     "PosLeftType", "PosLeft",     base.Left,          base.Right,          limits.Left,
                     limits.Right,  picture.Width, scene.Width};
  const TAxis down{"y",           "high",         "MoveAreaRecttop", "MoveAreaRectbottom", "HeightSize",
                   "PosTopType",  "PosTop",       base.Top,          base.Bottom,          limits.Top,
                   limits.Bottom, picture.Height, scene.Height};
  CheckAxis(where, across, params, section, ownArea, notes);
  CheckAxis(where, down, params, section, ownArea, notes);
}

}  // namespace veldra::scenepack
