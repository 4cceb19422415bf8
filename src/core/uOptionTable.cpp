// The option tables' parser and their docs.
#include "core/uOptionTable.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>
#include <utility>

namespace veldra {

namespace {

// Max equal to INT64_MAX marks an option with no upper bound, so only the lower one is named: min
// 0 gives "a non-negative number", min 1 "a number of at least 1"; min 10, max 500 gives "a number
// from 10 to 500".
std::string WholeNeed(int64_t min, int64_t max) {
  if (max == INT64_MAX) return min == 0 ? "a non-negative number" : "a number of at least " + std::to_string(min);
  return "a number from " + std::to_string(min) + " to " + std::to_string(max);
}

std::string Joined(const std::vector<std::string>& words, const std::string& between) {
  std::string out;
  for (const std::string& w : words) out += (out.empty() ? "" : between) + w;
  return out;
}

// from_chars takes a leading minus but no plus or spaces, and the whole text must be used, so
// "12x", "+5", an empty text and a number beyond the 64-bit range (an error code) all give
// nothing.
std::optional<int64_t> WholeNumber(const std::string& text) {
  int64_t v = 0;
  const char* end = text.data() + text.size();
  const auto [p, ec] = std::from_chars(text.data(), end, v);
  if (text.empty() || ec != std::errc() || p != end) return std::nullopt;
  return v;
}

// "10000", "-5", "0.5": what a value of an option looks like, and an operand does not.
bool LooksLikeNumber(const std::string& text) {
  // One leading sign is skipped; after it only digits and dots may follow, and at least one digit
  // is needed, so "-" and "." are not numbers.
  size_t i = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
  bool digit = false;
  for (; i < text.size(); ++i) {
    if (std::isdigit(static_cast<unsigned char>(text[i])))
      digit = true;
    else if (text[i] != '.')
      return false;
  }
  return digit;
}

// The option's name as the table spells it when arg is an option word, else empty.
std::string OptionWord(const TOptionSyntax& syntax, const std::string& arg) {
  if (arg.size() < 2 || arg[0] != '-' || arg == "--") return {};
  // Without SingleDashLong every dash word is looked up as spelled.
  if (!syntax.SingleDashLong) return arg;
  if (arg[1] == '-') return arg.size() > 2 ? arg : std::string();
  // A single-dash long word gains a dash, so "-root" is looked up as "--root"; "-p" and "-c:1"
  // fall through to the empty result and are read as operands.
  if (arg.size() > 2 && arg[2] != ':') return "-" + arg;
  return {};
}

// DocOnly records are skipped, so the words they document are never read here; if two records
// share a name, the first one wins.
const TOption* FindOption(const TOptionTable& table, const std::string& name) {
  for (const TOption& o : table.Options)
    if (!o.DocOnly && std::find(o.Names.begin(), o.Names.end(), name) != o.Names.end()) return &o;
  return nullptr;
}

// The value checked against the option's kind; nothing when it is not one the option takes.
std::optional<TOptionValue> CheckedValue(const TOption& o, const std::string& text) {
  TOptionValue v;
  v.Text = text;
  switch (o.Kind) {
    case TOptionKind::Flag:
      // Read handles flags before it asks for a value, so a flag's value is always refused.
      return std::nullopt;
    case TOptionKind::Whole: {
      const auto n = WholeNumber(text);
      // The range is inclusive: with Min 10 and Max 500, "500" passes, while "501" and any text
      // WholeNumber refuses fail.
      if (!n || *n < o.Min || *n > o.Max) return std::nullopt;
      v.Number = *n;
      return v;
    }
    case TOptionKind::Choice: {
      const auto it = std::find(o.Choices.begin(), o.Choices.end(), text);
      if (it == o.Choices.end()) return std::nullopt;
      // Matching is exact, and Choice is the value's position in Choices.
      v.Choice = static_cast<size_t>(it - o.Choices.begin());
      return v;
    }
    case TOptionKind::Text:
    case TOptionKind::Custom:
      break;
  }
  // Text and Custom values go through Accept when one is set; without it, any text is taken, an
  // empty one included.
  if (o.Accept && !o.Accept(text)) return std::nullopt;
  return v;
}

// Reads one option word at args[i]; its value, when it takes one, is the
// text after "=" or the next argument.
class TOptionReader {
 public:
  TOptionReader(const TOptionTable& table, const std::vector<std::string>& args, TOptionParse& result)
      : FTable(table), FArgs(args), FResult(result) {}

  // False when the parse must end.
  bool Read(const std::string& word, size_t& i) {
    std::string name = word;
    std::optional<std::string> attached;
    // The search for "=" starts after the first character and splits at the first "=":
    // "--speed=50" gives "--speed" and "50", and "--x=a=b" gives the value "a=b".
    if (const size_t eq = word.find('=', 1); eq != std::string::npos) {
      attached = word.substr(eq + 1);
      name.resize(eq);
    }
    const TOption* o = FindOption(FTable, name);
    // The message quotes args[i] as typed, so "-root=1" is reported as given and not as the
    // looked-up "--root".
    if (!o) return Unknown(attached.has_value(), i);
    if (o->Kind == TOptionKind::Flag) {
      // A flag never takes the next argument, so in "--fps 1" the "1" is left to be read as an
      // operand.
      if (attached) return Problem(*o, o->Names[0] + " takes no value, not '" + *attached + "'");
      return Store(*o, TOptionValue{});
    }
    std::optional<std::string> text = attached;
    // The next argument is taken whatever it looks like, even one starting with a dash, and i
    // moves past it so the main loop does not read it again.
    if (!text && i + 1 < FArgs.size()) text = FArgs[++i];
    if (!text) return Problem(*o, o->Names[0] + " needs " + o->Need);
    const auto value = CheckedValue(*o, *text);
    if (!value) return Problem(*o, o->Names[0] + " needs " + o->Need + ", not '" + *text + "'");
    return Store(*o, *value);
  }

 private:
  // The message goes to Problems, never Fatal, and the parse ends unless KeepGoing is set; Error
  // still reports it as the first problem.
  bool Unknown(bool attached, size_t& i) {
    std::string text = "unknown option " + FArgs[i];
    // A value of an option we do not know ("-delay 10000") goes with it
    // rather than being taken for an operand.
    if (FTable.Syntax.UnknownTakesNumber && !attached && i + 1 < FArgs.size() && LooksLikeNumber(FArgs[i + 1]))
      text += " " + FArgs[++i];
    FResult.Problems.push_back(text);
    return FTable.Syntax.KeepGoing;
  }
  bool Problem(const TOption& o, std::string text) {
    // A strict option's missing or bad value ends the parse even when KeepGoing is set.
    if (o.Strict) {
      FResult.Fatal = std::move(text);
      return false;
    }
    FResult.Problems.push_back(std::move(text));
    return FTable.Syntax.KeepGoing;
  }
  bool Store(const TOption& o, const TOptionValue& value) {
    // An option with no setter is read and its value dropped; a setter's non-empty message becomes
    // Fatal and stops the parse.
    if (!o.Set) return true;
    FResult.Fatal = o.Set(value);
    return FResult.Fatal.empty();
  }

  const TOptionTable& FTable;
  const std::vector<std::string>& FArgs;
  TOptionParse& FResult;
};

// Breaks text into lines of at most width (a longer word stands alone),
// each after the first starting with indent. Breaks only where allowed says.
std::string Wrapped(const std::string& text, size_t first, size_t width, const std::string& indent,
                    const std::function<bool(size_t)>& allowed) {
  std::string out;
  size_t column = first, start = 0;
  while (start < text.size()) {
    size_t end = text.size();
    if (column + (end - start) > width) {
      // The last break that fits, else the first one at all.
      size_t fit = std::string::npos, any = std::string::npos;
      // Among the allowed spaces, fit ends at the last whose text still fits and any at the first.
      // With first 10, width 20 and "aaaa bbbb cccc", the spaces at 4 and 9 reach columns 14 and
      // 19, so the break is at 9. With no allowed space, the rest stays on one line past width.
      for (size_t p = start + 1; p < text.size(); ++p) {
        if (text[p] != ' ' || !allowed(p)) continue;
        if (any == std::string::npos) any = p;
        if (column + (p - start) <= width) fit = p;
      }
      const size_t cut = fit != std::string::npos ? fit : any;
      if (cut != std::string::npos) end = cut;
    }
    out += text.substr(start, end - start);
    if (end >= text.size()) break;
    out += "\n" + indent;
    column = indent.size();
    // The space at the break is dropped, so the next line starts with the following word.
    start = end + 1;
  }
  return out;
}

// The places where a synopsis form may break: spaces outside brackets.
std::function<bool(size_t)> OutsideBrackets(const std::string& form) {
  // outside[i] is set after the bracket at i counts: in "[A B] C" the space at 2 is inside and the
  // one at 5 outside, so only 5 is a break.
  std::vector<bool> outside(form.size(), false);
  int depth = 0;
  for (size_t i = 0; i < form.size(); ++i) {
    if (form[i] == '[') ++depth;
    if (form[i] == ']') --depth;
    outside[i] = depth == 0;
  }
  // The vector is copied into the function, which must be asked only about positions within form.
  return [outside](size_t p) { return outside[p]; };
}

std::string Bold(const std::string& text) { return "\\fB" + RoffText(text) + "\\fP"; }
std::string Italic(const std::string& text) { return "\\fI" + RoffText(text) + "\\fP"; }

// A word of a synopsis or a label in roff: placeholders (starting with a
// capital: SCENE, FILE.png, WxH) in italics, options, words and choices in bold.
std::string RoffWord(const std::string& word) {
  // Empty words, which SynopsisRoff produces between adjacent marks, get no font change.
  if (word.empty()) return word;
  return std::isupper(static_cast<unsigned char>(word[0])) ? Italic(word) : Bold(word);
}

// Splits a synopsis form into words and the marks "[", "]" and "|", each
// mark kept as a word of its own.
std::vector<std::string> SynopsisWords(const std::string& form) {
  std::vector<std::string> words;
  std::string word;
  // Runs of spaces and adjacent marks give no empty words: "[--x | /s]" gives "[", "--x", "|",
  // "/s", "]".
  const auto flush = [&] {
    if (!word.empty()) words.push_back(word);
    word.clear();
  };
  for (const char c : form) {
    if (c == ' ') {
      flush();
    } else if (c == '[' || c == ']' || c == '|') {
      flush();
      words.emplace_back(1, c);
    } else {
      word += c;
    }
  }
  flush();
  return words;
}

}  // namespace

// Fatal is returned when set, or when there are no problems (then it is empty); otherwise the
// first problem is.
const std::string& TOptionParse::Error() const { return !Fatal.empty() || Problems.empty() ? Fatal : Problems[0]; }

// There is no comma before the conjunction: {"a","b","c"} gives "a, b or c", {"a","b"} gives "a or
// b", and one word stands alone.
std::string WordList(const std::vector<std::string>& words, const std::string& conjunction) {
  std::string out;
  for (size_t i = 0; i < words.size(); ++i)
    out += (i == 0 ? "" : i + 1 == words.size() ? " " + conjunction + " " : ", ") + words[i];
  return out;
}

TOption FlagOption(std::vector<std::string> names, std::string help, std::function<void()> set) {
  TOption o;
  o.Names = std::move(names);
  o.Help = std::move(help);
  // The setter ignores the value and always returns an empty message, so a flag never stops the
  // parse.
  o.Set = [set = std::move(set)](const TOptionValue&) {
    set();
    return std::string();
  };
  return o;
}

TOption FlagOption(std::vector<std::string> names, std::string help, bool& target) {
  // target is held by reference and must outlive any parse over the table; it is only ever set
  // true.
  return FlagOption(std::move(names), std::move(help), [&target] { target = true; });
}

TOption TextOption(std::vector<std::string> names, std::string arg, std::string help, std::string& target) {
  TOption o;
  o.Names = std::move(names);
  o.Kind = TOptionKind::Text;
  o.Need = "a value";
  o.Arg = std::move(arg);
  o.Help = std::move(help);
  // A repeated option overwrites target, so the last value given wins.
  o.Set = [&target](const TOptionValue& v) {
    target = v.Text;
    return std::string();
  };
  return o;
}

TOption WholeOption(std::vector<std::string> names, std::string arg, std::string help, int64_t min, int64_t max,
                    std::function<void(int64_t)> set) {
  TOption o;
  o.Names = std::move(names);
  o.Kind = TOptionKind::Whole;
  o.Arg = std::move(arg);
  o.Help = std::move(help);
  o.Min = min;
  o.Max = max;
  o.Need = WholeNeed(min, max);
  o.Set = [set = std::move(set)](const TOptionValue& v) {
    set(v.Number);
    return std::string();
  };
  return o;
}

TOption ChoiceOption(std::vector<std::string> names, std::string arg, std::string help,
                     std::vector<std::string> choices, std::function<void(size_t)> set) {
  TOption o;
  o.Names = std::move(names);
  o.Kind = TOptionKind::Choice;
  // With no placeholder given, the choices stand in the docs ("stretch|center"), and Need lists
  // them for messages ("stretch or center").
  o.Arg = arg.empty() ? Joined(choices, "|") : std::move(arg);
  o.Help = std::move(help);
  o.Need = WordList(choices);
  // choices is moved only after Joined and WordList have read it; moving it earlier would leave
  // both an empty list.
  o.Choices = std::move(choices);
  o.Set = [set = std::move(set)](const TOptionValue& v) {
    set(v.Choice);
    return std::string();
  };
  return o;
}

TOption CustomOption(std::vector<std::string> names, std::string arg, std::string need, std::string help,
                     std::function<bool(const std::string&)> accept, std::function<void(const std::string&)> set) {
  TOption o;
  o.Names = std::move(names);
  o.Kind = TOptionKind::Custom;
  o.Arg = std::move(arg);
  o.Need = std::move(need);
  o.Help = std::move(help);
  o.Accept = std::move(accept);
  o.Set = [set = std::move(set)](const TOptionValue& v) {
    set(v.Text);
    return std::string();
  };
  return o;
}

TOption DocOnlyOption(std::vector<std::string> names, std::string arg, std::string help) {
  TOption o;
  o.Names = std::move(names);
  o.Arg = std::move(arg);
  o.Help = std::move(help);
  // Kind stays Flag and no setter is set; FindOption passes the record by, so it only shows in the
  // docs.
  o.DocOnly = true;
  return o;
}

TOptionParse ParseOptions(const TOptionTable& table, const std::vector<std::string>& args,
                          const TOperandReader& operands) {
  TOptionParse result;
  TOptionReader reader(table, args, result);
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    // After "--" no word is looked up as an option, so "-x" goes to the operand reader.
    const std::string word = optionsEnded ? std::string() : OptionWord(table.Syntax, args[i]);
    // Only the first "--" ends the options; a later one reaches the operand reader as a word.
    if (!optionsEnded && args[i] == "--") {
      optionsEnded = true;
    } else if (!word.empty()) {
      // Read may move i past a value it took, and the loop's ++i then steps to the word after it.
      if (!reader.Read(word, i)) break;
    } else {
      result.Fatal = operands(args, i, optionsEnded);
      if (!result.Fatal.empty()) break;
    }
  }
  return result;
}

TOperandReader OperandsInto(std::vector<std::string*> places) {
  // next lives in the mutable lambda, so a reader counts the operands it has placed across its
  // calls; the pointed-to strings must outlive the parse.
  return [places, next = size_t{0}](const std::vector<std::string>& args, size_t& i, bool) mutable {
    if (next >= places.size()) return std::string("too many arguments");
    *places[next++] = args[i];
    return std::string();
  };
}

std::string OptionLabel(const TOption& option) {
  std::vector<std::string> names = option.Names;
  names.insert(names.end(), option.Also.begin(), option.Also.end());
  // Also spellings follow the names, and the placeholder follows after one space: "--fullscreen,
  // /s".
  std::string label = Joined(names, ", ");
  if (!option.Arg.empty()) label += " " + option.Arg;
  return label;
}

std::string OptionListText(const TOptionTable& table, size_t width) {
  size_t column = 0;
  for (const TOption& o : table.Options)
    if (!o.Hidden) column = std::max(column, OptionLabel(o).size());
  // Every help text starts at one column; the two leading spaces are part of each line, and the
  // longest label is followed by two.
  column += 4;  // two spaces before the label, two after the longest
  std::string out;
  for (const TOption& o : table.Options) {
    if (o.Hidden) continue;
    std::string line = "  " + OptionLabel(o);
    line.resize(column, ' ');
    // Help may break at any space, and its later lines are indented to the help column.
    out += line + Wrapped(o.Help, column, width, std::string(column, ' '), [](size_t) { return true; }) + "\n";
  }
  return out;
}

std::string OptionListRoff(const TOptionTable& table) {
  std::string out;
  for (const TOption& o : table.Options) {
    if (o.Hidden) continue;
    std::string tag;
    for (const auto* list : {&o.Names, &o.Also})
      for (const std::string& name : *list) tag += (tag.empty() ? "" : ", ") + Bold(name);
    if (!o.Arg.empty()) tag += " " + Italic(o.Arg);
    out += ".TP\n" + tag + "\n" + RoffText(o.Help) + "\n";
  }
  return out;
}

std::string SynopsisText(const std::string& lead, const std::string& program, const std::vector<std::string>& forms,
                         size_t width) {
  std::string out;
  for (size_t f = 0; f < forms.size(); ++f) {
    // Only the first form carries lead; later forms are indented by its length so the program
    // names line up, and wrapped lines continue just past the name.
    const std::string start = (f == 0 ? lead : std::string(lead.size(), ' ')) + program + " ";
    out += start + Wrapped(forms[f], start.size(), width, std::string(start.size(), ' '), OutsideBrackets(forms[f])) +
           "\n";
  }
  return out;
}

std::string SynopsisRoff(const std::string& program, const std::vector<std::string>& forms) {
  std::string out;
  for (size_t f = 0; f < forms.size(); ++f) {
    if (f > 0) out += ".br\n";
    // The form's own spacing and marks are kept; each word between them is
    // set, and a line breaks only between bracketed parts, never inside one.
    std::string line = Bold(program) + " ", word;
    int depth = 0;
    // The added space flushes the last word, and pop_back removes it again after the loop.
    for (const char c : forms[f] + " ") {
      if (c != ' ' && c != '[' && c != ']' && c != '|') {
        word += c;
        continue;
      }
      depth += c == '[' ? 1 : c == ']' ? -1 : 0;
      line += RoffWord(word) + (c == ' ' && depth > 0 ? std::string("\\ ") : std::string(1, c));
      word.clear();
    }
    line.pop_back();
    out += line + "\n";
  }
  return out;
}

std::string RoffText(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '-')
      out += "\\-";
    else if (c == '\\')
      out += "\\e";
    else if ((c == '.' || c == '\'') && (out.empty() || out.back() == '\n'))
      out += std::string("\\&") + c;
    else
      out += c;
  }
  return out;
}

std::vector<std::string> SynopsisOptionWords(const std::string& form) {
  std::vector<std::string> out;
  for (const std::string& w : SynopsisWords(form))
    if (w.size() > 1 && (w[0] == '-' || w[0] == '/')) out.push_back(w);
  return out;
}

}  // namespace veldra
