// The Linux player's command line: every way of asking for a mode, the
// environment a screen-saver manager sets, and the mistakes that must be
// refused rather than guessed at.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "app/uPlayerArgs.h"

namespace veldra {
namespace {

const std::string kPlayer = "/usr/bin/veldra-player";

TPlayerCommand Parse(const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {}) {
  return ParsePlayerArgs(args, kPlayer, [&](const std::string& name) -> std::optional<std::string> {
    auto it = env.find(name);
    if (it == env.end()) return std::nullopt;
    return it->second;
  });
}

struct TRunCase {
  std::vector<std::string> Args;
  std::string ProgramPath;
  std::vector<std::string> EntryArgs;
  std::optional<bool> ExeMode;
};

TEST(PlayerArgs, WindowFullScreenAndScreenSaverWords) {
  const TRunCase cases[] = {
      // No argument plays the player's own package in a window.
      {{}, kPlayer, {"/S"}, true},
      {{"Lake.scr"}, "Lake.scr", {"/S"}, true},
      {{"Lake.scr", "--fullscreen"}, "Lake.scr", {"/S"}, false},
      {{"-fullscreen", "Lake.scr"}, "Lake.scr", {"/S"}, false},
      // The words go to the entry as they are, the extension then decides
      // between full screen and window as it does on the system.
      {{"Lake.scr", "/s"}, "Lake.scr", {"/s"}, std::nullopt},
      {{"/S", "Lake.exe"}, "Lake.exe", {"/S"}, std::nullopt},
      {{"/c:4711", "Lake.scr"}, "Lake.scr", {"/c:4711"}, std::nullopt},
      {{"Lake.scr", "c"}, "Lake.scr", {"c"}, std::nullopt},
      {{"/x"}, kPlayer, {"/x"}, std::nullopt},
      // Preview and password change take the next argument as their window,
      // even one that looks like a scene, just as the system passes it.
      {{"/p", "4711", "Lake.scr"}, "Lake.scr", {"/p", "4711"}, std::nullopt},
      {{"Lake.scr", "-a", "12"}, "Lake.scr", {"-a", "12"}, std::nullopt},
      {{"Lake.scr", "/p"}, "Lake.scr", {"/p"}, std::nullopt},
      // A path from the root is a scene, not a word; "--" ends the options.
      {{"/home/me/Lake.scr"}, "/home/me/Lake.scr", {"/S"}, true},
      {{"--", "-odd.scr"}, "-odd.scr", {"/S"}, true},
      {{"--", "/s"}, "/s", {"/S"}, true},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(::testing::PrintToString(tc.Args));
    const TPlayerCommand c = Parse(tc.Args);
    EXPECT_EQ(c.Action, TPlayerAction::Entry) << c.Error;
    EXPECT_EQ(c.ProgramPath, tc.ProgramPath);
    EXPECT_EQ(c.EntryArgs, tc.EntryArgs);
    EXPECT_EQ(c.ExeMode, tc.ExeMode);
  }
}

struct THackCase {
  std::vector<std::string> Args;
  std::map<std::string, std::string> Env;
  bool Root;
  TWindowHandle Window;
};

TEST(PlayerArgs, HackModeFromOptionsAndEnvironment) {
  const THackCase cases[] = {
      {{"Lake.scr", "--root"}, {}, true, 0},
      {{"-root", "Lake.scr"}, {}, true, 0},
      {{"Lake.scr", "--window-id", "4711"}, {}, false, 4711},
      {{"-window-id", "0x2a00007", "Lake.scr"}, {}, false, 0x2a00007},
      // The manager's window stands in for the root window, and alone is enough.
      {{"Lake.scr", "-root"}, {{"XSCREENSAVER_WINDOW", "0x400001"}}, false, 0x400001},
      {{"Lake.scr"}, {{"XSCREENSAVER_WINDOW", "77"}}, false, 77},
      // An explicit id wins over the environment.
      {{"Lake.scr", "--window-id", "5"}, {{"XSCREENSAVER_WINDOW", "77"}}, false, 5},
      // A value that is no window id is ignored.
      {{"Lake.scr", "--root"}, {{"XSCREENSAVER_WINDOW", "junk"}}, true, 0},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(::testing::PrintToString(tc.Args));
    const TPlayerCommand c = Parse(tc.Args, tc.Env);
    ASSERT_EQ(c.Action, TPlayerAction::Hack) << c.Error;
    EXPECT_EQ(c.ProgramPath, "Lake.scr");
    EXPECT_EQ(c.HackRoot, tc.Root);
    EXPECT_EQ(c.HackWindow, tc.Window);
    EXPECT_TRUE(c.EntryArgs.empty());
  }
}

TEST(PlayerArgs, EnvironmentIgnoredWhenAModeIsAskedFor) {
  const std::map<std::string, std::string> env = {{"XSCREENSAVER_WINDOW", "77"}};
  EXPECT_EQ(Parse({"Lake.scr", "--fullscreen"}, env).Action, TPlayerAction::Entry);
  EXPECT_EQ(Parse({"Lake.scr", "/c"}, env).Action, TPlayerAction::Entry);
  EXPECT_EQ(Parse({"Lake.scr"}, {{"XSCREENSAVER_WINDOW", "junk"}}).Action, TPlayerAction::Entry);
}

TEST(PlayerArgs, HelpVersionFpsVerboseAndStats) {
  EXPECT_EQ(Parse({"--help"}).Action, TPlayerAction::Help);
  EXPECT_EQ(Parse({"Lake.scr", "-version"}).Action, TPlayerAction::Version);
  // Help wins over a mistake in the rest of the line's modes.
  EXPECT_EQ(Parse({"--root", "/s", "--help"}).Action, TPlayerAction::Help);
  const TPlayerCommand c = Parse({"Lake.scr", "--fps", "--stats", "out.txt"});
  EXPECT_EQ(c.Action, TPlayerAction::Entry);
  EXPECT_TRUE(c.ShowFps);
  EXPECT_EQ(c.StatsFile, "out.txt");
  EXPECT_FALSE(c.Verbose);
  EXPECT_FALSE(Parse({"Lake.scr"}).ShowFps);
  // Reports are asked for in every mode, the hack's included.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"Lake.scr", "--verbose"}, {"-verbose", "Lake.scr", "/s"}, {"Lake.scr", "--root", "--verbose"}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const TPlayerCommand v = Parse(args);
    EXPECT_NE(v.Action, TPlayerAction::Error) << v.Error;
    EXPECT_TRUE(v.Verbose);
  }
  // The usage names the program it is given, and every option.
  const std::string usage = PlayerUsage("veldra-lake");
  EXPECT_EQ(usage.rfind("usage: veldra-lake [SCENE]", 0), 0u) << usage;
  for (const char* option : {"--verbose", "--speed PCT", "--fit stretch|proportional|center", "--no-sound",
                             "--no-music", "--fps", "--root", "--window-id ID"})
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  EXPECT_EQ(usage.find("veldra-player"), std::string::npos);
}

TEST(PlayerArgs, SettingsOptionsSetOnlyTheirOwnKeys) {
  struct TCase {
    std::vector<std::string> Args;
    TSettingsOverrides Expected;
  };
  const auto with = [](auto set) {
    TSettingsOverrides o;
    set(o);
    return o;
  };
  const TCase cases[] = {
      {{"Lake.scr"}, {}},  // defaults add nothing
      {{"Lake.scr", "--speed", "480"}, with([](auto& o) { o.Speed = 480; })},
      {{"Lake.scr", "-speed=10"}, with([](auto& o) { o.Speed = 10; })},
      // The daemon's slider sends any percent; the nearest step of the table is taken.
      {{"Lake.scr", "--speed", "33"}, with([](auto& o) { o.Speed = 30; })},
      {{"Lake.scr", "--speed", "47"}, with([](auto& o) { o.Speed = 45; })},
      {{"Lake.scr", "--speed", "300"}, with([](auto& o) { o.Speed = 240; })},
      {{"Lake.scr", "--speed", "420"}, with([](auto& o) { o.Speed = 360; })},
      {{"Lake.scr", "--speed", "499"}, with([](auto& o) { o.Speed = 500; })},
      {{"Lake.scr", "--fit", "stretch"}, with([](auto& o) { o.Stretch = true, o.Proportional = false; })},
      {{"Lake.scr", "--fit=proportional"}, with([](auto& o) { o.Stretch = true, o.Proportional = true; })},
      {{"Lake.scr", "--fit", "center"}, with([](auto& o) { o.Stretch = false; })},
      {{"Lake.scr", "--no-sound"}, with([](auto& o) { o.Sound = false; })},
      {{"--no-music", "Lake.scr", "--root"}, with([](auto& o) { o.Music = false; })},
      {{"Lake.scr", "--sound", "--music"}, with([](auto& o) { o.Sound = true, o.Music = true; })},
      {{"Lake.scr", "--sound", "--no-sound"}, with([](auto& o) { o.Sound = false; })},
      {{"Lake.scr", "/s", "--speed", "45", "--no-sound", "--no-music"},
       with([](auto& o) { o.Speed = 45, o.Sound = false, o.Music = false; })},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(::testing::PrintToString(tc.Args));
    const TPlayerCommand c = Parse(tc.Args);
    ASSERT_NE(c.Action, TPlayerAction::Error) << c.Error;
    EXPECT_TRUE(c.Settings == tc.Expected);
    EXPECT_TRUE(c.Ignored.empty());
  }
  EXPECT_TRUE(Parse({"Lake.scr", "--dump-settings"}).DumpSettings);
}

// A manager's settings program may pass what we do not know: a hack reports
// it and draws on; every other mode refuses, as a person typed it.
TEST(PlayerArgs, AHackGoesOnWithoutWhatItDoesNotKnow) {
  struct TCase {
    std::vector<std::string> Extra;
    std::vector<std::string> Ignored;
  };
  const TCase cases[] = {
      {{"--bogus"}, {"unknown option --bogus"}},
      {{"-delay", "10000"}, {"unknown option -delay 10000"}},  // a number goes with the option
      {{"--mode=3"}, {"unknown option --mode=3"}},
      {{"--speed", "501"}, {"--speed needs a percent from 10 to 500, not '501'"}},
      {{"--speed", "9"}, {"--speed needs a percent from 10 to 500, not '9'"}},
      {{"--speed", "fast"}, {"--speed needs a percent from 10 to 500, not 'fast'"}},
      {{"--speed"}, {"--speed needs a percent from 10 to 500"}},
      {{"--fit", "wide"}, {"--fit needs stretch, proportional or center, not 'wide'"}},
      {{"--bogus", "--no-music"}, {"unknown option --bogus"}},
      {{"--no-sound=1"}, {"--no-sound takes no value, not '1'"}},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(::testing::PrintToString(tc.Extra));
    std::vector<std::string> hack = {"Lake.scr", "--root"};
    hack.insert(hack.end(), tc.Extra.begin(), tc.Extra.end());
    const TPlayerCommand c = Parse(hack);
    ASSERT_EQ(c.Action, TPlayerAction::Hack) << c.Error;
    EXPECT_EQ(c.ProgramPath, "Lake.scr");
    EXPECT_EQ(c.Ignored, tc.Ignored);
    EXPECT_EQ(c.Settings.Speed, std::nullopt);  // a bad value changes nothing
    // The manager's window in the environment makes a hack just the same.
    std::vector<std::string> byEnv = {"Lake.scr"};
    byEnv.insert(byEnv.end(), tc.Extra.begin(), tc.Extra.end());
    EXPECT_EQ(Parse(byEnv, {{"XSCREENSAVER_WINDOW", "0x400001"}}).Ignored, tc.Ignored);
    for (const char* mode : {"--fullscreen", "/s", "/c"}) {
      std::vector<std::string> other = {"Lake.scr", mode};
      other.insert(other.end(), tc.Extra.begin(), tc.Extra.end());
      const TPlayerCommand refused = Parse(other);
      EXPECT_EQ(refused.Action, TPlayerAction::Error) << mode;
      EXPECT_EQ(refused.Error, tc.Ignored.front()) << mode;
    }
  }
  // Only a number is taken for an unknown option's value; a second name is a second scene.
  EXPECT_EQ(Parse({"Lake.scr", "--root", "--bogus", "Other.scr"}).Action, TPlayerAction::Error);
}

TEST(PlayerArgs, MistakesAreRefused) {
  const std::vector<std::vector<std::string>> cases = {
      {"Lake.scr", "Other.scr"},             // two scenes
      {"--bogus"},                           // unknown option
      {"--window-id"},                       // id missing
      {"--window-id", "0"},                  // no window is 0
      {"--window-id", "12ab"},               // not a number
      {"--window-id", "0x100000000"},        // wider than an X11 id
      {"--window-id", "99999999999999999"},  // would overflow
      {"--stats"},                           // file missing
      {"/s", "/c"},                          // two words
      {"--root", "/s"},                      // hack and a word
      {"--window-id", "5", "--fullscreen"},  // hack and full screen
      {"--fullscreen", "/p", "5"},           // full screen and a word
      {""},                                  // empty argument
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const TPlayerCommand c = Parse(args);
    EXPECT_EQ(c.Action, TPlayerAction::Error);
    EXPECT_FALSE(c.Error.empty());
  }
}

// A window id that is wrong is refused even for a hack, and named with its value.
TEST(PlayerArgs, AWrongWindowIdEndsEveryMode) {
  const TPlayerCommand c = Parse({"Lake.scr", "--window-id", "12ab"}, {{"XSCREENSAVER_WINDOW", "77"}});
  EXPECT_EQ(c.Action, TPlayerAction::Error);
  EXPECT_EQ(c.Error, "--window-id needs a window id (decimal or 0x hex), not '12ab'");
  EXPECT_EQ(Parse({"--window-id"}).Error, "--window-id needs a window id (decimal or 0x hex)");
  EXPECT_EQ(Parse({"/s", "--config"}).Error, "only one screen-saver word may be given: --config");
}

// The synopsis names only what the table reads or documents, and the usage
// lists every documented option of it.
TEST(PlayerArgs, SynopsisAndUsageFollowTheTable) {
  const TOptionTable table = PlayerOptionTable();
  std::set<std::string> known;
  for (const TOption& o : table.Options) {
    known.insert(o.Names.begin(), o.Names.end());
    known.insert(o.Also.begin(), o.Also.end());
  }
  for (const std::string& form : PlayerSynopsis())
    for (const std::string& word : SynopsisOptionWords(form)) EXPECT_EQ(known.count(word), 1u) << word;
  const std::string usage = PlayerUsage();
  for (const TOption& o : table.Options)
    EXPECT_EQ(usage.find(OptionLabel(o)) != std::string::npos, !o.Hidden) << OptionLabel(o);
  EXPECT_EQ(PlayerSettingsOptionNames(), "--speed, --fit, --sound, --no-sound, --music and --no-music");
}

// --speed and --fit are the same options in `veldra render`, made here.
TEST(PlayerArgs, FitAndSpeedAreSharedDefinitions) {
  EXPECT_EQ(FitModeWords(), (std::vector<std::string>{"stretch", "proportional", "center"}));
  EXPECT_EQ(ParseFitMode("proportional"), TFitMode::Proportional);
  EXPECT_EQ(ParseFitMode("center"), TFitMode::Center);
  EXPECT_EQ(ParseFitMode("320x240"), std::nullopt);
  const TOption speed = SpeedOption(0, 100000, "help", [](int64_t) {});
  EXPECT_EQ(speed.Names, std::vector<std::string>{"--speed"});
  EXPECT_EQ(speed.Arg, "PCT");
  EXPECT_EQ(speed.Need, "a percent from 0 to 100000");
}

TEST(PlayerArgs, WindowIdForms) {
  EXPECT_EQ(ParseWindowId("4294967295"), TWindowHandle{4294967295});  // 2^32 - 1, the widest id
  EXPECT_EQ(ParseWindowId("0XfF"), TWindowHandle{255});
  EXPECT_EQ(ParseWindowId("0x"), std::nullopt);
  EXPECT_EQ(ParseWindowId("-5"), std::nullopt);
  EXPECT_EQ(ParseWindowId(""), std::nullopt);
}

TEST(PlayerArgs, PreviewSizeAndHackFolder) {
  EXPECT_TRUE(IsPreviewSized(320, 240));
  EXPECT_TRUE(IsPreviewSized(639, 1080));
  EXPECT_TRUE(IsPreviewSized(1920, 479));
  EXPECT_FALSE(IsPreviewSized(640, 480));
  // Two hacks of one scene, or a hack beside a saver (folder Lake.scr/), never share a folder.
  EXPECT_EQ(HackPackageFolder("/tmp/veldra-1000/", 42, "/home/me/Lake.scr"), "/tmp/veldra-1000/hack-42-Lake.scr/");
  EXPECT_NE(HackPackageFolder("/t/", 42, "Lake.scr"), HackPackageFolder("/t/", 43, "Lake.scr"));
}

}  // namespace
}  // namespace veldra
