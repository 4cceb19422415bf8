// What the packer and the player must agree on: the names of the package
// entries and of the files unpacked from them, the header's keys, and the
// limits both sides apply. The player derives most names instead of reading
// them, so a packer that built them any other way would lose data silently.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/uPaths.h"

namespace veldra {

// Entry 0, the package header, and the section and keys it holds.
inline constexpr char kHeaderFileName[] = "QVHeader.dat";
inline constexpr char kHeaderSection[] = "Header";
inline constexpr char kHeaderResCountKey[] = "ResCount";
inline constexpr char kHeaderMusicKey[] = "Music";
inline constexpr char kHeaderMusicFileKey[] = "MusicFile";
inline constexpr char kHeaderSoundKey[] = "Sound";
// Entry 1, the project file: the packer's choice of name; the player writes
// the entry under whatever name the header gives and looks no further.
inline constexpr char kProjectEntryName[] = "QVTemp.qvp";

// The header key naming entry k: "Res" + k in decimal.
inline std::string HeaderEntryKey(int32_t k) { return "Res" + std::to_string(k); }

// The names the player derives from the project and the header, without
// looking them up: "sound" + i, "obj" + i and "music", each followed by the
// extension of the stored file name (the text from its last dot, if any).
inline std::string SoundEntryName(int index, std::string_view storedFileName) {
  return "sound" + std::to_string(index) + ExtractFileExt(storedFileName);
}
inline std::string ObjectEntryName(int index, std::string_view storedFileName) {
  return "obj" + std::to_string(index) + ExtractFileExt(storedFileName);
}
inline std::string MusicEntryName(std::string_view headerMusicFile) {
  return "music" + ExtractFileExt(headerMusicFile);
}

// Sound entries in a project file; the player stops at the first empty one.
inline constexpr int kSoundCount = 8;
// A sound entry's stored file name, and the unpacked path the player makes of it.
inline constexpr size_t kMaxSoundFileName = 255;
// Objects the player keeps from a scene: every object may run a worker thread.
inline constexpr int32_t kMaxObjects = 256;
// Snow flakes or rain drops the player draws.
inline constexpr int32_t kMaxWeatherParticles = 1000;
// The largest sound file the player reads.
inline constexpr size_t kMaxSoundFileBytes = size_t{64} << 20;

// What the player reads of a package: the entries a header may name and the
// header text itself.
inline constexpr int32_t kMaxPackageEntries = 4096;
inline constexpr size_t kMaxHeaderBytes = size_t{1} << 20;

// Header, project file, one entry per object and sound entry, the music.
static_assert(2 + kMaxObjects + kSoundCount + 1 <= kMaxPackageEntries, "a full scene must fit the entry cap");

}  // namespace veldra
