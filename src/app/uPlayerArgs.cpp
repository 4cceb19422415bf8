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

// "--name" and "-name" alike; empty when arg is not a long option.
std::string LongOptionName(const std::string& arg) {
  if (arg.size() > 2 && arg[0] == '-' && arg[1] == '-') return arg.substr(2);
  if (arg.size() > 2 && arg[0] == '-' && arg[2] != ':') return arg.substr(1);
  return {};
}

// A whole percent within the speed table's range, taken to its nearest step
// (the lower one of two as near): a daemon's settings slider sends any value
// between the ends, the scene runs only at the table's speeds.
std::optional<int32_t> ParseSpeed(const std::string& text) {
  if (text.empty() || text.size() > 3) return std::nullopt;
  int32_t value = 0;
  for (char ch : text) {
    if (ch < '0' || ch > '9') return std::nullopt;
    value = value * 10 + (ch - '0');
  }
  if (value < SpeedTable.front() || value > SpeedTable.back()) return std::nullopt;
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

// "10000", "-5", "0.5": what a value of an option looks like, and a scene's name does not.
bool LooksLikeNumber(const std::string& text) {
  size_t i = text[0] == '-' || text[0] == '+' ? 1 : 0;
  bool digit = false;
  for (; i < text.size(); ++i) {
    if (std::isdigit(static_cast<unsigned char>(text[i])))
      digit = true;
    else if (text[i] != '.')
      return false;
  }
  return digit;
}

TPlayerCommand Failed(std::string text) {
  TPlayerCommand c;
  c.Action = TPlayerAction::Error;
  c.Error = std::move(text);
  return c;
}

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
  std::optional<std::string> scene;
  std::vector<std::string> words;
  bool fullScreen = false, root = false, fps = false, verbose = false, help = false, version = false, dump = false;
  std::optional<TWindowHandle> windowId;
  std::string stats;
  TSettingsOverrides settings;
  // Mistakes that a hack goes on from and every other mode refuses.
  std::vector<std::string> problems;
  bool optionsEnded = false;

  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.empty()) return Failed("an empty argument");
    std::string name = optionsEnded ? std::string() : LongOptionName(arg);
    // "--speed=120" as well as "--speed 120".
    std::optional<std::string> attached;
    if (const size_t eq = name.find('='); eq != std::string::npos) {
      attached = name.substr(eq + 1);
      name.resize(eq);
    }
    const auto value = [&]() -> std::optional<std::string> {
      if (attached) return attached;
      if (i + 1 < args.size()) return args[++i];
      return std::nullopt;
    };
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
    } else if (!name.empty()) {
      if (name == "fullscreen") {
        fullScreen = true;
      } else if (name == "root") {
        root = true;
      } else if (name == "window-id") {
        const auto text = value();
        if (!text) return Failed("--window-id needs a window id");
        windowId = ParseWindowId(*text);
        if (!windowId) return Failed("--window-id: '" + *text + "' is not a window id");
      } else if (name == "config") {
        // The settings dialog, as the screen-saver word /c asks for it.
        if (!words.empty()) return Failed("only one screen-saver word may be given: " + arg);
        words.push_back("/c");
      } else if (name == "fps") {
        fps = true;
      } else if (name == "verbose") {
        verbose = true;
      } else if (name == "help") {
        help = true;
      } else if (name == "version") {
        version = true;
      } else if (name == "stats") {
        const auto text = value();
        if (!text)
          problems.push_back("--stats needs a file");
        else
          stats = *text;
      } else if (name == "speed") {
        const auto text = value();
        const std::optional<int32_t> speed = text ? ParseSpeed(*text) : std::nullopt;
        if (!speed)
          problems.push_back("--speed needs a percent from " + std::to_string(SpeedTable.front()) + " to " +
                             std::to_string(SpeedTable.back()) + (text ? ", not '" + *text + "'" : ""));
        else
          settings.Speed = speed;
      } else if (name == "fit") {
        const auto text = value();
        if (text && *text == "stretch") {
          settings.Stretch = true;
          settings.Proportional = false;
        } else if (text && *text == "proportional") {
          settings.Stretch = true;
          settings.Proportional = true;
        } else if (text && *text == "center") {
          // Without stretching the proportional setting means nothing and stays as it is.
          settings.Stretch = false;
        } else {
          problems.push_back("--fit needs stretch, proportional or center" + (text ? ", not '" + *text + "'" : ""));
        }
      } else if (name == "no-sound") {
        settings.Sound = false;
      } else if (name == "no-music") {
        settings.Music = false;
      } else if (name == "dump-settings") {
        dump = true;
      } else {
        // A value of an option we do not know ("-delay 10000") goes with it
        // rather than being taken for the scene.
        std::string text = "unknown option " + arg;
        if (!attached && i + 1 < args.size() && LooksLikeNumber(args[i + 1])) text += " " + args[++i];
        problems.push_back(text);
      }
    } else if (!optionsEnded && IsScreenSaverWord(arg)) {
      if (!words.empty()) return Failed("only one screen-saver word may be given: " + arg);
      words.push_back(arg);
      // Like the system, the word's window is the next argument; a missing one
      // is left for the entry to report as it reports a bad number.
      if (WordTakesWindow(arg) && i + 1 < args.size()) words.push_back(args[++i]);
    } else {
      if (scene) return Failed("only one scene may be given: " + arg);
      scene = arg;
    }
  }

  if (help) {
    TPlayerCommand c;
    c.Action = TPlayerAction::Help;
    return c;
  }
  if (version) {
    TPlayerCommand c;
    c.Action = TPlayerAction::Version;
    return c;
  }

  const bool hackFlag = root || windowId.has_value();
  if (hackFlag && !words.empty()) return Failed("--root and --window-id cannot be combined with " + words[0]);
  if (hackFlag && fullScreen) return Failed("--root and --window-id cannot be combined with --fullscreen");
  if (!words.empty() && fullScreen) return Failed("--fullscreen cannot be combined with " + words[0]);

  TPlayerCommand c;
  c.ProgramPath = scene ? *scene : playerPath;
  c.ShowFps = fps;
  c.Verbose = verbose;
  c.StatsFile = stats;
  c.Settings = settings;
  c.DumpSettings = dump;

  // The environment names the window a manager wants drawn into; an explicit
  // id wins, and a value that is not a window id is ignored.
  std::optional<TWindowHandle> envWindow;
  if (getEnv)
    if (auto text = getEnv("XSCREENSAVER_WINDOW")) envWindow = ParseWindowId(*text);

  if (windowId) {
    c.Action = TPlayerAction::Hack;
    c.HackWindow = *windowId;
  } else if (root || (envWindow && words.empty() && !fullScreen)) {
    c.Action = TPlayerAction::Hack;
    if (envWindow)
      c.HackWindow = *envWindow;
    else
      c.HackRoot = true;
  } else if (!words.empty()) {
    c.EntryArgs = words;
  } else {
    // No word: the saver window, windowed unless asked for the full screen.
    c.EntryArgs = {"/S"};
    c.ExeMode = !fullScreen;
  }

  if (!problems.empty()) {
    // Someone at a terminal is told at once; a hack draws on without them.
    if (c.Action != TPlayerAction::Hack) return Failed(problems.front());
    c.Ignored = std::move(problems);
  }
  return c;
}

std::string HackPackageFolder(const std::string& tempFolder, int64_t processId, const std::string& programPath) {
  return tempFolder + "hack-" + std::to_string(processId) + "-" + ExtractFileName(programPath) + "/";
}

std::string PlayerUsage(const std::string& programName) {
  const std::string pad(programName.size(), ' ');
  return "usage: " + programName + " [SCENE] [--fullscreen | /s] [--root | --window-id ID] [--verbose]\n" + "       " +
         pad + " [--speed PCT] [--fit stretch|proportional|center] [--no-sound] [--no-music] [--fps]\n" + "       " +
         programName +
         " --help | --version\n"
         "\n"
         "Plays the scene appended to SCENE (any built saver or package), or to this program itself.\n"
         "  (no option)       in a window sized to the picture\n"
         "  --fullscreen, /s  as a screen saver: every monitor, ends on mouse, click or key\n"
         "  --root            draw into the root window (or the one $XSCREENSAVER_WINDOW names)\n"
         "  --window-id ID    draw into the window ID (decimal or 0x hex) until killed or the window is gone\n"
         "  --speed PCT       animation speed in percent, 10 to 500, taken to the nearest of " +
         SpeedList() +
         "\n"
         "  --fit HOW         stretch, proportional (stretched, proportions kept) or center (unscaled)\n"
         "  --no-sound        no sound effects\n"
         "  --no-music        no music\n"
         "  --fps             show the frame rate in the top-left corner\n"
         "  --verbose         print on standard error each failure the player goes on from\n"
         "  /p ID, /c, /a     the screen-saver words (preview into window ID, settings, password)\n"
         "  --config          the settings dialog, as /c\n"
         "The options override the settings file; an option a hack does not know is reported and ignored.\n";
}

}  // namespace veldra
