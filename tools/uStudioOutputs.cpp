/*
 * Finds the player programs a saver is built from and writes the studio's Pack outputs into a
 * scene folder. FindStudioPlayers takes the first existing candidate for each platform. For each
 * asked target, WriteStudioOutputs reads that player, appends the package bytes after it and
 * replaces the target file whole. Every output is named from the folder's own name through
 * StudioOutputName, so a folder "My scene!" gives "My scene-.scn" and "My scene-.scr". A saver
 * whose player was not found is skipped without an error, while a .scn needs no player and is
 * always written.
 */
#include "uStudioOutputs.h"

#include <stdexcept>

#include "core/uPaths.h"
#include "package/uPackageReader.h"
#include "platform/uFileSys.h"
#ifndef _WIN32
#include "uInstall.h"
#endif

namespace veldra {

namespace {

// Upper bound for reading a player: 2^30 bytes, 1 GiB.
constexpr size_t kMaxPlayerBytes = size_t{1} << 30;

// Candidates are tried in the order given. An empty result is how TStudioPlayers records a player
// that was not found.
std::string FirstFile(const std::vector<std::string>& candidates) {
  for (const std::string& path : candidates)
    if (FileExists(path)) return path;
  return {};
}

// The Linux saver's name, as `veldra install` derives one from a file name.
std::string LinuxSaverName(const std::string& name) {
#ifndef _WIN32
  const std::string saver = SaverNameFromScene(name + ".scn");
  if (!saver.empty()) return saver;
#else
  (void)name;
#endif
  // Used on Windows, and on Linux when the derived name comes back empty.
  return "scene";
}

}  // namespace

TStudioPlayers FindStudioPlayers(const std::string& programPath) {
  const std::string folder = ExtractFilePath(programPath);
  TStudioPlayers players;
#ifndef _WIN32
  // A build tree keeps the player in its own folder beside tools/.
  players.Linux =
      FirstFile({folder + "veldra-player", folder + "../src/frontend/sdl/veldra-player", "/usr/bin/veldra-player"});
#endif
  // The Windows player is looked up on every platform, so a studio on Linux can still build a .scr
  // when the file is there.
  players.Windows = FirstFile({folder + "VeldraPlayer.scr", folder + "../share/veldra/VeldraPlayer.scr"});
  return players;
}

std::string StudioOutputName(const std::string& folderName) {
  std::string name;
  for (const char c : folderName) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                       c == '_' || c == '-' || c == ' ';
    // Leading dots and spaces are dropped before anything is kept, and trailing ones are trimmed
    // after the loop: "..a b." becomes "a b". A replaced character is a '-', so "!x" keeps its
    // lead as "-x".
    if (name.empty() && (c == '.' || c == ' ')) continue;
    name += plain ? c : '-';
  }
  while (!name.empty() && (name.back() == ' ' || name.back() == '.')) name.pop_back();
  // Empty input, or input made only of dots and spaces, falls back to "scene".
  return name.empty() ? "scene" : name;
}

const char* StudioTargetName(TStudioTarget kind) {
  switch (kind) {
    case TStudioTarget::Linux:
      return "linux";
    case TStudioTarget::Windows:
      return "windows";
    // Scn, and any value outside the enum, report as "scn".
    default:
      return "scn";
  }
}

std::vector<TStudioOutput> WriteStudioOutputs(const std::string& sceneFolder, const std::vector<uint8_t>& package,
                                              const std::vector<TStudioTarget>& asked, const TStudioPlayers& players) {
  const std::string folder = IncludeTrailingDelimiter(sceneFolder);
  const std::string name = StudioOutputName(ExtractFileName(sceneFolder));
  std::vector<TStudioOutput> outputs;
  for (const TStudioTarget kind : asked) {
    const std::string& player = kind == TStudioTarget::Linux     ? players.Linux
                                : kind == TStudioTarget::Windows ? players.Windows
                                                                 : std::string();
    // A Linux or Windows target without a player leaves no entry in the result. Scn goes on with
    // empty bytes.
    if (kind != TStudioTarget::Scn && player.empty()) continue;
    std::vector<uint8_t> bytes;
    if (!player.empty()) {
      auto p = ReadWholeFile(player, kMaxPlayerBytes);
      if (!p) throw std::runtime_error("cannot read the player " + player);
      // A scan finds the first package in a file, so a player that already
      // carries one would hide the new scene.
      if (LocatePackage(player)) throw std::runtime_error(player + " already carries a scene package");
      bytes = std::move(*p);
    }
    // For Scn the file is the package alone. For a saver the package follows the player's own
    // bytes.
    bytes.insert(bytes.end(), package.begin(), package.end());
    const std::string file = kind == TStudioTarget::Linux     ? LinuxSaverName(name)
                             : kind == TStudioTarget::Windows ? name + ".scr"
                                                              : name + ".scn";
    if (!ReplaceFileAtomically(folder + file, bytes)) throw std::runtime_error("cannot write " + folder + file);
    if (kind == TStudioTarget::Linux) MarkExecutable(folder + file);
    // The recorded size includes the player's bytes.
    outputs.push_back({kind, file, bytes.size()});
  }
  return outputs;
}

}  // namespace veldra
