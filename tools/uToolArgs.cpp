// The `veldra` tool's commands and their option tables. --speed and --fit
// come from the player's own definitions, so they mean the same here as
// there: --fit says how the picture meets the screen (stretch, proportional,
// center) and --screen gives the screen's size, which `veldra render` once
// took as --fit WxH and still takes so.
#include "uToolArgs.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "app/uPlayerArgs.h"
#include "core/uBitmap32.h"

namespace veldra {
namespace {

// Every command the tool knows, in the order ToolUsage lists them. FindToolCommand,
// ToolCommandUsage and ToolCommandOptions all look them up by Name. Each entry holds the name,
// synopsis, one-line summary, description and notes. Install, settings and uninstall exist only in
// builds not made for Windows, and Main turns them away there before any lookup.
const std::vector<TToolCommand> kCommands = {
    {"info", "SCENE [--json]", "show what a scene package holds",
     "Unpacks SCENE into a private scratch folder exactly as the player does, loads its\n"
     "project and describes it: title, picture, water areas and waves, weather, sounds,\n"
     "objects, music and the package entries. The scratch folder is removed afterwards.\n",
     ""},
    {"extract", "SCENE DIR", "write every entry of a scene package into DIR",
     "Writes every entry of the package in SCENE into DIR (made if missing) under the\n"
     "name its header gives, reduced to a bare file name so that nothing is written\n"
     "outside DIR, and prints the paths written. An entry that cannot be written\n"
     "(a full disk, say) is removed, named on standard error, and the exit code is 1.\n",
     ""},
    {"pack", "SCENEDIR -o OUT [--player FILE]", "build a scene package from a scene folder",
     "Builds the project file and the package from a scene folder (see\n"
     "docs/scene-format.md: scene.ini, a picture, an area map painted in the six\n"
     "area colours, object pictures, sounds, music).\n",
     ""},
    {"render",
     "SCENE [--out FILE.png] [--out-dir DIR] [--gif FILE.gif] [--frames N] [--step-ms MS] [--seed S] "
     "[--screen WxH] [--fit HOW] [--speed PCT] [--weather on|off]",
     "render frames of a scene exactly as the saver shows them",
     "Unpacks and loads SCENE as the saver does, fits the picture to the screen as the\n"
     "player does, prepares the scene engine and renders frames on a clock driven by\n"
     "hand, so a render with --seed is reproducible.\n",
     "At least one of --out, --out-dir and --gif is needed. Renders that take more than a\n"
     "second show a progress bar on a terminal.\n"},
#ifndef _WIN32
    {"install", "SCENE [--name NAME] [--system] [--player FILE] [--dest DIR] | NAME --for-me",
     "install a scene as a screen saver for the desktop's daemons",
     "Makes SCENE a screen saver: the player with the scene appended, named NAME (by\n"
     "default the scene's file name in lower case), with what XScreenSaver and MATE's\n"
     "screen saver need to list, describe and configure it:\n"
     "\n"
     "  for you (the default): the program in ~/.local/share/veldra/savers/, an entry at\n"
     "    the end of the programs: list of ~/.xscreensaver (every other line kept) and the\n"
     "    manual page NAME.6x in ~/.local/share/man/man6/ ($XDG_DATA_HOME stands for\n"
     "    ~/.local/share); MATE runs only savers installed for the system;\n"
     "  for the system (--system, as root): the program in /usr/libexec/xscreensaver/, its\n"
     "    settings description in /usr/share/xscreensaver/config/NAME.xml, NAME.desktop in\n"
     "    /usr/share/applications/screensavers/ and NAME.6x in /usr/share/man/man6/.\n",
     "A saver of the same name installed before is replaced; a file that install did\n"
     "not make is never overwritten. The scene's own settings file (Lake.ini for\n"
     "Lake.scn) is copied to the one the saver reads (~/.config/veldra/NAME.ini) when\n"
     "that has none yet; 'veldra settings NAME' changes them. 'veldra uninstall NAME'\n"
     "removes what was made.\n"},
    {"settings", "NAME [--system] [--dest DIR]", "open the settings dialog of an installed saver",
     "Opens the settings dialog of the saver NAME that 'veldra install' made (yours, or\n"
     "the system's when you have none or give --system). It changes the settings file\n"
     "that saver reads: ~/.config/veldra/NAME.ini.\n",
     ""},
    {"uninstall", "NAME [--system | --for-me] [--dest DIR]", "remove a saver that install made",
     "Removes the saver NAME that 'veldra install' made and takes its line out of\n"
     "~/.xscreensaver, which goes back to the very bytes it had when nothing else\n"
     "changed it since.\n",
     ""},
#endif
    {"studio", "[PICTURE | SCENEDIR | SCENE] [--no-browser]",
     "edit a scene in the browser with the engine running live",
     "Serves the studio page on 127.0.0.1, on a free port, with a random token in its\n"
     "address, and opens it in the default browser. The page animates the scene with the\n"
     "player's own engine and edits a draft of its scene folder: a SCENEDIR in place, a new\n"
     "folder \"STEM scene\" beside a PICTURE (.jpg, .jpeg, .png, .bmp), or beside a SCENE\n"
     "(a package or a built saver) unpacked so that `veldra pack` gives it back; without\n"
     "an argument, the current folder when it holds scene.ini. Save writes the draft into\n"
     "the folder, Pack the package and savers too. Ctrl+C, or closing the page, ends it.\n",
     ""},
};

// --- Values ----------------------------------------------------------------

// A screen size "WIDTHxHEIGHT" within the picture size limits.
std::optional<std::pair<int32_t, int32_t>> ParseScreenSize(const std::string& text) {
  // Splits at the first 'x'. Each side must be a whole decimal number with nothing left over, from
  // 1 to kMaxBitmapDimension, and the pair must pass BitmapSizeAllowed. So '800x600' gives (800,
  // 600), while '800x', 'x600', '0x600' and '800x600px' give nothing.
  const size_t x = text.find('x');
  if (x == std::string::npos) return std::nullopt;
  const auto number = [](std::string_view part) -> std::optional<int64_t> {
    int64_t v = 0;
    // from_chars takes no '+' and no leading spaces, so '+800x600' fails. A second 'x' lands in
    // the height part, where the parse stops early and fails the full-consumption test.
    const auto [p, ec] = std::from_chars(part.data(), part.data() + part.size(), v);
    if (part.empty() || ec != std::errc() || p != part.data() + part.size()) return std::nullopt;
    // A negative number does parse with from_chars, but it fails here because of the lower bound
    // of 1.
    if (v < 1 || v > kMaxBitmapDimension) return std::nullopt;
    return v;
  };
  const auto w = number(std::string_view(text).substr(0, x)), h = number(std::string_view(text).substr(x + 1));
  if (!w || !h || !BitmapSizeAllowed(*w, *h)) return std::nullopt;
  return std::pair{static_cast<int32_t>(*w), static_cast<int32_t>(*h)};
}

// What a --screen value must look like, shown for a value that does not parse.
constexpr char kScreenNeed[] = "WIDTHxHEIGHT within the picture size limits";

// A text option as TextOption makes it, with need filled in: a short phrase such as "a file"
// saying what a value must be.
TOption ValueOption(std::vector<std::string> names, std::string arg, std::string need, std::string help,
                    std::string& target) {
  TOption o = TextOption(std::move(names), std::move(arg), std::move(help), target);
  o.Need = std::move(need);
  return o;
}

// --- The tables ------------------------------------------------------------

TOptionTable InfoOptions(TInfoArgs& a) {
  return {{FlagOption({"--json"}, "print one JSON object (texts converted from Windows-1252 to UTF-8)", a.Json)}};
}

TOptionTable PackOptions(TPackArgs& a) {
  // The table does not require -o; ParsePackArgs checks for it after parsing. With --player left
  // empty, the output is a bare package.
  return {{ValueOption({"-o", "--out"}, "OUT", "a file", "the package to write (with --player, the saver)", a.Out),
           ValueOption({"--player"}, "FILE", "a file",
                       "write OUT as a copy of the player FILE with the package appended: a runnable screen saver",
                       a.Player)}};
}

// What render's fitting options say, resolved once the whole line is read.
struct TRenderFit {
  // Both fields are optional, so --screen, --fit and --proportional can come in any order;
  // ParseRenderArgs combines them only after the whole line is parsed.
  std::optional<std::pair<int32_t, int32_t>> Screen;
  std::optional<TFitMode> Mode;
};

// The setters in this table hold references into a and fit, so both must outlive every parse that
// uses the table. Each whole-number option gives its range before its setter; for example,
// --frames takes 0 to 1000000 and is cast to int32.
TOptionTable RenderOptions(TRenderArgs& a, TRenderFit& fit) {
  TRenderOptions& r = a.Options;
  // Stores the parsed size, overwriting any earlier --screen or WxH --fit, so the last one given
  // on the line wins.
  const auto setScreen = [&fit](const std::string& text) { fit.Screen = ParseScreenSize(text); };
  return {{
      ValueOption({"--out"}, "FILE.png", "a file", "write the last frame (the alpha byte is dropped)", a.Out),
      ValueOption({"--out-dir"}, "DIR", "a folder", "write every frame as DIR/frame-NNNN.png", a.OutDir),
      ValueOption({"--gif"}, "FILE.gif", "a file", "write the frames as a looping animated GIF", a.Gif),
      WholeOption({"--frames"}, "N", "frames to render (default 1); 0 writes the plain picture Prepare leaves", 0,
                  1000000, [&r](int64_t v) { r.Frames = static_cast<int32_t>(v); }),
      WholeOption({"--step-ms"}, "MS", "milliseconds the clock advances before each frame (default 32)", 0, 3600000,
                  [&r](int64_t v) { r.StepMs = static_cast<uint32_t>(v); }),
      WholeOption({"--seed"}, "S", "seed of the random generator (jitter, snow, rain)", 0, INT64_MAX,
                  [&r](int64_t v) { r.Seed = static_cast<uint64_t>(v); }),
      CustomOption(
          {"--screen"}, "WxH", kScreenNeed,
          "the size of the screen the picture is fitted to as --fit says (default: the picture's own size)",
          [](const std::string& v) { return ParseScreenSize(v).has_value(); }, setScreen),
      CustomOption(
          {"--fit"}, "HOW", WordList(FitModeWords()) + " (or WIDTHxHEIGHT, the older spelling of --screen)",
          std::string(kFitModeHelp) + ", as the player's --fit (default stretch); the frame has the fitted size",
          [](const std::string& v) { return ParseFitMode(v) || ParseScreenSize(v); },
          [&fit, setScreen](const std::string& v) {
            // A fit word sets the mode. Anything else is taken as a screen size, so --fit 800x600
            // alone means --screen 800x600 with the mode left at its default.
            if (const auto mode = ParseFitMode(v))
              fit.Mode = mode;
            else
              setScreen(v);
          }),
      FlagOption({"--proportional"}, "the older spelling of --fit proportional",
                 [&fit] { fit.Mode = TFitMode::Proportional; }),
      SpeedOption(0, 100000, "animation speed in percent of normal (default 100), as given; 0 stands still",
                  [&r](int64_t v) { r.SpeedPercent = static_cast<int32_t>(v); }),
      ChoiceOption({"--weather"}, "", "switch the snow or rain on or off (default: as the scene says)", {"on", "off"},
                   [&r](size_t i) { r.Weather = i == 0 ? TWeatherChoice::On : TWeatherChoice::Off; }),
  }};
}

TOptionTable StudioOptions(TStudioArgs& a) {
  return {{FlagOption({"--no-browser"}, "only print the address to open", a.NoBrowser)}};
}

#ifndef _WIN32
// Shared by install, uninstall and settings, so --system is spelled the same everywhere while the
// help fits each command.
TOption SystemOption(bool& target, std::string help) { return FlagOption({"--system"}, std::move(help), target); }

// No checker (nullptr), so any text is accepted. The optional stays empty when --dest is absent,
// and InstallTarget then falls back to $VELDRA_INSTALL_ROOT.
TOption DestOption(std::optional<std::string>& target, std::string help) {
  return CustomOption({"--dest"}, "DIR", "a folder", std::move(help), nullptr,
                      [&target](const std::string& v) { target = v; });
}

// The --name checker accepts an empty value as well as a safe name, and an empty value stores an
// empty Name. --for-me only sets a flag here; ParseInstallArgs checks how it combines with
// --system and with the operand.
TOptionTable InstallOptions(TInstallArgs& a) {
  TInstallRequest& r = a.Request;
  return {{
      CustomOption(
          {"--name"}, "NAME", "a saver name: letters, digits, '-', '_', '.' and '+', starting with a letter or digit",
          "the saver's name: letters, digits, '-', '_', '.' and '+', starting with a letter or digit",
          [](const std::string& v) { return v.empty() || IsSafeSaverName(v); },
          [&r](const std::string& v) { r.Name = v; }),
      SystemOption(a.System, "install for every user (as root), into the system's folders"),
      FlagOption({"--for-me"},
                 "with a saver's NAME in place of SCENE: add that saver, installed for every user, to your "
                 "XScreenSaver list",
                 a.ForMe),
      ValueOption({"--player"}, "FILE", "a file",
                  "the player to build the saver from (default: veldra-player beside this tool, else "
                  "/usr/bin/veldra-player)",
                  r.Player),
      DestOption(a.Dest, "place everything under DIR instead of / (default: $VELDRA_INSTALL_ROOT)"),
  }};
}

// Uninstall's operand is taken by ParseNameArgs, not by this table.
TOptionTable UninstallOptions(TUninstallArgs& a) {
  return {
      {SystemOption(a.System, "remove the saver installed for every user"),
       FlagOption({"--for-me"}, "only take the saver installed for every user out of your XScreenSaver list", a.ForMe),
       DestOption(a.Dest, "remove it from under DIR instead of / (default: $VELDRA_INSTALL_ROOT)")}};
}

// Settings uses uninstall's argument struct, but its table has no --for-me.
TOptionTable SettingsOptions(TUninstallArgs& a) {
  return {{SystemOption(a.System, "the saver installed for every user"),
           DestOption(a.Dest, "look for it under DIR instead of / (default: $VELDRA_INSTALL_ROOT)")}};
}
#endif

}  // namespace

// The same table that Main and the usage texts use, in the same order.
const std::vector<TToolCommand>& ToolCommands() { return kCommands; }

// A linear search by name that returns nullptr for an unknown command; Main reports that as a
// usage error.
const TToolCommand* FindToolCommand(const std::string& name) {
  const auto it = std::find_if(kCommands.begin(), kCommands.end(), [&](const auto& c) { return c.Name == name; });
  return it == kCommands.end() ? nullptr : &*it;
}

// Each table binds its setters to static argument structs that live for the whole program, so
// references in the returned table stay valid. An unknown name, or install, uninstall or settings
// on Windows, gives an empty table.
TOptionTable ToolCommandOptions(const std::string& name) {
  // The setters need places to write to; the docs never call them.
  static TInfoArgs info;
  static TPackArgs pack;
  static TRenderArgs render;
  static TRenderFit fit;
  if (name == "info") return InfoOptions(info);
  if (name == "pack") return PackOptions(pack);
  if (name == "render") return RenderOptions(render, fit);
#ifndef _WIN32
  static TInstallArgs install;
  static TUninstallArgs uninstall;
  if (name == "install") return InstallOptions(install);
  if (name == "uninstall") return UninstallOptions(uninstall);
  // Settings shares uninstall's static struct, since both parsers fill a TUninstallArgs.
  if (name == "settings") return SettingsOptions(uninstall);
#endif
  static TStudioArgs studio;
  if (name == "studio") return StudioOptions(studio);
  return {};
}

// The synopses of all commands become one usage block. Below it, each summary follows its name,
// padded to a 12-character column; 'info' gets 8 spaces, and every name in the table is shorter
// than 12.
std::string ToolUsage() {
  std::vector<std::string> forms;
  std::string list;
  for (const TToolCommand& c : kCommands) {
    forms.push_back(c.Name + " " + c.Synopsis);
    list += "  " + c.Name + std::string(12 - c.Name.size(), ' ') + c.Summary + "\n";
  }
  return SynopsisText("Usage: ", "veldra", forms) + "\nCommands:\n" + list +
         "\n"
         "SCENE is a built screen saver (a player with a package appended) or a bare package.\n"
         "Run 'veldra COMMAND --help' for the options of a command.\n";
}

// Joins the synopsis, the description, the option list when the table has any options (extract's
// has none) and the notes when there are any, each separated by a blank line.
std::string ToolCommandUsage(const TToolCommand& command) {
  std::string text = SynopsisText("Usage: ", "veldra " + command.Name, {command.Synopsis}) + "\n" + command.Description;
  const std::string options = OptionListText(ToolCommandOptions(command.Name));
  if (!options.empty()) text += "\n" + options;
  if (!command.Notes.empty()) text += "\n" + command.Notes;
  return text;
}

// Any position counts, even after an operand, so 'veldra render x.scn --help' shows help.
bool WantsHelp(const std::vector<std::string>& args) {
  return std::any_of(args.begin(), args.end(), [](const std::string& a) { return a == "--help" || a == "-h"; });
}

// Parse errors are reported first, so an unknown option wins over "no scene given".
std::string ParseInfoArgs(const std::vector<std::string>& args, TInfoArgs& out) {
  const TOptionParse parse = ParseOptions(InfoOptions(out), args, OperandsInto({&out.Scene}));
  if (!parse.Ok()) return parse.Error();
  return out.Scene.empty() ? "no scene given" : "";
}

// Extract has no options. Each operand reaches the callback: the first goes into Scene and the
// second into Dir. Later ones are counted but not stored, so the count check rejects them; 'a b c'
// counts 3 and gives "expected SCENE and DIR".
std::string ParseExtractArgs(const std::vector<std::string>& args, TExtractArgs& out) {
  size_t operands = 0;
  const TOptionParse parse =
      ParseOptions({}, args, [&](const std::vector<std::string>& a, size_t& i, bool) -> std::string {
        if (operands < 2) (operands == 0 ? out.Scene : out.Dir) = a[i];
        ++operands;
        return {};
      });
  if (!parse.Ok()) return parse.Error();
  return operands == 2 ? "" : "expected SCENE and DIR";
}

std::string ParsePackArgs(const std::vector<std::string>& args, TPackArgs& out) {
  const TOptionParse parse = ParseOptions(PackOptions(out), args, OperandsInto({&out.Dir}));
  if (!parse.Ok()) return parse.Error();
  // The folder and -o are both required; a missing one gives the same message.
  return out.Dir.empty() || out.Out.empty() ? "expected SCENEDIR and -o OUT" : "";
}

std::string ParseRenderArgs(const std::vector<std::string>& args, TRenderArgs& out) {
  // fit only has to outlive the parse, because RenderOptions captured it by reference.
  TRenderFit fit;
  const TOptionParse parse = ParseOptions(RenderOptions(out, fit), args, OperandsInto({&out.Scene}));
  if (!parse.Ok()) return parse.Error();
  if (out.Scene.empty()) return "no scene given";
  // With no output of any kind requested, the render would be wasted, so the command line is
  // refused.
  if (out.Out.empty() && out.OutDir.empty() && out.Gif.empty()) return "give --out, --out-dir or --gif";
  // Without a screen the picture is the screen, and every fit leaves it as it is.
  const TFitMode mode = fit.Mode.value_or(TFitMode::Stretch);
  // A fitted size is set only from a screen together with stretch or proportional. Center, or no
  // screen, leaves FitWidth and FitHeight as they were. For example, --screen 1920x1080
  // --proportional sets 1920, 1080 and Proportional true, while --fit proportional alone sets
  // nothing.
  if (fit.Screen && mode != TFitMode::Center) {
    out.Options.FitWidth = fit.Screen->first;
    out.Options.FitHeight = fit.Screen->second;
    out.Options.Proportional = mode == TFitMode::Proportional;
  }
  return {};
}

// No operand is required here; an empty Scene makes RunStudio look for scene.ini in the current
// folder.
std::string ParseStudioArgs(const std::vector<std::string>& args, TStudioArgs& out) {
  const TOptionParse parse = ParseOptions(StudioOptions(out), args, OperandsInto({&out.Scene}));
  if (!parse.Ok()) return parse.Error();
  return "";
}

#ifndef _WIN32
// With --for-me, the operand is a saver's name rather than a scene file, so it must be a safe
// saver name. --for-me together with --system is refused before any other check on the operand.
std::string ParseInstallArgs(const std::vector<std::string>& args, TInstallArgs& out) {
  const TOptionParse parse = ParseOptions(InstallOptions(out), args, OperandsInto({&out.Request.Scene}));
  if (!parse.Ok()) return parse.Error();
  if (out.ForMe && out.System) return "--for-me and --system cannot go together";
  if (out.ForMe && !IsSafeSaverName(out.Request.Scene)) return "'" + out.Request.Scene + "' is not a safe saver name";
  return out.Request.Scene.empty() ? "no scene given" : "";
}

namespace {

// The shared tail of uninstall and settings. The one operand is the saver's name: it is required
// and must pass IsSafeSaverName.
std::string ParseNameArgs(const TOptionTable& table, const std::vector<std::string>& args, TUninstallArgs& out) {
  const TOptionParse parse = ParseOptions(table, args, OperandsInto({&out.Name}));
  if (!parse.Ok()) return parse.Error();
  if (out.Name.empty()) return "no saver name given";
  return IsSafeSaverName(out.Name) ? "" : "'" + out.Name + "' is not a safe saver name";
}

}  // namespace

std::string ParseUninstallArgs(const std::vector<std::string>& args, TUninstallArgs& out) {
  return ParseNameArgs(UninstallOptions(out), args, out);
}

std::string ParseSettingsArgs(const std::vector<std::string>& args, TUninstallArgs& out) {
  return ParseNameArgs(SettingsOptions(out), args, out);
}
#endif

}  // namespace veldra
