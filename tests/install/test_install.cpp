// `veldra install` and `veldra uninstall` end to end into temporary folders:
// the files each daemon reads appear with the scene's words, ~/.xscreensaver
// keeps every other line and comes back byte for byte, names that could reach
// outside their folders are refused, and a file install did not make is never
// touched. Then the programs: list edits on their own, as a table.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/uBitmap32.h"
#include "tools/tool_runner.h"
#include "uInstall.h"
#include "uPng.h"
#include "uProgramsList.h"

namespace veldra {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const std::string& path) {
  auto bytes = ReadWholeFile(path, size_t{1} << 26);
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("<missing>");
}

// Every file and link under root with its bytes, for comparing trees.
std::map<std::string, std::string> Tree(const std::string& root) {
  std::map<std::string, std::string> tree;
  if (!fs::exists(root)) return tree;
  for (const auto& e : fs::recursive_directory_iterator(root))
    tree[fs::relative(e.path(), root).string()] = e.is_regular_file() ? ReadAll(e.path().string()) : "<folder>";
  return tree;
}

// A user's list as the daemon's settings window writes it: other resources
// around a programs: list of two entries, the second one disabled.
constexpr char kUserFile[] =
    "# XScreenSaver Preferences File\n"
    "timeout:\t0:10:00\n"
    "programs:\t\t\t\t\t\t\t\t      \\\n"
    "\t\t\t\tmaze --root\t\t\t\t    \\n\\\n"
    "-\t\t\t\tqix --root\t\t\t\t    \\n\n"
    "\n"
    "pointerPollTime:\t0:00:05\n";

class TInstallTest : public TToolTest {
 protected:
  void SetUp() override {
    TToolTest::SetUp();
    Home = Path("home");
    fs::create_directories(Home);
    // A stand-in for the player: the saver is its bytes with the package after them.
    PlayerBytes =
        "\x7f"
        "ELF stand-in player\n";
    WriteFile(Path("player"), std::vector<uint8_t>(PlayerBytes.begin(), PlayerBytes.end()));
    // A small scene whose words need escaping in every file format.
    const std::string dir = Path("scene");
    fs::create_directories(dir);
    WritePng(dir + "/pic.png", TBitmap32(8, 6));
    const std::string ini =
        "[Scene]\nPicture=pic.png\nTitle=Caf\xC3\xA9 \"Noir\" & <Co>\n"
        "Description=First line.\\n.Second line, with a back\\\\slash.\n";
    WriteFile(dir + "/scene.ini", std::vector<uint8_t>(ini.begin(), ini.end()));
    const TRun pack = RunTool("pack " + dir + " -o '" + Path("Night Cafe.scn") + "'");
    ASSERT_EQ(pack.ExitCode, 0) << pack.Out;
  }

  TRun Veldra(const std::string& args) {
    return RunTool(args, "HOME=" + Home + " XDG_DATA_HOME= XDG_CONFIG_HOME= VELDRA_INSTALL_ROOT=");
  }
  TRun Install(const std::string& options = "") {
    return Veldra("install '" + Path("Night Cafe.scn") + "' --player " + Path("player") + " " + options);
  }

  std::string Home;
  std::string PlayerBytes;
};

TEST_F(TInstallTest, ForTheUserTheDaemonsFilesAppearAndUninstallRestoresEverything) {
  WriteFile(Home + "/.xscreensaver", std::vector<uint8_t>(kUserFile, kUserFile + sizeof kUserFile - 1));
  const auto before = Tree(Home);

  const TRun r = Install();
  ASSERT_EQ(r.ExitCode, 0) << r.Out;
  const std::string data = Home + "/.local/share";
  const std::string program = data + "/veldra/savers/night-cafe";  // named for the scene file

  // The program: the player's bytes, then the scene, runnable.
  const std::string saver = ReadAll(program);
  EXPECT_EQ(saver.substr(0, PlayerBytes.size()), PlayerBytes);
  struct stat st {};
  ASSERT_EQ(::stat(program.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  const TRun info = RunTool("info " + program + " --json");
  EXPECT_NE(info.Out.find("\"title\":\"Caf\xC3\xA9 \\\"Noir\\\" & <Co>\""), std::string::npos) << info.Out;

  // XScreenSaver: the labelled line ends the list, so the index the user's
  // selected: holds still names the same saver; every other line is kept.
  const std::string rc = ReadAll(Home + "/.xscreensaver");
  const std::string entry = "\t\t\"Caf\xC3\xA9 Noir & <Co>\" " + program + " --root\t\t\t    \\n\n";
  std::string expected = kUserFile;
  const std::string lastLine = "-\t\t\t\tqix --root\t\t\t\t    \\n\n";
  expected.replace(expected.find(lastLine), lastLine.size(), "-\t\t\t\tqix --root\t\t\t\t    \\n\\\n" + entry);
  EXPECT_EQ(rc, expected);

  // MATE runs only programs from its own folders: no entry of the user's, and
  // the tool says where the saver is to be picked, and that MATE needs --system.
  EXPECT_FALSE(fs::exists(data + "/applications/screensavers/night-cafe.desktop"));
  EXPECT_NE(r.Out.find("Next: pick \"Caf\xC3\xA9 \"Noir\" & <Co>\" in xscreensaver-settings"), std::string::npos)
      << r.Out;
  EXPECT_NE(r.Out.find("install with --system as root for MATE"), std::string::npos) << r.Out;

  // The manual page: a leading dot and a backslash of the scene's text stay text.
  const std::string man = ReadAll(data + "/man/man6/night-cafe.6x");
  EXPECT_EQ(man.rfind(".TH night-cafe 6x", 0), 0u) << man;
  EXPECT_NE(man.find("\n\\&.Second line, with a back\\eslash."), std::string::npos) << man;

  const TRun u = Veldra("uninstall night-cafe");
  ASSERT_EQ(u.ExitCode, 0) << u.Out;
  EXPECT_EQ(Tree(Home), before);  // ~/.xscreensaver byte for byte, nothing else left

  const TRun again = Veldra("uninstall night-cafe");
  EXPECT_EQ(again.ExitCode, 1);
  EXPECT_NE(again.Out.find("no saver named night-cafe"), std::string::npos) << again.Out;
}

TEST_F(TInstallTest, ForTheSystemEverythingGoesWhereTheDaemonsLookUnderTheDestination) {
  const std::string root = Path("root");
  const TRun r = Install("--system --name veldra-night --dest " + root);
  ASSERT_EQ(r.ExitCode, 0) << r.Out;
  EXPECT_EQ(ReadAll(root + "/usr/libexec/xscreensaver/veldra-night").substr(0, PlayerBytes.size()), PlayerBytes);

  const std::string xml = ReadAll(root + "/usr/share/xscreensaver/config/veldra-night.xml");
  for (const std::string part :
       {"<screensaver name=\"veldra-night\" _label=\"Caf\xC3\xA9 &quot;Noir&quot; &amp; &lt;Co&gt;\">",
        "<command arg=\"--root\"/>", "type=\"slider\" arg=\"--speed %\"", "default=\"100\"",
        "arg-set=\"--fit stretch\"", "arg-set=\"--fit proportional\"", "arg-set=\"--fit center\"",
        "arg-set=\"--sound\"", "arg-set=\"--no-sound\"", "arg-set=\"--music\"", "arg-set=\"--no-music\"",
        "arg-set=\"--fps\"", "<_description>"})
    EXPECT_NE(xml.find(part), std::string::npos) << part << "\n" << xml;

  // The daemon finds the program by name on its own path.
  const std::string desktop = ReadAll(root + "/usr/share/applications/screensavers/veldra-night.desktop");
  EXPECT_NE(desktop.find("\nExec=veldra-night --root\n"), std::string::npos) << desktop;
  EXPECT_NE(desktop.find("\nTryExec=/usr/libexec/xscreensaver/veldra-night\n"), std::string::npos) << desktop;
  EXPECT_TRUE(fs::exists(root + "/usr/share/man/man6/veldra-night.6x"));
  EXPECT_FALSE(fs::exists(Home + "/.xscreensaver"));  // a user's list is the user's own

  // The formats as the desktop's own checkers read them, where installed.
  if (fs::exists("/usr/bin/desktop-file-validate")) {
    const int status =
        std::system(("desktop-file-validate '" + root +
                     "/usr/share/applications/screensavers/veldra-night.desktop' > " + Path("validate.txt") + " 2>&1")
                        .c_str());
    EXPECT_EQ(status, 0) << ReadAll(Path("validate.txt"));
  }
  if (fs::exists("/usr/bin/xmllint")) {
    const int status = std::system(("xmllint --noout '" + root + "/usr/share/xscreensaver/config/veldra-night.xml' > " +
                                    Path("xmllint.txt") + " 2>&1")
                                       .c_str());
    EXPECT_EQ(status, 0) << ReadAll(Path("xmllint.txt"));
  }

  ASSERT_EQ(Veldra("uninstall veldra-night").ExitCode, 1);  // not the user's
  const TRun u = Veldra("uninstall veldra-night --system --dest " + root);
  ASSERT_EQ(u.ExitCode, 0) << u.Out;
  EXPECT_TRUE(Tree(root).empty()) << "left: " << Tree(root).begin()->first;
}

TEST_F(TInstallTest, AFirstListStartsFromTheSystemsAndGoesAgainOnUninstall) {
  // No ~/.xscreensaver yet: the user's new list keeps the system's display modes.
  const std::string root = Path("root");
  const std::string appDefaults =
      "*timeout: 0:10:00\n*programs:\t\\\n\t\tmaze --root\t\\n\\\n- GL:\t\tsproingies --root\t\\n\n\n*dpmsEnabled: "
      "False\n";
  fs::create_directories(root + "/etc/X11/app-defaults");
  WriteFile(root + "/etc/X11/app-defaults/XScreenSaver", std::vector<uint8_t>(appDefaults.begin(), appDefaults.end()));
  ASSERT_EQ(Install("--dest " + root).ExitCode, 0);
  const std::string rc = ReadAll(root + Home + "/.xscreensaver");
  EXPECT_EQ(rc,
            "programs:\t\t\t\t\t\t\t\t      \\\n\t\tmaze --root\t\\n\\\n- GL:\t\tsproingies --root\t\\n\\\n"
            "\t\t\"Caf\xC3\xA9 Noir & <Co>\" " +
                Home + "/.local/share/veldra/savers/night-cafe --root\t\t\t    \\n\n");
  ASSERT_EQ(Veldra("uninstall night-cafe --dest " + root).ExitCode, 0);
  EXPECT_EQ(Tree(root).count("home"), 0u);  // the made folders went too
  EXPECT_FALSE(fs::exists(root + Home + "/.xscreensaver"));
}

TEST_F(TInstallTest, ReinstallReplacesAndALaterEditSurvivesUninstall) {
  WriteFile(Home + "/.xscreensaver", std::vector<uint8_t>(kUserFile, kUserFile + sizeof kUserFile - 1));
  ASSERT_EQ(Install().ExitCode, 0);
  ASSERT_EQ(Install().ExitCode, 0);  // the same name again: one line, not two
  std::string rc = ReadAll(Home + "/.xscreensaver");
  EXPECT_EQ(std::count(rc.begin(), rc.end(), '"'), 2) << rc;

  // The user changes another setting after installing: uninstall takes out
  // only the saver's line.
  rc.replace(rc.find("0:10:00"), 7, "0:05:00");
  WriteFile(Home + "/.xscreensaver", std::vector<uint8_t>(rc.begin(), rc.end()));
  ASSERT_EQ(Veldra("uninstall night-cafe").ExitCode, 0);
  std::string expected = kUserFile;
  expected.replace(expected.find("0:10:00"), 7, "0:05:00");
  EXPECT_EQ(ReadAll(Home + "/.xscreensaver"), expected);
}

TEST_F(TInstallTest, UnsafeNamesAndFilesItDidNotMakeAreRefused) {
  for (const std::string& name : std::vector<std::string>{"../evil", "a/b", ".hidden", "-x", "a b", "x;rm",
                                                          "caf\xC3\xA9", std::string(65, 'a')}) {
    const TRun r = Install("--name '" + name + "'");
    EXPECT_EQ(r.ExitCode, 2) << name << "\n" << r.Out;
    const TRun u = Veldra("uninstall '" + name + "'");
    EXPECT_EQ(u.ExitCode, 2) << name << "\n" << u.Out;
  }
  EXPECT_TRUE(Tree(Home).empty());

  // Someone else's manual page of that name stays, and nothing is left half made.
  const std::string theirs = Home + "/.local/share/man/man6/night-cafe.6x";
  fs::create_directories(fs::path(theirs).parent_path());
  WriteFile(theirs, {'x'});
  const auto before = Tree(Home);
  const TRun r = Install();
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_NE(r.Out.find("was not made by veldra install"), std::string::npos) << r.Out;
  EXPECT_EQ(Tree(Home), before);

  // A player that already carries a scene would hide the new one.
  ASSERT_EQ(Install().ExitCode, 1);
  const TRun twice =
      Veldra("install '" + Path("Night Cafe.scn") + "' --name other --player '" + Path("Night Cafe.scn") + "'");
  EXPECT_EQ(twice.ExitCode, 1);
  EXPECT_NE(twice.Out.find("already carries a scene package"), std::string::npos) << twice.Out;
}

// A saver installed for every user joins one user's XScreenSaver list on
// that user's word, and leaves it again, the file given back as it was.
TEST_F(TInstallTest, ASystemSaverJoinsAUsersListForThatUser) {
  const std::string root = Path("root");
  const TRun missing = Veldra("install veldra-night --for-me --dest " + root);
  EXPECT_EQ(missing.ExitCode, 1);
  EXPECT_NE(missing.Out.find("no saver named veldra-night is installed for every user"), std::string::npos)
      << missing.Out;
  const TRun system = Install("--system --name veldra-night --dest " + root);
  ASSERT_EQ(system.ExitCode, 0) << system.Out;
  EXPECT_NE(system.Out.find("'veldra install veldra-night --for-me'"), std::string::npos) << system.Out;

  const std::string list = root + Home + "/.xscreensaver";
  fs::create_directories(root + Home);
  WriteFile(list, std::vector<uint8_t>(kUserFile, kUserFile + sizeof kUserFile - 1));
  const TRun added = Veldra("install veldra-night --for-me --dest " + root);
  ASSERT_EQ(added.ExitCode, 0) << added.Out;
  EXPECT_NE(added.Out.find("Added \"Caf\xC3\xA9 \"Noir\" & <Co>\" to your XScreenSaver list"), std::string::npos)
      << added.Out;
  const std::string rc = ReadAll(list);
  // Run by name: the system's folder is on the daemon's path.
  EXPECT_EQ(ProgramsCommands(rc), (std::vector<std::string>{"maze", "qix", "veldra-night"})) << rc;
  const TRun again = Veldra("install veldra-night --for-me --dest " + root);
  EXPECT_NE(again.Out.find("in your XScreenSaver list already"), std::string::npos) << again.Out;
  EXPECT_EQ(ReadAll(list), rc);

  ASSERT_EQ(Veldra("uninstall veldra-night --for-me --dest " + root).ExitCode, 0);
  EXPECT_EQ(ReadAll(list), kUserFile);
  EXPECT_TRUE(fs::exists(root + "/usr/libexec/xscreensaver/veldra-night"));  // the system's saver stays
}

// The settings the scene's own dialog wrote (Lake.ini for Lake.scn) are the
// ones the installed saver reads under its own name, and `veldra settings`
// opens that saver's dialog.
TEST_F(TInstallTest, SettingsCarryOverAndOpenUnderTheSaversName) {
  const std::string config = Home + "/.config/veldra";
  fs::create_directories(config);
  WriteFile(config + "/Night Cafe.ini", {'[', 'S', ']', '\n'});
  // A player that says how it was started; what follows its exit is the scene.
  const std::string script = "#!/bin/sh\necho \"started with $*\"\nexit 0\n";
  WriteFile(Path("player"), std::vector<uint8_t>(script.begin(), script.end()));
  const TRun r = Install();
  ASSERT_EQ(r.ExitCode, 0) << r.Out;
  EXPECT_EQ(ReadAll(config + "/night-cafe.ini"), "[S]\n");
  EXPECT_NE(r.Out.find("Settings: " + config + "/night-cafe.ini, carried over from " + config + "/Night Cafe.ini"),
            std::string::npos)
      << r.Out;
  // Installed again, the saver's own settings stay as they are now.
  WriteFile(config + "/night-cafe.ini", {'[', 'T', ']', '\n'});
  ASSERT_EQ(Install().ExitCode, 0);
  EXPECT_EQ(ReadAll(config + "/night-cafe.ini"), "[T]\n");

  const TRun settings = Veldra("settings night-cafe");
  EXPECT_EQ(settings.ExitCode, 0) << settings.Out;
  EXPECT_NE(settings.Out.find("started with /c"), std::string::npos) << settings.Out;
  const TRun missing = Veldra("settings no-such-saver");
  EXPECT_EQ(missing.ExitCode, 1);
  EXPECT_NE(missing.Out.find("no saver named no-such-saver is installed"), std::string::npos) << missing.Out;
}

// The programs: list edits alone: where the entry goes for each shape of
// file, and that removing it gives the file back.
TEST(ProgramsListTest, EntryGoesLastAndComesOutAgain) {
  const std::string entry = "\t\t\"S\" /s --root\t\t\t    \\n\\\n";
  const std::string header = "programs:\t\t\t\t\t\t\t\t      \\\n";
  const std::string lastEntry = "\t\t\"S\" /s --root\t\t\t    \\n\n";
  struct TCase {
    const char* Name;
    std::optional<std::string> File;
    std::string Added;
    bool RoundTrip;  // removing the entry gives the file back exactly
  };
  const TCase cases[] = {
      {"list", std::string("a: 1\nprograms: \\\n  maze --root \\n\\\n  qix --root \\n\nb: 2\n"),
       "a: 1\nprograms: \\\n  maze --root \\n\\\n  qix --root \\n\\\n" + lastEntry + "b: 2\n", true},
      {"no list", std::string("a: 1"), "a: 1\n" + header + lastEntry, false},
      {"empty list", std::string("programs:\nb: 2\n"), "programs:" + header.substr(9) + lastEntry + "b: 2\n", false},
      {"one entry on the header line", std::string("programs: maze --root\n"),
       "programs: maze --root \\n\\\n" + lastEntry, false},
      {"no file", std::nullopt, header + lastEntry, false},
  };
  for (const TCase& c : cases) {
    const std::string added = AddProgramsEntry(c.File, entry, {});
    EXPECT_EQ(added, c.Added) << c.Name;
    EXPECT_EQ(ProgramsCommands(added).back(), "/s") << c.Name;
    const std::string removed = RemoveProgramsEntry(added, "/s");
    EXPECT_EQ(removed.find("/s --root"), std::string::npos) << c.Name;
    if (c.RoundTrip) {
      EXPECT_EQ(removed, *c.File) << c.Name;
    }
  }
  // The system's list is copied first; the new saver comes after it.
  EXPECT_EQ(ProgramsCommands(AddProgramsEntry(std::nullopt, entry, {"  maze -root \\n\\\n", "  GL: qix -root \\n\n"})),
            (std::vector<std::string>{"maze", "qix", "/s"}));
  // The list's last entry removed: the one before it now ends the list.
  EXPECT_EQ(RemoveProgramsEntry("programs: \\\n  maze --root \\n\\\n  \"S\" /s --root \\n\nb: 2\n", "/s"),
            "programs: \\\n  maze --root \\n\nb: 2\n");
  // Disabled and GL entries are found by their command too; others stay.
  EXPECT_EQ(RemoveProgramsEntry("programs: \\\n- GL: \"S\" /s --root \\n\\\n  /s2 --root \\n\n", "/s"),
            "programs: \\\n  /s2 --root \\n\n");
}

// The file as the daemon's settings window writes it after the user saved:
// an entry over three physical lines, and selected: naming a saver by its
// place in the list. The choice keeps naming the same saver through both edits.
TEST(ProgramsListTest, SettingsWindowFileKeepsTheUsersChoice) {
  const std::string saved =
      "mode:\t\tone\n"
      "selected:\t2\n"
      "programs:\t\t\t\t\t\t\t\t      \\\n"
      "\t\t\t\tmaze -root\t\t\t\t    \\n\\\n"
      "  \"Lake at Dusk\" \\\n"
      "  /home/u/.local/lib/veldra/savers/lake \\\n"
      "  --root \\n\\\n"
      "- GL: \t\t\t\tsuperquadrics -root\t\t    \\n\\\n"
      "  default-n: \"Qix (solid)\" qix -root -solid\t    \\n\n"
      "\n"
      "pointerHysteresis: 10\n";
  EXPECT_EQ(ProgramsCommands(saved),
            (std::vector<std::string>{"maze", "/home/u/.local/lib/veldra/savers/lake", "superquadrics", "qix"}));

  const std::string removed = RemoveProgramsEntry(saved, "/home/u/.local/lib/veldra/savers/lake");
  EXPECT_EQ(removed,
            "mode:\t\tone\n"
            "selected:\t1\n"
            "programs:\t\t\t\t\t\t\t\t      \\\n"
            "\t\t\t\tmaze -root\t\t\t\t    \\n\\\n"
            "- GL: \t\t\t\tsuperquadrics -root\t\t    \\n\\\n"
            "  default-n: \"Qix (solid)\" qix -root -solid\t    \\n\n"
            "\n"
            "pointerHysteresis: 10\n");
  // The chosen saver itself removed: the daemon chooses again.
  EXPECT_NE(RemoveProgramsEntry(saved, "superquadrics").find("selected:\t-1\n"), std::string::npos);

  const std::string added = AddProgramsEntry(removed, ProgramsEntry("Lake", "/l"), {});
  EXPECT_NE(added.find("selected:\t1\n"), std::string::npos);
  EXPECT_EQ(ProgramsCommands(added), (std::vector<std::string>{"maze", "superquadrics", "qix", "/l"}));
  EXPECT_EQ(RemoveProgramsEntry(added, "/l"), removed);
}

TEST(SaverNameTest, SceneFileNamesGiveSafeNames) {
  EXPECT_EQ(SaverNameFromScene("/x/Lake at Dusk.scn"), "lake-at-dusk");
  EXPECT_EQ(SaverNameFromScene("/x/My.Lake.scr"), "my-lake");
  EXPECT_EQ(SaverNameFromScene("/x/..scn"), "");
  EXPECT_EQ(SaverNameFromScene("/x/\xC3\xA9t\xC3\xA9"), "t");
  for (const char* name : {"veldra-lake", "a", "Lake_2.0+x"}) EXPECT_TRUE(IsSafeSaverName(name)) << name;
}

}  // namespace
}  // namespace veldra
