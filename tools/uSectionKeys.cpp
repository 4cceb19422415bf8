// Reading and checking the keys of one scene.ini section.
#include "uSectionKeys.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "core/uCodePage.h"
#include "core/uPaths.h"

namespace veldra::scenepack {

// Every check in this file reports through here, so each failure it finds surfaces as a
// std::runtime_error carrying the built message.
[[noreturn]] void Fail(const std::string& message) { throw std::runtime_error(message); }

std::string Where(const TSection& section) { return std::string(kSceneIniName) + " [" + section.Name + "]"; }
std::string Where(const TSection& section, std::string_view key) { return Where(section) + " " + std::string(key); }

std::optional<std::string> FindValue(const TSection& section, std::string_view key) {
  for (const auto& k : section.Keys)
    if (SameTextIgnoringCase(k.Name, key)) return k.Value;
  return std::nullopt;
}

namespace {

// Lowers ASCII letters only and does not depend on the C locale, so bytes of UTF-8 characters are
// compared exactly as they are.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The optimal string alignment distance: insertions, deletions, changes and
// swaps of two neighbours, each one edit; case is ignored as INI keys ignore it.
size_t EditDistance(std::string_view a, std::string_view b) {
  // d[i][j] holds the distance between the first i characters of a and the first j characters of
  // b; row 0 and column 0 are the cost of building a prefix from nothing.
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i)
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t cost = Lower(a[i - 1]) == Lower(b[j - 1]) ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      // This is the swap case. For "Perido" against "Period" the final "do"/"od" pair costs one
      // edit taken from d[i-2][j-2], not two changes.
      if (i > 1 && j > 1 && Lower(a[i - 1]) == Lower(b[j - 2]) && Lower(a[i - 2]) == Lower(b[j - 1]))
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  return d[a.size()][b.size()];
}

bool Known(std::span<const std::string_view> known, std::string_view name) {
  return std::any_of(known.begin(), known.end(), [&](std::string_view k) { return SameTextIgnoringCase(k, name); });
}

std::string Suggestion(std::string_view name, std::span<const std::string_view> known) {
  const auto nearest = NearestKey(name, known);
  return nearest ? "; did you mean " + std::string(*nearest) + "?" : "";
}

}  // namespace

std::optional<std::string_view> NearestKey(std::string_view name, std::span<const std::string_view> known) {
  // Keys longer than this are not anyone's misspelling of a known key.
  constexpr size_t kLongestName = 64;
  if (name.size() > kLongestName) return std::nullopt;
  std::optional<std::string_view> best;
  // Starting at 3 admits only distances 0 to 2, and 2*distance < size tightens that for short
  // names. "Perido" (6 letters) reaches "Period" at distance 1, and 2 < 6. A 3-letter name is
  // allowed 1 edit at most. Because the comparison is strict, on a tie the key earlier in the list
  // wins.
  size_t bestDistance = 3;
  for (std::string_view k : known) {
    const size_t distance = EditDistance(name, k);
    if (distance < bestDistance && 2 * distance < name.size()) {
      best = k;
      bestDistance = distance;
    }
  }
  return best;
}

void CheckKeys(const TSection& section, std::initializer_list<std::string_view> known) {
  // Views the initializer_list as a span so that Known and Suggestion serve both CheckKeys and
  // NoteUnknownKeys.
  const std::span<const std::string_view> list(known.begin(), known.size());
  for (size_t i = 0; i < section.Keys.size(); ++i) {
    const std::string& name = section.Keys[i].Name;
    if (!list.empty() && !Known(list, name)) Fail(Where(section) + ": unknown key " + name + Suggestion(name, list));
    // Each key is compared with every earlier key, so a repeat is reported at its second
    // appearance.
    for (size_t j = 0; j < i; ++j)
      if (SameTextIgnoringCase(section.Keys[j].Name, name)) Fail(Where(section) + ": key " + name + " appears twice");
  }
}

void NoteUnknownKeys(const TSection& section, std::span<const std::string_view> known,
                     std::vector<std::string>& notes) {
  // Unlike CheckKeys, this neither throws nor looks for duplicates; each unknown key adds one
  // note.
  for (const auto& k : section.Keys) {
    if (Known(known, k.Name)) continue;
    const std::string suggestion = Suggestion(k.Name, known);
    notes.push_back(Where(section, k.Name) + ": unknown key" +
                    (suggestion.empty() ? "; the player ignores it" : suggestion));
  }
}

int32_t IntValue(const TSection& section, std::string_view key, int32_t def, int32_t lo, int32_t hi) {
  const auto text = FindValue(section, key);
  // A missing key returns def without the range check, so def need not lie within lo..hi.
  if (!text) return def;
  const auto value = ParseIniInt(*text);
  if (!value) Fail(Where(section, key) + ": '" + *text + "' is not a whole number");
  // With lo 0 and hi 10, a value of "12" fails as "scene.ini [Wave0] Period: 12 is outside 0..10".
  if (*value < lo || *value > hi)
    Fail(Where(section, key) + ": " + *text + " is outside " + std::to_string(lo) + ".." + std::to_string(hi));
  return *value;
}

int32_t IntValue(const TSection& section, std::string_view key, int32_t def) {
  return IntValue(section, key, def, INT32_MIN, INT32_MAX);
}

uint8_t FlagValue(const TSection& section, std::string_view key, uint8_t def) {
  // Any nonzero number, negative ones included, becomes 1; text that is not a number still throws
  // through IntValue.
  return IntValue(section, key, def) != 0 ? 1 : 0;
}

std::string StoredText(const TSection& section, std::string_view key, std::string_view value,
                       std::vector<std::string>& notes) {
  std::vector<TLostCharacter> lost;
  std::string stored = Utf8ToWin1252(value, &lost);
  for (size_t i = 0; i < lost.size(); ++i) {
    const TLostCharacter& c = lost[i];
    const auto same = [&](const TLostCharacter& o) { return o.Malformed == c.Malformed && o.CodePoint == c.CodePoint; };
    // One note per distinct lost character. An entry already seen earlier in the list is skipped,
    // and the first one counts itself and every later match. Three copies of one missing character
    // therefore give a single note ending "(3 times)".
    if (std::any_of(lost.begin(), lost.begin() + static_cast<std::ptrdiff_t>(i), same)) continue;
    const auto times = std::count_if(lost.begin() + static_cast<std::ptrdiff_t>(i), lost.end(), same);
    char what[64];
    // For a malformed byte, CodePoint holds that byte and is shown in hex with no quoted text.
    // Otherwise the character is quoted and its code point given.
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
    // A backslash at the end, or one before any other character, falls to the else branch and is
    // copied. The three characters backslash, backslash, n give a backslash followed by a plain n,
    // because the pair is consumed before the n is seen.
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
  // At least one character must follow the prefix, so "Wave" alone is not numbered. The prefix is
  // matched without case.
  if (name.size() <= prefix.size() || !SameTextIgnoringCase(name.substr(0, prefix.size()), prefix)) return std::nullopt;
  const std::string_view digits = name.substr(prefix.size());
  // Six digits at most keeps n at or below 999999. "Wave0" passes, while "Wave07" and "Wave+1" do
  // not.
  if (digits.size() > 6 || (digits.size() > 1 && digits[0] == '0')) return std::nullopt;
  int n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n;
}

}  // namespace veldra::scenepack
