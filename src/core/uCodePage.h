// Texts in project files and headers are in the Windows-1252 code page; the
// tools show them as UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace veldra {

std::string Win1252ToUtf8(std::string_view text);
// The inverse for texts typed in UTF-8 (scene folders); characters that the
// code page lacks, and malformed UTF-8, become "?".
std::string Utf8ToWin1252(std::string_view text);

}  // namespace veldra
