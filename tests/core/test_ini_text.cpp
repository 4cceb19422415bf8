// The INI reader shared by the package header, the settings file and the
// objects text, its integer syntax, and the profile-style key writer.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/uIniText.h"

namespace veldra {
namespace {

// Each case pairs a text with the number ParseIniInt must give, or with no value when it must
// refuse it. "$FFFFFFFF" is 4294967295 as an unsigned number and comes back as its 32-bit pattern,
// -1, while "$100000000" needs 33 bits and is refused. A sign goes only before a decimal number,
// so "-$5" is refused, and no blanks are trimmed here, so "12 " fails.
TEST(ParseIniInt, AcceptsDecimalDollarHexAndLongZeroXHexOnly) {
  struct TCase {
    const char* Text;
    // No value means the text must be refused, which is not the same as parsing to 0.
    std::optional<int32_t> Expected;
  };
  const TCase cases[] = {
      {"0", 0},
      {"42", 42},
      {"+42", 42},
      {"-42", -42},
      {"007", 7},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"2147483648", std::nullopt},  // one past the top
      {"-2147483649", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"$FF", 255},
      {"$ff", 255},
      {"$FFFFFFFF", -1},  // hexadecimal takes the 32-bit pattern
      {"$100000000", std::nullopt},
      {"0x64", 100},
      {"0X64", 100},
      {"0x", std::nullopt},  // too short to be hexadecimal, and not a decimal number
      {"0X", std::nullopt},
      {"$", std::nullopt},
      {"0x1G", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"1 2", std::nullopt},
      {"12 ", std::nullopt},
      {"fast", std::nullopt},
      {"yes", std::nullopt},
      {"1.5", std::nullopt},
      {"-$5", std::nullopt},
  };
  // The streamed text names the failing input, since the loop alone would not show which case
  // broke.
  for (const auto& c : cases) EXPECT_EQ(ParseIniInt(c.Text), c.Expected) << "text \"" << c.Text << "\"";
}

// "Stray=1" comes before any section and is dropped. The header's blanks are trimmed both outside
// and inside the brackets, giving "Obj0".
TEST(IniText, TrimsSkipsCommentsAndIgnoresLinesBeforeTheFirstSection) {
  const TIniText ini(
      "Stray=1\r\n"
      "  [ Obj0 ]  \r\n"
      "; Opacity=3\r\n"
      "\t Opacity = 5 \t\r\n"
      "NoEqualsSign\r\n"
      "Name = a = b\r\n"
      "Empty=\r\n"
      "\r\n");
  ASSERT_EQ(ini.Sections().size(), 1u);
  EXPECT_EQ(ini.Sections()[0].Name, "Obj0");
  // The reader trims " 5 \t" to "5" before parsing, since ParseIniInt itself refuses trailing
  // blanks.
  EXPECT_EQ(ini.ReadInteger("Obj0", "Opacity", -1), 5);
  EXPECT_EQ(ini.ReadString("Obj0", "Name", "?"), "a = b");  // split at the first "="
  // ReadValue tells an empty value, "", apart from a missing key, which gives no value at all;
  // ReadInteger treats both alike.
  EXPECT_EQ(ini.ReadValue("Obj0", "Empty"), std::optional<std::string>(""));
  EXPECT_EQ(ini.ReadInteger("Obj0", "Empty", 9), 9);  // an empty value gives the default
  EXPECT_FALSE(ini.ReadValue("Obj0", "NoEqualsSign"));
  EXPECT_FALSE(ini.ReadValue("Obj0", "Stray"));
  EXPECT_EQ(ini.Sections()[0].Keys.size(), 3u);  // the comment and the bare line hold no key
}

// Among repeated keys the first wins, 2 rather than 7. Repeated sections stay separate, and
// lookups by name reach only the first of them.
TEST(IniText, NamesIgnoreCaseAndTheFirstOccurrenceCounts) {
  const TIniText ini(
      "[Header]\nResCount=2\nRESCOUNT=7\n"
      "[header]\nMusic=1\n");
  EXPECT_EQ(ini.ReadInteger("HEADER", "rescount", 0), 2);
  EXPECT_EQ(ini.ReadString("hEaDeR", "ResCount", ""), "2");
  // The second "[header]" is not merged into the first.
  EXPECT_FALSE(ini.ReadValue("Header", "Music"));
  EXPECT_EQ(ini.Sections().size(), 2u);
  EXPECT_NE(ini.FindSection("HEADER"), nullptr);
  // Section names must match whole, so a prefix finds nothing.
  EXPECT_EQ(ini.FindSection("Head"), nullptr);
}

TEST(IniText, EveryLineEndFormEndsALine) {
  // CR LF, lone LF, lone CR, LF CR (two ends, an empty line between) and a last line without an end.
  const TIniText ini("[S]\r\na=1\nb=2\rc=3\n\rd=4\r\r\ne=5");
  EXPECT_EQ(ini.ReadInteger("S", "a", 0), 1);
  EXPECT_EQ(ini.ReadInteger("S", "b", 0), 2);
  EXPECT_EQ(ini.ReadInteger("S", "c", 0), 3);
  EXPECT_EQ(ini.ReadInteger("S", "d", 0), 4);
  EXPECT_EQ(ini.ReadInteger("S", "e", 0), 5);
  EXPECT_EQ(ini.Sections()[0].Keys.size(), 5u);
}

TEST(IniText, QuotesAreStrippedOnlyInTheProfileForm) {
  const char* text = "[Config]\nA=\"C:\\My Music\\x.mid\"\nB='one'\nC=\"unbalanced\nD=\"\"\nE=\"x'\n";
  const TIniText plain(text);
  // StripOuterPair takes off one matching pair of quotes, double or single, from the value's two
  // ends. An unbalanced quote, as in C, or a mismatched pair, as in E, is left as it stands.
  const TIniText profile(text, TQuoteRule::StripOuterPair);
  EXPECT_EQ(plain.ReadString("Config", "A", ""), "\"C:\\My Music\\x.mid\"");
  EXPECT_EQ(plain.ReadString("Config", "B", ""), "'one'");
  EXPECT_EQ(profile.ReadString("Config", "A", ""), "C:\\My Music\\x.mid");
  EXPECT_EQ(profile.ReadString("Config", "B", ""), "one");
  EXPECT_EQ(profile.ReadString("Config", "C", ""), "\"unbalanced");
  // The stripped "" gives an empty string, not the default "?", because the key exists.
  EXPECT_EQ(profile.ReadString("Config", "D", "?"), "");
  EXPECT_EQ(profile.ReadString("Config", "E", ""), "\"x'");
}

// ReadBool parses the value as an integer, so any nonzero number is true, "$0" is false, and "yes"
// cannot be read and gives whichever default is passed, as the checks on both defaults show.
TEST(IniText, BooleansAreNonzeroIntegersAndUnreadableValuesGiveTheDefault) {
  const TIniText ini("[C]\nTwo=2\nZero=0\nHex=$0\nYes=yes\nNeg=-1\n");
  EXPECT_TRUE(ini.ReadBool("C", "Two", false));
  EXPECT_FALSE(ini.ReadBool("C", "Zero", true));
  EXPECT_FALSE(ini.ReadBool("C", "Hex", true));
  EXPECT_TRUE(ini.ReadBool("C", "Yes", true));
  EXPECT_FALSE(ini.ReadBool("C", "Yes", false));
  EXPECT_TRUE(ini.ReadBool("C", "Neg", false));
  EXPECT_TRUE(ini.ReadBool("C", "Missing", true));
  EXPECT_EQ(ini.ReadInteger("Nowhere", "Two", 13), 13);
}

// Only the low byte is kept: 258 is 0x102 and gives 2, $1FF gives 0xFF, and -1, as 0xFFFFFFFF,
// gives 255.
TEST(IniText, EightBitKeysKeepTheLowEightBits) {
  const TIniText ini("[Obj0]\r\nMotion=258\r\nFacing=$1FF\r\nNeg=-1\r\nBad=x\r\n");
  EXPECT_EQ(ini.ReadUInt8("Obj0", "Motion", 0), 2);
  EXPECT_EQ(ini.ReadUInt8("Obj0", "Facing", 0), 255);
  EXPECT_EQ(ini.ReadUInt8("Obj0", "Neg", 0), 255);
  EXPECT_EQ(ini.ReadUInt8("Obj0", "Bad", 7), 7);
  EXPECT_EQ(ini.ReadUInt8("Obj0", "Missing", 1), 1);
}

// Parse drops the earlier sections rather than adding to them.
TEST(IniText, ParsingAgainReplacesTheOldSections) {
  TIniText ini("[A]\nx=1\n");
  ini.Parse("[B]\ny=2\n");
  EXPECT_FALSE(ini.ReadValue("A", "x"));
  EXPECT_EQ(ini.ReadInteger("B", "y", 0), 2);
}

TEST(SetIniValue, UpdatesInPlaceAndKeepsEveryOtherLine) {
  struct TCase {
    const char* Name;
    const char* Before;
    const char* Section;
    const char* Key;
    const char* After;
  };
  // Each case's result is the earlier text with the value "V" written. A matched line is rewritten
  // as Key=V in the spelling that was asked for, and a new key goes after the section's last key
  // line, ahead of the blank lines. The line end used is the first one found in the text.
  const TCase cases[] = {
      {"replace in place, other sections kept",
       "[Other]\r\nSpeed=1\r\n[Config]\r\nSpeed=100\r\nStretch=1\r\n[Last]\r\nx=y\r\n", "Config", "Speed",
       "[Other]\r\nSpeed=1\r\n[Config]\r\nSpeed=V\r\nStretch=1\r\n[Last]\r\nx=y\r\n"},
      {"key matched ignoring case and spaces", "[config]\r\n  speed = 5\r\n", "Config", "Speed",
       "[config]\r\nSpeed=V\r\n"},
      {"missing key goes after the section's last key, before blank lines",
       "[Config]\r\nSpeed=100\r\n\r\n[Other]\r\nk=v\r\n", "Config", "Music",
       "[Config]\r\nSpeed=100\r\nMusic=V\r\n\r\n[Other]\r\nk=v\r\n"},
      {"missing key in the last section without a final line end", "[Config]\r\nSpeed=100", "Config", "Music",
       "[Config]\r\nSpeed=100\r\nMusic=V\r\n"},
      {"missing key in an empty section", "[Config]\r\n[Other]\r\n", "Config", "Sound",
       "[Config]\r\nSound=V\r\n[Other]\r\n"},
      {"missing section appended", "[Other]\r\nk=v\r\n", "Config", "Speed",
       "[Other]\r\nk=v\r\n[Config]\r\nSpeed=V\r\n"},
      {"missing section appended after a text without a final line end", "[Other]\r\nk=v", "Config", "Speed",
       "[Other]\r\nk=v\r\n[Config]\r\nSpeed=V\r\n"},
      {"empty text", "", "Config", "Speed", "[Config]\r\nSpeed=V\r\n"},
      {"only the first of two equal sections and keys changes",
       "[Config]\r\nSpeed=1\r\nSpeed=2\r\n[Config]\r\nSpeed=3\r\n", "Config", "Speed",
       "[Config]\r\nSpeed=V\r\nSpeed=2\r\n[Config]\r\nSpeed=3\r\n"},
      {"a comment or a key before any section is not the key", "Speed=1\r\n[Config]\r\n;Speed=2\r\n", "Config", "Speed",
       "Speed=1\r\n[Config]\r\nSpeed=V\r\n;Speed=2\r\n"},
      {"LF-only text keeps its line ends", "[Config]\nSpeed=1\nStretch=0\n", "Config", "Stretch",
       "[Config]\nSpeed=1\nStretch=V\n"},
      {"LF-only text gains a section with LF", "[Other]\nk=v", "Config", "Speed", "[Other]\nk=v\n[Config]\nSpeed=V\n"},
      {"the first line's end wins over later ones", "[Config]\nSpeed=1\r\n", "Config", "Music",
       "[Config]\nSpeed=1\r\nMusic=V\n"},
  };
  // No line end is passed here, so a text without one of its own gets CR LF.
  for (const auto& c : cases) EXPECT_EQ(SetIniValue(c.Before, c.Section, c.Key, "V"), c.After) << c.Name;
}

// A text without a line end of its own takes the one asked for; one with a
// line end keeps it, whatever is asked.
TEST(SetIniValue, ATextWithoutLineEndsTakesTheGivenOne) {
  EXPECT_EQ(SetIniValue("", "Config", "Speed", "V", "\n"), "[Config]\nSpeed=V\n");
  // "; note" has no line end, so the "\n" asked for is used.
  EXPECT_EQ(SetIniValue("; note", "Config", "Speed", "V", "\n"), "; note\n[Config]\nSpeed=V\n");
  // The text already ends its lines with CR LF, so the "\n" asked for is ignored.
  EXPECT_EQ(SetIniValue("[Config]\r\nSpeed=1\r\n", "Config", "Sound", "V", "\n"), "[Config]\r\nSpeed=1\r\nSound=V\r\n");
  EXPECT_EQ(SetIniValue("", "Config", "Speed", "V"), "[Config]\r\nSpeed=V\r\n");
}

TEST(SetIniValue, WrittenValuesReadBack) {
  std::string text = "[Keep]\r\nSpeed=7\r\n";
  // The first call appends a new Config section after Keep, and each call after it adds its key
  // after the last one.
  for (const char* key : {"Speed", "Stretch", "Proportional", "Sound", "Music"})
    text = SetIniValue(text, "Config", key, "1");
  text = SetIniValue(text, "Config", "Speed", "250");
  const TIniText ini(text);
  EXPECT_EQ(ini.ReadInteger("Config", "Speed", 0), 250);
  EXPECT_EQ(ini.ReadInteger("Keep", "Speed", 0), 7);
  ASSERT_NE(ini.FindSection("Config"), nullptr);
  const auto& keys = ini.FindSection("Config")->Keys;
  // Five keys, not six: the second write to Speed replaced the line in place.
  ASSERT_EQ(keys.size(), 5u);
  EXPECT_EQ(keys[0].Name, "Speed");
  // Keys stay in the order they were first written.
  EXPECT_EQ(keys[4].Name, "Music");
}

}  // namespace
}  // namespace veldra
