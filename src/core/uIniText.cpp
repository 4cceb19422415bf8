/*
 * Reads INI text into an ordered list of sections and keys, answers lookups from that list, and
 * rewrites one key directly in raw text. Parse and SetIniValue both walk lines through ForEachLine
 * and recognise headers with IsSectionLine. SetIniValue works on the text itself, so comments,
 * blank lines and spacing outside the changed line are kept. Lookups ignore case, scan in order
 * and stop at the first match, so duplicates that Parse keeps are never read. Integer reads go
 * through ParseIniInt, and a value it rejects falls back to the caller's default.
 */
#include "core/uIniText.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <optional>

namespace veldra {
namespace {

// Every byte of code 32 or below, NUL included, counts as blank, so trimming strips control
// characters as well as spaces.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// At most eight digits, so the value fits in 32 bits, and leading zeros count toward the eight.
// The unsigned result is reinterpreted: FFFFFFFF gives -1 and 80000000 gives INT32_MIN.
std::optional<int32_t> ParseHex(std::string_view digits) {
  if (digits.empty() || digits.size() > 8) return std::nullopt;
  uint32_t v = 0;
  for (char c : digits) {
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return std::nullopt;
    v = v * 16 + static_cast<uint32_t>(d);
  }
  return static_cast<int32_t>(v);
}

// Walks the text line by line, calling fn with the trimmed line and its span in the text.
template <typename Fn>
void ForEachLine(std::string_view text, Fn fn) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = pos;
    while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
    size_t next = end;
    if (next < text.size() && text[next] == '\r') ++next;
    // A LF is taken only right after this line's CR or as the line's own end, so CR LF is one line
    // end while LF CR is two.
    if (next < text.size() && text[next] == '\n' && (next == end || text[end] == '\r')) ++next;
    // Only a last line without a line end gets here; stepping past the text ends the loop, and
    // std::min keeps the span passed to fn inside the text.
    if (next == end) ++next;  // defensive: always progress
    fn(Trim(text.substr(pos, end - pos)), pos, std::min(next, text.size()));
    pos = next;
  }
}

// Both brackets must close the trimmed line: "[]" is a section with an empty name, while "[a] ;x"
// is not a header.
bool IsSectionLine(std::string_view line) { return line.size() >= 2 && line.front() == '[' && line.back() == ']'; }

std::string_view SectionName(std::string_view line) { return Trim(line.substr(1, line.size() - 2)); }

}  // namespace

bool SameTextIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}

std::optional<int32_t> ParseIniInt(std::string_view text) {
  if (text.empty()) return std::nullopt;
  if (text.front() == '$') return ParseHex(text.substr(1));
  // The 0x form needs a digit after it, so "0x" alone falls to the decimal path and fails on the
  // x. A sign is taken only in decimal, so "-$5" gives no value.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) return ParseHex(text.substr(2));
  bool negative = false;
  size_t i = 0;
  if (text[0] == '+' || text[0] == '-') {
    negative = text[0] == '-';
    i = 1;
  }
  if (i == text.size()) return std::nullopt;
  int64_t v = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
    // The bound is one past INT32_MAX, so -2147483648 survives until the sign is applied; the
    // range check below then rejects +2147483648.
    if (v > int64_t{std::numeric_limits<int32_t>::max()} + 1) return std::nullopt;
  }
  if (negative) v = -v;
  if (v > std::numeric_limits<int32_t>::max() || v < std::numeric_limits<int32_t>::min()) return std::nullopt;
  return static_cast<int32_t>(v);
}

void TIniText::Parse(std::string_view text, TQuoteRule quotes) {
  FSections.clear();
  // The cut can fall inside a line, whose head is then parsed like any other line.
  if (text.size() > kMaxIniTextBytes) text = text.substr(0, kMaxIniTextBytes);
  bool full = false;  // past the section cap the rest of the text is ignored
  ForEachLine(text, [&](std::string_view line, size_t, size_t) {
    if (full || line.empty() || line.front() == ';') return;
    if (IsSectionLine(line)) {
      // At the 65537th header parsing stops for good: that section and every later line are
      // dropped, not added to the last kept section.
      if (FSections.size() == kMaxIniSections)
        full = true;
      else
        FSections.push_back({std::string(SectionName(line)), {}});
      return;
    }
    // Key lines before any header have no section to go in, and lines without "=" are not keys;
    // both are dropped.
    if (FSections.empty()) return;
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) return;
    std::string_view value = Trim(line.substr(eq + 1));
    // Only a matching pair is removed after trimming: 'a' gives a, while a value opening with "
    // and closing with ' stays as it is.
    if (quotes == TQuoteRule::StripOuterPair && value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    // Duplicate keys are all kept in order, and ReadValue only ever returns the first.
    FSections.back().Keys.push_back({std::string(Trim(line.substr(0, eq))), std::string(value)});
  });
}

const TIniText::TSection* TIniText::FindSection(std::string_view section) const {
  for (const auto& s : FSections)
    if (SameTextIgnoringCase(s.Name, section)) return &s;
  return nullptr;
}

// Only the first section of that name is searched, so a key found only in a later duplicate
// section reads as absent.
std::optional<std::string> TIniText::ReadValue(std::string_view section, std::string_view key) const {
  const TSection* s = FindSection(section);
  if (!s) return std::nullopt;
  for (const auto& k : s->Keys)
    if (SameTextIgnoringCase(k.Name, key)) return k.Value;
  return std::nullopt;
}

std::string TIniText::ReadString(std::string_view section, std::string_view key, std::string_view def) const {
  auto v = ReadValue(section, key);
  return v ? *v : std::string(def);
}

int32_t TIniText::ReadInteger(std::string_view section, std::string_view key, int32_t def) const {
  auto v = ReadValue(section, key);
  if (!v) return def;
  // A value that is present but cannot be parsed also gives def.
  return ParseIniInt(*v).value_or(def);
}

bool TIniText::ReadBool(std::string_view section, std::string_view key, bool def) const {
  // def goes in as 1 or 0, so a missing or unparsable value returns def itself; any nonzero
  // integer reads as true.
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

namespace {

// The text's first line end: CR LF, LF or a lone CR; none when it has one line.
std::optional<std::string_view> FirstLineEnd(std::string_view text) {
  const size_t at = text.find_first_of("\r\n");
  if (at == std::string_view::npos) return std::nullopt;
  if (text[at] == '\n') return "\n";
  // A CR with a LF right after it is one CR LF end; a CR at the very end of the text is a lone CR.
  return at + 1 < text.size() && text[at + 1] == '\n' ? "\r\n" : "\r";
}

}  // namespace

std::string SetIniValue(std::string_view text, std::string_view section, std::string_view key, std::string_view value,
                        std::string_view lineEnd) {
  const std::string eol(FirstLineEnd(text).value_or(lineEnd));
  const std::string newLine = std::string(key) + "=" + std::string(value) + eol;
  bool inSection = false, sectionSeen = false;
  size_t sectionEnd = std::string_view::npos;  // where a missing key is inserted
  size_t keyStart = std::string_view::npos, keyEnd = 0;
  bool done = false;
  ForEachLine(text, [&](std::string_view line, size_t start, size_t next) {
    if (done) return;
    if (IsSectionLine(line)) {
      if (inSection) {
        done = true;  // the first matching section ended without the key
        return;
      }
      // Only the first header matching the section is entered; the walk ends at the next header
      // after it.
      inSection = !sectionSeen && SameTextIgnoringCase(SectionName(line), section);
      if (inSection) sectionSeen = true, sectionEnd = next;
      return;
    }
    if (!inSection) return;
    // Blank and comment lines do not move sectionEnd, so a new key lands after the section's last
    // content line. In "[a]\r\nx=1\r\n\r\n[b]", y=2 goes between x=1 and the blank line.
    if (!line.empty() && line.front() != ';') {
      size_t eq = line.find('=');
      if (eq != std::string_view::npos && SameTextIgnoringCase(Trim(line.substr(0, eq)), key)) {
        // keyEnd is the start of the next line, so the old line end is replaced along with the
        // line, and the new line ends in eol.
        keyStart = start, keyEnd = next, done = true;
        return;
      }
      sectionEnd = next;
    }
  });
  std::string out;
  if (keyStart != std::string_view::npos) {
    out.append(text.substr(0, keyStart)).append(newLine).append(text.substr(keyEnd));
  } else if (sectionSeen) {
    std::string_view head = text.substr(0, sectionEnd);
    out.append(head);
    // When the section's last content line is also the text's last line and has no line end, one
    // is added first so the new key starts a line of its own.
    if (!head.empty() && head.back() != '\n' && head.back() != '\r') out.append(eol);
    out.append(newLine).append(text.substr(sectionEnd));
  } else {
    out.append(text);
    // Empty text gets the new header with nothing before it.
    if (!out.empty() && out.back() != '\n' && out.back() != '\r') out.append(eol);
    out.append("[").append(section).append("]").append(eol).append(newLine);
  }
  return out;
}

}  // namespace veldra
