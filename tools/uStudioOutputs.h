// What the studio's Pack writes into a scene folder: the package, and the
// savers made of a player with the package appended, for each player found.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace veldra {

// The players a saver can be built from; empty when none was found.
struct TStudioPlayers {
  std::string Linux;    // veldra-player
  std::string Windows;  // VeldraPlayer.scr
};

// The Linux player beside the tool, in its build tree or installed; the
// Windows player beside the tool or in its shared data folder.
TStudioPlayers FindStudioPlayers(const std::string& programPath);

// A folder name made a file name: characters other than letters, digits,
// '.', '_', '-' and space become '-', leading dots and spaces go; "scene"
// when nothing is left.
std::string StudioOutputName(const std::string& folderName);

enum class TStudioTarget { Scn, Linux, Windows };

struct TStudioOutput {
  TStudioTarget Kind = TStudioTarget::Scn;
  std::string File;  // its name in the scene folder
  uint64_t Bytes = 0;
};

const char* StudioTargetName(TStudioTarget kind);

// Writes each asked output that has its player into the scene folder, each
// replaced whole: NAME.scn, the Linux saver (the name lower case, no
// extension, executable) and NAME.scr. Throws std::runtime_error naming a
// player that cannot be read or already carries a scene, or a file that cannot be written.
std::vector<TStudioOutput> WriteStudioOutputs(const std::string& sceneFolder, const std::vector<uint8_t>& package,
                                              const std::vector<TStudioTarget>& asked, const TStudioPlayers& players);

}  // namespace veldra
