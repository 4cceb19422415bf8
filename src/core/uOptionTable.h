// Command-line options as tables: one record per option holds its names, the
// kind and range of its value, where the value goes and its help line. One
// parser reads every program's command line over its table, and the usage
// text, the manual page's option list and the README's come from the same
// records, so an option is named, checked and described in one place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace veldra {

enum class TOptionKind {
  Flag,    // no value
  Text,    // any text (a file, a folder, a name), optionally checked by Accept
  Whole,   // a whole number from Min to Max
  Choice,  // one of Choices
  Custom   // a form Accept knows (a window id, WIDTHxHEIGHT)
};

// A value as the option's setter receives it.
struct TOptionValue {
  std::string Text;    // as given; empty for a flag
  int64_t Number = 0;  // a Whole option's number
  size_t Choice = 0;   // a Choice option's index into Choices
};

struct TOption {
  // The spellings the parser takes; the first is the one shown first and the
  // one messages name.
  std::vector<std::string> Names;
  // Spellings read outside the table that mean the same (the player's
  // screen-saver word /s beside --fullscreen): shown beside the names only.
  std::vector<std::string> Also;
  TOptionKind Kind = TOptionKind::Flag;
  std::string Arg;   // the value's placeholder in the docs: "PCT", "FILE"
  std::string Need;  // what a value must be, for messages: "a percent from 10 to 500"
  int64_t Min = 0, Max = 0;
  std::vector<std::string> Choices;
  // A Text or Custom option's own check of a value; a value it refuses is
  // reported as a bad value of the option.
  std::function<bool(const std::string&)> Accept;
  // Stores a value that passed the checks. A non-empty result stops the whole
  // parse with that message (a mistake no program may go on from).
  std::function<std::string(const TOptionValue&)> Set;
  std::string Help;      // one line, without a full stop
  bool Hidden = false;   // read, but left out of the docs
  bool DocOnly = false;  // in the docs only: read elsewhere (the player's /p ID)
  // A missing or bad value stops the parse instead of being one of the
  // problems a lenient program goes on from.
  bool Strict = false;
};

// Record builders. Each fills Need from the kind when it is not given.
TOption FlagOption(std::vector<std::string> names, std::string help, std::function<void()> set);
TOption FlagOption(std::vector<std::string> names, std::string help, bool& target);
TOption TextOption(std::vector<std::string> names, std::string arg, std::string help, std::string& target);
TOption WholeOption(std::vector<std::string> names, std::string arg, std::string help, int64_t min, int64_t max,
                    std::function<void(int64_t)> set);
TOption ChoiceOption(std::vector<std::string> names, std::string arg, std::string help,
                     std::vector<std::string> choices, std::function<void(size_t)> set);
TOption CustomOption(std::vector<std::string> names, std::string arg, std::string need, std::string help,
                     std::function<bool(const std::string&)> accept, std::function<void(const std::string&)> set);
// A line of the docs for something the table does not read.
TOption DocOnlyOption(std::vector<std::string> names, std::string arg, std::string help);

// "stretch, proportional or center"; the last two joined by conjunction.
std::string WordList(const std::vector<std::string>& words, const std::string& conjunction = "or");

struct TOptionSyntax {
  // "-root" is read as "--root" (screen-saver managers pass options so). A
  // two-character word ("-p") or one with a colon after two ("-c:1") is not
  // an option then, but an operand.
  bool SingleDashLong = false;
  // An unknown option takes a number after it along ("-delay 10000"), rather
  // than leaving it to be taken for an operand.
  bool UnknownTakesNumber = false;
  // Every unknown option and bad value is collected and the parse goes on;
  // otherwise the first one ends it.
  bool KeepGoing = false;
};

struct TOptionTable {
  TOptionTable(std::vector<TOption> options = {}, TOptionSyntax syntax = {})
      : Options(std::move(options)), Syntax(syntax) {}
  std::vector<TOption> Options;
  TOptionSyntax Syntax;
};

// What the parser does with a word that is not an option: args[i] is the
// word (i may be advanced past words it takes along); optionsEnded is true
// after "--". A non-empty result stops the parse with that message.
using TOperandReader = std::function<std::string(const std::vector<std::string>& args, size_t& i, bool optionsEnded)>;

struct TOptionParse {
  std::string Fatal;                  // what stopped the parse, from a reader or a strict option
  std::vector<std::string> Problems;  // unknown options and bad values, in the order given
  bool Ok() const { return Fatal.empty() && Problems.empty(); }
  // The message to show when the parse is not Ok: what stopped it, else the first problem.
  const std::string& Error() const;
};

// Reads args (without the program's name) over the table. Options take
// "--name VALUE" and "--name=VALUE"; "--" ends the options. Messages name the
// option and the value: "unknown option --bogus", "--speed needs a percent
// from 10 to 500, not '501'", "--speed needs a percent from 10 to 500",
// "--fps takes no value, not '1'".
TOptionParse ParseOptions(const TOptionTable& table, const std::vector<std::string>& args,
                          const TOperandReader& operands);

// An operand reader that fills the given places in order and refuses one more
// with "too many arguments".
TOperandReader OperandsInto(std::vector<std::string*> places);

// --- The docs -------------------------------------------------------------

// One line of an option list: "--speed PCT", "--fullscreen, /s".
std::string OptionLabel(const TOption& option);

// The option list of a usage text: each visible option's label and help in
// two columns, help wrapped to width with its continuation under the help.
std::string OptionListText(const TOptionTable& table, size_t width = 100);

// The same list for a manual page: one .TP paragraph per option.
std::string OptionListRoff(const TOptionTable& table);

// Synopsis forms ("[SCENE] [--fullscreen | /s] ...") under a program's name,
// as a usage text starts: "usage: NAME FORM", the next forms under it, each
// wrapped to width between its bracketed parts.
std::string SynopsisText(const std::string& lead, const std::string& program, const std::vector<std::string>& forms,
                         size_t width = 100);

// The same forms for a manual page's SYNOPSIS: options and words in bold,
// placeholders in italics, one form a line.
std::string SynopsisRoff(const std::string& program, const std::vector<std::string>& forms);

// Text for a manual page: "-" as the minus sign, backslashes escaped, and a
// line that would start with a control character kept as text.
std::string RoffText(const std::string& text);

// Every option-like word in a synopsis form ("--speed", "-o", "/s"), for the
// check that synopses name only options their table reads or documents.
std::vector<std::string> SynopsisOptionWords(const std::string& form);

}  // namespace veldra
