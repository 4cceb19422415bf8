// Object set-ups the player cannot carry out as written, found at pack time:
// a picture larger than its movement area, an inverted area, a start that
// leaves the picture out of sight. Each gives a note that says what the
// player will do instead; the scene is packed as it is.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/uIniText.h"
#include "objects/uObject.h"

namespace veldra::scenepack {

// params holds the object's section as the player reads it (Windows-1252);
// picture is the object's picture's size, or 0 x 0 when the packer has none
// to measure (no File, or a metafile); scene is the scene picture's size.
void NoteObjectSetup(const std::string& where, const TIniText& params, std::string_view section, TObjectSize picture,
                     TObjectSize scene, std::vector<std::string>& notes);

}  // namespace veldra::scenepack
