// Windows-1252 <-> UTF-8 conversion and the file-name helpers that take
// stored Windows paths apart.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/uCodePage.h"
#include "core/uPaths.h"

namespace veldra {
namespace {

TEST(CodePage, Win1252ToUtf8) {
  struct TCase {
    std::string In, Out;
  };
  const TCase cases[] = {
      {"Lake 1", "Lake 1"},
      {"\x80", "\xE2\x82\xAC"},  // euro sign
      {"\xE9", "\xC3\xA9"},      // e acute
      {"\x9F", "\xC5\xB8"},      // Y diaeresis, the last of the 0x80..0x9F block
      {"\x8A", "\xC5\xA0"},      // S caron
      {"\xA0", "\xC2\xA0"},
      {"\xFF", "\xC3\xBF"},
      {"\x81", "\xC2\x81"},  // the five undefined bytes pass as the C1 control of the same number
      {"\x8D\x8F\x90\x9D", "\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& c : cases) EXPECT_EQ(Win1252ToUtf8(c.In), c.Out) << c.In;
}

TEST(CodePage, Utf8ToWin1252MapsWhatTheCodePageHasAndMarksTheRest) {
  struct TCase {
    std::string In, Out;
  };
  const TCase cases[] = {
      {"plain", "plain"},
      {"\xE2\x82\xAC", "\x80"},
      {"caf\xC3\xA9", "caf\xE9"},
      {"\xE2\x80\x94", "\x97"},   // em dash
      {"\xE4\xB8\xAD", "?"},      // a character the code page lacks
      {"\xF0\x9F\x98\x80", "?"},  // four-byte form, outside the code page
      {"\xC3", "?"},              // cut short at the end
      {"\xC3"
       "A",
       "?A"},           // a lead byte without its continuation
      {"\x80x", "?x"},  // a lone continuation byte
      {"\xFFx", "?x"},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8ToWin1252(c.In), c.Out) << c.In;
}

// Each "?" the conversion writes is reported: a character by its code point
// and bytes, malformed UTF-8 byte by byte; a "?" typed as such is no loss.
TEST(CodePage, Utf8ToWin1252ReportsEachReplacedCharacter) {
  struct TCase {
    std::string In;
    std::vector<TLostCharacter> Lost;
  };
  const TCase cases[] = {
      {"caf\xC3\xA9 \xE2\x82\xAC?", {}},
      {"\xD0\x96"
       "a\xD0\x96",
       {{0x416, false, "\xD0\x96"}, {0x416, false, "\xD0\x96"}}},
      {"\xF0\x9F\x98\x80", {{0x1F600, false, "\xF0\x9F\x98\x80"}}},
      {"\xC3"
       "A\x80",
       {{0xC3, true, "\xC3"}, {0x80, true, "\x80"}}},
      {"\xC0\xAF", {{0xC0, true, "\xC0"}, {0xAF, true, "\xAF"}}},  // overlong "/"
      {"x\xE4\xB8", {{0xE4, true, "\xE4"}}},                       // cut short at the end
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.In);
    std::vector<TLostCharacter> lost;
    const std::string out = Utf8ToWin1252(c.In, &lost);
    EXPECT_EQ(out, Utf8ToWin1252(c.In));
    ASSERT_EQ(lost.size(), c.Lost.size());
    for (size_t i = 0; i < lost.size(); ++i) {
      EXPECT_EQ(lost[i].CodePoint, c.Lost[i].CodePoint) << i;
      EXPECT_EQ(lost[i].Malformed, c.Lost[i].Malformed) << i;
      EXPECT_EQ(lost[i].Text, c.Lost[i].Text) << i;
    }
  }
}

TEST(CodePage, OverlongFormsDoNotTurnIntoPlainCharacters) {
  // An overlong encoding of "/" or NUL is malformed; taking it as the plain
  // character would let a separator through a check made on the UTF-8 text.
  for (const std::string& in :
       {std::string("\xC0\xAF"), std::string("\xE0\x80\xAF"), std::string("\xC1\x81"), std::string("\xC0\x80")}) {
    const std::string out = Utf8ToWin1252(in);
    EXPECT_EQ(out.find('/'), std::string::npos) << "input length " << in.size();
    EXPECT_EQ(out.find('\0'), std::string::npos) << "input length " << in.size();
    EXPECT_EQ(out.find('A'), std::string::npos) << "input length " << in.size();
    EXPECT_NE(out.find('?'), std::string::npos) << "input length " << in.size();
  }
}

TEST(CodePage, EveryByteSurvivesARoundTrip) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  const std::string back = Utf8ToWin1252(Win1252ToUtf8(all));
  ASSERT_EQ(back.size(), all.size());
  for (int b = 0; b < 256; ++b) EXPECT_EQ(static_cast<unsigned char>(back[b]), b) << "byte " << b;
}

TEST(Paths, TakingPathsApart) {
  struct TCase {
    const char* Path;
    const char* Name;
    const char* Folder;
    const char* Ext;
  };
  const TCase cases[] = {
      {"C:\\Sounds\\bell.WAV", "bell.WAV", "C:\\Sounds\\", ".WAV"},
      {"C:\\My.Music\\theme", "theme", "C:\\My.Music\\", ""},  // a dot in the folder is no extension
      {"/home/u/Lake.night.scr", "Lake.night.scr", "/home/u/", ".scr"},
      {"mixed/sep\\name.gif", "name.gif", "mixed/sep\\", ".gif"},
      {"C:bell.wav", "bell.wav", "C:", ".wav"},
      {"music", "music", "", ""},
      {"archive.tar.gz", "archive.tar.gz", "", ".gz"},
      {"trailing.", "trailing.", "", "."},
      {"C:\\Folder\\", "", "C:\\Folder\\", ""},
      {"", "", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ExtractFileName(c.Path), c.Name) << c.Path;
    EXPECT_EQ(ExtractFilePath(c.Path), c.Folder) << c.Path;
    EXPECT_EQ(ExtractFileExt(c.Path), c.Ext) << c.Path;
  }
}

TEST(Paths, IncludeTrailingDelimiterAddsOneOnlyWhenMissing) {
  EXPECT_EQ(IncludeTrailingDelimiter("/tmp/x"), std::string("/tmp/x") + PathDelim);
  EXPECT_EQ(IncludeTrailingDelimiter("/tmp/x/"), "/tmp/x/");
  EXPECT_EQ(IncludeTrailingDelimiter("C:\\x\\"), "C:\\x\\");
  EXPECT_EQ(IncludeTrailingDelimiter(""), std::string(1, PathDelim));
}

TEST(Paths, IsSafeBareName) {
  struct TCase {
    std::string Name;
    bool Safe;
  };
  const TCase cases[] = {
      {"ok.gif", true},  {"QVHeader.dat", true},
      {"music", true},   {"..hidden", true},
      {"a b.wav", true}, {"", false},
      {".", false},      {"..", false},
      {"a/b", false},    {"a\\b", false},
      {"C:x", false},    {"..\\x", false},
      {"../x", false},   {"/etc/x", false},
      {"a\nb", false},   {std::string("a\0b", 3), false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsSafeBareName(c.Name), c.Safe) << "[" << c.Name << "]";
}

}  // namespace
}  // namespace veldra
