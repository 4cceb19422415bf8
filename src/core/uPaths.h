// File-name helpers. Names inside the data are Windows paths (backslashes,
// drive letters); both separators are honoured when taking a name apart, on
// every system, so a stored path never smuggles a folder part through.
#pragma once

#include <string>
#include <string_view>

namespace veldra {

#ifdef _WIN32
inline constexpr char PathDelim = '\\';
#else
inline constexpr char PathDelim = '/';
#endif

// The part after the last "\", "/" or drive colon.
std::string ExtractFileName(std::string_view path);
// The folder part including its trailing separator; empty when there is none.
std::string ExtractFilePath(std::string_view path);
// The file name's extension from its last dot, dot included; empty without a dot.
std::string ExtractFileExt(std::string_view path);
// The extension in lower case (ASCII letters only), for choosing by type.
std::string LowerFileExt(std::string_view path);
// ASCII letters upper-cased, other bytes as they are: how command words and
// extensions are compared, whatever the code page.
std::string UpperAscii(std::string_view text);
// Appends the platform separator when the path does not end in one.
std::string IncludeTrailingDelimiter(std::string_view path);

// A name that can be written inside a folder and stays there: not empty, not
// "." or "..", no separator, no drive colon, no control character.
bool IsSafeBareName(std::string_view name);

}  // namespace veldra
