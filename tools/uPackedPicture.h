// The pictures a scene folder holds, as the packer checks and packs them:
// the scene's picture and thumbnail (a JPEG as it is, once it decodes
// strictly and stands upright; a PNG encoded), the thumbnail made from the
// picture when the scene has none, and the objects' pictures, each refused
// here when the players could not decode it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/uBitmap32.h"
#include "objects/uObject.h"

namespace veldra::scenepack {

inline constexpr int kJpegQuality = 90;

struct TPackedPicture {
  TBitmap32 Bitmap;
  std::vector<uint8_t> Jpeg;  // what the package holds
};

// A .png, .jpg or .jpeg picture's bytes, decoded and made the JPEG to pack;
// where names it in messages, and a picture turned upright adds a note.
// Throws std::runtime_error when it does not decode.
TPackedPicture DecodeScenePicture(std::vector<uint8_t> bytes, const std::string& name, const std::string& where,
                                  std::vector<std::string>& notes);

// The picture reduced to fit the thumbnail size, never enlarged; each
// thumbnail pixel is the average of the block of picture pixels it covers.
TBitmap32 MakeThumbnail(const TBitmap32& picture);

// An object's picture file of type "GIF" or "IMG": refused when the players
// could not decode it, a JPEG turned upright in place (bytes), a metafile let
// through with a note. Returns the size the player draws it at (a GIF's
// screen, a picture upright), 0 x 0 for a metafile. Throws
// std::runtime_error naming where.
TObjectSize CheckObjectPicture(const std::string& where, const std::string& type, const std::string& name,
                               std::vector<uint8_t>& bytes, std::vector<std::string>& notes);

}  // namespace veldra::scenepack
