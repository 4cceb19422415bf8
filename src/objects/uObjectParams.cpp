/*
 * Defines the keys every object shares and the two helpers that read and write a single key. Each
 * entry of the key table is built by Common, which wraps FieldKey for a TAnimObject member path;
 * only "Left" and "Top" are written by hand, because their values come from the picture's frame
 * position. ReadKeys and WriteKeys in the header walk this table through CommonObjectKeys, and
 * they call ReadKeyValue and AppendKeyLine for each key.
 */
#include "objects/uObjectParams.h"

namespace veldra {

namespace {

using TCommonKey = TObjectKey<TAnimObject>;
// Short names for the three missing-key rules, so each table row stays on one line.
constexpr TKeyMissing kDefault = TKeyMissing::Default, kCurrent = TKeyMissing::Current, kNotRead = TKeyMissing::NotRead;

// Path is the chain of member pointers from the object to the field. def matters only with
// kDefault, since the other rules never read the table's default.
template <auto... Path>
constexpr TCommonKey Common(std::string_view name, TKeyMissing missing, int32_t def = 0) {
  return FieldKey<TAnimObject, Path...>(name, missing, def);
}

// Left and Top say where the picture was drawn when the section was written;
// "Scaled" is written but always taken as true; "InitialPos" has no effect.
constexpr TCommonKey kCommonKeys[] = {
    {"Left", TKeyType::Int32, kNotRead, 0, [](const TAnimObject& o) -> TKeyValue { return o.ScreenLeft(); }, nullptr},
    {"Top", TKeyType::Int32, kNotRead, 0, [](const TAnimObject& o) -> TKeyValue { return o.ScreenTop(); }, nullptr},
    Common<&TAnimObject::Width>("Width", kCurrent),
    Common<&TAnimObject::Height>("Height", kCurrent),
    Common<&TAnimObject::Scaled>("Scaled", kNotRead),
    Common<&TAnimObject::MoveAreaRect, &TRect::Left>("MoveAreaRectleft", kCurrent),
    Common<&TAnimObject::MoveAreaRect, &TRect::Top>("MoveAreaRecttop", kCurrent),
    Common<&TAnimObject::MoveAreaRect, &TRect::Right>("MoveAreaRectright", kCurrent),
    Common<&TAnimObject::MoveAreaRect, &TRect::Bottom>("MoveAreaRectbottom", kCurrent),
    Common<&TAnimObject::WidthSize>("WidthSize", kDefault, 100),
    Common<&TAnimObject::HeightSize>("HeightSize", kDefault, 100),
    // Initialize replaces the rate read here by MotionSpeed * 10.
    Common<&TAnimObject::MotionRate>("Speed", kDefault, 10),
    Common<&TAnimObject::InitialPos>("InitialPos", kNotRead),
    Common<&TAnimObject::InitialDir>("InitialDir", kCurrent),
    Common<&TAnimObject::PosLeftType>("PosLeftType", kDefault, 0),
    Common<&TAnimObject::PosTopType>("PosTopType", kDefault, 0),
    Common<&TAnimObject::PosLeft>("PosLeft", kDefault, 100),
    Common<&TAnimObject::PosTop>("PosTop", kDefault, 100),
    Common<&TAnimObject::ObjFacing>("ObjFacing", kDefault, 1),
    Common<&TAnimObject::Opacity>("Opacity", kDefault, 10),
    Common<&TAnimObject::DisplaySec>("DisplaySec", kDefault, 0),
    Common<&TAnimObject::DisplayDurationType>("DisplayDurationType", kDefault, 0),
    Common<&TAnimObject::DisplayDurationSec>("DisplayDurationSec", kDefault, 60),
    Common<&TAnimObject::DIsplayDurationCycle>("DIsplayDurationCycle", kDefault, 10),
    Common<&TAnimObject::Motion>("Motion", kDefault, 0),
    Common<&TAnimObject::MotionSpeed>("MotionSpeed", kDefault, 10),
    Common<&TAnimObject::MotionAreaType>("MotionAreaType", kDefault, 0),
    Common<&TAnimObject::DirFlip>("DirFlip", kDefault, 0),
    Common<&TAnimObject::Redisplay>("Redisplay", kDefault, 1),
    Common<&TAnimObject::ResetPos>("ResetPos", kDefault, 1),
    Common<&TAnimObject::RestrictArea>("RestrictArea", kDefault, 1),
};

}  // namespace

// A boolean or 8-bit key comes back as an int32_t, and the setter FieldKey builds converts it back
// to the field's type. For example, a UInt8 fallback of 300 is passed as 44, the low 8 bits.
TKeyValue ReadKeyValue(const TIniText& params, std::string_view section, std::string_view name, TKeyType type,
                       const TKeyValue& fallback) {
  switch (type) {
    case TKeyType::Int32:
      return params.ReadInteger(section, name, std::get<int32_t>(fallback));
    case TKeyType::UInt8:
      return params.ReadUInt8(section, name, static_cast<uint8_t>(std::get<int32_t>(fallback)));
    case TKeyType::Bool:
      // The bool is turned into 1 or 0 so that every non-text value travels as int32_t in the
      // variant.
      return params.ReadBool(section, name, std::get<int32_t>(fallback) != 0) ? 1 : 0;
    case TKeyType::Text:
      return params.ReadString(section, name, std::get<std::string>(fallback));
  }
  // Reached only for a type value outside the four enumerators.
  return fallback;
}

// For example, the name "Width" with the value 320 appends "Width=320\r\n". A text value is
// appended exactly as it is stored.
void AppendKeyLine(std::string& text, std::string_view name, const TKeyValue& value) {
  text.append(name);
  text += '=';
  if (const int32_t* number = std::get_if<int32_t>(&value))
    text += std::to_string(*number);
  else
    text += std::get<std::string>(value);
  text += "\r\n";
}

// The table has static storage, so the span stays valid for the whole run.
std::span<const TObjectKey<TAnimObject>> CommonObjectKeys() { return kCommonKeys; }

}  // namespace veldra
