// Texts in project files and headers are in the Windows-1252 code page; the
// tools show them as UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace veldra {

std::string Win1252ToUtf8(std::string_view text);

// What the conversion below replaced by "?": a character the code page lacks
// (its code point and its UTF-8 bytes), or one byte of malformed UTF-8
// (Malformed, CodePoint the byte's value, Text that byte).
struct TLostCharacter {
  uint32_t CodePoint = 0;
  bool Malformed = false;
  std::string Text;
};

// The inverse for texts typed in UTF-8 (scene folders); characters that the
// code page lacks, and malformed UTF-8, become "?", each one added to lost
// when it is given, in the order of the text.
std::string Utf8ToWin1252(std::string_view text, std::vector<TLostCharacter>* lost = nullptr);

}  // namespace veldra
