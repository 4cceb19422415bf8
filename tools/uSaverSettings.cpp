/*
 * Finds the per-user settings file of an installed saver, copies a scene's own settings file over
 * to it, and locates the saver's program. TargetEnv stands in for the process environment, so the
 * settings rules resolve HOME and XDG_CONFIG_HOME from the install target. UserSettingsFile then
 * places the result under the target's Dest through DestPath.
 */
#include "uSaverSettings.h"

#include "config/uSettings.h"
#include "platform/uFileSys.h"

namespace veldra {

namespace {

TSettingsEnv TargetEnv(const TInstallTarget& target) {
  // Only HOME and XDG_CONFIG_HOME are answered, and only when the target sets them; any other key
  // reads as unset.
  return [target](const std::string& key) -> std::optional<std::string> {
    if (key == "HOME" && !target.Home.empty()) return target.Home;
    if (key == "XDG_CONFIG_HOME" && !target.XdgConfigHome.empty()) return target.XdgConfigHome;
    return std::nullopt;
  };
}

std::string UserSettingsFile(const std::string& programPath, const TInstallTarget& target) {
  const std::string file = SettingsFilesFor(programPath, TSettingsRule::PerUser, TargetEnv(target)).UserFile;
  return DestPath(target, file);
}

}  // namespace

std::string SaverSettingsPath(const std::string& name, const TInstallTarget& target) {
  // The leading "/" makes the name look like a program path, so the settings rule derives the file
  // from the name alone.
  return UserSettingsFile("/" + name, target);
}

std::string CarrySceneSettings(const std::string& scenePath, const std::string& name, const TInstallTarget& target) {
  const std::string change = "; change them with 'veldra settings " + name + "'.";
  // A system install has no single user's home, so this names the per-user pattern and copies
  // nothing.
  if (target.System) return "Settings: each user's ~/.config/veldra/" + name + ".ini" + change;
  const std::string saver = SaverSettingsPath(name, target);
  const std::string scene = UserSettingsFile(scenePath, target);
  // Nothing is copied when both resolve to one file, when the saver already has settings (they are
  // never overwritten) or when the scene has none.
  if (scene == saver || FileExists(saver) || !FileExists(scene)) return "Settings: " + saver + change;
  const auto bytes = ReadWholeFile(scene, kMaxSettingsBytes);
  if (!bytes || !ReplaceFileAtomically(saver, *bytes))
    return "Settings: " + saver + " (the scene's settings in " + scene + " could not be copied there)" + change;
  return "Settings: " + saver + ", carried over from " + scene + change;
}

std::optional<std::string> InstalledSaverProgram(const std::string& name, const TInstallTarget& target) {
  // This user's saver first, unless the system's is asked for.
  for (const bool system : {target.System, true}) {
    TInstallTarget t = target;
    t.System = system;
    // The per-user pass needs an absolute home, else it is skipped. With target.System already
    // true, both passes look at the system's place.
    if (!system && (t.Home.empty() || t.Home[0] != '/')) continue;
    const std::string program = DestPath(t, SaverPlaces(name, t).Program);
    if (FileExists(program)) return program;
  }
  return std::nullopt;
}

}  // namespace veldra
