// The option tables: the parser every program reads its command line with,
// its one form of message for each mistake, and the docs made from a table.
#include <gtest/gtest.h>

#include "core/uOptionTable.h"

namespace veldra {
namespace {

// What a small program's options set.
struct TLine {
  // Every field starts at a value no option sets (Frames -1, Weather 99), so a test can tell a
  // field no option touched.
  bool Quiet = false;
  std::string Out;
  int64_t Frames = -1;
  size_t Weather = 99;
  std::string Size;
  std::vector<std::string> Operands;
};

// Five options at fixed positions that tests index into: 0 the quiet flag, 1 the output file, 2
// frames, 3 weather, 4 size.
TOptionTable Table(TLine& l, TOptionSyntax syntax = {}) {
  TOptionTable t;
  t.Syntax = syntax;
  t.Options.push_back(FlagOption({"--quiet", "-q"}, "say nothing", l.Quiet));
  t.Options.push_back(TextOption({"--out", "-o"}, "FILE", "the file to write", l.Out));
  // The range is inclusive: 0 and 100 pass, while "101" and "-1" are refused in the message tests.
  t.Options.push_back(WholeOption({"--frames"}, "N", "frames to render", 0, 100, [&l](int64_t v) { l.Frames = v; }));
  t.Options.push_back(
      ChoiceOption({"--weather"}, "", "snow or rain", {"on", "off"}, [&l](size_t i) { l.Weather = i; }));
  // The check accepts any value containing an 'x'; "WIDTHxHEIGHT" is what the message says the
  // option needs.
  t.Options.push_back(CustomOption(
      {"--size"}, "WxH", "WIDTHxHEIGHT", "the size", [](const std::string& v) { return v.find('x') != v.npos; },
      [&l](const std::string& v) { l.Size = v; }));
  return t;
}

// Takes the argument at i as an operand and returns an empty string, meaning no error; it never
// moves i, so it reads exactly one argument.
TOperandReader Collect(TLine& l) {
  return [&l](const std::vector<std::string>& args, size_t& i, bool) {
    l.Operands.push_back(args[i]);
    return std::string();
  };
}

TOptionParse Parse(TLine& l, const std::vector<std::string>& args, TOptionSyntax syntax = {}) {
  return ParseOptions(Table(l, syntax), args, Collect(l));
}

// Values come either joined by '=' or as the next argument, and operands may sit among the options
// in any order.
TEST(OptionTable, ReadsEveryKindInBothValueForms) {
  TLine l;
  const TOptionParse p = Parse(l, {"a", "-q", "--out=x.png", "--frames", "7", "b", "--weather=off", "--size", "3x4"});
  EXPECT_TRUE(p.Ok()) << p.Error();
  EXPECT_TRUE(l.Quiet);
  EXPECT_EQ(l.Out, "x.png");
  EXPECT_EQ(l.Frames, 7);
  EXPECT_EQ(l.Weather, 1u);
  EXPECT_EQ(l.Size, "3x4");
  EXPECT_EQ(l.Operands, (std::vector<std::string>{"a", "b"}));
  // The next argument is the value whatever it looks like: a range check refuses it.
  TLine m;
  // "-o" takes "--quiet" as its file name, so the flag is never set and the parse reports no
  // error.
  EXPECT_EQ(Parse(m, {"-o", "--quiet"}).Error(), "");
  EXPECT_EQ(m.Out, "--quiet");
  EXPECT_FALSE(m.Quiet);
}

TEST(OptionTable, OneMessageNamesTheOptionAndTheValue) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--bogus"}, "unknown option --bogus"},
      {{"--bogus=3"}, "unknown option --bogus=3"},
      {{"--frames"}, "--frames needs a number from 0 to 100"},
      {{"--frames", "101"}, "--frames needs a number from 0 to 100, not '101'"},
      {{"--frames=-1"}, "--frames needs a number from 0 to 100, not '-1'"},
      {{"--frames", "7x"}, "--frames needs a number from 0 to 100, not '7x'"},
      {{"--frames", ""}, "--frames needs a number from 0 to 100, not ''"},
      {{"--weather", "maybe"}, "--weather needs on or off, not 'maybe'"},
      {{"--size", "3"}, "--size needs WIDTHxHEIGHT, not '3'"},
      {{"--out"}, "--out needs a value"},
      {{"-o"}, "--out needs a value"},  // messages name the first spelling
      {{"--quiet=1"}, "--quiet takes no value, not '1'"},
  };
  // The trace prints the failing row's arguments next to any mismatch.
  for (const auto& [args, message] : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    TLine l;
    const TOptionParse p = Parse(l, args);
    EXPECT_FALSE(p.Ok());
    EXPECT_EQ(p.Error(), message);
  }
}

// By default the first problem ends the parse, so the later --quiet is never applied; with
// KeepGoing each problem is collected, later options still apply, and Error returns the first
// problem.
TEST(OptionTable, TheFirstMistakeEndsTheParseUnlessTheTableGoesOn) {
  TLine strict;
  const TOptionParse first = Parse(strict, {"--bogus", "--frames", "500", "--quiet"});
  EXPECT_EQ(first.Problems, (std::vector<std::string>{"unknown option --bogus"}));
  EXPECT_FALSE(strict.Quiet);

  TLine lenient;
  const TOptionParse all = Parse(lenient, {"--bogus", "--frames", "500", "--quiet"}, {.KeepGoing = true});
  EXPECT_EQ(all.Problems,
            (std::vector<std::string>{"unknown option --bogus", "--frames needs a number from 0 to 100, not '500'"}));
  EXPECT_TRUE(lenient.Quiet);
  EXPECT_EQ(lenient.Frames, -1);  // a bad value changes nothing
  EXPECT_EQ(all.Error(), "unknown option --bogus");
}

// Long names may take a single dash, an unknown option takes a following number as its value, and
// the parse keeps going; "-delay 10000" is one problem, number included.
TEST(OptionTable, ScreenSaverManagersSyntax) {
  const TOptionSyntax managers = {.SingleDashLong = true, .UnknownTakesNumber = true, .KeepGoing = true};
  TLine l;
  const TOptionParse p = Parse(l, {"-quiet", "-frames=3", "-p", "-c:12", "-delay", "10000", "-x", "5"}, managers);
  EXPECT_TRUE(l.Quiet);
  EXPECT_EQ(l.Frames, 3);
  // Two characters, or a colon after two, make a word for the operand reader.
  EXPECT_EQ(l.Operands, (std::vector<std::string>{"-p", "-c:12", "-x", "5"}));
  EXPECT_EQ(p.Problems, (std::vector<std::string>{"unknown option -delay 10000"}));
  // Without the syntax a single dash is a name of its own.
  TLine plain;
  EXPECT_EQ(Parse(plain, {"-quiet"}).Error(), "unknown option -quiet");
}

// The first "--" is consumed; everything after it, a later "--" too, goes to the operand reader as
// an operand with optionsEnded set.
TEST(OptionTable, DoubleDashEndsTheOptions) {
  TLine l;
  bool ended = false;
  const TOptionParse p = ParseOptions(Table(l), {"--quiet", "--", "--out", "--"},
                                      [&](const std::vector<std::string>& args, size_t& i, bool optionsEnded) {
                                        l.Operands.push_back(args[i]);
                                        ended = optionsEnded;
                                        return std::string();
                                      });
  EXPECT_TRUE(p.Ok());
  EXPECT_EQ(l.Operands, (std::vector<std::string>{"--out", "--"}));
  EXPECT_TRUE(ended);
}

// A bad value of a strict option stops the parse as Fatal, so --quiet after it is never applied,
// and Error gives Fatal over the earlier --bogus problem.
TEST(OptionTable, StrictOptionsSettersAndOperandsStopTheParse) {
  TLine l;
  TOptionTable t = Table(l, {.KeepGoing = true});
  t.Options[2].Strict = true;  // --frames
  TOptionParse p = ParseOptions(t, {"--bogus", "--frames", "x", "--quiet"}, Collect(l));
  EXPECT_EQ(p.Fatal, "--frames needs a number from 0 to 100, not 'x'");
  EXPECT_EQ(p.Error(), p.Fatal);  // what stopped the parse wins over the problems before it
  EXPECT_FALSE(l.Quiet);

  // A setter that returns a message also ends the parse, with that message as Fatal.
  t.Options[0].Set = [](const TOptionValue&) { return std::string("no quiet today"); };
  EXPECT_EQ(ParseOptions(t, {"-q", "--out", "x"}, Collect(l)).Fatal, "no quiet today");

  std::string a, b;
  // OperandsInto fills the given strings in order and makes a third operand fatal; an empty table
  // is enough since no argument looks like an option.
  p = ParseOptions({}, {"one", "two", "three"}, OperandsInto({&a, &b}));
  EXPECT_EQ(p.Fatal, "too many arguments");
  EXPECT_EQ(a, "one");
  EXPECT_EQ(b, "two");
}

// Labels are padded to the widest shown label, "  --weather on|off" plus two spaces, so help
// starts at column 20; "the file to write, which is a long way" ends at 58 and " of" would pass
// 60, so it wraps to a line indented to that column.
TEST(OptionTable, UsageListInTwoColumnsWrapped) {
  TLine l;
  TOptionTable t = Table(l);
  t.Options[4].Hidden = true;
  t.Options.push_back(DocOnlyOption({"/p"}, "ID", "a word read elsewhere"));
  t.Options[0].Also = {"/q"};
  t.Options[1].Help = "the file to write, which is a long way of saying where the frames go when they are written";
  EXPECT_EQ(OptionListText(t, 60),
            "  --quiet, -q, /q   say nothing\n"
            "  --out, -o FILE    the file to write, which is a long way\n"
            "                    of saying where the frames go when they\n"
            "                    are written\n"
            "  --frames N        frames to render\n"
            "  --weather on|off  snow or rain\n"
            "  /p ID             a word read elsewhere\n");
  // A documented word is never read as an option.
  EXPECT_EQ(ParseOptions(t, {"/p"}, Collect(l)).Error(), "");
  // The label joins the names with commas, then adds the value's name after a space.
  EXPECT_EQ(OptionLabel(t.Options[1]), "--out, -o FILE");
}

// Each option gets ".TP"; names are bold with dashes escaped, the value's name italic, and in the
// help a leading dot is guarded with "\&", a backslash becomes "\e" and hyphens are escaped.
TEST(OptionTable, ManualPageList) {
  TLine l;
  TOptionTable t = Table(l);
  t.Options.resize(2);
  t.Options[0].Help = "say nothing; not even a top-level word";
  t.Options[1].Help = ".dots and \\backslashes";
  EXPECT_EQ(OptionListRoff(t),
            ".TP\n\\fB\\-\\-quiet\\fP, \\fB\\-q\\fP\nsay nothing; not even a top\\-level word\n"
            ".TP\n\\fB\\-\\-out\\fP, \\fB\\-o\\fP \\fIFILE\\fP\n\\&.dots and \\ebackslashes\n");
}

// "usage: play " is 12 wide; "[--fit stretch|proportional|center]" would end at 69 after the first
// two parts, so it wraps to a line indented 12, and " [--fps]" would end at 55, so it wraps too;
// later forms get spaces in place of "usage: ".
TEST(OptionTable, SynopsisWrapsBetweenItsParts) {
  const std::vector<std::string> forms = {"[SCENE] [--speed PCT] [--fit stretch|proportional|center] [--fps]",
                                          "--help | --version"};
  EXPECT_EQ(SynopsisText("usage: ", "play", forms, 50),
            "usage: play [SCENE] [--speed PCT]\n"
            "            [--fit stretch|proportional|center]\n"
            "            [--fps]\n"
            "       play --help | --version\n");
  EXPECT_EQ(SynopsisRoff("veldra-play", {"SCENE [--fit on|off]", "-o FILE.png"}),
            "\\fBveldra\\-play\\fP \\fISCENE\\fP [\\fB\\-\\-fit\\fP\\ \\fBon\\fP|\\fBoff\\fP]\n"
            ".br\n"
            "\\fBveldra\\-play\\fP \\fB\\-o\\fP \\fIFILE.png\\fP\n");
  EXPECT_EQ(SynopsisOptionWords(forms[0]), (std::vector<std::string>{"--speed", "--fit", "--fps"}));
  EXPECT_EQ(SynopsisOptionWords("SCENE /p ID | /c"), (std::vector<std::string>{"/p", "/c"}));
}

// The last two words are joined by "or" unless another word is given, earlier ones by commas; a
// whole option without an upper limit describes its need as a non-negative number instead of a
// range.
TEST(OptionTable, WordLists) {
  EXPECT_EQ(WordList({"on"}), "on");
  EXPECT_EQ(WordList({"on", "off"}), "on or off");
  EXPECT_EQ(WordList({"a", "b", "c"}, "and"), "a, b and c");
  TLine l;
  EXPECT_EQ(Table(l).Options[3].Need, "on or off");
  EXPECT_EQ(WholeOption({"--seed"}, "S", "", 0, INT64_MAX, [](int64_t) {}).Need, "a non-negative number");
}

}  // namespace
}  // namespace veldra
