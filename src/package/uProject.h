// The scene in memory: pictures, wave-area map, wave and weather records,
// sound entries, animated objects, texts and the authoring tool's build
// settings, filled from a project file.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "core/uBitmap32.h"
#include "package/uObjectCollection.h"
#include "package/uSceneRecords.h"

namespace veldra {

// Build settings of the authoring tool; read at load, used by nothing else.
struct TExtraInfo {
  std::string ExeFileName;
  bool ExeSound = false;
  std::string ExeMusicFile;
  bool ExeMusic = false;
  std::string ScrFileName;
  std::string ScrMusicFile;
  bool ScrMusic = false;
  bool ScrSound = false;
};

class TProject {
 public:
  // objectFactory makes the object collection (the animated objects); without
  // one, the project keeps the plain section list.
  explicit TProject(TObjectCollectionFactory objectFactory = {});
  ~TProject();
  TProject(const TProject&) = delete;
  TProject& operator=(const TProject&) = delete;

  // True when the whole load ran without error. Never throws: on failure the
  // parts are fresh and empty, and fields set before the error keep their values.
  bool LoadFromFile(const std::string& path);

  TWaveParam& WaveParam(int index) { return *Waves.at(index); }
  void SetSpeed(int32_t percent) { Speed = percent; }
  // Entries before the first empty one (8 when none is empty).
  int SoundCount() const;

  bool Loaded = false;
  std::string FileName;
  std::unique_ptr<TBitmap32> Picture;
  std::unique_ptr<TBitmap32> Thumbnail;
  std::unique_ptr<TBitmap32> AreaMap;
  std::array<std::unique_ptr<TWaveParam>, kWaveCount> Waves;
  std::unique_ptr<TWeatherParam> Weather;
  std::string Title;
  std::string Description;
  int32_t PictureWidth = 0;
  int32_t PictureHeight = 0;
  int32_t Speed = 100;
  std::string SingleSound;  // holds the file's single sound during a load only
  std::array<TSoundEntry, kSoundCount> Sounds;
  std::unique_ptr<TObjectCollection> Objects;
  std::unique_ptr<TExtraInfo> ExtraInfo;

 private:
  void MakeParts();
  void FreeParts();

  TObjectCollectionFactory FObjectFactory;
};

}  // namespace veldra
