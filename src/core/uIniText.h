// INI texts as this system reads them: the package header and the settings
// file (read as the Windows profile functions read them) and the objects text
// carried inside a project file. One parser serves both; the profile form
// also drops one pair of quotes around a value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veldra {

enum class TQuoteRule { Keep, StripOuterPair };

// Parses a 32-bit signed integer: an optional sign and decimal digits, "$" and
// hexadecimal digits, or "0x"/"0X" and hexadecimal digits when the text is longer
// than two characters. Hexadecimal values take the 32-bit pattern (so $FFFFFFFF
// is -1). Anything else, including overflow, gives no value.
std::optional<int32_t> ParseIniInt(std::string_view text);

// Caps on what a parse keeps, so a hostile text cannot grow memory without bound.
inline constexpr size_t kMaxIniTextBytes = size_t{16} << 20;
inline constexpr size_t kMaxIniSections = 65536;

class TIniText {
 public:
  struct TKey {
    std::string Name;
    std::string Value;
  };
  struct TSection {
    std::string Name;
    std::vector<TKey> Keys;
  };

  TIniText() = default;
  explicit TIniText(std::string_view text, TQuoteRule quotes = TQuoteRule::Keep) { Parse(text, quotes); }

  // Lines end at CR LF, a lone CR or a lone LF; each is trimmed of spaces and
  // control characters; empty lines and ";" lines are skipped; lines before the
  // first section are ignored; a key line splits at its first "=".
  void Parse(std::string_view text, TQuoteRule quotes = TQuoteRule::Keep);

  // Lookups ignore letter case; the first occurrence of a section or key counts.
  const TSection* FindSection(std::string_view section) const;
  std::optional<std::string> ReadValue(std::string_view section, std::string_view key) const;
  std::string ReadString(std::string_view section, std::string_view key, std::string_view def) const;
  int32_t ReadInteger(std::string_view section, std::string_view key, int32_t def) const;
  bool ReadBool(std::string_view section, std::string_view key, bool def) const;
  // An 8-bit key keeps the low 8 bits of the integer read (258 reads as 2).
  uint8_t ReadUInt8(std::string_view section, std::string_view key, uint8_t def) const {
    return static_cast<uint8_t>(ReadInteger(section, key, def));
  }

  // Every section as written, duplicates included, in text order.
  const std::vector<TSection>& Sections() const { return FSections; }

 private:
  std::vector<TSection> FSections;
};

bool SameTextIgnoringCase(std::string_view a, std::string_view b);

// Sets a key in an INI text the way a profile write does: the first matching
// section and key are updated in place, a missing key is added at the end of its
// section and a missing section at the end of the text; every other line stays.
// Lines written end as the text's first line does, so a file never mixes line
// ends; a text without a line end takes lineEnd.
std::string SetIniValue(std::string_view text, std::string_view section, std::string_view key, std::string_view value,
                        std::string_view lineEnd = "\r\n");

}  // namespace veldra
