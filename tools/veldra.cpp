// The `veldra` command-line tool: describe, unpack and build scene packages,
// always through the player's own package and project code.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "core/uFileSys.h"
#include "package/uProjectExtractor.h"
#include "uSceneInfo.h"
#include "uScenePack.h"

namespace veldra {
namespace {

constexpr char kUsage[] =
    "Usage: veldra COMMAND [ARGS]\n"
    "\n"
    "Commands:\n"
    "  info SCENE [--json]                 show what a scene package holds\n"
    "  extract SCENE DIR                   write every entry of a scene package into DIR\n"
    "  pack SCENEDIR -o OUT [--player F]   build a scene package from a scene folder\n"
    "\n"
    "SCENE is a built screen saver (a player with a package appended) or a bare package.\n"
    "Run 'veldra COMMAND --help' for the options of a command.\n";

constexpr char kInfoUsage[] =
    "Usage: veldra info SCENE [--json]\n"
    "\n"
    "Unpacks SCENE into a private scratch folder exactly as the player does, loads its\n"
    "project and describes it: title, picture, water areas and waves, weather, sounds,\n"
    "objects, music and the package entries. The scratch folder is removed afterwards.\n"
    "\n"
    "  --json   print one JSON object (texts converted from Windows-1252 to UTF-8)\n";

constexpr char kExtractUsage[] =
    "Usage: veldra extract SCENE DIR\n"
    "\n"
    "Writes every entry of the package in SCENE into DIR (made if missing) under the\n"
    "name its header gives, reduced to a bare file name so that nothing is written\n"
    "outside DIR, and prints the paths written.\n";

constexpr char kPackUsage[] =
    "Usage: veldra pack SCENEDIR -o OUT [--player FILE]\n"
    "\n"
    "Builds the project file and the package from a scene folder (see\n"
    "docs/scene-format.md: scene.ini, a picture, an area map painted in the six\n"
    "area colours, object pictures, sounds, music). With --player, OUT is a copy of\n"
    "the player FILE with the package appended: a runnable screen saver.\n";

bool WantsHelp(const std::vector<std::string>& args) {
  for (const auto& a : args)
    if (a == "--help" || a == "-h") return true;
  return false;
}

int UsageError(const char* usage, const std::string& message) {
  std::fprintf(stderr, "veldra: %s\n\n%s", message.c_str(), usage);
  return 2;
}

int RunInfo(const std::vector<std::string>& args) {
  if (WantsHelp(args)) return std::fputs(kInfoUsage, stdout), 0;
  std::string scene;
  bool json = false;
  for (const auto& a : args) {
    if (a == "--json")
      json = true;
    else if (!a.empty() && a[0] == '-')
      return UsageError(kInfoUsage, "unknown option " + a);
    else if (scene.empty())
      scene = a;
    else
      return UsageError(kInfoUsage, "too many arguments");
  }
  if (scene.empty()) return UsageError(kInfoUsage, "no scene given");
  if (!FileExists(scene)) return std::fprintf(stderr, "veldra: %s: no such file\n", scene.c_str()), 1;
  std::fputs((json ? SceneInfoJson(scene) : SceneInfoText(scene)).c_str(), stdout);
  return 0;
}

int RunExtract(const std::vector<std::string>& args) {
  if (WantsHelp(args)) return std::fputs(kExtractUsage, stdout), 0;
  if (args.size() != 2) return UsageError(kExtractUsage, "expected SCENE and DIR");
  if (!FileExists(args[0])) return std::fprintf(stderr, "veldra: %s: no such file\n", args[0].c_str()), 1;
  if (::mkdir(args[1].c_str(), 0755) != 0 && errno != EEXIST)
    return std::fprintf(stderr, "veldra: cannot make %s: %s\n", args[1].c_str(), std::strerror(errno)), 1;
  for (const auto& path : ExtractSceneTo(args[0], args[1])) std::printf("%s\n", path.c_str());
  return 0;
}

int RunPack(const std::vector<std::string>& args) {
  if (WantsHelp(args)) return std::fputs(kPackUsage, stdout), 0;
  std::string dir, out, player;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if ((a == "-o" || a == "--player") && i + 1 < args.size())
      (a == "-o" ? out : player) = args[++i];
    else if (!a.empty() && a[0] == '-')
      return UsageError(kPackUsage, "unknown option " + a);
    else if (dir.empty())
      dir = a;
    else
      return UsageError(kPackUsage, "too many arguments");
  }
  if (dir.empty() || out.empty()) return UsageError(kPackUsage, "expected SCENEDIR and -o OUT");
  std::vector<uint8_t> bytes;
  if (!player.empty()) {
    auto p = ReadWholeFile(player, size_t{1} << 30);
    if (!p) return std::fprintf(stderr, "veldra: cannot read player %s\n", player.c_str()), 1;
    // A scan finds the first package in a file, so a player that already
    // carries one would hide the new scene.
    if (LocatePackage(player))
      return std::fprintf(stderr, "veldra: %s already carries a scene package\n", player.c_str()), 1;
    bytes = std::move(*p);
  }
  const auto package = PackSceneFolder(dir);
  bytes.insert(bytes.end(), package.begin(), package.end());
  if (!ReplaceFileAtomically(out, bytes)) return std::fprintf(stderr, "veldra: cannot write %s\n", out.c_str()), 1;
  if (!player.empty()) ::chmod(out.c_str(), 0755);
  std::printf("%s: %zu bytes\n", out.c_str(), bytes.size());
  return 0;
}

int Main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return UsageError(kUsage, "no command given");
  const std::string cmd = args[0];
  args.erase(args.begin());
  if (cmd == "--help" || cmd == "-h" || cmd == "help") return std::fputs(kUsage, stdout), 0;
  if (cmd == "--version") return std::puts("veldra 0.1.0"), 0;
  if (cmd == "info") return RunInfo(args);
  if (cmd == "extract") return RunExtract(args);
  if (cmd == "pack") return RunPack(args);
  return UsageError(kUsage, "unknown command " + cmd);
}

}  // namespace
}  // namespace veldra

int main(int argc, char** argv) {
  try {
    return veldra::Main(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "veldra: %s\n", e.what());
    return 1;
  }
}
