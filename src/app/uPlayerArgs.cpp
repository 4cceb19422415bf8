// The Linux player's command line. Long options take one or two dashes, since
// screen-saver managers pass "-root" and "-window-id"; a two-character word
// such as "/s" or "-p" (or "/c:" with a number) is a screen-saver word for the
// entry, and anything else is the scene file.
#include "app/uPlayerArgs.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "core/uMath.h"
#include "core/uPaths.h"

namespace veldra {

namespace {

// "/s", "-P", "/c:1234" and the bare letters A, P, S and C: the forms the
// entry's mode word is read from. A longer argument starting with "/" is an
// absolute path, not a word.
bool IsScreenSaverWord(const std::string& arg) {
  if (arg.size() == 1) {
    const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(arg[0])));
    return c == 'A' || c == 'P' || c == 'S' || c == 'C';
  }
  if (arg[0] != '/' && arg[0] != '-') return false;
  if (!std::isalpha(static_cast<unsigned char>(arg[1]))) return false;
  return arg.size() == 2 || arg[2] == ':';
}

// The words whose second argument is a window: preview and password change.
bool WordTakesWindow(const std::string& word) {
  const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(word.size() == 1 ? word[0] : word[1])));
  return c == 'P' || c == 'A';
}

// A whole percent of the speed table's range, taken to its nearest step (the
// lower one of two as near): a daemon's settings slider sends any value
// between the ends, the scene runs only at the table's speeds.
int32_t NearestSpeed(int64_t value) {
  int32_t nearest = SpeedTable.front();
  for (const int32_t step : SpeedTable)
    if (std::abs(step - value) < std::abs(nearest - value)) nearest = step;
  return nearest;
}

std::string SpeedList() {
  std::string list;
  for (const int32_t v : SpeedTable) list += (list.empty() ? "" : ", ") + std::to_string(v);
  return list;
}

TPlayerCommand Failed(std::string text) {
  TPlayerCommand c;
  c.Action = TPlayerAction::Error;
  c.Error = std::move(text);
  return c;
}

// What the command line says, before the mode is decided from it.
struct TPlayerLine {
  std::optional<std::string> Scene;
  std::vector<std::string> Words;  // the screen-saver word and its window
  bool FullScreen = false, Root = false, Fps = false, Verbose = false, Help = false, Version = false, Dump = false;
  std::optional<TWindowHandle> WindowId;
  std::string Stats;
  TSettingsOverrides Settings;
};

// The settings options: each overrides one key of the settings file.
void AddSettingsOptions(TOptionTable& t, TSettingsOverrides& s) {
  t.Options.push_back(SpeedOption(SpeedTable.front(), SpeedTable.back(),
                                  "animation speed in percent of normal, " + std::to_string(SpeedTable.front()) +
                                      " to " + std::to_string(SpeedTable.back()) + ", taken to the nearest of " +
                                      SpeedList(),
                                  [&s](int64_t v) { s.Speed = NearestSpeed(v); }));
  t.Options.push_back(ChoiceOption({"--fit"}, "HOW", kFitModeHelp, FitModeWords(), [&s](size_t i) {
    const TFitMode mode = static_cast<TFitMode>(i);
    s.Stretch = mode != TFitMode::Center;
    // Without stretching the proportional setting means nothing and stays as it is.
    if (mode != TFitMode::Center) s.Proportional = mode == TFitMode::Proportional;
  }));
  // Each of sound and music in three states, as the daemons' settings panels
  // offer them: as the settings file says (no option), on, or off.
  t.Options.push_back(
      FlagOption({"--sound"}, "sound effects on, whatever the settings file says", [&s] { s.Sound = true; }));
  t.Options.push_back(FlagOption({"--no-sound"}, "no sound effects", [&s] { s.Sound = false; }));
  t.Options.push_back(FlagOption({"--music"}, "music on, whatever the settings file says", [&s] { s.Music = true; }));
  t.Options.push_back(FlagOption({"--no-music"}, "no music", [&s] { s.Music = false; }));
}

// Long options take one or two dashes, since screen-saver managers pass
// "-root" and "-window-id"; a hack goes on from the mistakes the others refuse.
TOptionTable PlayerOptions(TPlayerLine& l) {
  TOptionTable t;
  t.Syntax = {.SingleDashLong = true, .UnknownTakesNumber = true, .KeepGoing = true};
  t.Options.push_back(
      FlagOption({"--fullscreen"}, "as a screen saver: every monitor, ends on mouse, click or key", l.FullScreen));
  t.Options.back().Also = {"/s"};
  t.Options.push_back(
      FlagOption({"--root"}, "draw into the root window (or the one $XSCREENSAVER_WINDOW names)", l.Root));
  t.Options.push_back(CustomOption(
      {"--window-id"}, "ID", "a window id (decimal or 0x hex)",
      "draw into the window ID (decimal or 0x hex) until killed or the window is gone",
      [](const std::string& text) { return ParseWindowId(text).has_value(); },
      [&l](const std::string& text) { l.WindowId = ParseWindowId(text); }));
  // What the hack draws into: a mistake there is never drawn on from.
  t.Options.back().Strict = true;
  AddSettingsOptions(t, l.Settings);
  t.Options.push_back(FlagOption({"--fps"}, "show the frame rate in the top-left corner", l.Fps));
  t.Options.push_back(
      FlagOption({"--verbose"}, "print on standard error each failure the player goes on from", l.Verbose));
  TOption config = FlagOption({"--config"}, "the settings dialog", [] {});
  config.Also = {"/c"};
  config.Set = [&l](const TOptionValue&) {
    // The settings dialog, as the screen-saver word /c asks for it.
    if (!l.Words.empty()) return std::string("only one screen-saver word may be given: --config");
    l.Words.push_back("/c");
    return std::string();
  };
  t.Options.push_back(config);
  t.Options.push_back(DocOnlyOption({"/p"}, "ID", "draw the scene's picture once into the window ID (a preview)"));
  t.Options.push_back(DocOnlyOption({"/a"}, "", "the password change, which does nothing on Linux"));
  t.Options.push_back(FlagOption({"--help"}, "print this text and end", l.Help));
  t.Options.push_back(FlagOption({"--version"}, "print the version and end", l.Version));
  t.Options.push_back(TextOption({"--stats"}, "FILE", "write frame statistics to FILE at exit", l.Stats));
  t.Options.back().Need = "a file";
  t.Options.back().Hidden = true;
  t.Options.push_back(FlagOption({"--dump-settings"}, "print the settings the saver would run with", l.Dump));
  t.Options.back().Hidden = true;
  return t;
}

// Screen-saver words and the scene: what is not an option.
TOperandReader PlayerOperands(TPlayerLine& l) {
  return [&l](const std::vector<std::string>& args, size_t& i, bool optionsEnded) -> std::string {
    const std::string& arg = args[i];
    if (arg.empty()) return "an empty argument";
    if (!optionsEnded && IsScreenSaverWord(arg)) {
      if (!l.Words.empty()) return "only one screen-saver word may be given: " + arg;
      l.Words.push_back(arg);
      // Like the system, the word's window is the next argument; a missing one
      // is left for the entry to report as it reports a bad number.
      if (WordTakesWindow(arg) && i + 1 < args.size()) l.Words.push_back(args[++i]);
      return {};
    }
    if (l.Scene) return "only one scene may be given: " + arg;
    l.Scene = arg;
    return {};
  };
}

// The mode from what the line asks for and the window the environment names.
TPlayerCommand PlayerMode(const TPlayerLine& l, const TGetEnv& getEnv) {
  const bool hackFlag = l.Root || l.WindowId.has_value();
  if (hackFlag && !l.Words.empty()) return Failed("--root and --window-id cannot be combined with " + l.Words[0]);
  if (hackFlag && l.FullScreen) return Failed("--root and --window-id cannot be combined with --fullscreen");
  if (!l.Words.empty() && l.FullScreen) return Failed("--fullscreen cannot be combined with " + l.Words[0]);

  // The environment names the window a manager wants drawn into; an explicit
  // id wins, and a value that is not a window id is ignored.
  std::optional<TWindowHandle> envWindow;
  if (getEnv)
    if (auto text = getEnv("XSCREENSAVER_WINDOW")) envWindow = ParseWindowId(*text);

  TPlayerCommand c;
  if (l.WindowId) {
    c.Action = TPlayerAction::Hack;
    c.HackWindow = *l.WindowId;
  } else if (l.Root || (envWindow && l.Words.empty() && !l.FullScreen)) {
    c.Action = TPlayerAction::Hack;
    if (envWindow)
      c.HackWindow = *envWindow;
    else
      c.HackRoot = true;
  } else if (!l.Words.empty()) {
    c.EntryArgs = l.Words;
  } else {
    // No word: the saver window, windowed unless asked for the full screen.
    c.EntryArgs = {"/S"};
    c.ExeMode = !l.FullScreen;
  }
  return c;
}

const std::vector<std::string> kPlayerSynopsis = {
    "[SCENE] [--fullscreen | /s] [--root | --window-id ID] [--verbose] [--speed PCT] "
    "[--fit stretch|proportional|center] [--sound | --no-sound] [--music | --no-music] [--fps]",
    "SCENE /p ID | /c | --config | /a",
    "--help | --version",
};

}  // namespace

std::optional<TWindowHandle> ParseWindowId(const std::string& text) {
  size_t i = 0;
  uint32_t base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    i = 2;
  }
  if (i >= text.size()) return std::nullopt;
  uint64_t value = 0;
  for (; i < text.size(); ++i) {
    const unsigned char ch = static_cast<unsigned char>(text[i]);
    uint32_t digit;
    if (std::isdigit(ch))
      digit = ch - '0';
    else if (base == 16 && std::isxdigit(ch))
      digit = static_cast<uint32_t>(std::tolower(ch) - 'a' + 10);
    else
      return std::nullopt;
    value = value * base + digit;
    if (value > 0xFFFFFFFFu) return std::nullopt;  // X11 ids are 32-bit; the check also stops any overflow
  }
  if (value == 0) return std::nullopt;
  return static_cast<TWindowHandle>(value);
}

TPlayerCommand ParsePlayerArgs(const std::vector<std::string>& args, const std::string& playerPath,
                               const TGetEnv& getEnv) {
  TPlayerLine line;
  const TOptionParse parse = ParseOptions(PlayerOptions(line), args, PlayerOperands(line));
  if (!parse.Fatal.empty()) return Failed(parse.Fatal);
  TPlayerCommand c;
  if (line.Help || line.Version) {
    c.Action = line.Help ? TPlayerAction::Help : TPlayerAction::Version;
    return c;
  }
  c = PlayerMode(line, getEnv);
  if (c.Action == TPlayerAction::Error) return c;
  c.ProgramPath = line.Scene ? *line.Scene : playerPath;
  c.ShowFps = line.Fps;
  c.Verbose = line.Verbose;
  c.StatsFile = line.Stats;
  c.Settings = line.Settings;
  c.DumpSettings = line.Dump;
  if (!parse.Problems.empty()) {
    // Someone at a terminal is told at once; a hack draws on without them.
    if (c.Action != TPlayerAction::Hack) return Failed(parse.Problems.front());
    c.Ignored = parse.Problems;
  }
  return c;
}

std::string HackPackageFolder(const std::string& tempFolder, int64_t processId, const std::string& programPath) {
  return tempFolder + "hack-" + std::to_string(processId) + "-" + ExtractFileName(programPath) + "/";
}

std::string PlayerUsage(const std::string& programName) {
  return SynopsisText("usage: ", programName, kPlayerSynopsis) +
         "\n"
         "Plays the scene appended to SCENE (any built saver or package), or to this program itself,\n"
         "in a window sized to the picture unless an option says otherwise.\n" +
         OptionListText(PlayerOptionTable()) +
         "The options override the settings file; an option a hack does not know is reported and ignored.\n";
}

TOptionTable PlayerOptionTable() {
  // The table's setters need a place to write to; the docs never call them.
  static TPlayerLine unused;
  return PlayerOptions(unused);
}

const std::vector<std::string>& PlayerSynopsis() { return kPlayerSynopsis; }

std::string PlayerSettingsOptionNames() {
  TOptionTable t;
  TSettingsOverrides unused;
  AddSettingsOptions(t, unused);
  std::vector<std::string> names;
  for (const TOption& o : t.Options) names.push_back(o.Names[0]);
  return WordList(names, "and");
}

const std::vector<std::string>& FitModeWords() {
  static const std::vector<std::string> words = {"stretch", "proportional", "center"};
  return words;
}

std::optional<TFitMode> ParseFitMode(const std::string& word) {
  const auto& words = FitModeWords();
  const auto it = std::find(words.begin(), words.end(), word);
  if (it == words.end()) return std::nullopt;
  return static_cast<TFitMode>(it - words.begin());
}

TOption SpeedOption(int64_t min, int64_t max, std::string help, std::function<void(int64_t)> set) {
  TOption o = WholeOption({"--speed"}, "PCT", std::move(help), min, max, std::move(set));
  o.Need = "a percent from " + std::to_string(min) + " to " + std::to_string(max);
  return o;
}

}  // namespace veldra
