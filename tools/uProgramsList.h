// The programs: list of XScreenSaver's resources, as ~/.xscreensaver and the
// daemon's app-defaults file hold it: the line an entry takes, and the edits
// that put a saver's entry at the head of a user's list and take it out again,
// every other line kept as it was.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace veldra {

// The line added to a programs: list: the label in quotes, the command and --root.
std::string ProgramsEntry(const std::string& title, const std::string& command);
// The programs: list with entry as its first line, every other line kept as
// it was. systemList holds the continuation lines of the system's list, used
// when there is no file yet (nullopt) or it has no programs: list.
std::string AddProgramsEntry(const std::optional<std::string>& file, const std::string& entry,
                             const std::vector<std::string>& systemList);
// Removes the lines that start the command (the first word after the label);
// a last entry removed passes its end to the line before.
std::string RemoveProgramsEntry(const std::string& file, const std::string& command);
// The continuation lines of the "*programs:" resource in an app-defaults file.
std::vector<std::string> SystemProgramsList(const std::string& appDefaults);

}  // namespace veldra
