// The object keys as tables. Each class's table lists its keys in the order a
// written section stores them, with each key's type, what a missing key
// leaves, and the field it fills; reading and writing both walk the same
// table, so the two cannot drift apart. The common keys are here, each leaf
// class keeps the table of its own keys beside its loader.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "core/uIniText.h"
#include "objects/uObject.h"

namespace veldra {

// How a key's value is read and written: an integer, an 8-bit integer that
// keeps the low 8 bits of what it reads, a boolean written "1" or "0", or text.
enum class TKeyType : uint8_t { Int32, UInt8, Bool, Text };

// What a key that is missing, empty or not a number leaves in its field.
enum class TKeyMissing : uint8_t {
  Default,  // the table's default
  Current,  // the field's value before reading
  NotRead,  // the key is written but never read
};

// A key's value: numbers and booleans as int32_t, text as a string.
using TKeyValue = std::variant<int32_t, std::string>;

template <class TObject>
struct TObjectKey {
  std::string_view Name;
  TKeyType Type;
  TKeyMissing Missing;
  int32_t Default;  // with TKeyMissing::Default
  TKeyValue (*Get)(const TObject& object);
  void (*Set)(TObject& object, const TKeyValue& value);  // null when not read
};

namespace key_detail {

template <class TField>
constexpr TKeyType KeyTypeOf() {
  if constexpr (std::is_same_v<TField, std::string>)
    return TKeyType::Text;
  else if constexpr (std::is_same_v<TField, bool>)
    return TKeyType::Bool;
  else if constexpr (std::is_same_v<TField, uint8_t>)
    return TKeyType::UInt8;
  else {
    static_assert(std::is_same_v<TField, int32_t>, "object keys hold int32_t, uint8_t, bool or std::string");
    return TKeyType::Int32;
  }
}

// The field a path of member pointers leads to (&TAnimObject::MoveAreaRect, &TRect::Left).
template <auto... Path, class TObject>
constexpr auto& FieldOf(TObject& object) {
  return (object.*....*Path);
}

}  // namespace key_detail

// A key stored in the field that Path leads to, starting at the object (a
// member of the object or of a base, then members of that member).
template <class TObject, auto... Path>
constexpr TObjectKey<TObject> FieldKey(std::string_view name, TKeyMissing missing, int32_t def = 0) {
  using TField = std::remove_cvref_t<decltype(key_detail::FieldOf<Path...>(std::declval<TObject&>()))>;
  return {name,
          key_detail::KeyTypeOf<TField>(),
          missing,
          def,
          [](const TObject& object) -> TKeyValue {
            if constexpr (std::is_same_v<TField, std::string>)
              return key_detail::FieldOf<Path...>(object);
            else
              return static_cast<int32_t>(key_detail::FieldOf<Path...>(object));
          },
          [](TObject& object, const TKeyValue& value) {
            if constexpr (std::is_same_v<TField, std::string>)
              key_detail::FieldOf<Path...>(object) = std::get<std::string>(value);
            else
              key_detail::FieldOf<Path...>(object) = static_cast<TField>(std::get<int32_t>(value));
          }};
}

// The value of one key of a section: what the text holds, read by the key's
// type, or fallback when the key is missing or unreadable.
TKeyValue ReadKeyValue(const TIniText& params, std::string_view section, std::string_view name, TKeyType type,
                       const TKeyValue& fallback);

// Appends the line "name=value" with a CR LF.
void AppendKeyLine(std::string& text, std::string_view name, const TKeyValue& value);

// Reads every key of the table that is read from the object's section.
template <class TObject>
void ReadKeys(TObject& object, std::span<const TObjectKey<TObject>> keys, const TIniText& params,
              std::string_view section) {
  for (const TObjectKey<TObject>& key : keys) {
    if (key.Missing == TKeyMissing::NotRead) continue;
    const TKeyValue fallback = key.Missing == TKeyMissing::Default ? TKeyValue(key.Default) : key.Get(object);
    key.Set(object, ReadKeyValue(params, section, key.Name, key.Type, fallback));
  }
}

// Appends every key of the table, in table order.
template <class TObject>
void WriteKeys(const TObject& object, std::span<const TObjectKey<TObject>> keys, std::string& text) {
  for (const TObjectKey<TObject>& key : keys) AppendKeyLine(text, key.Name, key.Get(object));
}

// The keys every object has, from "Left" to "RestrictArea".
std::span<const TObjectKey<TAnimObject>> CommonObjectKeys();

}  // namespace veldra
