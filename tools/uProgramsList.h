// The programs: list of XScreenSaver's resources, as ~/.xscreensaver and the
// daemon's app-defaults file hold it, read as the daemon reads it: physical
// lines joined where they end in a backslash, entries parted by the two
// characters \n, each entry an optional "-" (disabled), an optional visual
// name ("GL:"), an optional quoted label and the command. The edits keep every
// other entry's text as it was, and keep the user's choice (selected:, an
// index into the list) pointing at the saver it named.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace veldra {

// The line added to a programs: list: the label in quotes, the command and --root.
std::string ProgramsEntry(const std::string& title, const std::string& command);
// The programs: list with entry added at its end, so that the index in
// selected: still names the saver it named. systemList holds the
// continuation lines of the system's list, used when there is no file yet
// (nullopt) or it has no programs: list.
std::string AddProgramsEntry(const std::optional<std::string>& file, const std::string& entry,
                             const std::vector<std::string>& systemList);
// Removes every entry that runs command, whatever lines it spans; selected:
// moves down with the entries after it, and becomes -1 (the daemon's own
// choice) when it named a removed entry.
std::string RemoveProgramsEntry(const std::string& file, const std::string& command);
// The continuation lines of the "*programs:" resource in an app-defaults file.
std::vector<std::string> SystemProgramsList(const std::string& appDefaults);
// The commands of a programs: list in order, as the daemon numbers them.
std::vector<std::string> ProgramsCommands(const std::string& file);

}  // namespace veldra
