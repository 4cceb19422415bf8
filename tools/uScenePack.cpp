// Packing a scene folder: scene.ini says what the scene holds, the files next
// to it are its pictures, sounds and music. The folder is outside input, so
// every section, key, value and file is checked, with a message that names it,
// before anything is built; nothing is written on the way.
#include "uScenePack.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>

#include "core/uBitmap32.h"
#include "core/uCodePage.h"
#include "core/uCommaText.h"
#include "core/uIniText.h"
#include "core/uJpegCodec.h"
#include "core/uPaths.h"
#include "objects/uGifObject.h"
#include "objects/uImgObject.h"
#include "objects/uObjectParams.h"
#include "package/uFileLoader.h"
#include "package/uPackageNames.h"
#include "package/uPackageReader.h"
#include "package/uProjectWriter.h"
#include "platform/uFileSys.h"
#include "platform/uFsPath.h"
#include "saver/uWaveFile.h"
#include "uObjectSetup.h"
#include "uPackedPicture.h"
#include "uPngData.h"
#include "uSectionKeys.h"
#include "uSoundConverter.h"

namespace veldra {
namespace scenepack {
namespace {

// Caps: scene.ini 1 MiB, each resource file 64 MiB, and the summed entry data of the package 512
// MiB.
constexpr size_t kMaxSceneIniBytes = size_t{1} << 20;
constexpr uintmax_t kMaxResourceBytes = uintmax_t{64} << 20;
constexpr size_t kMaxPackageBytes = size_t{512} << 20;
// The packer's own caps stay within what the player reads.
static_assert(kMaxResourceBytes <= kMaxSoundFileBytes, "a packed sound must be one the player reads");
static_assert(kMaxPackageBytes <= kMaxProjectFileBytes, "a packed project file must be one the player reads");

// Views the string's bytes without copying; the span lives only as long as text does.
std::span<const uint8_t> AsBytes(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// The keys an object of type "GIF" or "IMG" reads, and File, which names the
// picture the packer packs.
std::vector<std::string_view> ObjectKeyNames(const std::string& type) {
  // File comes first, then the keys common to all objects, then the type's own; any type other
  // than GIF gets the IMG keys.
  std::vector<std::string_view> names = {"File"};
  for (const auto& k : CommonObjectKeys()) names.push_back(k.Name);
  if (type == "GIF")
    for (const auto& k : TGifObject::Keys()) names.push_back(k.Name);
  else
    for (const auto& k : TImgObject::Keys()) names.push_back(k.Name);
  return names;
}

// Gathers a scene folder into one package in a fixed order of steps. SortSections stores pointers
// into FIni's sections that every later step reads, so FIni must not be parsed again afterwards.
// ReadScene sets the form and the picture size that CheckForm and ReadObjects use. ReadSounds sets
// FSoundEntries, which ReadSingleSound needs.
class TScenePacker {
 public:
  explicit TScenePacker(std::string dir) : FDir(std::move(dir)) {}
  std::vector<uint8_t> Pack();
  const std::vector<std::string>& Notes() const { return FNotes; }

 private:
  void ReadIni();
  void SortSections();
  void ReadScene();
  void CheckForm();
  void ReadWaves();
  void ReadWeather();
  void ReadSounds();
  void ReadSingleSound();
  void ReadMusic();
  void ReadObjects();
  void ReadBuildSettings();

  std::vector<uint8_t> ReadResource(const std::string& name, const std::string& where) const;
  TPackedPicture ReadPicture(const std::string& name, const std::string& where);
  std::vector<uint8_t> ReadSound(const TSection& section, std::string_view key, const std::string& name);
  const std::string& SafeName(const TSection& section, std::string_view key) const;

  std::string FDir;
  TIniText FIni;
  // This and the other section pointers below point into FIni; null means the section is absent.
  const TSection* FScene = nullptr;
  // Indexed by the number in the section's name, e.g. [Wave3] goes to slot 3.
  std::array<const TSection*, kWaveCount> FWaves{};
  const TSection* FWeather = nullptr;
  std::array<const TSection*, kSoundCount> FSounds{};
  const TSection* FMusic = nullptr;
  // The map keeps object sections ordered by number, which lets ReadObjects find a gap in one
  // pass.
  std::map<int, const TSection*> FObjects;
  const TSection* FBuildScr = nullptr;
  const TSection* FBuildExe = nullptr;

  TProjectFileData FData;
  TBitmap32 FPicture;
  // One past the highest sound section read, which is the slot the single sound takes.
  int FSoundEntries = 0;
  std::vector<TPackageEntry> FObjectEntries;
  // Sound files in packing order: the numbered sounds, then the single sound, if any.
  std::vector<TPackageEntry> FSoundEntryFiles;
  std::optional<TPackageEntry> FMusicEntry;
  bool FMusicFlag = false;
  std::string FMusicFile;
  std::vector<std::string> FNotes;
};

void TScenePacker::ReadIni() {
  const std::string path = IncludeTrailingDelimiter(FDir) + kSceneIniName;
  std::error_code ec;
  // The size is checked before reading so that an oversized file is reported with its size; the
  // read itself has the same cap.
  const auto size = std::filesystem::file_size(Utf8Path(path), ec);
  if (ec) Fail("Cannot read " + path + ": " + ec.message());
  if (size > kMaxSceneIniBytes)
    Fail(path + " is too large (" + std::to_string(size) + " bytes, limit " + std::to_string(kMaxSceneIniBytes) + ")");
  const auto bytes = ReadWholeFile(path, kMaxSceneIniBytes);
  if (!bytes) Fail("Cannot read " + path);
  std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // editors may start UTF-8 with a byte-order mark
  FIni.Parse(text);
}

void TScenePacker::SortSections() {
  // A second section of the same name, case aside, is refused: [Scene] and [scene] together fail.
  auto claim = [](const TSection*& slot, const TSection& s) {
    if (slot) Fail(std::string(kSceneIniName) + ": section [" + s.Name + "] appears twice");
    slot = &s;
  };
  for (const TSection& s : FIni.Sections()) {
    if (SameTextIgnoringCase(s.Name, "Scene"))
      claim(FScene, s);
    else if (SameTextIgnoringCase(s.Name, "Weather"))
      claim(FWeather, s);
    else if (SameTextIgnoringCase(s.Name, "Music"))
      claim(FMusic, s);
    else if (SameTextIgnoringCase(s.Name, "BuildScr"))
      claim(FBuildScr, s);
    else if (SameTextIgnoringCase(s.Name, "BuildExe"))
      claim(FBuildExe, s);
    else if (auto wave = NumberedSection(s.Name, "Wave"); wave && *wave < kWaveCount)
      claim(FWaves[*wave], s);
    else if (auto sound = NumberedSection(s.Name, "Sound"); sound && *sound < kSoundCount)
      claim(FSounds[*sound], s);
    else if (auto object = NumberedSection(s.Name, "Obj"))
      claim(FObjects[*object], s);
    else
      Fail(std::string(kSceneIniName) + ": unknown section [" + s.Name + "]");
  }
  if (!FScene) Fail(std::string(kSceneIniName) + " in " + FDir + " has no [Scene] section");
}

// The first key whose name matches without case wins. The returned reference points into FIni.
const std::string& TScenePacker::SafeName(const TSection& section, std::string_view key) const {
  for (const auto& k : section.Keys) {
    if (!SameTextIgnoringCase(k.Name, key)) continue;
    if (!IsSafeBareName(k.Value))
      Fail(Where(section, key) + ": '" + k.Value + "' must be the name of a file inside the scene folder");
    return k.Value;
  }
  Fail(Where(section) + " has no " + std::string(key));
}

std::vector<uint8_t> TScenePacker::ReadResource(const std::string& name, const std::string& where) const {
  const std::string path = IncludeTrailingDelimiter(FDir) + name;
  std::error_code ec;
  const auto status = std::filesystem::status(Utf8Path(path), ec);
  // A path whose status cannot be read counts as not found.
  if (!std::filesystem::exists(status)) Fail(where + ": file " + name + " not found in " + FDir);
  if (!std::filesystem::is_regular_file(status)) Fail(where + ": " + name + " is not a regular file");
  const auto size = std::filesystem::file_size(Utf8Path(path), ec);
  if (ec) Fail(where + ": cannot read " + name + ": " + ec.message());
  if (size > kMaxResourceBytes)
    Fail(where + ": " + name + " is too large (" + std::to_string(size) + " bytes, limit " +
         std::to_string(kMaxResourceBytes) + ")");
  auto bytes = ReadWholeFile(path, kMaxResourceBytes);
  if (!bytes) Fail(where + ": cannot read " + name);
  return std::move(*bytes);
}

// A JPEG travels as it is once it decodes strictly and stands upright; a PNG is encoded.
TPackedPicture TScenePacker::ReadPicture(const std::string& name, const std::string& where) {
  // The extension is checked on the name before any byte is read.
  const std::string ext = LowerFileExt(name);
  if (ext != ".png" && ext != ".jpg" && ext != ".jpeg")
    Fail(where + ": " + name + " must be a .png, .jpg or .jpeg picture");
  return DecodeScenePicture(ReadResource(name, where), name, where, FNotes);
}

void TScenePacker::ReadScene() {
  const TSection& s = *FScene;
  CheckKeys(s, {"Title", "Description", "Picture", "Thumbnail", "AreaMap", "SingleSound", "Form"});
  // Title and Description pass through StoredText, which gets FNotes and may add to it;
  // Description's escaped line breaks are expanded first.
  FData.Title = StoredText(s, "Title", FindValue(s, "Title").value_or(""), FNotes);
  FData.Description =
      StoredText(s, "Description", UnescapeLineBreaks(FindValue(s, "Description").value_or("")), FNotes);

  TPackedPicture picture = ReadPicture(SafeName(s, "Picture"), Where(s, "Picture"));
  FPicture = std::move(picture.Bitmap);
  FData.PictureJpeg = std::move(picture.Jpeg);
  // The picture's size fixes the area map's size and the scene size given to object checks.
  const int32_t w = FPicture.Width(), h = FPicture.Height();

  // Without a Thumbnail key, one is made from the decoded picture and encoded as JPEG.
  if (FindValue(s, "Thumbnail"))
    FData.ThumbnailJpeg = ReadPicture(SafeName(s, "Thumbnail"), Where(s, "Thumbnail")).Jpeg;
  else
    FData.ThumbnailJpeg = EncodeJpeg(MakeThumbnail(FPicture), kJpegQuality);

  if (!FindValue(s, "AreaMap")) {
    FData.AreaMapData = {w, h};  // the picture's size and no runs: no water
  } else {
    const std::string& name = SafeName(s, "AreaMap");
    const std::string where = Where(s, "AreaMap");
    if (LowerFileExt(name) != ".png")
      Fail(where + ": " + name + " must be a .png picture (area colours must stay exact)");
    const std::vector<uint8_t> bytes = ReadResource(name, where);
    TBitmap32 map;
    try {
      map = DecodePngData(bytes, name);
    } catch (const std::runtime_error& e) {
      Fail(where + ": " + e.what());
    }
    if (map.Width() != w || map.Height() != h)
      Fail(where + ": " + name + " is " + std::to_string(map.Width()) + "x" + std::to_string(map.Height()) +
           " but the picture is " + std::to_string(w) + "x" + std::to_string(h));
    // The alpha byte is masked off, so only RGB picks each pixel's area code; the codes then go to
    // EncodeAreaMap with the picture's size.
    std::vector<uint8_t> codes(map.PixelCount());
    for (size_t i = 0; i < codes.size(); ++i)
      codes[i] = static_cast<uint8_t>(AreaCodeOfImageColor(map.Bits()[i] & 0xFFFFFFu));
    FData.AreaMapData = EncodeAreaMap(w, h, codes);
  }

  static const std::pair<std::string_view, TProjectForm> kForms[] = {
      {"current", TProjectForm::Current},
      {"after-weather", TProjectForm::EndAfterWeather},
      {"after-sounds", TProjectForm::EndAfterSounds},
      {"after-objects", TProjectForm::EndAfterObjects},
      {"after-build-settings", TProjectForm::EndAfterBuildSettings},
  };
  // Form names match without case; with no Form key, FData.Form keeps its initial value.
  if (const auto form = FindValue(s, "Form")) {
    const auto it = std::find_if(std::begin(kForms), std::end(kForms),
                                 [&](const auto& f) { return SameTextIgnoringCase(f.first, *form); });
    if (it == std::end(kForms))
      Fail(Where(s, "Form") + ": unknown form '" + *form +
           "' (current, after-weather, after-sounds, after-objects or after-build-settings)");
    FData.Form = it->second;
  }
}

// A shorter form ends the project file before some fields; a section whose
// values would be dropped is refused rather than packed for nothing.
void TScenePacker::CheckForm() {
  const TProjectForm form = FData.Form;
  // A null section is absent and refuses nothing.
  auto refuse = [&](const TSection* s, std::string_view what) {
    if (s)
      Fail(Where(*s) + ": Form=" + FindValue(*FScene, "Form").value_or("") + " ends the project file before " +
           std::string(what));
  };
  // The tests compare forms by order: a form below EndAfterSounds refuses every sound section, and
  // so on for objects, build settings and waves 4 to 7.
  if (form < TProjectForm::EndAfterSounds)
    for (const TSection* s : FSounds) refuse(s, "the sound entries");
  if (form < TProjectForm::EndAfterObjects)
    for (const auto& [n, s] : FObjects) refuse(s, "the objects");
  if (form < TProjectForm::EndAfterBuildSettings) {
    refuse(FBuildScr, "the build settings");
    refuse(FBuildExe, "the build settings");
  }
  if (form < TProjectForm::Current)
    for (int i = 4; i < kWaveCount; ++i) refuse(FWaves[i], "waves 4 to 7");
}

void TScenePacker::ReadWaves() {
  for (int i = 0; i < kWaveCount; ++i) {
    if (!FWaves[i]) continue;  // the writer's defaults are the reader's defaults
    const TSection& s = *FWaves[i];
    CheckKeys(s, {"Amplitude", "WaveCount", "Speed", "Direction", "Horizontal", "Vertical", "Perspective", "Period",
                  "Jitter", "Reflection"});
    // Each key that is absent takes the reader's default, so a section with no keys packs the same
    // values as no section.
    const TWaveParam d = TWaveParam::ReaderDefaults();
    TWaveParam& w = FData.Waves[i];
    w.Amplitude = IntValue(s, "Amplitude", d.Amplitude);
    w.WaveCount = IntValue(s, "WaveCount", d.WaveCount);
    w.Speed = IntValue(s, "Speed", d.Speed);
    w.Direction = IntValue(s, "Direction", d.Direction);
    w.Horizontal = FlagValue(s, "Horizontal", d.Horizontal);
    w.Vertical = FlagValue(s, "Vertical", d.Vertical);
    w.Perspective = FlagValue(s, "Perspective", d.Perspective);
    w.Period = IntValue(s, "Period", d.Period);
    // The wave pass divides by the period and draws jitter from 0 .. Jitter - 1.
    if (w.Period == 0) Fail(Where(s, "Period") + ": must not be 0");
    // Jitter is read with a floor of 0.
    w.Jitter = IntValue(s, "Jitter", d.Jitter, 0, INT32_MAX);
    w.Reflection = FlagValue(s, "Reflection", d.Reflection);
  }
}

void TScenePacker::ReadWeather() {
  if (!FWeather) return;
  const TSection& s = *FWeather;
  CheckKeys(s, {"Kind", "Count", "Speed", "Angle", "Length", "Opacity"});
  TWeatherParam& w = FData.Weather;
  // A missing Kind reads as 0. Names and the numbers kWeatherNone to kWeatherRain are both taken.
  const std::string kind = FindValue(s, "Kind").value_or("0");
  if (SameTextIgnoringCase(kind, "none"))
    w.Kind = kWeatherNone;
  else if (SameTextIgnoringCase(kind, "snow"))
    w.Kind = kWeatherSnow;
  else if (SameTextIgnoringCase(kind, "rain"))
    w.Kind = kWeatherRain;
  else if (auto v = ParseIniInt(kind); v && *v >= kWeatherNone && *v <= kWeatherRain)
    w.Kind = *v;
  else
    Fail(Where(s, "Kind") + ": '" + kind + "' is not none, snow, rain, 0, 1 or 2");
  // Count must be 0 or more here and is then held to the player's particle limit.
  w.Count = IntValue(s, "Count", 0, 0, INT32_MAX);
  if (w.Count > kMaxWeatherParticles)
    Fail(Where(s, "Count") + ": " + std::to_string(w.Count) + ", but the player draws at most " +
         std::to_string(kMaxWeatherParticles) + " flakes or drops");
  w.Speed = IntValue(s, "Speed", 0, 0, 20);  // an index into the speed table
  w.Angle = IntValue(s, "Angle", 0);
  w.Length = IntValue(s, "Length", 0);
  w.Opacity = IntValue(s, "Opacity", 0);
}

void TScenePacker::ReadSounds() {
  for (int i = 0; i < kSoundCount; ++i) {
    if (!FSounds[i]) continue;
    const TSection& s = *FSounds[i];
    // The player stops at the first empty entry, so a gap would hide the rest.
    if (i > 0 && !FSounds[i - 1])
      Fail(Where(s) + ": sound sections must be consecutive from [Sound0]; [Sound" + std::to_string(i - 1) +
           "] is missing");
    CheckKeys(s, {"File", "PlayMode", "Interval", "MaxInterval"});
    const std::string& file = SafeName(s, "File");
    TSoundEntry& e = FData.Sounds[i];
    // The length limit applies to the Windows-1252 bytes, where each accented letter takes one
    // byte instead of its two in UTF-8.
    e.FileName = Utf8ToWin1252(file);
    if (e.FileName.size() > kMaxSoundFileName)
      Fail(Where(s, "File") + ": the name is longer than " + std::to_string(kMaxSoundFileName) + " characters");
    // PlayMode runs from 0 to 2; both intervals must be 0 or more.
    e.PlayMode = IntValue(s, "PlayMode", 0, 0, 2);
    e.Interval = IntValue(s, "Interval", 0, 0, INT32_MAX);
    e.MaxInterval = IntValue(s, "MaxInterval", 0, 0, INT32_MAX);
    // After [Sound0] to [Sound2], FSoundEntries is 3.
    FSoundEntryFiles.push_back({SoundEntryName(i, e.FileName), ReadSound(s, "File", file)});
    FSoundEntries = i + 1;
  }
}

// A sound effect is read by the players' own WAV reader and must be one both
// players play. One they cannot play is converted to 16-bit PCM where this
// tool can (their reader has the last word on the result), with a note; music
// is the only place for other formats as they are.
std::vector<uint8_t> TScenePacker::ReadSound(const TSection& section, std::string_view key, const std::string& name) {
  const std::string where = Where(section, key);
  std::vector<uint8_t> bytes = ReadResource(name, where);
  std::string reason;
  try {
    // A file the player's parser accepts is packed unchanged.
    ParsePlayableWave(bytes);
    return bytes;
  } catch (const EWaveFile& e) {
    reason = e.what();
    // The first letter is lowercased so the reason reads inside a sentence.
    if (reason.starts_with("Not a WAV file")) reason[0] = 'n';
  }
  try {
    TConvertedSound sound = ConvertSound(bytes);
    // The converted wave must itself pass the player's parser before it is taken.
    ParsePlayableWave(sound.Wave);
    // The note keeps the reason only up to its first "; ".
    FNotes.push_back(where + ": " + name + ": " + reason.substr(0, reason.find("; ")) + "; converted from " +
                     sound.From + " to " + sound.To);
    return std::move(sound.Wave);
  } catch (const EBadInput& e) {
    Fail(where + ": " + name + " cannot be a sound effect: " + reason + "; nor can it be converted: " + e.what() +
         " (sound effects are WAV files of 8- or 16-bit PCM, mono or stereo; [Music] takes any format the music "
         "device plays)");
  }
}

// The older single sound: the player makes it the entry after the last used
// one, so its file is packed under that entry's name.
void TScenePacker::ReadSingleSound() {
  const std::string value = FindValue(*FScene, "SingleSound").value_or("");
  // An empty value or <NO SOUND> is stored as written and no file is packed.
  if (value.empty() || SameTextIgnoringCase(value, "<NO SOUND>")) {
    FData.SingleSound = value;
    return;
  }
  const std::string& file = SafeName(*FScene, "SingleSound");
  FData.SingleSound = Utf8ToWin1252(file);
  if (FData.SingleSound.size() > kMaxSoundFileName)
    Fail(Where(*FScene, "SingleSound") + ": the name is longer than " + std::to_string(kMaxSoundFileName) +
         " characters");
  // The single sound takes slot FSoundEntries, so it is refused only when the numbered sounds fill
  // all kSoundCount slots.
  if (FSoundEntries == kSoundCount)
    Fail(Where(*FScene, "SingleSound") + ": all eight sound entries are in use, so the player would drop it");
  // With [Sound0] and [Sound1] packed, its entry takes slot 2.
  FSoundEntryFiles.push_back(
      {SoundEntryName(FSoundEntries, FData.SingleSound), ReadSound(*FScene, "SingleSound", file)});
}

void TScenePacker::ReadMusic() {
  if (!FMusic) return;
  const TSection& s = *FMusic;
  CheckKeys(s, {"File", "Play"});
  const bool hasFile = FindValue(s, "File").has_value();
  // Play defaults to 1 with a File and 0 without; any nonzero value plays.
  FMusicFlag = IntValue(s, "Play", hasFile ? 1 : 0) != 0;
  if (!hasFile) {
    if (FMusicFlag) Fail(Where(s, "Play") + ": music is to play but [" + s.Name + "] has no File");
    return;
  }
  const std::string& file = SafeName(s, "File");
  FMusicFile = Utf8ToWin1252(file);
  // The player takes the extension from the header's value as it reads it,
  // which drops one pair of quotes around a name.
  const TIniText header = ParsePackageHeader(AsBytes(BuildPackageHeader({}, FMusicFlag, FMusicFile, false)));
  FMusicEntry = TPackageEntry{MusicEntryName(header.ReadString(kHeaderSection, kHeaderMusicFileKey, "")),
                              ReadResource(file, Where(s, "File"))};
}

void TScenePacker::ReadObjects() {
  // The player would drop every object past its limit without a word.
  if (FObjects.size() > static_cast<size_t>(kMaxObjects))
    Fail(std::string(kSceneIniName) + ": " + std::to_string(FObjects.size()) +
         " objects, but the player keeps at most " + std::to_string(kMaxObjects));
  std::string text;
  // expected walks 0, 1, 2 along the sorted map; [Obj0] and [Obj2] alone fail with [Obj1] missing.
  int expected = 0;
  for (const auto& [n, section] : FObjects) {
    const TSection& s = *section;
    // The player numbers objects by position and names their files after
    // that number, so the sections must run from [Obj0] without a gap.
    if (n != expected)
      Fail(Where(s) + ": object sections must be consecutive from [Obj0]; [Obj" + std::to_string(expected) +
           "] is missing");
    ++expected;
    CheckKeys(s, {});
    const std::string type = FindValue(s, "ObjType").value_or("");
    if (type != "GIF" && type != "IMG") Fail(Where(s, "ObjType") + ": '" + type + "' must be GIF or IMG");
    // Keys outside the type's list only add a note; they do not fail the pack.
    NoteUnknownKeys(s, ObjectKeyNames(type), FNotes);

    const auto file = FindValue(s, "File");
    const auto ownName = FindValue(s, "Filename");
    const std::string sectionName = "Obj" + std::to_string(n);
    // The object's text is rebuilt with CRLF line ends, its keys in the order written and
    // converted to Windows-1252.
    std::string objectText = "[" + sectionName + "]\r\n";
    for (const auto& k : s.Keys) {
      if (SameTextIgnoringCase(k.Name, "File")) {
        // File itself is not stored; it becomes Filename only when the section has no Filename of
        // its own.
        if (!ownName) objectText += "Filename=" + Utf8ToWin1252(k.Value) + "\r\n";
        continue;
      }
      objectText += Utf8ToWin1252(k.Name) + "=" + Utf8ToWin1252(k.Value) + "\r\n";
    }
    // A blank line separates the sections in the stored objects text.
    text += objectText + "\r\n";
    // This object's text is parsed on its own and passed with the scene's size to NoteObjectSetup.
    const TIniText params(objectText);
    const TObjectSize sceneSize{FPicture.Width(), FPicture.Height()};

    if (!file) {  // no picture to pack: the object names one elsewhere
      NoteObjectSetup(Where(s), params, sectionName, {}, sceneSize, FNotes);
      continue;
    }
    const std::string& name = SafeName(s, "File");
    // The player finds the packed picture by the extension of the stored name.
    const std::string entryName = ObjectEntryName(n, Utf8ToWin1252(ownName ? *ownName : name));
    // Filename=a.gif with File=b.png fails, since the entry would be named for .gif while the
    // packed bytes come from b.png.
    if (LowerFileExt(entryName) != LowerFileExt(Utf8ToWin1252(name)))
      Fail(Where(s, "Filename") + ": '" + *ownName + "' and File '" + name +
           "' differ in extension; the player would look for " + entryName);
    std::vector<uint8_t> bytes = ReadResource(name, Where(s, "File"));
    // The checked picture's size goes to the setup notes.
    const TObjectSize size = CheckObjectPicture(Where(s, "File"), type, name, bytes, FNotes);
    NoteObjectSetup(Where(s), params, sectionName, size, sceneSize, FNotes);
    FObjectEntries.push_back({entryName, std::move(bytes)});
  }
  FData.ObjectsText = text;
}

// The build settings are stored as the lines of a small INI text folded into
// comma text: each section, its keys, and an empty line after it.
void TScenePacker::ReadBuildSettings() {
  // With neither section, BuildSettingsText keeps its initial value.
  if (!FBuildScr && !FBuildExe) return;
  std::vector<std::string> items;
  // When either section exists, both headers are written; a missing one gets only its header and
  // the empty line.
  for (const auto& [name, section] : {std::pair{"BuildScr", FBuildScr}, std::pair{"BuildExe", FBuildExe}}) {
    std::string header = "[";  // built by appends: GCC 12 warns falsely on "[" + name + "]"
    header.append(name).append("]");
    items.push_back(header);
    if (section) {
      CheckKeys(*section, {"Filename", "MusicFile", "Music", "Sound"});
      for (const auto& k : section->Keys) items.push_back(Utf8ToWin1252(k.Name) + "=" + Utf8ToWin1252(k.Value));
    }
    items.emplace_back();
  }
  // [BuildScr] with Music=1 and no [BuildExe] gives the items [BuildScr], Music=1, an empty item,
  // [BuildExe] and another empty item.
  FData.BuildSettingsText = JoinCommaText(items);
}

std::vector<uint8_t> TScenePacker::Pack() {
  ReadIni();
  SortSections();
  ReadScene();
  CheckForm();
  ReadWaves();
  ReadWeather();
  ReadSounds();
  ReadSingleSound();
  ReadMusic();
  ReadObjects();
  ReadBuildSettings();

  std::vector<TPackageEntry> entries;
  // The project file is the first entry, then object pictures, sounds and music.
  entries.push_back({kProjectEntryName, WriteProjectFile(FData)});
  for (auto* list : {&FObjectEntries, &FSoundEntryFiles})
    for (auto& e : *list) entries.push_back(std::move(e));
  if (FMusicEntry) entries.push_back(std::move(*FMusicEntry));
  size_t total = 0;
  // Only entry data is summed; whatever WritePackage adds around it is not counted.
  for (const auto& e : entries) total += e.Data.size();
  if (total > kMaxPackageBytes)
    Fail("The scene in " + FDir + " is too large (" + std::to_string(total) + " bytes, limit " +
         std::to_string(kMaxPackageBytes) + ")");
  // The last argument is true whenever any sound file was packed, the single sound included.
  return WritePackage(entries, FMusicFlag, FMusicFile, !FSoundEntryFiles.empty());
}

}  // namespace
}  // namespace scenepack

std::vector<uint8_t> PackSceneFolder(const std::string& sceneDir, std::vector<std::string>* notes) {
  scenepack::TScenePacker packer(sceneDir);
  std::vector<uint8_t> package = packer.Pack();
  // Notes are appended only once Pack has returned; a null notes pointer drops them.
  if (notes) notes->insert(notes->end(), packer.Notes().begin(), packer.Notes().end());
  return package;
}

}  // namespace veldra
