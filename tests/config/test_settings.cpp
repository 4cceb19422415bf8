// The per-program settings file: where it lives, how its values read, and
// how a write keeps everything else in the file.
#include <grp.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "config/uSettings.h"
#include "core/uBadInput.h"
#include "package/fixtures.h"

namespace veldra {
namespace {

namespace fs = std::filesystem;

class SettingsTest : public ::testing::Test {
 protected:
  SettingsTest() : dir(Folder.Path()), path(dir + "/Lake.ini") {}

  void Write(const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
  std::string Read() const {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  testsupport::TTempFolder Folder{"veldra-settings-"};
  std::string dir;
  std::string path;
};

TEST(SettingsPath, BesideTheProgramNamedAfterIt) {
  struct TCase {
    const char* Program;
    const char* Expected;
  };
  const TCase cases[] = {
      {"C:\\Scenes\\Lake.scr", "C:\\Scenes\\Lake.ini"},
      {"C:\\Scenes\\Lake.night.scr", "C:\\Scenes\\Lake.night.ini"},
      // No dot: the whole name, so programs without an extension in one
      // folder do not share one ".ini".
      {"C:\\Scenes\\Lake", "C:\\Scenes\\Lake.ini"},
      {"C:\\My.Scenes\\Lake", "C:\\My.Scenes\\Lake.ini"},
      {"/usr/libexec/xscreensaver/veldra-lake", "/usr/libexec/xscreensaver/veldra-lake.ini"},
      {"/home/ann/.hidden", "/home/ann/.hidden.ini"},  // a leading dot starts no extension
      {"C:\\Windows\\Scene.EXE", "C:\\Windows\\Scene.ini"},
      {"/home/ann/savers/Lake.scr", "/home/ann/savers/Lake.ini"},
      {"Lake.scr", "Lake.ini"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SettingsFilesFor(c.Program, TSettingsRule::BesideProgram, nullptr), (TSettingsFiles{c.Expected, ""}))
        << c.Program;
}

TEST(SettingsPath, PerUserInTheConfigurationFolderWithTheProgramsFileAsFallBack) {
  struct TCase {
    std::map<std::string, std::string> Env;
    const char* Program;
    TSettingsFiles Expected;
  };
  const TCase cases[] = {
      {{{"XDG_CONFIG_HOME", "/home/ann/cfg"}, {"HOME", "/home/ann"}},
       "/usr/libexec/xscreensaver/veldra-lake",
       {"/home/ann/cfg/veldra/veldra-lake.ini", "/usr/libexec/xscreensaver/veldra-lake.ini"}},
      {{{"HOME", "/home/ann"}}, "/opt/Lake.scr", {"/home/ann/.config/veldra/Lake.ini", "/opt/Lake.ini"}},
      // A relative or empty XDG_CONFIG_HOME is not used.
      {{{"XDG_CONFIG_HOME", "cfg"}, {"HOME", "/home/ann"}},
       "/opt/Lake.scr",
       {"/home/ann/.config/veldra/Lake.ini", "/opt/Lake.ini"}},
      {{{"XDG_CONFIG_HOME", ""}, {"HOME", "/"}}, "/opt/Lake.scr", {"/.config/veldra/Lake.ini", "/opt/Lake.ini"}},
      // Nowhere of the user's own: the file beside the program alone.
      {{}, "/opt/Lake.scr", {"/opt/Lake.ini", ""}},
      {{{"HOME", "relative"}}, "/opt/Lake.scr", {"/opt/Lake.ini", ""}},
  };
  for (const auto& c : cases) {
    const auto env = [&](const std::string& name) -> std::optional<std::string> {
      const auto it = c.Env.find(name);
      return it == c.Env.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
    EXPECT_EQ(SettingsFilesFor(c.Program, TSettingsRule::PerUser, env), c.Expected) << c.Program;
  }
}

TEST(SettingsPath, OverridesChangeOnlyTheirOwnKeys) {
  const TSettings file{45, false, true, false, true};
  EXPECT_EQ(ApplyOverrides(file, {}), file);
  TSettingsOverrides all;
  all.Speed = 200;
  all.Stretch = true;
  all.Proportional = false;
  all.Sound = true;
  all.Music = false;
  EXPECT_EQ(ApplyOverrides(file, all), (TSettings{200, true, false, true, false}));
  TSettingsOverrides music;
  music.Music = false;
  EXPECT_EQ(ApplyOverrides(file, music), (TSettings{45, false, true, false, false}));
}

TEST_F(SettingsTest, NoFileGivesTheDefaultsAndTheGivenMusicDefault) {
  for (bool music : {false, true}) {
    const TSettings s = ReadSettings(path, music);
    EXPECT_EQ(s.Speed, 100);
    EXPECT_TRUE(s.Stretch);
    EXPECT_FALSE(s.Proportional);
    EXPECT_TRUE(s.Sound);
    EXPECT_EQ(s.Music, music);
  }
  Write("[Other]\r\nSpeed=20\r\n");  // a file without the section reads the same
  EXPECT_EQ(ReadSettings(path, false), (TSettings{100, true, false, true, false}));
}

TEST_F(SettingsTest, ValueSyntax) {
  struct TCase {
    const char* Lines;
    TSettings Expected;
  };
  const TCase cases[] = {
      {"Speed=0x64", {100, true, false, true, false}},
      {"Speed=fast", {100, true, false, true, false}},
      {"Speed=250", {250, true, false, true, false}},
      {"Speed=$1E", {30, true, false, true, false}},
      {"Speed=-5", {-5, true, false, true, false}},  // used as read
      {"Speed=\"45\"", {45, true, false, true, false}},
      {"Sound=2", {100, true, false, true, false}},
      {"Sound=0", {100, true, false, false, false}},
      {"Sound=yes", {100, true, false, true, false}},
      {"Stretch=no", {100, true, false, true, false}},
      {"Stretch=0\r\nProportional=1\r\nMusic=1", {100, false, true, true, true}},
      {"  speed = 60 \r\nSTRETCH=0", {60, false, false, true, false}},
  };
  for (const auto& c : cases) {
    Write(std::string("[Config]\r\n") + c.Lines + "\r\n");
    EXPECT_EQ(ReadSettings(path, false), c.Expected) << c.Lines;
  }
}

// A new file has this system's line ends: LF here (CR LF on Windows).
TEST_F(SettingsTest, WritingANewFileGivesTheFiveKeysInOrder) {
  WriteSettings(path, {240, false, true, true, false});
  EXPECT_EQ(Read(), "[Config]\nSpeed=240\nStretch=0\nProportional=1\nSound=1\nMusic=0\n");
  EXPECT_EQ(ReadSettings(path, true), (TSettings{240, false, true, true, false}));
  EXPECT_EQ(Names(), std::vector<std::string>{"Lake.ini"});  // no temporary file is left behind
}

// An existing file keeps its own line ends (CR LF here).
TEST_F(SettingsTest, WritingKeepsOtherSectionsAndKeys) {
  Write(
      "; written by hand\r\n"
      "[Before]\r\nSpeed=1\r\n"
      "[config]\r\nMusic=1\r\nExtra=keep me\r\nspeed=10\r\n"
      "\r\n"
      "[After]\r\nx=y\r\n");
  WriteSettings(path, {500, true, false, false, false});
  EXPECT_EQ(Read(),
            "; written by hand\r\n"
            "[Before]\r\nSpeed=1\r\n"
            "[config]\r\nMusic=0\r\nExtra=keep me\r\nSpeed=500\r\nStretch=1\r\nProportional=0\r\nSound=0\r\n"
            "\r\n"
            "[After]\r\nx=y\r\n");
  EXPECT_EQ(Names(), std::vector<std::string>{"Lake.ini"});
}

TEST_F(SettingsTest, ATemporaryFileLeftByACrashedRunDoesNotBlockWrites) {
  // A crashed earlier process with the same number left its temporary file behind.
  std::ofstream(path + ".tmp-" + std::to_string(::getpid()), std::ios::binary) << "half";
  WriteSettings(path, TSettings{});
  EXPECT_EQ(ReadSettings(path, false), TSettings{});
  EXPECT_EQ(Names(), std::vector<std::string>{"Lake.ini"});
}

TEST_F(SettingsTest, TheUsersFileIsReadFirstAndWrittenItsFolderMadeOnTheFirstWrite) {
  const test::TScopedEnv config("XDG_CONFIG_HOME", dir + "/config");
  const std::string program = dir + "/Lake.scr";
  const std::string user = dir + "/config/veldra/Lake.ini";
  EXPECT_EQ(SettingsPath(program), user);
  // The user has none yet: the file beside the program is read.
  Write("[Config]\r\nSpeed=20\r\n");
  EXPECT_EQ(SettingsReadPath(program), path);
  EXPECT_EQ(ReadSettings(SettingsReadPath(program), false).Speed, 20);
  // The first write makes the user's folders and file; from then on that is read.
  WriteSettings(SettingsPath(program), {240, true, false, true, true});
  EXPECT_EQ(SettingsReadPath(program), user);
  EXPECT_EQ(ReadSettings(SettingsReadPath(program), false).Speed, 240);
  EXPECT_EQ(Read(), "[Config]\r\nSpeed=20\r\n");  // the file beside the program is left alone
}

// A file that cannot be written is the system's failure, not bad input: a
// boundary that passes over bad input must never swallow it.
static_assert(!std::is_base_of_v<EBadInput, ESettingsWrite>);

TEST_F(SettingsTest, AFailedWriteNamesTheFile) {
  // A file stands where the folder would have to be made.
  Write("not a folder");
  const std::string blocked = path + "/Lake.ini";
  try {
    WriteSettings(blocked, TSettings{});
    ADD_FAILURE() << "no error";
  } catch (const ESettingsWrite& e) {
    EXPECT_EQ(std::string(e.what()), "Unable to write to " + blocked);
  }
  EXPECT_EQ(Read(), "not a folder");

  // A folder in the file's place cannot be replaced; nothing is left beside it.
  fs::remove(path);
  ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
  EXPECT_THROW(WriteSettings(path, TSettings{}), ESettingsWrite);
  EXPECT_EQ(Names(), std::vector<std::string>{"Lake.ini"});
  EXPECT_TRUE(fs::is_directory(path));
}

// Permissions do not stop root, and CI runs as root: there the checks run in a
// child process that has given up root for an ordinary user owning the folder.
template <typename Body>
void AsOrdinaryUser(const std::string& dir, Body body) {
  if (::geteuid() != 0) {
    body();
    return;
  }
  constexpr uid_t kNobody = 65534;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    ASSERT_EQ(::lchown(e.path().c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(::chown(dir.c_str(), kNobody, kNobody), 0);
  EXPECT_EXIT(
      {
        if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
            ::setresuid(kNobody, kNobody, kNobody) != 0)
          std::_Exit(2);
        body();
        std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(SettingsTest, AReadOnlyFolderRefusesTheWriteAndKeepsTheFile) {
  Write("[Config]\r\nSpeed=20\r\n");
  AsOrdinaryUser(dir, [&] {
    ASSERT_EQ(::chmod(dir.c_str(), 0500), 0);
    EXPECT_THROW(WriteSettings(path, {100, true, true, true, true}), ESettingsWrite);
    EXPECT_EQ(Read(), "[Config]\r\nSpeed=20\r\n");
  });
}

TEST_F(SettingsTest, AReadOnlyFileIsNotReplaced) {
  // The folder stays writable: only the file says no, and a profile write obeys it.
  Write("[Config]\r\nSpeed=20\r\n");
  AsOrdinaryUser(dir, [&] {
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    EXPECT_THROW(WriteSettings(path, {100, true, true, true, true}), ESettingsWrite);
    EXPECT_EQ(Read(), "[Config]\r\nSpeed=20\r\n");
    EXPECT_EQ(Names(), std::vector<std::string>{"Lake.ini"});
  });
}

TEST_F(SettingsTest, AnUnreadableFileIsNotReplaced) {
  Write("[Config]\r\nSpeed=20\r\n[Mine]\r\nk=v\r\n");
  AsOrdinaryUser(dir, [&] {
    ASSERT_EQ(::chmod(path.c_str(), 0200), 0);
    EXPECT_THROW(WriteSettings(path, TSettings{}), ESettingsWrite);
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    EXPECT_EQ(Read(), "[Config]\r\nSpeed=20\r\n[Mine]\r\nk=v\r\n");
  });
}

}  // namespace
}  // namespace veldra
