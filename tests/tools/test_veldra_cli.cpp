// End-to-end tests of the `veldra` tool: it is run as a program on packages
// built by the writers, and its output is checked field by field.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/uJpegCodec.h"
#include "package/file_size_limit.h"
#include "package/uProjectExtractor.h"
#include "package/uProjectWriter.h"
#include "platform/uFileSys.h"
#include "tools/tool_runner.h"
#include "uToolArgs.h"

namespace veldra {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::vector<uint8_t> Jpeg(int w, int h) {
  TBitmap32 b(w, h);
  b.Clear(0xFF336699);
  // A solid picture at quality 80. Info reports only its width and height.
  return EncodeJpeg(b, 80);
}

// A scene with a bit of everything: a Windows-1252 title, a 4x2 area map with
// two wave areas and a stray code, snow without opacity, two sounds, two
// objects and build settings; the package sits behind a fake player.
std::vector<uint8_t> FullScene() {
  TProjectFileData d;
  d.Title = "Caf\xE9 at night";  // é in Windows-1252
  d.Description = "Two lines\r\nof text";
  d.ThumbnailJpeg = Jpeg(2, 1);
  d.PictureJpeg = Jpeg(4, 2);
  // 4x2 map: 3 pixels of code 1, 1 pixel of code 7 (no wave), 4 pixels of code 3.
  d.AreaMapData = {4, 2, 31, 17, 43};
  // Only wave 2 is changed. Wave 7 keeps the defaults that info is checked against.
  d.Waves[2].Amplitude = 9;
  d.Waves[2].Reflection = 1;
  // Opacity is 0 here, and info reports 9 for it.
  d.Weather = {1, 250, 4, 0, 0, 0};
  d.Sounds[0] = {"C:\\Sounds\\bell.WAV", 1, 5, 30};
  d.Sounds[1] = {"C:\\Sounds\\wind.wav", 0, 0, 0};
  // Obj0 has Motion twice, the second in lower case, and info keeps the first. Spaces around
  // "Opacity = 5" are trimmed. GIF and IMG objects read back as TGifObject and TImgObject.
  d.ObjectsText =
      "[Obj0]\r\nObjType=GIF\r\nFilename=C:\\Pics\\bird.gif\r\nMotion=3\r\nmotion=9\r\n\r\n"
      "[Obj1]\r\nObjType=IMG\r\nFilename=boat\r\nOpacity = 5\r\n";
  // The scr file name is quoted because it holds a space, and it reads back whole as ScrFileName.
  // Empty fields read back as "" and 0 as false.
  d.BuildSettingsText =
      "[BuildScr],\"Filename=C:\\My Savers\\Lake.scr\",MusicFile=,Music=1,Sound=0,,"
      "[BuildExe],Filename=,MusicFile=,Music=0,Sound=0,";
  const auto project = WriteProjectFile(d);
  // 5000 bytes of 0xCC come before the package, so info must find the package behind them.
  std::vector<uint8_t> bytes(5000, 0xCC);  // stands in for the player program
  // Six entries are written, and info lists seven, with QVHeader.dat first. So obj0.gif is entry 2
  // (3 bytes) and the empty sound1.wav is entry 5.
  const auto pkg = WritePackage({{"QVTemp.qvp", project},
                                 {"obj0.gif", {1, 2, 3}},
                                 {"obj1", {4}},
                                 {"sound0.WAV", {5, 6}},
                                 {"sound1.wav", {}},
                                 {"music.mid", {7, 8, 9}}},
                                true, "C:\\Music\\theme.mid", true);
  bytes.insert(bytes.end(), pkg.begin(), pkg.end());
  return bytes;
}

TEST_F(TToolTest, InfoJsonShowsEveryFieldOfTheScene) {
  WriteFile(Path("Lake.scr"), FullScene());
  const TRun r = RunTool("info " + Path("Lake.scr") + " --json");
  ASSERT_EQ(r.ExitCode, 0) << r.Out;
  const json j = json::parse(r.Out);

  ASSERT_EQ(j["entries"].size(), 7u);
  EXPECT_EQ(j["entries"][0]["name"], "QVHeader.dat");
  EXPECT_EQ(j["entries"][2]["name"], "obj0.gif");
  EXPECT_EQ(j["entries"][2]["size"], 3);
  EXPECT_EQ(j["entries"][5]["size"], 0);
  EXPECT_EQ(j["music"]["flag"], true);
  EXPECT_EQ(j["music"]["file"], "C:\\Music\\theme.mid");
  EXPECT_EQ(j["loaded"], true);
  EXPECT_EQ(j["title"], "Caf\xC3\xA9 at night");
  EXPECT_EQ(j["description"], "Two lines\r\nof text");
  EXPECT_EQ(j["picture"], json({{"width", 4}, {"height", 2}}));
  EXPECT_EQ(j["thumbnail"], json({{"width", 2}, {"height", 1}}));
  EXPECT_EQ(j["areaMap"]["width"], 4);
  // Areas 1 to 6 are always listed. The 3 pixels of code 1 and the 4 of code 3 are counted. The
  // single pixel of code 7 counts toward no area.
  EXPECT_EQ(j["areaMap"]["areas"], json({{"1", 3}, {"2", 0}, {"3", 4}, {"4", 0}, {"5", 0}, {"6", 0}}));
  ASSERT_EQ(j["waves"].size(), 8u);
  EXPECT_EQ(j["waves"][2]["Amplitude"], 9);
  EXPECT_EQ(j["waves"][2]["Reflection"], 1);
  EXPECT_EQ(j["waves"][7], json({{"Amplitude", 6},
                                 {"WaveCount", 17},
                                 {"Speed", 15},
                                 {"Direction", 1},
                                 {"Horizontal", 0},
                                 {"Vertical", 1},
                                 {"Perspective", 1},
                                 {"Period", 360},
                                 {"Jitter", 0},
                                 {"Reflection", 0}}));
  EXPECT_EQ(j["weather"], json({{"Kind", 1},
                                {"Count", 250},
                                {"Speed", 4},
                                {"Angle", 0},
                                {"Length", 0},
                                {"Opacity", 9}}));  // snow without opacity gets 9
  EXPECT_EQ(j["soundCount"], 2);
  EXPECT_EQ(j["sounds"][0]["FileName"], "C:\\Sounds\\bell.WAV");
  EXPECT_EQ(j["sounds"][0]["PackageFile"], "sound0.WAV");
  EXPECT_EQ(j["sounds"][0]["PlayMode"], 1);
  EXPECT_EQ(j["sounds"][0]["Interval"], 5);
  EXPECT_EQ(j["sounds"][0]["MaxInterval"], 30);
  ASSERT_EQ(j["objects"].size(), 2u);
  EXPECT_EQ(j["objects"][0]["class"], "TGifObject");
  EXPECT_EQ(j["objects"][0]["packageFile"], "obj0.gif");
  EXPECT_EQ(j["objects"][0]["keys"]["Motion"], "3");  // the first occurrence counts
  EXPECT_EQ(j["objects"][1]["class"], "TImgObject");
  EXPECT_EQ(j["objects"][1]["packageFile"], "obj1");
  EXPECT_EQ(j["objects"][1]["keys"]["Opacity"], "5");
  EXPECT_EQ(j["extraInfo"]["ScrFileName"], "C:\\My Savers\\Lake.scr");
  EXPECT_EQ(j["extraInfo"]["ScrMusic"], true);
  EXPECT_EQ(j["extraInfo"]["ScrSound"], false);
  EXPECT_EQ(j["extraInfo"]["ExeSound"], false);
  EXPECT_EQ(j["extraInfo"]["ExeFileName"], "");
}

TEST_F(TToolTest, InfoOfTheDemoSceneLoadsAndHasWater) {
  const TRun r = RunTool(std::string("info ") + VELDRA_DEMO_SCENE + " --json");
  ASSERT_EQ(r.ExitCode, 0) << r.Out;
  const json j = json::parse(r.Out);
  EXPECT_EQ(j["loaded"], true);
  EXPECT_GT(j["picture"]["width"].get<int>(), 0);
  EXPECT_EQ(j["areaMap"]["width"], j["picture"]["width"]);
  EXPECT_GT(j["areaMap"]["areas"]["1"].get<int>(), 0);
  EXPECT_EQ(j["soundCount"], 2);  // the lapping loop and the bird's call
  EXPECT_EQ(j["music"]["flag"], true);
  const TRun text = RunTool(std::string("info ") + VELDRA_DEMO_SCENE);
  ASSERT_EQ(text.ExitCode, 0);
  EXPECT_NE(text.Out.find("Loaded:      yes"), std::string::npos) << text.Out;
}

TEST_F(TToolTest, InfoOfAFileWithoutPackageFails) {
  // 3000 bytes with no package marker give exit code 1. A missing file does the same.
  WriteFile(Path("plain.bin"), std::vector<uint8_t>(3000, 1));
  const TRun r = RunTool("info " + Path("plain.bin"));
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_NE(r.Out.find("no scene package"), std::string::npos) << r.Out;
  EXPECT_EQ(RunTool("info " + Path("missing.scr")).ExitCode, 1);
}

TEST_F(TToolTest, InfoLeavesNoScratchFilesBehind) {
  WriteFile(Path("Lake.scr"), FullScene());
  ASSERT_EQ(::mkdir(Path("tmp").c_str(), 0700), 0);
  // The tool gets a temporary folder of its own, so other tests running at the same time do not count.
  const TRun r = RunTool("info " + Path("Lake.scr"), "TMPDIR=" + Path("tmp"));
  ASSERT_EQ(r.ExitCode, 0) << r.Out;
  // The tool's scratch folder is veldra-<effective uid> under TMPDIR. It must exist and be empty
  // after the run.
  const std::string scratch = Path("tmp") + "/veldra-" + std::to_string(::geteuid());
  ASSERT_TRUE(fs::is_directory(scratch));
  EXPECT_TRUE(fs::is_empty(scratch));
}

TEST_F(TToolTest, ExtractWritesOnlyInsideTheFolder) {
  // Res2 climbs out with backslashes and Res3 is "..". Extraction keeps every entry inside out:
  // evil.txt under its last name part, and the ".." entry as entry3.
  const std::string header =
      "[Header]\r\nResCount=4\r\nRes0=QVHeader.dat\r\nRes1=QVTemp.qvp\r\nRes2=..\\..\\evil.txt\r\nRes3=..\r\n";
  WriteFile(Path("odd.scn"),
            WritePackageBytes({std::vector<uint8_t>(header.begin(), header.end()), {'p'}, {'e', 'v'}, {'x'}}));
  const TRun r = RunTool("extract " + Path("odd.scn") + " " + Path("out"));
  ASSERT_EQ(r.ExitCode, 0) << r.Out;
  EXPECT_TRUE(fs::exists(Path("out/QVHeader.dat")));
  EXPECT_EQ(fs::file_size(Path("out/QVTemp.qvp")), 1u);
  EXPECT_EQ(fs::file_size(Path("out/evil.txt")), 2u);
  EXPECT_EQ(fs::file_size(Path("out/entry3")), 1u);
  EXPECT_FALSE(fs::exists(Path("evil.txt")));
  EXPECT_NE(r.Out.find(Path("out/evil.txt")), std::string::npos);
}

// An output folder that names a file: both commands say so and touch nothing.
TEST_F(TToolTest, ExtractAndRenderRefuseAnOutputFolderThatIsAFile) {
  WriteFile(Path("Lake.scr"), FullScene());
  WriteFile(Path("taken"), {'x'});
  for (const std::string& args : {"extract " + Path("Lake.scr") + " " + Path("taken"),
                                  "render " + Path("Lake.scr") + " --frames 0 --out-dir " + Path("taken")}) {
    const TRun r = RunTool(args);
    EXPECT_EQ(r.ExitCode, 1) << args;
    // Both commands report the path they could not make as a folder.
    EXPECT_NE(r.Out.find("cannot make " + Path("taken")), std::string::npos) << r.Out;
  }
  EXPECT_EQ(fs::file_size(Path("taken")), 1u);
}

// A disk that fills up during an extraction: the entry that did not fit is
// named, nothing of it is left, and the exit code says the run failed.
TEST_F(TToolTest, ExtractReportsAnEntryThatCannotBeWritten) {
  // One entry of 200 KiB and one of a single byte are written under a 64 KiB file size limit.
  const std::string header = "[Header]\r\nResCount=3\r\nRes0=QVHeader.dat\r\nRes1=big.bin\r\nRes2=small.bin\r\n";
  WriteFile(Path("big.scn"),
            WritePackageBytes(
                {std::vector<uint8_t>(header.begin(), header.end()), std::vector<uint8_t>(200 * 1024, 7), {'s'}}));
  TRun r;
  {
    const test::TFileSizeLimit limit(64 * 1024);
    r = RunTool("extract " + Path("big.scn") + " " + Path("out"));
  }
  EXPECT_EQ(r.ExitCode, 1) << r.Out;
  // The run goes on past the failed entry: big.bin is named with the system's error and removed,
  // and small.bin is still written.
  EXPECT_NE(r.Out.find("veldra: cannot write " + Path("out/big.bin") + ": File too large"), std::string::npos) << r.Out;
  EXPECT_NE(r.Out.find(Path("out/small.bin") + "\n"), std::string::npos) << r.Out;
  EXPECT_FALSE(fs::exists(Path("out/big.bin")));
  EXPECT_EQ(fs::file_size(Path("out/small.bin")), 1u);
}

TEST_F(TToolTest, PackRefusesMoreObjectsThanThePlayerKeeps) {
  fs::create_directory(Path("scene"));
  TBitmap32 picture(2, 2);
  picture.Clear(0xFF000000);
  WriteFile(Path("scene/pic.jpg"), EncodeJpeg(picture, 80));
  std::string ini = "[Scene]\nPicture=pic.jpg\n";
  // 300 object sections are 44 over the 256 the player keeps. Pack fails with exit code 1 and
  // writes no file.
  for (int i = 0; i < 300; ++i) ini += "[Obj" + std::to_string(i) + "]\nObjType=IMG\n";
  WriteFile(Path("scene/scene.ini"), std::vector<uint8_t>(ini.begin(), ini.end()));
  const TRun r = RunTool("pack " + Path("scene") + " -o " + Path("x.scn"));
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_EQ(r.Out, "veldra: scene.ini: 300 objects, but the player keeps at most 256\n");
  EXPECT_FALSE(fs::exists(Path("x.scn")));
}

TEST_F(TToolTest, HelpAndUsageErrors) {
  for (const char* args : {"--help", "info --help", "extract --help", "pack --help", "render --help", "install --help",
                           "uninstall -h", "studio --help"}) {
    // Every help request exits with 0 and prints a usage text.
    const TRun r = RunTool(args);
    EXPECT_EQ(r.ExitCode, 0) << args;
    EXPECT_NE(r.Out.find("Usage: veldra"), std::string::npos) << args;
  }
  // An empty line, an unknown command, or a wrong count of arguments exits with 2.
  for (const char* args : {"", "frobnicate", "info", "extract onlyone", "pack dir", "info a b", "studio a b"})
    EXPECT_EQ(RunTool(args).ExitCode, 2) << args;
}

std::vector<std::string> Words(const std::string& text) {
  // Splits on whitespace. An empty line gives no words, so the case "" adds no options.
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// render's --fit takes the player's words and --screen the size to fit to;
// the older --fit WxH and --proportional mean --screen WxH and --fit proportional.
TEST(TToolArgs, RenderFitsAsThePlayerDoes) {
  struct TCase {
    std::string Args;
    int32_t Width, Height;
    bool Proportional;
  };
  // A screen size is set only when the fit is stretch or proportional. "center", or no --screen at
  // all, leaves the size at 0x0 and Proportional false.
  const TCase cases[] = {
      {"--screen 320x240", 320, 240, false},
      {"--screen 320x240 --fit stretch", 320, 240, false},
      {"--fit 320x240", 320, 240, false},
      {"--screen 300x300 --fit proportional", 300, 300, true},
      {"--fit=proportional --screen=300x300", 300, 300, true},
      {"--fit 300x300 --proportional", 300, 300, true},
      {"--proportional --fit 300x300", 300, 300, true},
      {"--screen 320x240 --fit center", 0, 0, false},
      {"--fit stretch", 0, 0, false},  // without a screen the picture is its own
      {"--proportional", 0, 0, false},
      {"", 0, 0, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Args);
    std::vector<std::string> args = {"Lake.scn", "--out", "o.png"};
    for (const std::string& w : Words(c.Args)) args.push_back(w);
    TRenderArgs r;
    // An empty string means the arguments parsed without error.
    ASSERT_EQ(ParseRenderArgs(args, r), "");
    EXPECT_EQ(r.Options.FitWidth, c.Width);
    EXPECT_EQ(r.Options.FitHeight, c.Height);
    EXPECT_EQ(r.Options.Proportional, c.Proportional);
  }
}

TEST(TToolArgs, MessagesNameTheOptionAndTheValue) {
  const std::pair<std::string, std::string> cases[] = {
      {"render S --out o.png --fit wide",
       "--fit needs stretch, proportional or center (or WIDTHxHEIGHT, the older spelling of --screen), not 'wide'"},
      {"render S --out o.png --speed 100001", "--speed needs a percent from 0 to 100000, not '100001'"},
      {"render S --out o.png --screen 0x5", "--screen needs WIDTHxHEIGHT within the picture size limits, not '0x5'"},
      {"render S --out o.png --frames", "--frames needs a number from 0 to 1000000"},
      {"render S --out o.png --weather maybe", "--weather needs on or off, not 'maybe'"},
      {"render S --bogus", "unknown option --bogus"},
      {"render S", "give --out, --out-dir or --gif"},
      {"render S T --out o.png", "too many arguments"},
      {"pack dir", "expected SCENEDIR and -o OUT"},
      {"pack dir -o", "-o needs a file"},
      {"info S --json=1", "--json takes no value, not '1'"},
      {"extract S", "expected SCENE and DIR"},
      {"install S --name ../x",
       "--name needs a saver name: letters, digits, '-', '_', '.' and '+', starting with a letter or digit, "
       "not '../x'"},
      {"uninstall ../x", "'../x' is not a safe saver name"},
  };
  for (const auto& [line, message] : cases) {
    SCOPED_TRACE(line);
    std::vector<std::string> args = Words(line);
    // The first word picks the parser, and the rest are its arguments. Any command not named above
    // falls to uninstall.
    const std::string command = args[0];
    args.erase(args.begin());
    std::string error;
    if (command == "render") {
      TRenderArgs a;
      error = ParseRenderArgs(args, a);
    } else if (command == "pack") {
      TPackArgs a;
      error = ParsePackArgs(args, a);
    } else if (command == "info") {
      TInfoArgs a;
      error = ParseInfoArgs(args, a);
    } else if (command == "extract") {
      TExtractArgs a;
      error = ParseExtractArgs(args, a);
    } else if (command == "install") {
      TInstallArgs a;
      error = ParseInstallArgs(args, a);
    } else {
      TUninstallArgs a;
      error = ParseUninstallArgs(args, a);
    }
    EXPECT_EQ(error, message);
  }
  TPackArgs pack;
  EXPECT_EQ(ParsePackArgs({"dir", "--out", "x.scn", "--player", "p"}, pack), "");  // --out: -o's long name
  EXPECT_EQ(pack.Out, "x.scn");
  EXPECT_EQ(pack.Player, "p");
}

// Each command's synopsis names only options its table reads, and its usage
// lists every one of them.
TEST(TToolArgs, SynopsesAndUsagesFollowTheTables) {
  // For each command, every option word in its synopsis must be in its table. Its usage must start
  // with the command's name and synopsis and show each option's label. The tool's overall usage
  // must name the command.
  for (const TToolCommand& c : ToolCommands()) {
    SCOPED_TRACE(c.Name);
    const TOptionTable table = ToolCommandOptions(c.Name);
    std::set<std::string> known;
    for (const TOption& o : table.Options) known.insert(o.Names.begin(), o.Names.end());
    for (const std::string& word : SynopsisOptionWords(c.Synopsis)) EXPECT_EQ(known.count(word), 1u) << word;
    const std::string usage = ToolCommandUsage(c);
    EXPECT_EQ(usage.rfind("Usage: veldra " + c.Name + " " + c.Synopsis.substr(0, 10), 0), 0u) << usage;
    for (const TOption& o : table.Options) EXPECT_NE(usage.find(OptionLabel(o)), std::string::npos) << o.Names[0];
    EXPECT_NE(ToolUsage().find("veldra " + c.Name), std::string::npos);
  }
}

// The new spelling and the old one render the very same frame.
TEST_F(TToolTest, RenderScreenAndFitGiveWhatTheOlderFitDid) {
  const std::string scene = std::string(VELDRA_DEMO_SCENE) + " --frames 0 --out ";
  ASSERT_EQ(RunTool("render " + scene + Path("new.png") + " --screen 300x300 --fit proportional").ExitCode, 0);
  ASSERT_EQ(RunTool("render " + scene + Path("old.png") + " --fit 300x300 --proportional").ExitCode, 0);
  // Each rendered PNG is read with a 16 MiB cap and the two are compared byte for byte.
  const auto a = ReadWholeFile(Path("new.png"), size_t{1} << 24), b = ReadWholeFile(Path("old.png"), size_t{1} << 24);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(*a, *b);
  const TRun wrong = RunTool("render " + scene + Path("x.png") + " --fit wide");
  // A bad --fit value is a usage error, exit code 2, with the message at the very start of the
  // output.
  EXPECT_EQ(wrong.ExitCode, 2);
  EXPECT_EQ(wrong.Out.rfind("veldra: --fit needs stretch, proportional or center", 0), 0u) << wrong.Out;
}

TEST_F(TToolTest, PackWithPlayerRefusesAPlayerThatCarriesAScene) {
  WriteFile(Path("Lake.scr"), FullScene());
  // The scene path ends in "-missing", yet the player's message is expected, so the player is
  // checked before the scene is read.
  const TRun r = RunTool(std::string("pack ") + VELDRA_DEMO_SCENE + "-missing -o " + Path("x.scr") + " --player " +
                         Path("Lake.scr"));
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_NE(r.Out.find("already carries a scene package"), std::string::npos) << r.Out;
}

TEST_F(TToolTest, PackWithPlayerMakesARunnableSaverCopy) {
  const std::vector<uint8_t> player(7000, 0x5A);
  WriteFile(Path("player"), player);
  const TRun r =
      RunTool(std::string("pack ") + VELDRA_DEMO_SCENE_DIR + " -o " + Path("Demo.scr") + " --player " + Path("player"));
  ASSERT_EQ(r.ExitCode, 0) << r.Out;
  const auto bytes = ReadWholeFile(Path("Demo.scr"), size_t{1} << 30);
  ASSERT_TRUE(bytes);
  // The saver starts with the 7000 player bytes unchanged.
  EXPECT_TRUE(std::equal(player.begin(), player.end(), bytes->begin()));
  const auto loc = LocatePackage(Path("Demo.scr"));
  ASSERT_TRUE(loc);
  // The package starts right after the player, and its count offset is 13 bytes past the player's
  // end.
  EXPECT_EQ(loc->CountOffset, 7000 + 13);
  EXPECT_NE(fs::status(Path("Demo.scr")).permissions() & fs::perms::owner_exec, fs::perms::none);
  const json j = json::parse(RunTool("info " + Path("Demo.scr") + " --json").Out);
  EXPECT_EQ(j["loaded"], true);
}

// The marker is held only as plain text, so a scan of a built saver never
// stops inside the player's own code.
TEST(TBinaries, DoNotContainTheStoredMarker) {
  const auto marker = PackageMarker();
  for (const std::string& path :
       {std::string(VELDRA_TOOL_PATH), std::string(VELDRA_DEMO_TOOL_PATH), std::string("/proc/self/exe")}) {
    const auto bytes = ReadWholeFile(path, size_t{1} << 30);
    ASSERT_TRUE(bytes.has_value()) << path;
    EXPECT_EQ(std::search(bytes->begin(), bytes->end(), marker.begin(), marker.end()), bytes->end()) << path;
    // With no marker in them, none of these programs is taken to carry a package.
    EXPECT_FALSE(LocatePackage(path).has_value()) << path;
  }
}

}  // namespace
}  // namespace veldra
