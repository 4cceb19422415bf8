// A saver installed for every user in one user's XScreenSaver list. The
// daemon lists what ~/.xscreensaver's programs: holds once a user has that
// file, so a saver installed for the system later is missing from the list of
// every user who has one; `veldra install NAME --for-me` adds it there (and
// `veldra uninstall NAME --for-me` takes it out), touching no file of another
// package.
#pragma once

#include <string>

#include "uInstall.h"

namespace veldra {

// Adds the system's saver name to this user's list (made from the system's
// list when the user has none). Returns what was done, as a line for the user.
// Throws std::runtime_error when no such saver is installed for the system.
std::string AddSystemSaverForUser(const std::string& name, const TInstallTarget& target);
// Takes it out again; a line saying what was done.
std::string RemoveSystemSaverForUser(const std::string& name, const TInstallTarget& target);

}  // namespace veldra
