/*
 * Unpacks a scene package into a folder of loose files and a scene.ini that the packer can rebuild
 * the package from. TSceneUnpacker reads the package bytes and entries and loads the project file
 * from the second entry. Its Write methods then append sections to FIni and claim file names in
 * FFiles: sounds, music and objects claim first, so the scene picture, thumbnail and area map take
 * numbered names after them, and [Scene] is built last and moved to the front. Run writes every
 * claimed file, then scene.ini, then repacks the folder and compares the result with the original
 * package bytes. Whatever cannot be carried back goes into FResult.Notes instead of failing the
 * run.
 */
#include "uSceneUnpack.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>

#include "core/uCodePage.h"
#include "core/uCommaText.h"
#include "core/uIniText.h"
#include "core/uJpegCodec.h"
#include "core/uPaths.h"
#include "package/uFileLoader.h"
#include "package/uPackageNames.h"
#include "package/uPackageReader.h"
#include "package/uProjectWriter.h"
#include "platform/uFileSys.h"
#include "uPackedPicture.h"
#include "uPng.h"
#include "uScenePack.h"

namespace veldra {

namespace {

// Upper bound handed to ReadWholeFile: 1 GiB, since 1 << 30 bytes.
constexpr size_t kMaxSceneFileBytes = size_t{1} << 30;

// The area colours of docs/scene-format.md by area code; codes 7 to 9 have none.
constexpr uint32_t kAreaColours[7] = {0x000000, 0xFF0000, 0xFF00FF, 0x0000FF, 0x00FFFF, 0x00FF00, 0xFFFF00};

// Pairs a project-file form with the name that FindForm writes as Form= in [Scene].
struct TFormName {
  TProjectForm Form;
  const char* Name;
};
// Order matters: FindForm tries these in turn and keeps the first whose written bytes match, so
// Current is tried first and needs no Form key.
constexpr TFormName kForms[] = {
    {TProjectForm::Current, "current"},
    {TProjectForm::EndAfterBuildSettings, "after-build-settings"},
    {TProjectForm::EndAfterObjects, "after-objects"},
    {TProjectForm::EndAfterSounds, "after-sounds"},
    {TProjectForm::EndAfterWeather, "after-weather"},
};

// A value scene.ini can carry back as it is: the reader drops spaces around
// it and ends it at a line break.
bool FitsOneLine(const std::string& value) {
  // For example "a b" and the empty string fit; " a", "a\t" and any value holding CR or LF do not.
  return value.find_first_of("\r\n") == std::string::npos &&
         (value.empty() ||
          (value.front() != ' ' && value.front() != '\t' && value.back() != ' ' && value.back() != '\t'));
}

// The inverse of the packer's "\n" and "\\".
std::string EscapeLineBreaks(const std::string& text) {
  // Only a CR LF pair becomes \n. A lone CR or LF is copied unchanged, so Line later notes that
  // the value does not fit. Example: a\b, CR LF, c becomes a\\b\nc.
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\') {
      out += "\\\\";
    } else if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      out += "\\n";
      // Skips the LF of the pair just written as \n.
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// One-shot worker: every Write method appends to FIni, FSceneKeys or FFiles and nothing is reset,
// so Run is meant to be called once.
class TSceneUnpacker {
 public:
  TSceneUnpacker(const std::string& scenePath, const std::string& folder) : FPath(scenePath), FFolder(folder) {}
  TSceneUnpack Run();

 private:
  void ReadPackage();
  std::optional<std::vector<uint8_t>> Entry(const std::string& name) const;
  std::optional<std::string> Claim(const std::string& name, const std::vector<uint8_t>& bytes);
  std::string ClaimNumbered(const std::string& stem, const std::string& ext, const std::vector<uint8_t>& bytes);
  void Line(const std::string& key, const std::string& value, const std::string& where);
  void WriteScene();
  void WritePictures();
  void WriteWaves();
  void WriteWeather();
  void WriteSounds();
  void WriteMusic();
  void WriteObjects();
  void WriteBuildSettings();
  void FindForm();
  void Verify();

  std::string FPath, FFolder;
  std::vector<uint8_t> FPackage;  // marker to end, as the packer writes it
  // Entries in package order with their names. ReadPackage takes index 1 as the project file.
  std::vector<std::pair<std::string, std::vector<uint8_t>>> FEntries;
  // Package header, read by WriteMusic for the music file name and its play flag.
  TIniText FHeader;
  std::vector<uint8_t> FProjectBytes;
  TFileLoader FProject;
  // The value is the name as it will be written plus its bytes. Because this is a std::map, Run
  // writes files in order of the upper-case name.
  std::map<std::string, std::pair<std::string, std::vector<uint8_t>>> FFiles;  // by upper-case name
  // Text of scene.ini, built section by section; WriteScene later moves what is already there
  // behind [Scene].
  std::string FIni;
  std::string FSceneKeys;  // [Scene] after its title and pictures: SingleSound, Form
  // Written lists files in the order they reach the disk; Notes collects every loss or doubt found
  // along the way.
  TSceneUnpack FResult;
};

void TSceneUnpacker::ReadPackage() {
  TPackageReader reader(FPath);
  if (!reader.Found()) throw std::runtime_error(FPath + " holds no scene package");
  auto bytes = ReadWholeFile(FPath, kMaxSceneFileBytes);
  if (!bytes) throw std::runtime_error("cannot read " + FPath);
  // The package begins kPackageMarkerLength bytes before the entry count's offset. FPackage keeps
  // from there to the end of the file so Verify can compare a fresh pack with it.
  const int64_t start = reader.Location()->CountOffset - static_cast<int64_t>(kPackageMarkerLength);
  FPackage.assign(bytes->begin() + start, bytes->end());
  // Each entry's bytes are copied out of the whole-file buffer by the span's offset and size.
  for (const TEntrySpan& span : reader.Entries()) {
    const auto at = bytes->begin() + span.Offset;
    FEntries.push_back({reader.EntryName(span.Index), std::vector<uint8_t>(at, at + span.Size)});
  }
  FHeader = reader.Header();
  // The project file is taken as the second entry, so fewer than two entries means there is no
  // project.
  if (FEntries.size() < 2) throw std::runtime_error(FPath + ": the package holds no project file");
  FProjectBytes = FEntries[1].second;
  TMyStream stream(FProjectBytes);
  try {
    // A parse failure is rethrown with the package path in front of the loader's message.
    FProject.LoadFromStream(stream);
  } catch (const std::exception& e) {
    throw std::runtime_error(FPath + ": the project file does not read: " + e.what());
  }
}

// The player finds resources by the names it derives; the header's names are compared without case.
std::optional<std::vector<uint8_t>> TSceneUnpacker::Entry(const std::string& name) const {
  // Linear scan; when two entry names differ only in case, the first one wins.
  for (const auto& [entryName, bytes] : FEntries)
    if (UpperAscii(entryName) == UpperAscii(name)) return bytes;
  return std::nullopt;
}

// A file name for bytes: the name itself when it is free or already holds
// the same bytes; nothing when another file has it (names compared without
// case, so the folder also works where the system ignores case).
std::optional<std::string> TSceneUnpacker::Claim(const std::string& name, const std::vector<uint8_t>& bytes) {
  // Rejects names that are not safe bare names, dot-files, and scene.ini itself, which Run writes
  // from FIni. A repeat claim with equal bytes returns the earlier spelling: claiming Rain.wav
  // after RAIN.WAV with the same bytes gives RAIN.WAV.
  if (!IsSafeBareName(name) || name[0] == '.' || UpperAscii(name) == "SCENE.INI") return std::nullopt;
  const auto [it, added] = FFiles.try_emplace(UpperAscii(name), name, bytes);
  if (!added && it->second.second != bytes) return std::nullopt;
  return it->second.first;
}

std::string TSceneUnpacker::ClaimNumbered(const std::string& stem, const std::string& ext,
                                          const std::vector<uint8_t>& bytes) {
  // Tries stem+ext, then "stem 2"+ext, "stem 3"+ext and so on until Claim accepts. For example,
  // picture.jpg already held by other bytes gives picture 2.jpg.
  for (int n = 1;; ++n) {
    std::string name = stem;  // built by appends: GCC 12 warns falsely on a chain of +
    if (n > 1) name.append(" ").append(std::to_string(n));
    if (auto claimed = Claim(name.append(ext), bytes)) return *claimed;
  }
}

// The value is written even when it does not fit; the note records that it will not read back the
// same.
void TSceneUnpacker::Line(const std::string& key, const std::string& value, const std::string& where) {
  if (!FitsOneLine(value))
    FResult.Notes.push_back(where + " " + key + ": the value does not fit one line of scene.ini");
  FIni += key + "=" + value + "\n";
}

// [Scene] goes first in the file, but its pictures take their names after
// every name the project stores, so it is written last and put in front.
void TSceneUnpacker::WriteScene() {
  // FIni holds the sections written so far (sounds, music, objects). They are moved aside and
  // placed after the [Scene] section.
  std::string rest = std::move(FIni);
  FIni = "[Scene]\n";
  if (!FProject.Title.empty()) Line("Title", Win1252ToUtf8(FProject.Title), "[Scene]");
  if (!FProject.Description.empty())
    Line("Description", Win1252ToUtf8(EscapeLineBreaks(FProject.Description)), "[Scene]");
  WritePictures();
  // FSceneKeys (SingleSound, Form) follow the picture keys; a blank line then separates [Scene]
  // from the earlier sections.
  FIni += FSceneKeys + "\n" + rest;
}

void TSceneUnpacker::WritePictures() {
  const std::string picture = ClaimNumbered("picture", ".jpg", FProject.PictureJpeg);
  FIni += "Picture=" + picture + "\n";
  // Without a Thumbnail key the packer makes the thumbnail from the picture;
  // only one it would not make that way needs a file.
  bool madeFromPicture = false;
  int32_t width = 0, height = 0;
  try {
    std::vector<std::string> ignored;
    // Decodes through the packer's own check and discards its notes. If it throws, width and
    // height stay 0 and the thumbnail is always written as a file.
    const scenepack::TPackedPicture packed = scenepack::DecodeScenePicture(FProject.PictureJpeg, picture, "", ignored);
    width = packed.Bitmap.Width();
    height = packed.Bitmap.Height();
    // The re-encoded thumbnail must match the stored bytes exactly; any difference keeps an
    // explicit Thumbnail file.
    madeFromPicture =
        EncodeJpeg(scenepack::MakeThumbnail(packed.Bitmap), scenepack::kJpegQuality) == FProject.ThumbnailJpeg;
  } catch (const std::exception& e) {
    FResult.Notes.push_back("the scene's picture does not pass the packer's check: " + std::string(e.what()));
  }
  if (!madeFromPicture) FIni += "Thumbnail=" + ClaimNumbered("thumbnail", ".jpg", FProject.ThumbnailJpeg) + "\n";

  const TDynIntArray& runs = FProject.AreaMapData;
  // AreaMapData is width, height, then runs. Size alone means no water and no AreaMap key. When
  // the decode failed, only {0,0} reaches this return.
  if (runs.size() == 2 && runs[0] == width && runs[1] == height) return;  // no water
  // Also catches a failed decode, where width and height stay 0 against a real stored size.
  if (runs.size() < 2 || runs[0] != width || runs[1] != height || !BitmapSizeAllowed(runs[0], runs[1])) {
    FResult.Notes.push_back("the area map is not the picture's size, so it is left out");
    return;
  }
  TBitmap32 map(width, height);
  uint32_t* pixel = map.Bits();
  const int64_t total = int64_t{width} * height;
  int64_t at = 0;
  bool uncoloured = false;
  for (size_t i = 2; i < runs.size() && at < total; ++i) {
    // Each run is length*10 + code: 1253 gives 125 pixels of code 3, coloured 0x0000FF. A length
    // is clipped to the pixels left. A negative run such as -13 gives code -3, is counted as
    // uncoloured, paints nothing and leaves at in place.
    const int32_t code = runs[i] % 10;
    const int64_t length = std::min<int64_t>(runs[i] / 10, total - at);
    if (code < 0 || code > 6) uncoloured = true;
    // Opaque alpha is added; codes outside 0 to 6 paint code 0's colour, which is land.
    std::fill_n(pixel + at, length, 0xFF000000u | kAreaColours[code >= 0 && code <= 6 ? code : 0]);
    at += std::max<int64_t>(length, 0);
  }
  if (uncoloured)
    FResult.Notes.push_back("the area map uses area codes 7 to 9, which have no colour: they became land");
  // Claiming with empty bytes only picks a free name. The entry is erased at once so Run does not
  // overwrite the PNG with empty bytes; no later claim follows that could take the name.
  const std::string areas = ClaimNumbered("areas", ".png", {});
  FFiles.erase(UpperAscii(areas));  // written from the bitmap below, not from bytes
  WritePng(IncludeTrailingDelimiter(FFolder) + areas, map);
  FResult.Written.push_back(areas);
  FIni += "AreaMap=" + areas + "\n";
}

void TSceneUnpacker::WriteWaves() {
  // A section is written only for a wave that differs from the reader defaults, and within it only
  // the keys that differ.
  const TWaveParam d = TWaveParam::ReaderDefaults();
  for (int i = 0; i < kWaveCount; ++i) {
    const TWaveParam& w = FProject.Waves[i];
    if (w == d) continue;
    const std::string where = "[Wave" + std::to_string(i) + "]";
    FIni += where + "\n";
    auto number = [&](const char* key, int32_t value, int32_t def) {
      if (value != def) Line(key, std::to_string(value), where);
    };
    auto flag = [&](const char* key, uint8_t value, uint8_t def) {
      // A flag byte above 1 is written as "1"; the note says the exact value is lost.
      if (value > 1) FResult.Notes.push_back(where + " " + key + ": " + std::to_string(value) + " is kept as 1");
      if (value != def) Line(key, value ? "1" : "0", where);
    };
    number("Amplitude", w.Amplitude, d.Amplitude);
    number("WaveCount", w.WaveCount, d.WaveCount);
    number("Speed", w.Speed, d.Speed);
    number("Direction", w.Direction, d.Direction);
    flag("Horizontal", w.Horizontal, d.Horizontal);
    flag("Vertical", w.Vertical, d.Vertical);
    flag("Perspective", w.Perspective, d.Perspective);
    number("Period", w.Period, d.Period);
    number("Jitter", w.Jitter, d.Jitter);
    flag("Reflection", w.Reflection, d.Reflection);
    // Filler, Reserved and Filler2 have no scene.ini keys, so nonzero bytes there cannot come
    // back.
    if (w.Filler != 0 || w.Reserved != 0 || w.Filler2 != 0)
      FResult.Notes.push_back(where + ": its unused bytes are not zero and are not kept");
    FIni += "\n";
  }
}

void TSceneUnpacker::WriteWeather() {
  const TWeatherParam& w = FProject.Weather;
  // A default weather block writes no section. Otherwise Kind is always written, by name for 0 to
  // 2 and as a number otherwise, while zero values are left out.
  if (w == TWeatherParam{}) return;
  FIni += "[Weather]\n";
  static const char* kKinds[] = {"none", "snow", "rain"};
  Line("Kind", w.Kind >= 0 && w.Kind <= 2 ? kKinds[w.Kind] : std::to_string(w.Kind), "[Weather]");
  const std::pair<const char*, int32_t> values[] = {
      {"Count", w.Count}, {"Speed", w.Speed}, {"Angle", w.Angle}, {"Length", w.Length}, {"Opacity", w.Opacity}};
  for (const auto& [key, value] : values)
    if (value != 0) Line(key, std::to_string(value), "[Weather]");
  FIni += "\n";
}

// A stored name as the folder's file name, or the entry's own name when the
// stored one cannot be a file there (the project then stores that name).
std::string StoredFileName(const std::string& stored) { return Win1252ToUtf8(stored); }

void TSceneUnpacker::WriteSounds() {
  int count = 0;
  while (count < kSoundCount && !FProject.Sounds[count].FileName.empty()) ++count;
  for (int i = count; i < kSoundCount; ++i)
    if (!FProject.Sounds[i].FileName.empty())
      FResult.Notes.push_back("sound entry " + std::to_string(i) + " follows an empty one; the player never plays it");
  for (int i = 0; i < count; ++i) {
    const TSoundEntry& e = FProject.Sounds[i];
    const std::string where = "[Sound" + std::to_string(i) + "]";
    // SoundEntryName derives the entry name the player looks up, from the slot and the stored
    // name.
    const auto bytes = Entry(SoundEntryName(i, e.FileName));
    if (!bytes) {
      FResult.Notes.push_back(where + ": the package lacks its file " + SoundEntryName(i, e.FileName));
      continue;
    }
    auto name = Claim(StoredFileName(e.FileName), *bytes);
    if (!name) {
      // The fallback keeps the stored extension, e.g. sound2 plus the stored extension.
      name = ClaimNumbered("sound" + std::to_string(i), ExtractFileExt(e.FileName), *bytes);
      FResult.Notes.push_back(where + ": the stored name '" + StoredFileName(e.FileName) + "' becomes " + *name);
    }
    FIni += where + "\nFile=" + *name + "\n";
    if (e.PlayMode != 0) Line("PlayMode", std::to_string(e.PlayMode), where);
    if (e.Interval != 0) Line("Interval", std::to_string(e.Interval), where);
    if (e.MaxInterval != 0) Line("MaxInterval", std::to_string(e.MaxInterval), where);
    FIni += "\n";
  }
  const std::string& single = FProject.SingleSound;
  if (single.empty()) return;
  // The no-sound marker is matched in any case and kept exactly as stored.
  if (UpperAscii(single) == "<NO SOUND>") {
    FSceneKeys += "SingleSound=" + single + "\n";
    return;
  }
  // The single sound's entry is derived with index count, the slot after the last written sound.
  const auto bytes = Entry(SoundEntryName(count, single));
  auto name = bytes ? Claim(StoredFileName(single), *bytes) : std::nullopt;
  if (!name) {
    FResult.Notes.push_back("[Scene] SingleSound: '" + StoredFileName(single) + "' cannot be kept");
    return;
  }
  FSceneKeys += "SingleSound=" + *name + "\n";
}

void TSceneUnpacker::WriteMusic() {
  const std::string file = FHeader.ReadString(kHeaderSection, kHeaderMusicFileKey, "");
  // Play counts as on for any header value other than "0"; a missing key reads as "0", so Play=0
  // is written only when it is off.
  const bool play = FHeader.ReadString(kHeaderSection, kHeaderMusicKey, "0") != "0";
  if (file.empty()) {
    if (play) FResult.Notes.push_back("[Music]: the package plays music but names no file");
    return;
  }
  const auto bytes = Entry(MusicEntryName(file));
  auto name = bytes ? Claim(StoredFileName(file), *bytes) : std::nullopt;
  // Falls back to a numbered name only when the entry exists; a missing entry falls through to the
  // note below.
  if (!name && bytes) name = ClaimNumbered("music", ExtractFileExt(file), *bytes);
  if (!name) return FResult.Notes.push_back("[Music]: the package lacks its file " + MusicEntryName(file));
  if (*name != StoredFileName(file))
    FResult.Notes.push_back("[Music]: the stored name '" + StoredFileName(file) + "' becomes " + *name);
  FIni += "[Music]\nFile=" + *name + "\n";
  if (!play) FIni += "Play=0\n";
  FIni += "\n";
}

// The packer writes File=NAME as Filename=NAME in its place, so a packed
// picture gives its Filename key back as File; a Filename that cannot be a
// file name here stays, with File naming the picture under the entry's name.
void TSceneUnpacker::WriteObjects() {
  TIniText objects;
  objects.Parse(FProject.ObjectsText);
  // Sections are counted from 0, and n is the index passed to ObjectEntryName even when a section
  // is not named Obj<n>.
  int n = 0;
  for (const TIniText::TSection& s : objects.Sections()) {
    std::string where = "[";  // built by appends: GCC 12 warns falsely on "[" + name + "]"
    where.append(Win1252ToUtf8(s.Name)).append("]");
    if (s.Name != "Obj" + std::to_string(n))
      FResult.Notes.push_back(where + ": expected [Obj" + std::to_string(n) + "]");
    const auto filename = std::find_if(s.Keys.begin(), s.Keys.end(),
                                       [](const TIniText::TKey& k) { return UpperAscii(k.Name) == "FILENAME"; });
    std::optional<std::vector<uint8_t>> bytes;
    if (filename != s.Keys.end()) bytes = Entry(ObjectEntryName(n, filename->Value));
    std::optional<std::string> asFile;
    // asFile stays empty when the converted name cannot be claimed; the picture is then named by
    // the numbered File line below.
    if (bytes) asFile = Claim(Win1252ToUtf8(filename->Value), *bytes);
    FIni += where + "\n";
    for (const TIniText::TKey& k : s.Keys) {
      // Compares the key's address, so only the Filename key found above becomes File; every other
      // key is copied as is.
      const bool picture = asFile && &k == &*filename;
      Line(picture ? "File" : Win1252ToUtf8(k.Name), picture ? *asFile : Win1252ToUtf8(k.Value), where);
    }
    // The original Filename key was copied unchanged in the loop, and File names the bytes under
    // objN plus the stored extension.
    if (bytes && !asFile)
      Line("File", ClaimNumbered("obj" + std::to_string(n), ExtractFileExt(filename->Value), *bytes), where);
    FIni += "\n";
    ++n;
  }
}

void TSceneUnpacker::WriteBuildSettings() {
  if (FProject.BuildSettingsText.empty()) return;
  std::string lines;
  // BuildSettingsText is comma text. Each item becomes one line and the lines are parsed as an
  // ini. Only sections named exactly BuildScr and BuildExe are kept, and both headers are written
  // even when empty.
  for (const std::string& item : SplitCommaText(FProject.BuildSettingsText)) lines += item + "\r\n";
  TIniText build;
  build.Parse(lines);
  for (const char* name : {"BuildScr", "BuildExe"}) {
    FIni += std::string("[") + name + "]\n";
    for (const TIniText::TSection& s : build.Sections())
      if (s.Name == name)
        for (const TIniText::TKey& k : s.Keys) Line(Win1252ToUtf8(k.Name), Win1252ToUtf8(k.Value), name);
    FIni += "\n";
  }
}

// The shortest of the project file's forms that writes its bytes again.
void TSceneUnpacker::FindForm() {
  // Copies every loaded field, so the only thing that varies between tries is the form.
  TProjectFileData data;
  data.Title = FProject.Title;
  data.Description = FProject.Description;
  data.ThumbnailJpeg = FProject.ThumbnailJpeg;
  data.PictureJpeg = FProject.PictureJpeg;
  data.Waves = FProject.Waves;
  data.AreaMapData = FProject.AreaMapData;
  data.SingleSound = FProject.SingleSound;
  data.Weather = FProject.Weather;
  data.Sounds = FProject.Sounds;
  data.ObjectsText = FProject.ObjectsText;
  data.BuildSettingsText = FProject.BuildSettingsText;
  for (const TFormName& form : kForms) {
    data.Form = form.Form;
    // Byte-for-byte comparison with the project entry read from the package.
    if (WriteProjectFile(data) != FProjectBytes) continue;
    if (form.Form != TProjectForm::Current) FSceneKeys += std::string("Form=") + form.Name + "\n";
    return;
  }
  // No form reproduced the bytes, so no Form key is added and the packer will write the current
  // form.
  FResult.Notes.push_back(
      "the project file holds more than a scene folder says (extra wave records or "
      "bytes after its last field); the folder keeps the current form");
}

void TSceneUnpacker::Verify() {
  try {
    std::vector<std::string> notes;
    // Repacks the written folder with the packer and discards its notes; a difference or a failure
    // only adds a note.
    if (PackSceneFolder(FFolder, &notes) != FPackage)
      FResult.Notes.push_back("packing the folder gives a package that differs from " + ExtractFileName(FPath));
  } catch (const std::exception& e) {
    FResult.Notes.push_back("the folder does not pack yet: " + std::string(e.what()));
  }
}

TSceneUnpack TSceneUnpacker::Run() {
  ReadPackage();
  // The folder is made only after the package has read, so a bad file leaves no folder behind.
  if (std::string reason; !MakeFolder(FFolder, &reason))
    throw std::runtime_error("cannot make " + FFolder + ": " + reason);
  // Sounds, music and objects claim their names first. FindForm then adds Form to FSceneKeys,
  // which WriteScene needs, and WriteScene claims the picture names last. Waves, weather and build
  // settings are appended after the moved sections.
  WriteSounds();
  WriteMusic();
  WriteObjects();
  FindForm();
  WriteScene();
  WriteWaves();
  WriteWeather();
  WriteBuildSettings();
  const std::string dir = IncludeTrailingDelimiter(FFolder);
  // The area PNG was already written by WritePictures and heads Written; claimed files follow in
  // map order.
  for (const auto& [upper, file] : FFiles) {
    if (!ReplaceFileAtomically(dir + file.first, file.second))
      throw std::runtime_error("cannot write " + dir + file.first);
    FResult.Written.push_back(file.first);
  }
  // scene.ini goes last so Verify packs a complete folder.
  if (!ReplaceFileAtomically(dir + "scene.ini", std::vector<uint8_t>(FIni.begin(), FIni.end())))
    throw std::runtime_error("cannot write " + dir + "scene.ini");
  FResult.Written.push_back("scene.ini");
  Verify();
  return FResult;
}

}  // namespace

// Runs a fresh unpacker for each call, so no state carries over between scenes.
TSceneUnpack UnpackSceneToFolder(const std::string& scenePath, const std::string& folder) {
  return TSceneUnpacker(scenePath, folder).Run();
}

}  // namespace veldra
