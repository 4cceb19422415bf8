// The programs: list read as the daemon reads it, and the edits built on the
// places each entry's text takes in the file.
#include "uProgramsList.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace veldra {

namespace {

constexpr std::string_view kListHeader = "programs:";
constexpr std::string_view kListBreak = "\t\t\t\t\t\t\t\t      \\\n";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A resource: where its value starts and ends (before the newline that ends
// its last physical line) in the file.
struct TResourceSpan {
  size_t ValueBegin = 0;
  size_t ValueEnd = 0;
};

// The first resource named key at the start of a logical line.
std::optional<TResourceSpan> FindResource(const std::string& file, std::string_view key) {
  size_t lineStart = 0;
  while (lineStart < file.size()) {
    size_t end = lineStart;
    for (;;) {
      const size_t newline = file.find('\n', end);
      if (newline == std::string::npos) {
        end = file.size();
        break;
      }
      end = newline;
      if (newline == 0 || file[newline - 1] != '\\') break;
      end = newline + 1;  // a backslash before the newline joins the next line
    }
    size_t i = lineStart;
    while (i < end && IsBlank(file[i])) ++i;
    if (file.compare(i, key.size(), key) == 0) return TResourceSpan{i + key.size(), end};
    lineStart = end + 1;
  }
  return std::nullopt;
}

// The entry's text with its physical lines joined and its \n taken off.
std::string LogicalEntry(std::string_view raw) {
  std::string text;
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\\' && i + 1 < raw.size() && raw[i + 1] == '\n') {
      ++i;
      continue;
    }
    if (raw[i] == '\\' && i + 1 < raw.size() && raw[i + 1] == 'n') break;
    text += raw[i];
  }
  return text;
}

// The program an entry runs: past "-", a visual name ("GL:") and the label.
std::string EntryCommand(const std::string& line) {
  size_t i = 0;
  auto skipSpace = [&] {
    while (i < line.size() && IsBlank(line[i])) ++i;
  };
  skipSpace();
  if (i < line.size() && line[i] == '-') ++i;
  skipSpace();
  size_t word = i;
  while (word < line.size() &&
         (std::isalnum(static_cast<unsigned char>(line[word])) || line[word] == '-' || line[word] == '_'))
    ++word;
  if (word > i && word < line.size() && line[word] == ':') i = word + 1;
  skipSpace();
  if (i < line.size() && line[i] == '"') {
    const size_t close = line.find('"', i + 1);
    if (close == std::string::npos) return {};
    i = close + 1;
  }
  skipSpace();
  size_t end = i;
  while (end < line.size() && !IsBlank(line[end])) ++end;
  return line.substr(i, end - i);
}

struct TEntrySpan {
  size_t Begin = 0;
  size_t End = 0;  // past its \n and the continuation after it
  std::string Command;
};

// The entries of a list's value, each with the file text it takes. The
// header's own continuation stays with the header.
std::vector<TEntrySpan> ListEntries(const std::string& file, const TResourceSpan& list) {
  std::vector<TEntrySpan> entries;
  size_t start = list.ValueBegin;
  while (start < list.ValueEnd && IsBlank(file[start])) ++start;
  if (file.compare(start, 2, "\\\n") == 0) start += 2;
  auto add = [&](size_t end) {
    const std::string text = LogicalEntry(std::string_view(file).substr(start, end - start));
    if (text.find_first_not_of(" \t") != std::string::npos) entries.push_back({start, end, EntryCommand(text)});
    start = end;
  };
  for (size_t i = start; i + 1 < list.ValueEnd; ++i) {
    if (file[i] != '\\') continue;
    if (file[i + 1] != 'n') {
      ++i;  // a continuation or another escape
      continue;
    }
    size_t end = i + 2;
    while (end < list.ValueEnd && IsBlank(file[end])) ++end;
    if (file.compare(end, 2, "\\\n") == 0 && end + 2 <= list.ValueEnd) end += 2;
    add(end);
    i = end - 1;
  }
  if (start < list.ValueEnd) add(list.ValueEnd);
  return entries;
}

std::string WithoutLastNewline(std::string text) {
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// The entry text as the last of a list: no continuation after its \n.
std::string AsLastEntry(const std::string& entry) {
  std::string last = WithoutLastNewline(entry);
  if (!last.empty() && last.back() == '\\') last.pop_back();
  return last;
}

// selected: moved down past the removed entries, or -1 when it named one.
std::string MoveSelection(const std::string& file, const std::vector<size_t>& removed) {
  const auto selected = FindResource(file, "selected:");
  if (!selected) return file;
  size_t at = selected->ValueBegin;
  while (at < selected->ValueEnd && IsBlank(file[at])) ++at;
  size_t end = at;
  if (end < selected->ValueEnd && file[end] == '-') ++end;
  while (end < selected->ValueEnd && std::isdigit(static_cast<unsigned char>(file[end]))) ++end;
  if (end == at || end - at > 9) return file;
  const long index = std::stol(file.substr(at, end - at));
  if (index < 0) return file;
  long moved = index;
  for (const size_t r : removed) {
    if (static_cast<long>(r) == index) moved = -1;
    if (moved >= 0 && static_cast<long>(r) < index) --moved;
  }
  if (moved == index) return file;
  return file.substr(0, at) + std::to_string(moved) + file.substr(end);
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
  const auto span = FindResource(appDefaults, "*programs:");
  if (!span) return list;
  size_t start = appDefaults.find('\n', span->ValueBegin);
  while (start != std::string::npos && start < span->ValueEnd) {
    const size_t next = appDefaults.find('\n', start + 1);
    const size_t end = next == std::string::npos || next >= span->ValueEnd ? span->ValueEnd : next;
    std::string line = appDefaults.substr(start + 1, end - start);
    if (line.empty() || line.back() != '\n') line += '\n';
    list.push_back(line);
    start = next;
  }
  return list;
}

std::vector<std::string> ProgramsCommands(const std::string& file) {
  std::vector<std::string> commands;
  if (const auto list = FindResource(file, kListHeader))
    for (const TEntrySpan& entry : ListEntries(file, *list)) commands.push_back(entry.Command);
  return commands;
}

std::string AddProgramsEntry(const std::optional<std::string>& file, const std::string& entry,
                             const std::vector<std::string>& systemList) {
  const std::string last = AsLastEntry(entry);
  std::string text = file.value_or("");
  auto list = FindResource(text, kListHeader);
  if (!list) {
    // A list of the user's own, made from the system's, the new entry last.
    if (!text.empty() && text.back() != '\n') text += '\n';
    if (systemList.empty()) return text + std::string(kListHeader) + std::string(kListBreak) + last + "\n";
    const size_t header = text.size();
    text += std::string(kListHeader) + std::string(kListBreak);
    for (const auto& line : systemList) text += line;
    if (text.back() != '\n') text += '\n';
    list = TResourceSpan{header + kListHeader.size(), text.size() - 1};
  }
  const std::vector<TEntrySpan> entries = ListEntries(text, *list);
  if (entries.empty())
    return text.substr(0, list->ValueBegin) + std::string(kListBreak) + last + text.substr(list->ValueEnd);
  // After the last entry, which now continues: every index in selected:
  // still names the saver it named.
  const TEntrySpan& tail = entries.back();
  std::string before = text.substr(0, tail.End);
  size_t trimmed = before.size();
  while (trimmed > tail.Begin && IsBlank(before[trimmed - 1])) --trimmed;
  std::string join;
  if (before.compare(before.size() >= 2 ? before.size() - 2 : 0, 2, "\\\n") == 0)
    join.clear();  // it continues already
  else if (trimmed >= tail.Begin + 2 && before.compare(trimmed - 2, 2, "\\n") == 0)
    join = "\\\n";
  else
    join = " \\n\\\n";
  return before + join + last + text.substr(tail.End);
}

std::string RemoveProgramsEntry(const std::string& file, const std::string& command) {
  const auto list = FindResource(file, kListHeader);
  if (!list) return file;
  const std::vector<TEntrySpan> entries = ListEntries(file, *list);
  std::vector<size_t> removed;
  for (size_t i = 0; i < entries.size(); ++i)
    if (entries[i].Command == command) removed.push_back(i);
  if (removed.empty()) return file;
  std::string out = file.substr(0, entries.front().Begin);
  size_t keptLast = entries.size();
  for (size_t i = 0; i < entries.size(); ++i) {
    if (std::find(removed.begin(), removed.end(), i) != removed.end()) continue;
    out += file.substr(entries[i].Begin, entries[i].End - entries[i].Begin);
    keptLast = i;
  }
  // The list's last entry went: the one kept before it now ends the list.
  if (removed.back() == entries.size() - 1 && keptLast < entries.size() && out.size() >= 2 &&
      out.compare(out.size() - 2, 2, "\\\n") == 0)
    out.erase(out.size() - 2);
  out += file.substr(entries.back().End);
  return MoveSelection(out, removed);
}

}  // namespace veldra
