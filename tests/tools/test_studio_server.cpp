// The studio server's parts without a network: which requests it serves,
// which files a URL path and a draft name may name, where it finds the
// players and what it calls its outputs. test_studio_routes drives the real server.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "uStudioDraft.h"
#include "uStudioOutputs.h"
#include "uStudioServer.h"

namespace veldra {
namespace {

namespace fs = std::filesystem;

// Each fact list gives, in order, the Host, the Origin, the token in the address, the token in the
// page's header, and the cookie line. The expected host and token are passed to the gate
// separately.
TEST(StudioServer, RequestGate) {
  const std::string token = MakeStudioToken();
  const std::string host = "127.0.0.1:4000";
  struct TCase {
    const char* What;
    TStudioRequestFacts Request;
    bool Served;
  };
  const TCase cases[] = {
      {"the token in the address", {host, "", token, "", ""}, true},
      {"the token in the page's header", {host, "", "", token, ""}, true},
      {"the token in its cookie", {host, "", "", "", "theme=dark; veldra_token=" + token}, true},
      {"the page's own origin", {host, "http://127.0.0.1:4000", token, "", ""}, true},
      {"no token", {host, "", "", "", ""}, false},
      {"a token one digit short", {host, "", token.substr(1), "", ""}, false},
      {"a cookie whose name only ends in the token's", {host, "", "", "", "xveldra_token=" + token}, false},
      {"another site's origin", {host, "http://example.com", token, "", ""}, false},
      {"another port's origin", {host, "http://127.0.0.1:4001", token, "", ""}, false},
      {"a name for the host", {"localhost:4000", "", token, "", ""}, false},
      {"a rebinding name", {"attacker.example", "", token, "", ""}, false},
      {"no host", {"", "", token, "", ""}, false},
  };
  // A request is served exactly when the gate returns no refusal.
  for (const TCase& c : cases) EXPECT_EQ(!StudioRequestRefusal(c.Request, host, token).has_value(), c.Served) << c.What;
  // A token is 64 characters long, and a second call gives a different one.
  EXPECT_EQ(token.size(), 64u);
  EXPECT_NE(MakeStudioToken(), token);
}

TEST(StudioServer, ServedPathsStayInTheFolder) {
  // The process id keeps concurrent runs apart. remove_all clears anything a failed earlier run
  // left behind.
  const fs::path base = fs::path(testing::TempDir()) / ("studio-paths-" + std::to_string(getpid()));
  fs::remove_all(base);
  fs::create_directories(base / "site" / "sub");
  std::ofstream(base / "site" / "index.html") << "page";
  std::ofstream(base / "site" / "sub" / "a.js") << "script";
  std::ofstream(base / "secret.txt") << "secret";
  // There are three links: a file that points outside the site, a folder that points up to base,
  // and a file that points inside the site.
  fs::create_symlink(base / "secret.txt", base / "site" / "out.txt");
  fs::create_directory_symlink(base, base / "site" / "up");
  fs::create_symlink(base / "site" / "index.html", base / "site" / "in.html");
  const std::string site = (base / "site").string();

  struct TCase {
    const char* Path;
    bool Served;
  };
  // Only plain relative paths to existing regular files resolve, with an optional leading slash. A
  // folder, an empty path, dot segments, doubled or back slashes, a drive prefix, and links that
  // leave the site are all refused.
  const TCase cases[] = {
      {"index.html", true},
      {"/sub/a.js", true},
      {"in.html", true},  // a link that stays inside
      {"../secret.txt", false},
      {"sub/../../secret.txt", false},
      {"out.txt", false},
      {"up/secret.txt", false},
      {"sub", false},
      {"", false},
      {"/", false},
      {"sub//a.js", false},
      {"sub\\a.js", false},
      {"C:/x", false},
      {"./index.html", false},
      {"missing.html", false},
  };
  for (const TCase& c : cases) EXPECT_EQ(ResolveServedPath(site, c.Path).has_value(), c.Served) << c.Path;
  fs::remove_all(base);
}

TEST(StudioServer, DraftNamesArePlainFileNames) {
  for (const char* name : {"scene.ini", "Surf Loop.wav", "a-b_c.1.png", "x"})
    EXPECT_TRUE(IsStudioFileName(name)) << name;
  for (const char* name : {"", ".hidden", "..", "a..b", "a/b", "a\\b", "C:x", "caf\xC3\xA9.png", "a\tb"})
    EXPECT_FALSE(IsStudioFileName(name)) << name;
  // 100 characters is the longest name accepted; 101 is refused.
  EXPECT_TRUE(IsStudioFileName(std::string(100, 'a')));
  EXPECT_FALSE(IsStudioFileName(std::string(101, 'a')));
}

TEST(StudioServer, OutputNamesAreFileSafe) {
  // Each UTF-8 byte of é becomes a dash. Slashes and colons become dashes. Outer spaces and dots
  // are trimmed, and a name with nothing left becomes "scene".
  const std::pair<const char*, const char*> cases[] = {
      {"Lake scene", "Lake scene"}, {"Caf\xC3\xA9", "Caf--"}, {"a/b:c", "a-b-c"},
      {" .hidden. ", "hidden"},     {"...", "scene"},         {"", "scene"},
  };
  for (const auto& [folder, name] : cases) EXPECT_EQ(StudioOutputName(folder), name) << folder;
}

// A build tree keeps the Linux player beside tools/, an install beside the
// tool; the Windows player sits beside the tool or in its share folder.
TEST(StudioServer, PlayersAreFoundBesideTheToolOrInItsTree) {
  const fs::path base = fs::path(testing::TempDir()) / ("studio-players-" + std::to_string(getpid()));
  fs::remove_all(base);
  fs::create_directories(base / "build" / "tools");
  fs::create_directories(base / "build" / "src" / "frontend" / "sdl");
  fs::create_directories(base / "share" / "veldra");
  fs::create_directories(base / "bin");
  std::ofstream(base / "build" / "src" / "frontend" / "sdl" / "veldra-player") << "player";
  std::ofstream(base / "share" / "veldra" / "VeldraPlayer.scr") << "scr";
  // The tool path need not exist. The lookup uses its folder, and the expected paths keep the ".."
  // as joined, unnormalized.
  const TStudioPlayers inTree = FindStudioPlayers((base / "build" / "tools" / "veldra").string());
  EXPECT_EQ(fs::path(inTree.Linux), base / "build" / "tools" / ".." / "src" / "frontend" / "sdl" / "veldra-player");
  const TStudioPlayers installed = FindStudioPlayers((base / "bin" / "veldra").string());
  EXPECT_EQ(fs::path(installed.Windows), base / "bin" / ".." / "share" / "veldra" / "VeldraPlayer.scr");
  fs::remove_all(base);
}

}  // namespace
}  // namespace veldra
