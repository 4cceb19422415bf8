// veldra-docs check|update ROOT: the option lists and synopses of README.md
// and the manual pages, made from the programs' option tables. Each sits in
// the file between a BEGIN and an END comment line naming it; `check` fails
// when one differs from what the tables make (the test suite runs it),
// `update` writes them in. Everything outside the marked blocks is the
// files' own prose.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/uPlayerArgs.h"
#include "core/uOptionTable.h"
#include "uToolArgs.h"

namespace veldra {
namespace {

// One generated block: the file it lives in, the key its BEGIN and END marker lines carry, and the
// text that belongs between them.
struct TBlock {
  std::string File;  // under ROOT
  std::string Key;   // "veldra-player options"
  std::string Text;  // what belongs between the markers
};

// Each tool command becomes one synopsis form, its name followed by its synopsis, to be listed
// under the program name "veldra".
std::vector<std::string> ToolForms() {
  std::vector<std::string> forms;
  for (const TToolCommand& c : ToolCommands()) forms.push_back(c.Name + " " + c.Synopsis);
  return forms;
}

// Commands with an empty option table add nothing, so the manual page gets a subsection only for
// commands that take options.
std::string ToolOptionsRoff() {
  std::string out;
  for (const TToolCommand& c : ToolCommands()) {
    const TOptionTable table = ToolCommandOptions(c.Name);
    if (!table.Options.empty()) out += ".SS \"veldra " + c.Name + "\"\n" + OptionListRoff(table);
  }
  return out;
}

// The README counterpart of ToolOptionsRoff: each command with options gets a blank line and a
// "veldra NAME:" heading before its list.
std::string ToolOptionsText() {
  std::string out;
  for (const TToolCommand& c : ToolCommands()) {
    const TOptionTable table = ToolCommandOptions(c.Name);
    if (!table.Options.empty()) out += "\nveldra " + c.Name + ":\n" + OptionListText(table);
  }
  return out;
}

// The two README blocks are wrapped in ``` fences so Markdown shows the text as written. Each file
// holds two blocks.
std::vector<TBlock> Blocks() {
  const std::string fence = "```\n";
  return {
      {"README.md", "veldra-player usage",
       fence + SynopsisText("", "veldra-player", PlayerSynopsis()) + "\n" + OptionListText(PlayerOptionTable()) +
           fence},
      {"README.md", "veldra usage", fence + SynopsisText("", "veldra", ToolForms()) + ToolOptionsText() + fence},
      {"packaging/veldra-player.6", "veldra-player synopsis", SynopsisRoff("veldra-player", PlayerSynopsis())},
      {"packaging/veldra-player.6", "veldra-player options", OptionListRoff(PlayerOptionTable())},
      {"packaging/veldra.1", "veldra synopsis", SynopsisRoff("veldra", ToolForms())},
      {"packaging/veldra.1", "veldra options", ToolOptionsRoff()},
  };
}

// Only a failed open leaves the stream failed, so this returns false only for a file that cannot
// be opened. An empty file reads as empty text.
bool ReadText(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  text = s.str();
  return static_cast<bool>(in);
}

// The range of the block's text: after its BEGIN line, up to its END line.
bool FindBlock(const std::string& text, const std::string& key, size_t& from, size_t& to) {
  // The trailing space means a key must be followed by a space on its marker line, so a key that
  // is a prefix of another key does not match it. END is searched from BEGIN on, so an earlier END
  // is ignored.
  const size_t begin = text.find("BEGIN " + key + " ");
  const size_t end = text.find("END " + key + " ", begin == std::string::npos ? 0 : begin);
  if (begin == std::string::npos || end == std::string::npos) return false;
  // The range covers whole lines. For "BEGIN k -->\nA\nEND k" it starts at 'A' and ends just after
  // "A\n". An END on the BEGIN line gives to < from and fails. An END on the next line gives an
  // empty range.
  from = text.find('\n', begin);
  to = text.rfind('\n', end);
  if (from == std::string::npos || to == std::string::npos || to < from) return false;
  ++from;
  ++to;
  return true;
}

int Run(const std::string& mode, const std::string& root) {
  int failures = 0;
  for (const TBlock& b : Blocks()) {
    const std::string path = root + "/" + b.File;
    std::string text;
    size_t from = 0, to = 0;
    if (!ReadText(path, text) || !FindBlock(text, b.Key, from, to)) {
      std::fprintf(stderr, "veldra-docs: %s has no block '%s' (BEGIN and END lines)\n", path.c_str(), b.Key.c_str());
      ++failures;
      continue;
    }
    // Each block rereads its file, so the second block of a file sees what the first one wrote.
    if (text.compare(from, to - from, b.Text) == 0) continue;
    if (mode == "update") {
      text.replace(from, to - from, b.Text);
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      if (!(out << text).flush()) {
        std::fprintf(stderr, "veldra-docs: cannot write %s\n", path.c_str());
        ++failures;
        continue;
      }
      std::printf("%s: block '%s' written\n", path.c_str(), b.Key.c_str());
      continue;
    }
    // In check mode the expected text is printed in full, so the difference can be seen without
    // running update.
    std::fprintf(stderr,
                 "veldra-docs: %s: block '%s' differs from the option tables; run 'veldra-docs update %s'. "
                 "It should read:\n%s",
                 path.c_str(), b.Key.c_str(), root.c_str(), b.Text.c_str());
    ++failures;
  }
  return failures == 0 ? 0 : 1;
}

int Main(int argc, char** argv) {
  std::string mode, root;
  bool help = false;
  const TOptionTable options{{FlagOption({"--help", "-h"}, "print this text and end", help)}};
  const TOptionParse parse =
      ParseOptions(options, std::vector<std::string>(argv + 1, argv + argc), OperandsInto({&mode, &root}));
  const std::string usage = SynopsisText("usage: ", "veldra-docs", {"check|update ROOT"}) +
                            "\nChecks (or writes) the option lists and synopses of README.md and the manual\n"
                            "pages under the source folder ROOT against the programs' option tables.\n" +
                            OptionListText(options);
  if (help) return std::fputs(usage.c_str(), stdout), 0;
  // Usage errors exit with 2, while failed blocks exit with 1 from Run.
  if (!parse.Ok() || (mode != "check" && mode != "update") || root.empty()) {
    const std::string error = parse.Ok() ? std::string("expected check or update, and ROOT") : parse.Error();
    return std::fprintf(stderr, "veldra-docs: %s\n%s", error.c_str(), usage.c_str()), 2;
  }
  return Run(mode, root);
}

}  // namespace
}  // namespace veldra

int main(int argc, char** argv) { return veldra::Main(argc, argv); }
