/*
 * Puts a saver that is installed for every user into one user's XScreenSaver programs list, or
 * takes it out again. Adding first requires the system's program file to exist, then reads the
 * user's list and stops when the name is already a command in it. Otherwise it takes the label
 * from the system's settings XML and writes the list back whole with the new entry, passing the
 * system's own list along for a user who has none. Removing rewrites the list only when taking the
 * entry out changed its text.
 */
#include "uSystemSaverList.h"

#include <stdexcept>

#include "platform/uFileSys.h"
#include "uProgramsList.h"

namespace veldra {

namespace {

// The size limit passed to ReadWholeFile for every list and settings file read here (1 MiB).
constexpr size_t kMaxListBytes = size_t{1} << 20;

std::optional<std::string> ReadText(const std::string& path) {
  const auto bytes = ReadWholeFile(path, kMaxListBytes);
  if (!bytes) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}

void WriteText(const std::string& path, const std::string& text) {
  // The daemon reloads the file when it changes, so it is replaced whole.
  if (!ReplaceFileAtomically(path,
                             std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size())))
    throw std::runtime_error("cannot write " + path);
}

// The saver's label from its settings description, as the daemon shows it.
std::string SaverLabel(const std::string& xml, const std::string& name) {
  // The label is the text after the first _label=" up to the next quote, with the five XML
  // entities turned back into characters. For example, _label="Rain &amp; Snow" gives Rain & Snow.
  // The 8 skips the opening _label=" itself.
  const size_t at = xml.find("_label=\"");
  if (at == std::string::npos) return name;
  const size_t begin = at + 8, end = xml.find('"', begin);
  std::string label;
  // When no closing quote follows, end is npos and the loop never runs, so the label stays empty
  // and the name is used.
  for (size_t i = begin; i < end && end != std::string::npos; ++i) {
    static const std::pair<const char*, char> kEntities[] = {
        {"&quot;", '"'}, {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&apos;", '\''}};
    bool replaced = false;
    for (const auto& [entity, c] : kEntities)
      if (xml.compare(i, std::char_traits<char>::length(entity), entity) == 0) {
        label += c;
        // Skips the rest of the entity here; the loop's ++i then steps past its last character.
        i += std::char_traits<char>::length(entity) - 1;
        replaced = true;
        break;
      }
    if (!replaced) label += xml[i];
  }
  // An empty label, as from _label="", also falls back to the saver's name.
  return label.empty() ? name : label;
}

// Copies the target with System cleared, so SaverPlaces gives the user's own places, among them
// the user's programs list.
TSaverPlaces UserPlaces(const std::string& name, const TInstallTarget& target) {
  TInstallTarget user = target;
  user.System = false;
  return SaverPlaces(name, user);
}

}  // namespace

std::string AddSystemSaverForUser(const std::string& name, const TInstallTarget& target) {
  TInstallTarget system = target;
  system.System = true;
  const TSaverPlaces installed = SaverPlaces(name, system);
  // The system's program file under the target's destination root is the test for "installed for
  // every user"; without it, nothing is read or written.
  if (!FileExists(DestPath(target, installed.Program)))
    throw std::runtime_error("no saver named " + name + " is installed for every user (veldra install --system)");
  const std::string list = DestPath(target, UserPlaces(name, target).ProgramsFile);
  const std::optional<std::string> before = ReadText(list);
  if (before) {
    // An entry whose command is exactly this name leaves the file untouched, and the user is told
    // so.
    for (const std::string& command : ProgramsCommands(*before))
      if (command == name) return name + " is in your XScreenSaver list already (" + list + ")";
  }
  // A missing or unreadable settings description gives empty XML, so the label falls back to the
  // name.
  const std::string label = SaverLabel(ReadText(DestPath(target, installed.XmlConfig)).value_or(""), name);
  std::vector<std::string> systemList;
  // The system's list is read only when its file exists; otherwise AddProgramsEntry gets an empty
  // list.
  if (auto appDefaults = ReadText(DestPath(target, installed.SystemProgramsFile)))
    systemList = SystemProgramsList(*appDefaults);
  // The system's folder is on the daemon's path: the entry runs the saver by name.
  WriteText(list, AddProgramsEntry(before, ProgramsEntry(label, name), systemList));
  return "Added \"" + label + "\" to your XScreenSaver list (" + list + "): pick it in xscreensaver-settings.";
}

std::string RemoveSystemSaverForUser(const std::string& name, const TInstallTarget& target) {
  const std::string list = DestPath(target, UserPlaces(name, target).ProgramsFile);
  const std::optional<std::string> before = ReadText(list);
  // Without a list of the user's own there is nothing to take out, and no file is made.
  if (!before) return "no XScreenSaver list of yours (" + list + ")";
  const std::string after = RemoveProgramsEntry(*before, name);
  // Comparing the texts tells whether anything was taken out. Unchanged text means there was no
  // entry, and nothing is written.
  if (after == *before) return name + " is not in your XScreenSaver list (" + list + ")";
  WriteText(list, after);
  return "Took " + name + " out of your XScreenSaver list (" + list + ")";
}

}  // namespace veldra
