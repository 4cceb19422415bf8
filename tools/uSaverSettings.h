// The settings of an installed saver. The player reads its settings file
// under its program's name, so the file a scene's own dialog wrote
// (~/.config/veldra/Lake.ini for Lake.scn) is not the one the installed saver
// `lake` reads (lake.ini): install carries it over, and says where it lives.
#pragma once

#include <optional>
#include <string>

#include "uInstall.h"

namespace veldra {

// The settings file the installed saver name reads for this user (with Dest).
std::string SaverSettingsPath(const std::string& name, const TInstallTarget& target);

// Copies the scene's own settings file to the saver's when the saver has
// none yet. Returns the line telling the user where the saver's settings are
// and how to change them.
std::string CarrySceneSettings(const std::string& scenePath, const std::string& name, const TInstallTarget& target);

// The program of the installed saver name: this user's, else the system's.
std::optional<std::string> InstalledSaverProgram(const std::string& name, const TInstallTarget& target);

}  // namespace veldra
