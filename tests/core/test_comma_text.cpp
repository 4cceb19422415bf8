// Comma text: the one-line form in which a project file keeps its build settings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/uCommaText.h"

namespace veldra {
namespace {

using TItems = std::vector<std::string>;

// The build settings as the authoring tool folds them: two paths with spaces
// quoted, an empty line between the sections and an empty item after the last comma.
const char kBuildSettings[] =
    "[BuildScr],\"Filename=C:\\My Scenes\\Lake.scr\",\"MusicFile=C:\\My Music\\theme.mid\",Music=1,Sound=0,,"
    "[BuildExe],Filename=,MusicFile=,Music=0,Sound=0,";

TEST(CommaText, SplitsTheTypicalBuildSettings) {
  const TItems expected = {"[BuildScr]",
                           "Filename=C:\\My Scenes\\Lake.scr",
                           "MusicFile=C:\\My Music\\theme.mid",
                           "Music=1",
                           "Sound=0",
                           "",
                           "[BuildExe]",
                           "Filename=",
                           "MusicFile=",
                           "Music=0",
                           "Sound=0",
                           ""};
  EXPECT_EQ(SplitCommaText(kBuildSettings), expected);
  EXPECT_EQ(JoinCommaText(expected), kBuildSettings);
}

TEST(CommaText, SplitCases) {
  struct TCase {
    const char* Text;
    TItems Expected;
  };
  const TCase cases[] = {
      {"", {}},
      {"   ", {}},
      {"a", {"a"}},
      {"a,b", {"a", "b"}},
      {"a,,b", {"a", "", "b"}},  // empty middle item
      {"a,", {"a", ""}},         // a final comma adds an empty item
      {"a,,", {"a", "", ""}},
      {",a", {"", "a"}},
      {"a b,c", {"a", "b", "c"}},   // an unquoted item ends at a space
      {"a\tb", {"a", "b"}},         // ... and at any control character
      {"  a  ,  b  ", {"a", "b"}},  // blanks around items are skipped
      {"\"a b\",c", {"a b", "c"}},
      {"\"say \"\"hi\"\"\",x", {"say \"hi\"", "x"}},  // doubled quotes stand for one
      {"\"a,b\"", {"a,b"}},
      {"\"\",x", {"", "x"}},
      {"\"open", {"open"}},  // an unclosed quote runs to the end
      {"\"a\"b", {"a", "b"}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitCommaText(c.Text), c.Expected) << "text [" << c.Text << "]";
  // A NUL ends the stored text.
  EXPECT_EQ(SplitCommaText(std::string_view("a,b\0,c", 6)), (TItems{"a", "b"}));
}

TEST(CommaText, JoinQuotesOnlyWhatNeedsIt) {
  EXPECT_EQ(JoinCommaText({}), "");
  EXPECT_EQ(JoinCommaText({"plain", "", "x=1"}), "plain,,x=1");
  EXPECT_EQ(JoinCommaText({"a b"}), "\"a b\"");
  EXPECT_EQ(JoinCommaText({"a,b"}), "\"a,b\"");
  EXPECT_EQ(JoinCommaText({"say \"hi\""}), "\"say \"\"hi\"\"\"");
  EXPECT_EQ(JoinCommaText({"tab\there"}), "\"tab\there\"");
}

TEST(CommaText, JoinThenSplitGivesTheItemsBack) {
  const TItems lists[] = {
      {"a", "b"},    {"with space", "with,comma", "with \"quote\"", "", "last"}, {"\"", "\"\"", ","}, {"x", ""},
      {"", "", "y"}, {"C:\\Program Files\\Veldra\\a b.scr", "Music=1"},
  };
  for (const auto& items : lists) EXPECT_EQ(SplitCommaText(JoinCommaText(items)), items) << JoinCommaText(items);
}

}  // namespace
}  // namespace veldra
