// The programs: list's lines: an entry's command, a header, a line that
// continues on the next; and the edits built on them.
#include "uProgramsList.h"

#include <string_view>

namespace veldra {

namespace {

// The first word of an entry after its label: the program it runs.
std::string EntryCommand(const std::string& line) {
  size_t i = 0;
  auto skipSpace = [&] {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  };
  skipSpace();
  if (i < line.size() && line[i] == '-') ++i;  // a disabled entry
  skipSpace();
  if (line.compare(i, 3, "GL:") == 0) i += 3;
  skipSpace();
  if (i < line.size() && line[i] == '"') {
    const size_t close = line.find('"', i + 1);
    if (close == std::string::npos) return {};
    i = close + 1;
  }
  skipSpace();
  size_t end = i;
  while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\\') ++end;
  return line.substr(i, end - i);
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size() - 1;
    lines.push_back(text.substr(start, end - start + 1));
    start = end + 1;
  }
  return lines;
}

// A line that continues on the next: it ends in a backslash before its newline.
bool Continues(const std::string& line) {
  size_t end = line.size();
  if (end > 0 && line[end - 1] == '\n') --end;
  return end > 0 && line[end - 1] == '\\';
}

bool IsProgramsHeader(const std::string& line, std::string_view key) {
  size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  return line.compare(i, key.size(), key) == 0;
}

}  // namespace

std::string ProgramsEntry(const std::string& title, const std::string& command) {
  std::string label;
  for (const char c : title)
    if (c != '"' && c != '\\') label += c;
  return "\t\t\"" + label + "\" " + command + " --root\t\t\t    \\n\\\n";
}

std::vector<std::string> SystemProgramsList(const std::string& appDefaults) {
  std::vector<std::string> list;
  const std::vector<std::string> lines = SplitLines(appDefaults);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!IsProgramsHeader(lines[i], "*programs:")) continue;
    bool more = Continues(lines[i]);
    for (size_t j = i + 1; more && j < lines.size(); ++j) {
      list.push_back(lines[j]);
      more = Continues(lines[j]);
    }
    break;
  }
  return list;
}

std::string AddProgramsEntry(const std::optional<std::string>& file, const std::string& entry,
                             const std::vector<std::string>& systemList) {
  // The entry as the last line of a list: no continuation after it.
  std::string lastEntry = entry;
  if (lastEntry.size() >= 2 && lastEntry.compare(lastEntry.size() - 2, 2, "\\\n") == 0)
    lastEntry.replace(lastEntry.size() - 2, 2, "\n");
  auto newList = [&] {
    std::string out = "programs:\t\t\t\t\t\t\t\t      \\\n";
    if (systemList.empty()) return out + lastEntry;
    out += entry;
    for (const auto& line : systemList) out += line;
    if (!out.empty() && out.back() != '\n') out += '\n';
    return out;
  };
  if (!file) return newList();

  const std::vector<std::string> lines = SplitLines(*file);
  std::string out;
  bool added = false;
  for (const std::string& line : lines) {
    if (added || !IsProgramsHeader(line, "programs:")) {
      out += line;
      continue;
    }
    added = true;
    if (Continues(line)) {
      out += line;
      if (out.back() != '\n') out += '\n';
      out += entry;
      continue;
    }
    // A list on the header's own line, or an empty one: the entry goes first
    // and what the header held follows on a line of its own.
    const size_t colon = line.find(':');
    std::string rest = line.substr(colon + 1);
    const size_t first = rest.find_first_not_of(" \t\n");
    out += line.substr(0, colon + 1) + "\t\t\t\t\t\t\t\t      \\\n";
    if (first == std::string::npos) {
      out += lastEntry;
    } else {
      out += entry + "\t\t" + rest.substr(first);
      if (out.back() != '\n') out += '\n';
    }
  }
  if (!added) {
    if (!out.empty() && out.back() != '\n') out += '\n';
    out += newList();
  }
  return out;
}

std::string RemoveProgramsEntry(const std::string& file, const std::string& command) {
  const std::vector<std::string> lines = SplitLines(file);
  std::vector<std::string> kept;
  bool inList = false;
  for (const std::string& line : lines) {
    if (IsProgramsHeader(line, "programs:")) {
      inList = Continues(line);
      kept.push_back(line);
      continue;
    }
    if (!inList) {
      kept.push_back(line);
      continue;
    }
    inList = Continues(line);
    if (EntryCommand(line) != command) {
      kept.push_back(line);
      continue;
    }
    // The list's last entry goes: the line before now ends the list.
    if (!inList && !kept.empty() && Continues(kept.back())) {
      std::string& before = kept.back();
      before.erase(before.rfind('\\'), 1);
    }
  }
  std::string out;
  for (const auto& line : kept) out += line;
  return out;
}

}  // namespace veldra
