/*
 * Converts between a list of strings and one comma-separated line. SplitCommaText walks the text
 * with one index, reading an item and then its trailing blanks and comma; JoinCommaText quotes any
 * item that the unquoted scan would cut short.
 */
#include "core/uCommaText.h"

namespace veldra {
namespace {
bool IsBlank(char c) { return c != '\0' && static_cast<unsigned char>(c) <= 32; }
// An unquoted item runs until a comma or any character of code 32 or below.
bool IsItemChar(char c) { return static_cast<unsigned char>(c) > 32 && c != ','; }
}  // namespace

std::vector<std::string> SplitCommaText(std::string_view text) {
  // A NUL ends the text, as it ends the stored string.
  if (size_t nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);
  std::vector<std::string> items;
  size_t p = 0;
  const size_t n = text.size();
  while (p < n && IsBlank(text[p])) ++p;
  // No comma is needed between items: after the blanks a new item simply starts, so "a b" splits
  // into a and b.
  while (p < n) {
    std::string item;
    if (text[p] == '"') {
      ++p;
      // An unclosed quote runs to the end of the text.
      while (p < n) {
        if (text[p] == '"') {
          if (p + 1 < n && text[p + 1] == '"') {
            item.push_back('"');
            p += 2;
            continue;
          }
          ++p;
          break;
        }
        item.push_back(text[p++]);
      }
    } else {
      size_t start = p;
      while (p < n && IsItemChar(text[p])) ++p;
      item.assign(text.substr(start, p - start));
    }
    items.push_back(std::move(item));
    while (p < n && IsBlank(text[p])) ++p;
    if (p < n && text[p] == ',') {
      // Only a comma that is the very last byte adds the empty item: "a," gives a and an empty
      // item, but "a, " gives only a.
      if (p + 1 == n) items.emplace_back();
      do ++p;
      while (p < n && IsBlank(text[p]));
    }
  }
  return items;
}

std::string JoinCommaText(const std::vector<std::string>& items) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out.push_back(',');
    const std::string& s = items[i];
    bool quote = false;
    for (char c : s)
      if (static_cast<unsigned char>(c) <= 32 || c == ',' || c == '"') quote = true;
    // An empty item is written as nothing, so a list holding only one empty item joins to empty
    // text, which splits back to no items.
    if (!quote) {
      out += s;
      continue;
    }
    out.push_back('"');
    for (char c : s) {
      if (c == '"') out.push_back('"');
      out.push_back(c);
    }
    out.push_back('"');
  }
  return out;
}

}  // namespace veldra
