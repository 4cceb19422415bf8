// Reading and checking the keys of one scene.ini section.
#include "uSectionKeys.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "core/uCodePage.h"
#include "core/uPaths.h"

namespace veldra::scenepack {

[[noreturn]] void Fail(const std::string& message) { throw std::runtime_error(message); }

std::string Where(const TSection& section) { return std::string(kSceneIniName) + " [" + section.Name + "]"; }
std::string Where(const TSection& section, std::string_view key) { return Where(section) + " " + std::string(key); }

std::optional<std::string> FindValue(const TSection& section, std::string_view key) {
  for (const auto& k : section.Keys)
    if (SameTextIgnoringCase(k.Name, key)) return k.Value;
  return std::nullopt;
}

void CheckKeys(const TSection& section, std::initializer_list<std::string_view> known) {
  for (size_t i = 0; i < section.Keys.size(); ++i) {
    const std::string& name = section.Keys[i].Name;
    if (known.size() != 0 &&
        std::none_of(known.begin(), known.end(), [&](std::string_view k) { return SameTextIgnoringCase(k, name); }))
      Fail(Where(section) + ": unknown key " + name);
    for (size_t j = 0; j < i; ++j)
      if (SameTextIgnoringCase(section.Keys[j].Name, name)) Fail(Where(section) + ": key " + name + " appears twice");
  }
}

int32_t IntValue(const TSection& section, std::string_view key, int32_t def, int32_t lo, int32_t hi) {
  const auto text = FindValue(section, key);
  if (!text) return def;
  const auto value = ParseIniInt(*text);
  if (!value) Fail(Where(section, key) + ": '" + *text + "' is not a whole number");
  if (*value < lo || *value > hi)
    Fail(Where(section, key) + ": " + *text + " is outside " + std::to_string(lo) + ".." + std::to_string(hi));
  return *value;
}

int32_t IntValue(const TSection& section, std::string_view key, int32_t def) {
  return IntValue(section, key, def, INT32_MIN, INT32_MAX);
}

uint8_t FlagValue(const TSection& section, std::string_view key, uint8_t def) {
  return IntValue(section, key, def) != 0 ? 1 : 0;
}

std::string StoredText(const TSection& section, std::string_view key, std::string_view value,
                       std::vector<std::string>& notes) {
  std::vector<TLostCharacter> lost;
  std::string stored = Utf8ToWin1252(value, &lost);
  for (size_t i = 0; i < lost.size(); ++i) {
    const TLostCharacter& c = lost[i];
    const auto same = [&](const TLostCharacter& o) { return o.Malformed == c.Malformed && o.CodePoint == c.CodePoint; };
    if (std::any_of(lost.begin(), lost.begin() + static_cast<std::ptrdiff_t>(i), same)) continue;
    const auto times = std::count_if(lost.begin() + static_cast<std::ptrdiff_t>(i), lost.end(), same);
    char what[64];
    if (c.Malformed)
      std::snprintf(what, sizeof what, "byte 0x%02X is not UTF-8", static_cast<unsigned>(c.CodePoint));
    else
      std::snprintf(what, sizeof what, "(U+%04X) is not in Windows-1252", static_cast<unsigned>(c.CodePoint));
    notes.push_back(Where(section, key) + ": " + (c.Malformed ? "" : "'" + c.Text + "' ") + what +
                    " and is stored as '?'" + (times > 1 ? " (" + std::to_string(times) + " times)" : ""));
  }
  return stored;
}

std::string UnescapeLineBreaks(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'n' || text[i + 1] == '\\')) {
      out += text[i + 1] == 'n' ? "\r\n" : "\\";
      ++i;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::optional<int> NumberedSection(std::string_view name, std::string_view prefix) {
  if (name.size() <= prefix.size() || !SameTextIgnoringCase(name.substr(0, prefix.size()), prefix)) return std::nullopt;
  const std::string_view digits = name.substr(prefix.size());
  if (digits.size() > 6 || (digits.size() > 1 && digits[0] == '0')) return std::nullopt;
  int n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n;
}

}  // namespace veldra::scenepack
