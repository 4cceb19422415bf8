// Checking, turning upright and packing a scene folder's pictures.
#include "uPackedPicture.h"

#include <algorithm>

#include "core/uExif.h"
#include "core/uJpegCodec.h"
#include "core/uPaths.h"
#include "objects/uGifImage.h"
#include "objects/uPictureDecoder.h"
#include "objects/uPngDecoder.h"
#include "uPngData.h"
#include "uSectionKeys.h"

namespace veldra::scenepack {
namespace {

constexpr int32_t kThumbnailWidth = 80;
constexpr int32_t kThumbnailHeight = 60;

// How an EXIF orientation turns a picture upright, for the note that says so.
std::string OrientationText(int orientation) {
  static const char* const kTurns[] = {"",
                                       "",
                                       "mirrored left to right",
                                       "turned half round",
                                       "mirrored top to bottom",
                                       "mirrored along its diagonal",
                                       "turned a quarter clockwise",
                                       "mirrored along its other diagonal",
                                       "turned a quarter anticlockwise"};
  return orientation >= 2 && orientation <= 8 ? kTurns[orientation] : "";
}

// A photo whose EXIF block says it was taken turned: the players show JPEG
// rows as stored, so the upright picture is encoded anew in its place. A
// picture stored upright (or without EXIF) is left as it is.
void TurnUpright(TPackedPicture& picture, const std::string& where, const std::string& name,
                 std::vector<std::string>& notes) {
  const int orientation = ReadJpegOrientation(picture.Jpeg);
  if (orientation == kExifUpright || OrientationText(orientation).empty()) return;
  picture.Bitmap = ApplyOrientation(picture.Bitmap, orientation);
  picture.Jpeg = EncodeJpeg(picture.Bitmap, kJpegQuality);
  notes.push_back(where + ": " + name + " " + OrientationText(orientation) + " by its EXIF orientation " +
                  std::to_string(orientation) + " and encoded anew (" + std::to_string(picture.Bitmap.Width()) + "x" +
                  std::to_string(picture.Bitmap.Height()) + ")");
}

bool IsJpegName(const std::string& ext) { return ext == ".jpg" || ext == ".jpeg" || ext == ".jpe" || ext == ".jfif"; }

// Decodes a JPEG strictly; stray bytes that libjpeg skipped are let through
// with a note, since the players show every row of such a file as it is.
TBitmap32 DecodeStrictJpeg(std::span<const uint8_t> bytes, const std::string& where, const std::string& name,
                           std::vector<std::string>& notes) {
  TBitmap32 bitmap;
  std::string warning;
  DecodeJpeg(bytes, bitmap, TJpegStrictness::Strict, &warning);
  if (!warning.empty())
    notes.push_back(where + ": " + name + ": " + warning + "; the bytes are skipped, every row decoded");
  return bitmap;
}

}  // namespace

// The players decode JPEGs leniently (a cut stream shows grey rows), so the check here is strict.
TPackedPicture DecodeScenePicture(std::vector<uint8_t> bytes, const std::string& name, const std::string& where,
                                  std::vector<std::string>& notes) {
  TPackedPicture picture;
  try {
    if (LowerFileExt(name) == ".png") {
      picture.Bitmap = DecodePng(bytes);
      picture.Jpeg = EncodeJpeg(picture.Bitmap, kJpegQuality);
    } else {
      picture.Bitmap = DecodeStrictJpeg(bytes, where, name, notes);
      picture.Jpeg = std::move(bytes);
      TurnUpright(picture, where, name, notes);
    }
  } catch (const std::exception& e) {
    Fail(where + ": " + name + " is not a readable picture: " + e.what());
  }
  return picture;
}

TBitmap32 MakeThumbnail(const TBitmap32& picture) {
  const int64_t w = picture.Width(), h = picture.Height();
  int64_t tw, th;
  if (w * kThumbnailHeight >= h * kThumbnailWidth) {
    tw = std::min<int64_t>(w, kThumbnailWidth);
    th = std::max<int64_t>(1, (h * tw + w / 2) / w);
  } else {
    th = std::min<int64_t>(h, kThumbnailHeight);
    tw = std::max<int64_t>(1, (w * th + h / 2) / h);
  }
  TBitmap32 thumb(static_cast<int32_t>(tw), static_cast<int32_t>(th));
  for (int64_t ty = 0; ty < th; ++ty) {
    const int64_t y0 = ty * h / th, y1 = (ty + 1) * h / th;
    uint32_t* out = thumb.Row(static_cast<int32_t>(ty));
    for (int64_t tx = 0; tx < tw; ++tx) {
      const int64_t x0 = tx * w / tw, x1 = (tx + 1) * w / tw;
      uint64_t r = 0, g = 0, b = 0;
      for (int64_t y = y0; y < y1; ++y) {
        const uint32_t* row = picture.Row(static_cast<int32_t>(y));
        for (int64_t x = x0; x < x1; ++x) {
          r += (row[x] >> 16) & 0xFF;
          g += (row[x] >> 8) & 0xFF;
          b += row[x] & 0xFF;
        }
      }
      const uint64_t n = static_cast<uint64_t>((y1 - y0) * (x1 - x0));
      out[tx] = 0xFF000000u | static_cast<uint32_t>(((r + n / 2) / n) << 16) |
                static_cast<uint32_t>(((g + n / 2) / n) << 8) | static_cast<uint32_t>((b + n / 2) / n);
    }
  }
  return thumb;
}

// A picture the player could not decode would stop the whole scene from
// starting, so it is refused here, and a JPEG is checked strictly and turned
// upright as the scene's picture is. Metafiles are drawn by the Windows
// player through the system; they are packed unchecked, with a note.
TObjectSize CheckObjectPicture(const std::string& where, const std::string& type, const std::string& name,
                               std::vector<uint8_t>& bytes, std::vector<std::string>& notes) {
  const std::string ext = LowerFileExt(name);
  try {
    if (type == "GIF") {
      if (ext != ".gif") Fail(where + ": '" + name + "' must be a .gif file for a GIF object");
      const TGifImage gif = DecodeGif(bytes);
      return {gif.ScreenWidth, gif.ScreenHeight};
    } else if (ext == ".wmf" || ext == ".emf") {
      notes.push_back(where + ": " + name +
                      " is a metafile, which only the Windows player draws; it is packed unchecked, and a player "
                      "that cannot draw it does not start the scene");
    } else {
      if (!PictureExtensionKnown(name))
        Fail(
            where + ": '" + name +
            "' cannot be shown; still pictures must be .bmp, .dib, .jpg, .jpeg, .jpe, .jfif, .gif, .ico, .wmf or .emf");
      if (!IsJpegName(ext)) {
        const TBitmap32 picture = DecodePictureBytes(bytes, name, TJpegStrictness::Strict);
        return {picture.Width(), picture.Height()};
      } else {
        TPackedPicture picture;
        try {
          picture.Bitmap = DecodeStrictJpeg(bytes, where, name, notes);
        } catch (const EJpegError& e) {
          throw EPictureDecodeError(name + ": " + e.what());  // as the picture entry point names it
        }
        picture.Jpeg = bytes;
        TurnUpright(picture, where, name, notes);
        bytes = std::move(picture.Jpeg);
        return {picture.Bitmap.Width(), picture.Bitmap.Height()};
      }
    }
  } catch (const EGifDecodeError& e) {
    Fail(where + ": " + name + " does not decode: " + e.what());
  } catch (const EPictureDecodeError& e) {
    Fail(where + ": " + e.what());
  } catch (const EJpegError& e) {
    Fail(where + ": " + name + " cannot be encoded upright: " + e.what());
  }
  return {};
}

}  // namespace veldra::scenepack
