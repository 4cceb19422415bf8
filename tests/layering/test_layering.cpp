// The layering of src/: the real tree follows the table, the rule gives the
// expected answer for every kind of arrow, and a wrong arrow in a small tree
// is reported with its file, line and direction.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "layering/layer_rules.h"
#include "support/temp_folder.h"

namespace veldra::layering {
namespace {

namespace fs = std::filesystem;

TEST(Layering, TheSourceTreeFollowsTheTable) {
  const TTreeResult result = CheckTree(fs::path(VELDRA_SOURCE_DIR) / "src");
  // A wrong path would read nothing and pass.
  EXPECT_GT(result.FilesRead, 50);
  std::string report;
  for (const TViolation& v : result.Violations) report += "src/" + v.ToString() + "\n";
  EXPECT_TRUE(result.Violations.empty()) << report;
}

struct TRuleCase {
  const char* File;
  const char* Target;
  bool Allowed;
};

TEST(Layering, RuleTable) {
  const TRuleCase cases[] = {
      // Each layer includes itself and the layers below it.
      {"core/uBitmap32.cpp", "core/uBitmap32.h", true},
      {"platform/posix/uPosixFiles.cpp", "platform/uFileSys.h", true},
      {"package/uFileLoader.cpp", "platform/uFileSys.h", true},
      {"engine/uAnimEngine.cpp", "package/uProject.h", true},
      {"objects/uObject.h", "engine/uSceneObjects.h", true},
      {"config/FConfig.h", "objects/uObject.h", true},
      {"saver/FStndAlneScr.cpp", "config/uSettings.h", true},
      {"app/uEntry.cpp", "saver/FStndAlneScr.h", true},
      // Nothing includes upwards.
      {"core/uPaths.cpp", "platform/uFileSys.h", false},
      {"platform/uPlatform.h", "saver/FStndAlneScr.h", false},
      {"package/uProject.cpp", "engine/uAnimEngine.h", false},
      {"engine/uAnimEngine.cpp", "objects/uObject.h", false},
      {"config/FConfig.cpp", "saver/uMusic.h", false},  // config sits under saver
      {"saver/uMusic.cpp", "app/uEntry.h", false},
      {"app/uEntry.cpp", "frontend/sdl/uSdlPlatform.h", false},
      // A back end: platform, core and its own folder only.
      {"frontend/sdl/uSdlPlatform.cpp", "platform/uPlatform.h", true},
      {"frontend/sdl/uSdlPlatform.cpp", "core/uCodePage.h", true},
      {"frontend/sdl/uSdlPlatform.h", "frontend/sdl/uSdlSound.h", true},
      {"frontend/sdl/uSdlPlatform.cpp", "saver/FStndAlneScr.h", false},
      {"frontend/sdl/uSdlPreview.h", "app/uPreview.h", false},
      {"frontend/sdl/uSdlSound.cpp", "package/uProject.h", false},
      {"frontend/win32/uWin32Window.cpp", "config/FConfig.h", false},
      // Its composition root wires everything, but never another front end.
      {"frontend/sdl/veldra_player.cpp", "saver/FStndAlneScr.h", true},
      {"frontend/sdl/veldra_player.cpp", "app/uEntry.h", true},
      {"frontend/sdl/veldra_player.cpp", "frontend/win32/uWin32Window.h", false},
      {"frontend/win32/uWin32Window.cpp", "frontend/sdl/uSdlSound.h", false},
      // Paths that name no layer, and files outside the table.
      {"saver/uMusic.cpp", "uMusic.h", false},
      {"saver/uMusic.cpp", "../core/uReport.h", false},
      {"saver/uMusic.cpp", "tools/uPng.h", false},
      {"extras/uThing.cpp", "core/uBitmap32.h", false},
      {"frontend/uLoose.cpp", "core/uBitmap32.h", false},
  };
  for (const auto& c : cases) {
    const auto why = CheckInclude(c.File, c.Target);
    EXPECT_EQ(!why.has_value(), c.Allowed) << c.File << " -> " << c.Target << (why ? ": " + *why : "");
  }
}

// A small tree with one wrong arrow among allowed ones: exactly that include
// is reported, naming the file, its line and the direction.
TEST(Layering, AWrongArrowInATreeIsReportedWithFileLineAndDirection) {
  const testsupport::TTempFolder folder("veldra-layering-");
  const fs::path root = folder.Path();
  const auto write = [&](const std::string& path, const std::string& text) {
    fs::create_directories((root / path).parent_path());
    std::ofstream(root / path) << text;
  };
  write("core/uA.h", "#pragma once\n#include <string>\n");
  write("saver/uB.cpp", "#include \"saver/uB.h\"\n  #  include \"core/uA.h\"  // why\n");
  write("frontend/sdl/uWindow.cpp",
        "// #include \"saver/uB.h\" in a comment is no include\n"
        "#include \"platform/uPlatform.h\"\n"
        "#include \"saver/uB.h\"\n");
  write("frontend/sdl/main.cpp", "#include \"saver/uB.h\"\n");
  write("frontend/sdl/notes.txt", "#include \"saver/uB.h\"\n");

  const TTreeResult result = CheckTree(root);
  EXPECT_EQ(result.FilesRead, 4);
  ASSERT_EQ(result.Violations.size(), 2u);
  // main.cpp is not a composition root of the table, so it is held to the back end's rule too.
  EXPECT_EQ(result.Violations[0].File, "frontend/sdl/main.cpp");
  EXPECT_EQ(result.Violations[0].Line, 1);
  EXPECT_EQ(result.Violations[1].File, "frontend/sdl/uWindow.cpp");
  EXPECT_EQ(result.Violations[1].Line, 3);
  EXPECT_EQ(result.Violations[1].ToString().rfind(
                "frontend/sdl/uWindow.cpp:3: wrong arrow frontend/sdl -> saver (\"saver/uB.h\")", 0),
            0u)
      << result.Violations[1].ToString();
}

}  // namespace
}  // namespace veldra::layering
