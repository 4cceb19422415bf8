// The packer's reading of one section of scene.ini: where a message points,
// which keys the section may hold, and its values read and checked. Every
// mistake throws std::runtime_error with a message naming the section and key.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/uIniText.h"

namespace veldra::scenepack {

inline constexpr char kSceneIniName[] = "scene.ini";

using TSection = TIniText::TSection;

[[noreturn]] void Fail(const std::string& message);

// "scene.ini [Wave0]" and "scene.ini [Wave0] Period".
std::string Where(const TSection& section);
std::string Where(const TSection& section, std::string_view key);

// The first value of key (names compared without case), if the section has it.
std::optional<std::string> FindValue(const TSection& section, std::string_view key);

// The known key nearest to name by edit distance (letters inserted, removed,
// changed or swapped, case ignored), when it is within two edits and closer
// than half the name's length; nothing when no known key is that close.
std::optional<std::string_view> NearestKey(std::string_view name, std::span<const std::string_view> known);

// A section the packer reads takes only the keys it knows, each once, so a
// misspelt key is refused, naming the nearest known key, rather than silently
// left at its default. An empty list lets any key through.
void CheckKeys(const TSection& section, std::initializer_list<std::string_view> known);

// Object sections carry keys the packer copies as they are, so a key that is
// not known is let through with a note naming the nearest known key; the
// player leaves its field at the default.
void NoteUnknownKeys(const TSection& section, std::span<const std::string_view> known, std::vector<std::string>& notes);

// A whole number within lo..hi (any int32 without them); def when the key is missing.
int32_t IntValue(const TSection& section, std::string_view key, int32_t def, int32_t lo, int32_t hi);
int32_t IntValue(const TSection& section, std::string_view key, int32_t def);
// 1 for any number but 0.
uint8_t FlagValue(const TSection& section, std::string_view key, uint8_t def);

// A value typed in UTF-8 as the project stores it, in Windows-1252. Each
// character the code page lacks becomes "?", with one note per distinct
// character naming it and how often it was replaced.
std::string StoredText(const TSection& section, std::string_view key, std::string_view value,
                       std::vector<std::string>& notes);

// "\n" stands for a line break (stored as CR LF) and "\\" for one backslash;
// any other backslash is kept as written.
std::string UnescapeLineBreaks(std::string_view text);

// The number after a section's prefix ("Wave3" gives 3), written without
// leading zeros so that each section has exactly one spelling.
std::optional<int> NumberedSection(std::string_view name, std::string_view prefix);

}  // namespace veldra::scenepack
