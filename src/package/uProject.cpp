/*
 * Fills a TProject from a project file. LoadFromFile frees and remakes every part, lets
 * TFileLoader parse the file, decodes the area map and both JPEG pictures into their bitmaps, and
 * copies the wave, weather and sound records and the texts. It then hands the objects text to the
 * object collection and reads the build settings into ExtraInfo. MakeParts and FreeParts work as a
 * pair, and parts are always freed before they are remade. Any exception is sent to the report
 * sink and makes the result false.
 */
#include "package/uProject.h"

#include <algorithm>
#include <cctype>

#include "core/uCommaText.h"
#include "core/uIniText.h"
#include "core/uJpegCodec.h"
#include "core/uReport.h"
#include "package/uFileLoader.h"

namespace veldra {
namespace {

// Each byte goes through unsigned char so toupper never sees a negative value. The copy is only
// used to compare the single-sound name without regard to case.
std::string UpperCase(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return s;
}

}  // namespace

TProject::TProject(TObjectCollectionFactory objectFactory) : FObjectFactory(std::move(objectFactory)) {
  MakeParts();
  ExtraInfo = std::make_unique<TExtraInfo>();
}

TProject::~TProject() {
  ExtraInfo.reset();
  FreeParts();
}

void TProject::MakeParts() {
  Loaded = false;
  Thumbnail = std::make_unique<TBitmap32>();
  Picture = std::make_unique<TBitmap32>();
  AreaMap = std::make_unique<TBitmap32>();
  for (auto& w : Waves) w = std::make_unique<TWaveParam>();
  Weather = std::make_unique<TWeatherParam>();
  Objects = FObjectFactory ? FObjectFactory() : std::make_unique<TObjectSectionList>();
}

void TProject::FreeParts() {
  // The objects go first: their workers must end before any picture is freed.
  Objects.reset();
  Weather.reset();
  Thumbnail.reset();
  Picture.reset();
  AreaMap.reset();
  for (auto& w : Waves) w.reset();
}

// Counts only the leading non-empty entries. With entries 0 to 2 filled and entry 3 empty, the
// result is 3 even when later entries are filled.
int TProject::SoundCount() const {
  int n = 0;
  while (n < kSoundCount && !Sounds[n].FileName.empty()) ++n;
  return n;
}

bool TProject::LoadFromFile(const std::string& path) {
  bool result = true;
  TFileLoader loader;
  try {
    // Fresh parts come first, so a load that throws part-way leaves empty parts rather than a mix
    // with the previous scene.
    FreeParts();
    MakeParts();
    loader.LoadFromFile(path);

    DecodeAreaMap(loader.AreaMapData, *AreaMap);
    DecodeJpeg(loader.PictureJpeg, *Picture);
    DecodeJpeg(loader.ThumbnailJpeg, *Thumbnail);
    for (int i = 0; i < kWaveCount; ++i) *Waves[i] = loader.Waves[i];
    *Weather = loader.Weather;
    Sounds = loader.Sounds;

    FileName = path;
    Title = loader.Title;
    Description = loader.Description;
    SingleSound = loader.SingleSound;
    PictureWidth = Picture->Width();
    PictureHeight = Picture->Height();

    // A zero opacity for snow or rain is replaced by a fixed value for that kind; any other kind
    // keeps zero.
    if (Weather->Opacity == 0 && Weather->Kind == kWeatherSnow) Weather->Opacity = 9;
    if (Weather->Opacity == 0 && Weather->Kind == kWeatherRain) Weather->Opacity = 6;

    // An older file names one looping sound outside the entry table.
    if (!SingleSound.empty() && UpperCase(SingleSound) != "<NO SOUND>") {
      // The single sound takes the first empty slot, cut to kMaxSoundFileName, with play mode 0
      // (loop). When all kSoundCount slots are filled it is dropped.
      const int slot = SoundCount();
      if (slot < kSoundCount) {
        Sounds[slot].FileName = SingleSound.substr(0, kMaxSoundFileName);
        Sounds[slot].PlayMode = 0;
      }
    }
    SingleSound.clear();

    // Loaded is set before the objects text is read, so if LoadFromText throws, Loaded stays true
    // while the result is false.
    Loaded = true;
    Objects->LoadFromText(loader.ObjectsText);

    std::string lines;
    // The build settings are comma text, and each item becomes one CR LF line for TIniText. For
    // example, the items "[BuildExe]" and "Filename=a.exe" become
    // "[BuildExe]\r\nFilename=a.exe\r\n".
    for (const auto& item : SplitCommaText(loader.BuildSettingsText)) lines += item + "\r\n";
    const TIniText build(lines);
    ExtraInfo->ScrFileName = build.ReadString("BuildScr", "Filename", "");
    ExtraInfo->ScrMusicFile = build.ReadString("BuildScr", "MusicFile", "");
    ExtraInfo->ScrMusic = build.ReadBool("BuildScr", "Music", false);
    ExtraInfo->ScrSound = build.ReadBool("BuildScr", "Sound", true);
    ExtraInfo->ExeFileName = build.ReadString("BuildExe", "Filename", "");
    ExtraInfo->ExeMusicFile = build.ReadString("BuildExe", "MusicFile", "");
    ExtraInfo->ExeMusic = build.ReadBool("BuildExe", "Music", false);
    ExtraInfo->ExeSound = build.ReadBool("BuildExe", "Sound", true);
  } catch (const std::exception&) {
    // A bad package gives an empty scene; why is told only to a report sink.
    ReportCurrentException("loading the project " + path);
    result = false;
  }
  return result;
}

}  // namespace veldra
