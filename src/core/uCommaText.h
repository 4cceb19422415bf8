// Comma text: a list of lines folded into one comma-separated line, as the
// project file stores its build settings.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace veldra {

// Splits comma text: items are separated by commas; an item that starts with a
// double quote runs to the closing quote, with doubled quotes standing for one;
// an unquoted item ends at a comma or at any character of code 32 or below;
// blanks between items are skipped; a comma that ends the text adds a final
// empty item.
std::vector<std::string> SplitCommaText(std::string_view text);

// The inverse: items holding a space, a comma, a double quote or another
// character of code 32 or below are quoted with inner quotes doubled.
std::string JoinCommaText(const std::vector<std::string>& items);

}  // namespace veldra
