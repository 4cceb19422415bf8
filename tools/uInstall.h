// Installing a scene as a screen saver for the desktop's screen-saver daemons:
// the saver program (a player with the scene appended), the files each daemon
// reads to list, describe and configure it, and a record of what was made, so
// that uninstalling removes exactly that and puts back the one shared file it
// edited (~/.xscreensaver, whose programs: list uProgramsList.h edits).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veldra {

// Where an install goes: for this user (under $HOME and the XDG data folder)
// or for the system (/usr, /var/lib), all of it below Dest when one is given.
struct TInstallTarget {
  bool System = false;
  std::string Dest;           // a folder the whole tree is placed under; empty: the real one
  std::string Home;           // $HOME
  std::string XdgDataHome;    // $XDG_DATA_HOME; empty or relative means ~/.local/share
  std::string XdgConfigHome;  // $XDG_CONFIG_HOME; empty or relative means ~/.config
};

// The files of one saver. Paths as the daemons see them (no Dest); empty when
// the target has no such file.
struct TSaverPlaces {
  std::string Program;             // the saver program
  std::string Command;             // how the daemons start it: the bare name where they look, else the full path
  std::string XmlConfig;           // the XScreenSaver settings description (system only)
  std::string ManPage;             // NAME.6x
  std::string Desktop;             // MATE's NAME.desktop
  std::string ProgramsFile;        // ~/.xscreensaver, whose programs: list gets a line (user only)
  std::string SystemProgramsFile;  // XScreenSaver's own list, copied into a new ~/.xscreensaver
  std::string RecordFolder;        // what install made, for uninstall
};

// A saver name is a file name in shared folders and a word on the daemons'
// command lines: letters, digits, '-', '_', '.' and '+', starting with a
// letter or digit, at most 64 characters.
bool IsSafeSaverName(std::string_view name);

// The name a scene file gives its saver: the file name before its last dot,
// lower case, every run of other characters made one '-'. Empty when nothing is left.
std::string SaverNameFromScene(const std::string& scenePath);

// Throws std::runtime_error when the folders cannot carry a saver (no home, or
// a path a daemon's command line cannot hold as it stands).
TSaverPlaces SaverPlaces(const std::string& name, const TInstallTarget& target);
// Where path (as the daemons see it) is written: under target.Dest when one is given.
std::string DestPath(const TInstallTarget& target, const std::string& path);

// The scene's words as the daemons show them: UTF-8, the title on one line.
struct TSaverText {
  std::string Title;
  std::string Description;
};

std::string SaverXml(const std::string& name, const TSaverText& text);
std::string SaverDesktopEntry(const TSaverText& text, const TSaverPlaces& places);
std::string SaverManPage(const std::string& name, const TSaverText& text);

struct TInstallRequest {
  std::string Scene;
  std::string Name;    // empty: from the scene's file name
  std::string Player;  // the player program the saver is built from
  TInstallTarget Target;
};

// Installs and returns the paths made (as written, with Dest). A saver of the
// same name installed before is replaced; a file that install did not make is
// never overwritten. Throws std::runtime_error; nothing is left of a failed install.
// nextStep, when given, receives one line telling the user where to pick the
// saver now.
std::vector<std::string> InstallSaver(const TInstallRequest& request, std::string* nextStep = nullptr);

// Removes what InstallSaver made for name and restores ~/.xscreensaver;
// returns the paths removed or restored. Throws when no such saver is installed.
std::vector<std::string> UninstallSaver(const std::string& name, const TInstallTarget& target);

// The player beside the running tool, or at its installed path.
std::optional<std::string> FindPlayer();

}  // namespace veldra
