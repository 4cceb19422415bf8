// Installing a scene as a saver: where each daemon looks for what, the texts
// of the files it reads, ~/.xscreensaver edited through its programs: list
// (uProgramsList), and the record that lets uninstall remove exactly what was made.
#include "uInstall.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "core/uCodePage.h"
#include "core/uPaths.h"
#include "package/uPackageReader.h"
#include "package/uProject.h"
#include "platform/uFileSys.h"
#include "uProgramsList.h"
#include "uSaverSettings.h"
#include "uSceneInfo.h"

namespace veldra {

namespace {

// Upper bound on a saver name: IsSafeSaverName rejects longer names and SaverNameFromScene cuts
// its result to this length, so a derived name never fails on length alone.
constexpr size_t kMaxSaverName = 64;
// 1 << 30 is 1073741824 bytes, the most that is read of the player program or of a scene file.
constexpr size_t kMaxProgramBytes = size_t{1} << 30;
// 1 << 20 is 1048576 bytes, the most that is read of ~/.xscreensaver, XScreenSaver's app-defaults
// file and the three record files.
constexpr size_t kMaxProgramsFileBytes = size_t{1} << 20;
// Where the system's daemons look: XScreenSaver runs programs from its own
// folder, and MATE's daemon puts that folder on the path of the programs it runs.
constexpr char kSystemProgramFolder[] = "/usr/libexec/xscreensaver/";
// Used only for system installs; a user install leaves XmlConfig empty, so no XML description is
// written for it.
constexpr char kSystemXmlFolder[] = "/usr/share/xscreensaver/config/";
constexpr char kSystemManFolder[] = "/usr/share/man/man6/";
constexpr char kSystemDesktopFolder[] = "/usr/share/applications/screensavers/";
// System installs keep their records here as NAME.list, NAME.programs-before and
// NAME.programs-after (see RecordFiles); the trailing '/' lets RecordFiles append the file name
// directly.
constexpr char kSystemRecordFolder[] = "/var/lib/veldra/installed/";
constexpr char kXScreenSaverAppDefaults[] = "/etc/X11/app-defaults/XScreenSaver";
// FindPlayer falls back to this path when no player sits beside the running tool.
constexpr char kInstalledPlayer[] = "/usr/bin/veldra-player";

// Both conversions copy byte for byte with no change of encoding; the saver program goes through
// Text, and because std::string keeps its length, zero bytes in the binary survive.
std::string Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }
std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// Gives nullopt whenever ReadWholeFile gives nothing, so a missing file and an unreadable one look
// alike; InstallSaver tells them apart with PathExists.
std::optional<std::string> ReadText(const std::string& path, size_t maxBytes) {
  auto bytes = ReadWholeFile(path, maxBytes);
  if (!bytes) return std::nullopt;
  return Text(*bytes);
}

// lstat does not follow a symlink, so a dangling link counts as existing: install then refuses to
// write over it, and MakeFolders stops its walk at it.
bool PathExists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// A path a daemon's command line and a desktop entry's Exec carry as it stands.
bool PlainPath(const std::string& path) {
  // Only letters, digits and "/._-+" pass, because Exec and the programs: line carry the path
  // without quoting. For example, "/home/u/.local/share/veldra/savers/demo" passes, and a path
  // with a space fails.
  for (const char c : path)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '/' && c != '.' && c != '_' && c != '-' && c != '+')
      return false;
  return !path.empty();
}

// One line of words: control characters become spaces.
std::string OneLine(const std::string& text) {
  std::string out;
  // Bytes below 0x20 and DEL turn into spaces, so "A\nB\tC" becomes "A B C"; bytes of 0x80 and
  // above pass, so UTF-8 text stays whole.
  for (const char c : text) out += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? ' ' : c;
  return out;
}

// The apostrophe is left as it is, because every attribute SaverXml writes is in double quotes.
std::string EscapeXml(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// A desktop entry's string value: one line, backslashes doubled.
std::string EscapeDesktop(const std::string& text) {
  std::string out;
  // OneLine runs first, so a newline in the text cannot end the key's line early; then "a\b"
  // becomes "a\\b".
  for (const char c : OneLine(text)) out += c == '\\' ? std::string("\\\\") : std::string(1, c);
  return out;
}

// Running text for a man page: backslashes and a leading dot or quote made plain.
std::string EscapeRoff(const std::string& text) {
  std::string out;
  // True at the start of the text and again after each newline, the only places where roff reads a
  // leading '.' or '\'' as a request.
  bool lineStart = true;
  for (const char c : text) {
    // "\&" is a zero-width escape that keeps, for example, a description line ".SH" from being
    // taken as a section heading.
    if (lineStart && (c == '.' || c == '\'')) out += "\\&";
    // "\e" prints a backslash and "\-" prints a minus sign, so neither is read as the start of an
    // escape or turned into a hyphen.
    if (c == '\\')
      out += "\\e";
    else if (c == '-')
      out += "\\-";
    else
      out += c;
    // Only a newline starts a new line; a dot after a space or tab is left as it is.
    lineStart = c == '\n';
  }
  return out;
}

// Makes each missing folder of path, noting the ones made, outermost first.
void MakeFolders(const std::string& path, std::vector<std::string>& made) {
  std::vector<std::string> missing;
  // Normalised, then stripped of trailing slashes, so that "/a/b/" and "/a/b" walk the same
  // parents.
  std::string folder = std::filesystem::path(path).lexically_normal().string();
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  // Walks up from the deepest folder to the first one that exists. With /d/usr already present and
  // /d/usr/share/x asked for, missing holds [/d/usr/share/x, /d/usr/share].
  for (std::filesystem::path p = folder; !p.empty() && p != p.root_path(); p = p.parent_path()) {
    const std::string s = p.string();
    if (PathExists(s)) break;
    missing.push_back(s);
  }
  // Made in reverse order, each parent before its child. A mkdir that fails is allowed only when
  // the folder exists by then; otherwise the whole install is rolled back.
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (::mkdir(it->c_str(), 0755) != 0 && !PathExists(*it)) throw std::runtime_error("cannot make folder " + *it);
    made.push_back(*it);
  }
}

// The content is replaced whole through ReplaceFileAtomically, and the mode is set after the new
// file is in place.
void WriteWhole(const std::string& path, const std::string& text, mode_t mode) {
  if (!ReplaceFileAtomically(path, Bytes(text))) throw std::runtime_error("cannot write " + path);
  ::chmod(path.c_str(), mode);
}

// The record of one install: which of the saver's files were made, the line
// added to ~/.xscreensaver and the folders made; beside it the file as it was
// before (when there was one) and as install left it.
struct TRecord {
  // Each flag is set only after that file was written, so uninstall deletes no file of the same
  // name that install did not make.
  bool Program = false, XmlConfig = false, ManPage = false, Desktop = false;
  bool ProgramsEdited = false, ProgramsCreated = false;
  std::vector<std::string> Folders;  // outermost first

  // One keyword per line. "programs-created" stands alone for both flags, and Load sets
  // ProgramsEdited and ProgramsCreated from it.
  std::string Save() const {
    std::string out = "# What `veldra install` made; `veldra uninstall` reads it.\n";
    if (Program) out += "program\n";
    if (XmlConfig) out += "xml\n";
    if (ManPage) out += "man\n";
    if (Desktop) out += "desktop\n";
    if (ProgramsEdited) out += ProgramsCreated ? "programs-created\n" : "programs-edited\n";
    for (const auto& f : Folders) out += "folder " + f + "\n";
    return out;
  }
  // Only whole lines that match exactly count; the leading '#' line and any unknown line are
  // skipped. A last line without a newline is still read, because end falls back to the text's
  // size.
  static TRecord Load(const std::string& text) {
    TRecord r;
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      const std::string line = text.substr(start, end - start);
      start = end + 1;
      if (line == "program") r.Program = true;
      if (line == "xml") r.XmlConfig = true;
      if (line == "man") r.ManPage = true;
      if (line == "desktop") r.Desktop = true;
      if (line == "programs-edited") r.ProgramsEdited = true;
      if (line == "programs-created") r.ProgramsEdited = r.ProgramsCreated = true;
      if (line.rfind("folder ", 0) == 0) r.Folders.push_back(line.substr(7));
    }
    return r;
  }
};

struct TRecordFiles {
  std::string List, Before, After;
};
// The three files sit side by side in the record folder, for example ".../installed/demo.list" for
// the saver demo.
TRecordFiles RecordFiles(const std::string& destRecordFolder, const std::string& name) {
  return {destRecordFolder + name + ".list", destRecordFolder + name + ".programs-before",
          destRecordFolder + name + ".programs-after"};
}

// The scene's title and description as the player loads them, in UTF-8, and
// the package's bytes (from its marker to the end of the file).
struct TSaverScene {
  TSaverText Text;
  std::vector<uint8_t> Package;
};

// Loads the scene to read its project's title and description, then reads the raw file and keeps
// the package part that gets appended to the player.
TSaverScene ReadSaverScene(const std::string& scenePath) {
  TSaverScene scene;
  int64_t start = 0;
  {
    // Unpacked into a scratch folder and loaded, which are gone again before
    // the whole file is read.
    const TLoadedScene loaded = LoadScene(scenePath);
    // A scene whose project does not load gives no title to show, and install stops here before
    // anything is written.
    if (!loaded.Session->Files().ProjectLoaded)
      throw std::runtime_error(scenePath + ": the scene's project does not load");
    const TProject& project = *loaded.Session->Project();
    // The package's offset inside the scene file; it is checked against the file's size once the
    // whole file has been read.
    start = loaded.PackageStart;
    // The project's text is Windows-1252; it is converted to UTF-8, and the title is also folded
    // onto one line.
    scene.Text.Title = OneLine(Win1252ToUtf8(project.Title));
    // Stored with Windows line ends; the daemons' files take plain ones.
    for (const char c : Win1252ToUtf8(project.Description))
      if (c != '\r') scene.Text.Description += c;
  }
  auto bytes = ReadWholeFile(scenePath, kMaxProgramBytes);
  // start equal to the file size passes the check and gives an empty package; a negative offset or
  // one past the end throws.
  if (!bytes || start < 0 || static_cast<uint64_t>(start) > bytes->size())
    throw std::runtime_error("cannot read " + scenePath);
  scene.Package.assign(bytes->begin() + start, bytes->end());
  return scene;
}

}  // namespace

std::string DestPath(const TInstallTarget& target, const std::string& path) {
  // An empty path stays empty, so "no such file" survives; an empty Dest leaves the path
  // unchanged.
  if (path.empty() || target.Dest.empty()) return path;
  std::string dest = target.Dest;
  while (!dest.empty() && dest.back() == '/') dest.pop_back();
  return dest + path;
}

bool IsSafeSaverName(std::string_view name) {
  // The first character must be a letter or digit, so no name begins with '-' or '.'. That rules
  // out "." and "..", and any name that would read as an option.
  if (name.empty() || name.size() > kMaxSaverName || !std::isalnum(static_cast<unsigned char>(name[0]))) return false;
  for (const char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.' && c != '+') return false;
  return true;
}

std::string SaverNameFromScene(const std::string& scenePath) {
  // With "My Scene (2).scn", the stem is "My Scene (2)" and the result is "my-scene-2": the space,
  // the "(" after it and the ")" each collapse into a single '-', and the trailing '-' is dropped.
  std::string stem = ExtractFileName(scenePath);
  const size_t dot = stem.rfind('.');
  // dot > 0 keeps the whole name of a file such as ".hidden" instead of leaving an empty stem.
  if (dot != std::string::npos && dot > 0) stem.resize(dot);
  std::string name;
  for (const char c : stem) {
    const unsigned char u = static_cast<unsigned char>(c);
    // Non-ASCII bytes count as separators, so an accented letter turns into a '-' instead of
    // staying in the name.
    if (u < 0x80 && std::isalnum(u))
      name += static_cast<char>(std::tolower(u));
    else if (!name.empty() && name.back() != '-')
      name += '-';
  }
  while (!name.empty() && name.back() == '-') name.pop_back();
  if (name.size() > kMaxSaverName) name.resize(kMaxSaverName);
  return name;
}

TSaverPlaces SaverPlaces(const std::string& name, const TInstallTarget& target) {
  if (!IsSafeSaverName(name))
    throw std::runtime_error("'" + name +
                             "' is not a saver name: use letters, digits, '-', '_', '.' or '+', starting with a "
                             "letter or digit, at most 64 characters");
  TSaverPlaces p;
  // A system saver is started by its bare name, because it lives where the daemons look. Its
  // ProgramsFile stays empty, so a system install edits no one's ~/.xscreensaver.
  if (target.System) {
    p.Program = kSystemProgramFolder + name;
    p.Command = name;
    p.XmlConfig = kSystemXmlFolder + name + ".xml";
    p.ManPage = kSystemManFolder + name + ".6x";
    p.Desktop = kSystemDesktopFolder + name + ".desktop";
    p.SystemProgramsFile = kXScreenSaverAppDefaults;
    p.RecordFolder = kSystemRecordFolder;
    return p;
  }
  // Every user path is built from $HOME, so a relative or empty value would put the saver
  // somewhere unrelated to the user.
  if (target.Home.empty() || target.Home[0] != '/') throw std::runtime_error("$HOME is not set to a folder");
  std::string home = target.Home;
  while (home.size() > 1 && home.back() == '/') home.pop_back();
  std::string data = target.XdgDataHome;
  // A relative or unset XDG_DATA_HOME is ignored in favour of ~/.local/share.
  if (data.empty() || data[0] != '/') data = home + "/.local/share";
  while (data.size() > 1 && data.back() == '/') data.pop_back();
  // The user's own folders are on no daemon's path, so they run the program by its full path.
  p.Program = data + "/veldra/savers/" + name;
  p.Command = p.Program;
  p.ManPage = data + "/man/man6/" + name + ".6x";
  p.Desktop = data + "/applications/screensavers/" + name + ".desktop";
  p.ProgramsFile = home + "/.xscreensaver";
  p.SystemProgramsFile = kXScreenSaverAppDefaults;
  p.RecordFolder = data + "/veldra/installed/";
  // Only the user branch needs this check: the system paths are built from fixed folders and a
  // name IsSafeSaverName has already passed.
  if (!PlainPath(p.Program))
    throw std::runtime_error("the saver would live at " + p.Program +
                             ", which a daemon's command line cannot carry as it stands; "
                             "set XDG_DATA_HOME to a folder whose path has no spaces or quotes");
  return p;
}

// The title falls back to the saver name for _label, and the description falls back to the title.
std::string SaverXml(const std::string& name, const TSaverText& text) {
  // The daemon's settings window rebuilds the command line from these: each
  // control adds its option only when it differs from the default.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "\n"
         "<screensaver name=\"" +
         EscapeXml(name) + "\" _label=\"" + EscapeXml(text.Title.empty() ? name : text.Title) +
         "\">\n"
         "\n"
         "  <command arg=\"--root\"/>\n"
         "\n"
         "  <number id=\"speed\" type=\"slider\" arg=\"--speed %\"\n"
         "          _label=\"Speed\" _low-label=\"Slow\" _high-label=\"Fast\"\n"
         "          low=\"10\" high=\"500\" default=\"100\"/>\n"
         "\n"
         "  <select id=\"fit\">\n"
         "    <option id=\"settings\" _label=\"Fit as the settings file says\"/>\n"
         "    <option id=\"stretch\" _label=\"Stretch to the screen\" arg-set=\"--fit stretch\"/>\n"
         "    <option id=\"proportional\" _label=\"Stretch, keeping proportions\" arg-set=\"--fit proportional\"/>\n"
         "    <option id=\"center\" _label=\"Centre, unscaled\" arg-set=\"--fit center\"/>\n"
         "  </select>\n"
         "\n"
         "  <select id=\"sound\">\n"
         "    <option id=\"settings\" _label=\"Sound effects as the settings file says\"/>\n"
         "    <option id=\"on\" _label=\"Sound effects on\" arg-set=\"--sound\"/>\n"
         "    <option id=\"off\" _label=\"Sound effects off\" arg-set=\"--no-sound\"/>\n"
         "  </select>\n"
         "\n"
         "  <select id=\"music\">\n"
         "    <option id=\"settings\" _label=\"Music as the settings file says\"/>\n"
         "    <option id=\"on\" _label=\"Music on\" arg-set=\"--music\"/>\n"
         "    <option id=\"off\" _label=\"Music off\" arg-set=\"--no-music\"/>\n"
         "  </select>\n"
         "\n"
         "  <boolean id=\"showfps\" _label=\"Show frame rate\" arg-set=\"--fps\"/>\n"
         "\n"
         "  <_description>\n" +
         EscapeXml(text.Description.empty() ? text.Title : text.Description) +
         "\n\nA Veldra scene.\n"
         "  </_description>\n"
         "</screensaver>\n";
}

std::string SaverDesktopEntry(const TSaverText& text, const TSaverPlaces& places) {
  // The Comment key takes only the description's first line, or a fixed text when that line is
  // empty.
  std::string comment = text.Description;
  const size_t newline = comment.find('\n');
  if (newline != std::string::npos) comment.resize(newline);
  if (comment.empty()) comment = "A Veldra scene";
  // Exec and TryExec carry the paths unescaped, which SaverPlaces makes possible: the system
  // program path is a fixed folder plus a checked name.
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=" +
         EscapeDesktop(text.Title.empty() ? ExtractFileName(places.Program) : text.Title) +
         "\n"
         "Comment=" +
         EscapeDesktop(comment) +
         "\n"
         "Exec=" +
         places.Command +
         " --root\n"
         "TryExec=" +
         places.Program +
         "\n"
         "StartupNotify=false\n"
         "Terminal=false\n"
         "Categories=Screensaver;\n"
         "OnlyShowIn=MATE;\n";
}

std::string SaverManPage(const std::string& name, const TSaverText& text) {
  // The name goes unescaped into the .TH line. IsSafeSaverName allows no spaces or quotes in it,
  // so it stays a single argument.
  const std::string title = text.Title.empty() ? name : text.Title;
  return ".TH " + name + " 6x \"\" \"Veldra\" \"Screen savers\"\n" +  //
         ".SH NAME\n" + EscapeRoff(name) + " \\- " + EscapeRoff(title) + "\n" +
         ".SH SYNOPSIS\n"
         ".B " +
         EscapeRoff(name) +
         "\n"
         "[\\-\\-root | \\-\\-window\\-id \\fIID\\fP | \\-\\-fullscreen] [\\-\\-speed \\fIPCT\\fP] "
         "[\\-\\-fit stretch|proportional|center] [\\-\\-no\\-sound] [\\-\\-no\\-music] [\\-\\-fps]\n"
         ".SH DESCRIPTION\n" +
         EscapeRoff(text.Description.empty() ? title : text.Description) +
         "\n"
         ".PP\n"
         "A Veldra scene: the player with the scene appended. It draws into the window a screen-saver\n"
         "daemon lends it, or plays in a window of its own.\n"
         ".SH OPTIONS\n"
         ".TP\n.B \\-\\-root\nDraw into the root window, or the window \\fB$XSCREENSAVER_WINDOW\\fP names.\n"
         ".TP\n.BI \\-\\-window\\-id \" ID\"\nDraw into the window \\fIID\\fP.\n"
         ".TP\n.B \\-\\-fullscreen\nPlay full screen until a key, a click or a mouse move.\n"
         ".TP\n.BI \\-\\-speed \" PCT\"\nAnimation speed in percent of normal, one of 10, 20, 30, 45, 50, 60, 70, 75,\n"
         "80, 90, 100, 120, 140, 160, 180, 200, 220, 240, 360, 480 and 500.\n"
         ".TP\n.BI \\-\\-fit \" HOW\"\n\\fBstretch\\fP, \\fBproportional\\fP (stretched, proportions kept) or "
         "\\fBcenter\\fP (unscaled).\n"
         ".TP\n.B \\-\\-no\\-sound\nNo sound effects.\n"
         ".TP\n.B \\-\\-no\\-music\nNo music.\n"
         ".TP\n.B \\-\\-fps\nShow the frame rate.\n"
         ".TP\n.B /c\nOpen the settings dialog.\n"
         ".PP\n"
         "The options override the settings file, which the settings dialog writes.\n"
         ".SH FILES\n"
         ".TP\n.I $XDG_CONFIG_HOME/veldra/" +
         EscapeRoff(name) +
         ".ini\n"
         "The settings (section \\fB[Config]\\fP: \\fBSpeed\\fP, \\fBStretch\\fP, \\fBProportional\\fP, "
         "\\fBSound\\fP, \\fBMusic\\fP).\n"
         ".SH SEE ALSO\n"
         ".BR veldra\\-player (6),\n"
         ".BR veldra (1),\n"
         ".BR xscreensaver (1),\n"
         ".BR mate\\-screensaver (1)\n";
}

// The player beside the running tool must exist and be executable; the installed path is only
// checked for existence.
std::optional<std::string> FindPlayer() {
  const std::string self = ProgramFilePath();
  if (!self.empty()) {
    const std::string beside = ExtractFilePath(self) + "veldra-player";
    if (FileExists(beside) && ::access(beside.c_str(), X_OK) == 0) return beside;
  }
  if (FileExists(kInstalledPlayer)) return std::string(kInstalledPlayer);
  return std::nullopt;
}

namespace {

// Where the saver shows up now. MATE's daemon runs only programs from its own
// system folders, so a saver of one user's shows only in XScreenSaver's list.
std::string NextStep(const std::string& title, const std::string& name, const TInstallRequest& request) {
  // The quoted title is shown as the user will see it in the daemon's list.
  const std::string label = "\"" + title + "\"";
  if (request.Target.System)
    return "Next: pick " + label +
           " in MATE's Screensaver preferences. XScreenSaver (also used by Xfce and LXQt) lists it for each "
           "user who runs 'veldra install " +
           name + " --for-me'.";
  return "Next: pick " + label +
         " in xscreensaver-settings (XScreenSaver, also used by Xfce and LXQt). MATE runs only savers installed "
         "for every user: install with --system as root for MATE.";
}

}  // namespace

std::vector<std::string> InstallSaver(const TInstallRequest& request, std::string* nextStep) {
  // An explicit --name wins; otherwise the name comes from the scene's file name, which may give
  // nothing.
  const std::string name = request.Name.empty() ? SaverNameFromScene(request.Scene) : request.Name;
  if (name.empty()) throw std::runtime_error("the scene's file name gives no saver name: name it with --name");
  const TSaverPlaces places = SaverPlaces(name, request.Target);
  const TInstallTarget& target = request.Target;
  // Records are read and written under Dest, like every other file.
  const std::string recordFolder = DestPath(target, places.RecordFolder);
  const TRecordFiles recordFiles = RecordFiles(recordFolder, name);

  // Everything is read and checked before anything is written.
  auto player = ReadWholeFile(request.Player, kMaxProgramBytes);
  if (!player) throw std::runtime_error("cannot read the player " + request.Player);
  // A player that already carries a package would end up with two appended, so only a bare player
  // is taken.
  if (LocatePackage(request.Player))
    throw std::runtime_error(request.Player + " already carries a scene package; give the bare player");
  TSaverScene scene = ReadSaverScene(request.Scene);

  // A saver of this name installed before is replaced as a whole.
  if (FileExists(recordFiles.List)) UninstallSaver(name, target);
  // For a user install the desktop path is skipped, because it is never written there.
  const std::string files[] = {places.Program, places.XmlConfig, places.ManPage, places.Desktop};
  for (const std::string& path : files)
    if (!path.empty() && (target.System || path != places.Desktop) && PathExists(DestPath(target, path)))
      throw std::runtime_error(DestPath(target, path) +
                               " exists and was not made by veldra install; choose another --name");

  TRecord record;
  // Paths written, with Dest, in order; the rollback deletes these, and a successful install
  // returns them.
  std::vector<std::string> made;
  try {
    // Folders are made and noted before the file is written; flag and made are set only after the
    // write succeeds, so the rollback touches only files that exist.
    auto write = [&](const std::string& path, const std::string& text, mode_t mode, bool& flag) {
      if (path.empty()) return;
      const std::string at = DestPath(target, path);
      MakeFolders(ExtractFilePath(at), record.Folders);
      WriteWhole(at, text, mode);
      flag = true;
      made.push_back(at);
    };
    // The player's bytes are moved, not copied, and the scene package follows them to form the
    // saver program.
    std::vector<uint8_t> program = std::move(*player);
    program.insert(program.end(), scene.Package.begin(), scene.Package.end());
    write(places.Program, Text(program), 0755, record.Program);
    write(places.XmlConfig, SaverXml(name, scene.Text), 0644, record.XmlConfig);
    write(places.ManPage, SaverManPage(name, scene.Text), 0644, record.ManPage);
    // A user's own entry would be listed by MATE and then shown black: it runs
    // only programs from its system folders.
    if (target.System) write(places.Desktop, SaverDesktopEntry(scene.Text, places), 0644, record.Desktop);

    // The record folder is made even when no programs file is edited, because the .list always
    // goes there.
    MakeFolders(recordFolder, record.Folders);
    if (!places.ProgramsFile.empty()) {
      const std::string at = DestPath(target, places.ProgramsFile);
      const std::optional<std::string> before = ReadText(at, kMaxProgramsFileBytes);
      // A missing file means install creates a new one; an existing file that cannot be read stops
      // the install instead of being overwritten.
      if (!before && PathExists(at)) throw std::runtime_error("cannot read " + at);
      std::vector<std::string> systemList;
      // XScreenSaver's own list is optional; when it cannot be read, systemList stays empty and
      // goes to AddProgramsEntry that way.
      if (auto appDefaults = ReadText(DestPath(target, places.SystemProgramsFile), kMaxProgramsFileBytes))
        systemList = SystemProgramsList(*appDefaults);
      const std::string after = AddProgramsEntry(before, ProgramsEntry(scene.Text.Title, places.Command), systemList);
      // The Before copy exists only when the file did. After is always written; uninstall compares
      // it with the file's content at that time.
      if (before) WriteWhole(recordFiles.Before, *before, 0600);
      WriteWhole(recordFiles.After, after, 0600);
      // The daemon reloads the file when it changes, so it is replaced whole.
      if (!ReplaceFileAtomically(at, Bytes(after))) throw std::runtime_error("cannot write " + at);
      record.ProgramsEdited = true;
      record.ProgramsCreated = !before;
      made.push_back(at);
    }
    // Written last, so the .list exists only for a finished install; both InstallSaver's replace
    // check and UninstallSaver key on it.
    WriteWhole(recordFiles.List, record.Save(), 0644);
  } catch (...) {
    // Nothing is left of a failed install: the files made go, folders after them.
    for (const auto& path : made)
      if (path != DestPath(target, places.ProgramsFile)) DeleteFileAt(path);
    if (record.ProgramsEdited) {
      const std::string at = DestPath(target, places.ProgramsFile);
      // When no Before copy can be read, the file is treated as one install created, and it is
      // deleted.
      if (auto before = ReadText(recordFiles.Before, kMaxProgramsFileBytes))
        ReplaceFileAtomically(at, Bytes(*before));
      else
        DeleteFileAt(at);
    }
    DeleteFileAt(recordFiles.Before);
    DeleteFileAt(recordFiles.After);
    // Walked innermost first, the reverse of how MakeFolders noted them; RemoveEmptyFolder is
    // asked to remove each folder only when it is empty.
    for (auto it = record.Folders.rbegin(); it != record.Folders.rend(); ++it) RemoveEmptyFolder(*it);
    throw;
  }
  // CarrySceneSettings' output follows the NextStep line.
  if (nextStep)
    *nextStep = NextStep(scene.Text.Title.empty() ? name : scene.Text.Title, name, request) + "\n" +
                CarrySceneSettings(request.Scene, name, target);
  return made;
}

std::vector<std::string> UninstallSaver(const std::string& name, const TInstallTarget& target) {
  const TSaverPlaces places = SaverPlaces(name, target);
  const TRecordFiles recordFiles = RecordFiles(DestPath(target, places.RecordFolder), name);
  const std::optional<std::string> list = ReadText(recordFiles.List, kMaxProgramsFileBytes);
  // Without a record nothing is removed. When the user record is missing, the system record is
  // looked up, only to add a hint to the error.
  if (!list) {
    std::string hint;
    if (!target.System) {
      TInstallTarget system = target;
      system.System = true;
      if (FileExists(RecordFiles(DestPath(system, SaverPlaces(name, system).RecordFolder), name).List))
        hint = " for this user (it is installed for the system: add --system)";
    }
    throw std::runtime_error("no saver named " + name + " was installed by veldra install" + hint);
  }
  const TRecord record = TRecord::Load(*list);
  std::vector<std::string> removed;
  // Only the paths this name gives are touched, whatever the record says.
  auto remove = [&](bool made, const std::string& path) {
    if (!made || path.empty()) return;
    const std::string at = DestPath(target, path);
    if (DeleteFileAt(at)) removed.push_back(at);
  };
  remove(record.Program, places.Program);
  remove(record.XmlConfig, places.XmlConfig);
  remove(record.ManPage, places.ManPage);
  remove(record.Desktop, places.Desktop);

  if (record.ProgramsEdited && !places.ProgramsFile.empty()) {
    const std::string at = DestPath(target, places.ProgramsFile);
    const std::optional<std::string> now = ReadText(at, kMaxProgramsFileBytes);
    // Each of the three reads may give nothing; a missing After copy sends the code to the
    // line-removal branch.
    const std::optional<std::string> after = ReadText(recordFiles.After, kMaxProgramsFileBytes);
    const std::optional<std::string> before = ReadText(recordFiles.Before, kMaxProgramsFileBytes);
    if (now) {
      // The file still holds exactly what install wrote, so restoring the Before copy loses no
      // change made since.
      if (after && *now == *after) {
        // Untouched since: back to the very bytes it had, or gone when install made it.
        if (record.ProgramsCreated ? DeleteFileAt(at) : before && ReplaceFileAtomically(at, Bytes(*before)))
          removed.push_back(at);
      } else {
        // Changed since (the daemon's settings window rewrites it): only the saver's line goes.
        const std::string edited = RemoveProgramsEntry(*now, places.Command);
        // The file is rewritten, and reported, only when the saver's line was actually found and
        // removed.
        if (edited != *now && ReplaceFileAtomically(at, Bytes(edited))) removed.push_back(at);
      }
    }
  }
  // The record files go even when restoring the programs file failed, so the same name can be
  // installed again.
  DeleteFileAt(recordFiles.Before);
  DeleteFileAt(recordFiles.After);
  DeleteFileAt(recordFiles.List);
  // A folder the record names goes only when it holds one of the saver's
  // places and is empty by now.
  const std::string own[] = {places.Program, places.XmlConfig, places.ManPage, places.Desktop, places.RecordFolder};
  // Innermost first, so a parent is tested after its children. The trailing "/" in the prefix test
  // keeps "/a/b" from matching "/a/bc". For example, /usr/share/man/man6 matches places.ManPage.
  for (auto it = record.Folders.rbegin(); it != record.Folders.rend(); ++it)
    for (const std::string& path : own)
      if (!path.empty() && DestPath(target, path).rfind(*it + "/", 0) == 0) {
        RemoveEmptyFolder(*it);
        break;
      }
  return removed;
}

}  // namespace veldra
