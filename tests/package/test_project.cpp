// The project model: what a load hands over from the reader, the defaults it
// fills in, the single sound of older files, objects and build settings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/uReport.h"
#include "package/fixtures.h"
#include "package/uProject.h"

namespace veldra {
namespace {

using test::TBytes;

// Each load writes its bytes to a new numbered file and returns what TProject::LoadFromFile gives.
// One project object serves every load in a test, so tests can see what a later load replaces,
// resets or keeps.
class ProjectTest : public ::testing::Test {
 protected:
  // Writes the project to a file and loads it into project.
  bool Load(const TProjectFileData& d) { return LoadBytes(WriteProjectFile(d)); }
  bool LoadBytes(const TBytes& bytes) {
    // The counter gives each load its own file name, so no earlier file is overwritten.
    const std::string path = FDir / ("p" + std::to_string(FCount++) + ".qvp");
    test::WriteFileBytes(path, bytes);
    return project.LoadFromFile(path);
  }

  // These are the values of a freshly constructed project: empty images, no objects, and waves and
  // weather at their default-constructed values rather than the reader defaults used for waves a
  // file lacks.
  void ExpectEmptyParts() {
    EXPECT_EQ(project.Picture->Width(), 0);
    EXPECT_EQ(project.Picture->Height(), 0);
    EXPECT_EQ(project.Thumbnail->Width(), 0);
    EXPECT_EQ(project.Objects->Count(), 0);
    for (int i = 0; i < kWaveCount; ++i) EXPECT_EQ(project.WaveParam(i), TWaveParam()) << "wave " << i;
    EXPECT_EQ(*project.Weather, TWeatherParam());
  }

  TProject project;

 private:
  test::TTempFolder FDir;
  int FCount = 0;
};

const char kObjectsText[] =
    "[Obj0]\r\nObjType=GIF\r\nFilename=C:\\Pics\\bird.gif\r\n"
    "[Obj1]\r\nObjType=IMG\r\nFilename=C:\\Pics\\boat.jpg\r\n";

// ExtraInfo exists even before any load, so code that reads the build settings does not need a
// loaded project.
TEST_F(ProjectTest, ANewProjectIsEmpty) {
  EXPECT_FALSE(project.Loaded);
  EXPECT_EQ(project.Speed, 100);
  EXPECT_EQ(project.SoundCount(), 0);
  ExpectEmptyParts();
  ASSERT_NE(project.ExtraInfo, nullptr);
}

// The picture is compared by channel ranges, not exact values, because JPEG decoding is lossy. The
// area-map pixels follow the code-to-colour table that the loader tests check.
TEST_F(ProjectTest, ALoadHandsOverEveryPart) {
  TProjectFileData d = test::MinimalProject();
  d.ThumbnailJpeg = test::TinyJpeg(5, 2, 0x00FF00);
  d.PictureJpeg = test::TinyJpeg(4, 3, 0xFF0000);
  d.Waves[6].Amplitude = 9;
  d.Weather = {1, 200, 3, 0, 0, 5};
  d.Sounds[0] = {"C:\\a.wav", 2, 30, 0};
  ASSERT_TRUE(Load(d));
  EXPECT_TRUE(project.Loaded);
  EXPECT_EQ(project.Title, "Lake");
  EXPECT_EQ(project.Description, "A quiet lake");
  EXPECT_EQ(project.PictureWidth, 4);
  EXPECT_EQ(project.PictureHeight, 3);
  EXPECT_EQ(project.Thumbnail->Width(), 5);
  EXPECT_EQ(project.Thumbnail->Height(), 2);
  EXPECT_GT((project.Picture->Pixel(1, 1) >> 16) & 0xFF, 0xE0u);  // red picture
  EXPECT_LT((project.Picture->Pixel(1, 1) >> 8) & 0xFF, 0x20u);
  ASSERT_EQ(project.AreaMap->Width(), 4);
  EXPECT_EQ(project.AreaMap->Pixel(1, 0), 0x0000FFu);  // code 1
  EXPECT_EQ(project.AreaMap->Pixel(2, 0), 0xFF00FFu);  // code 2
  EXPECT_EQ(project.AreaMap->Pixel(1, 1), 0xFF0000u);  // code 3
  EXPECT_EQ(project.AreaMap->Pixel(3, 2), 0u);
  EXPECT_EQ(project.WaveParam(6).Amplitude, 9);
  EXPECT_EQ(*project.Weather, d.Weather);
  EXPECT_EQ(project.Sounds[0], d.Sounds[0]);
  EXPECT_EQ(project.SoundCount(), 1);
  EXPECT_EQ(project.SingleSound, "");  // held during the load only
}

// The sounds and objects are set in the data but cut from the file by the form, so none reach the
// project. The waves beyond the fixed four fall back to the reader defaults.
TEST_F(ProjectTest, AFileEndingAfterTheWeatherRecordLoads) {
  TProjectFileData d = test::MinimalProject();
  d.ObjectsText = kObjectsText;
  d.Sounds[0] = {"C:\\a.wav", 0, 0, 0};
  d.Form = TProjectForm::EndAfterWeather;
  ASSERT_TRUE(Load(d));
  EXPECT_EQ(project.SoundCount(), 0);
  EXPECT_EQ(project.Objects->Count(), 0);
  for (int i = 4; i < kWaveCount; ++i) EXPECT_EQ(project.WaveParam(i), TWaveParam::ReaderDefaults()) << i;
}

// The same project loads three times. The second load shows that waves the file lacks are reset to
// the reader defaults rather than keeping the first load's values. A stated count of 7 still keeps
// four and loads.
TEST_F(ProjectTest, ExtraWavesFromTheFileOrTheReaderDefaults) {
  TProjectFileData d = test::MinimalProject();
  for (int i = 4; i < kWaveCount; ++i) d.Waves[i] = {i, 1, 2, 0, 1, 0, 0, 0, 90, 3, 0, 1, 0};
  ASSERT_TRUE(Load(d));
  for (int i = 4; i < kWaveCount; ++i) EXPECT_EQ(project.WaveParam(i), d.Waves[i]) << i;

  d.ExtraWaveCount = 0;
  ASSERT_TRUE(Load(d));
  for (int i = 4; i < kWaveCount; ++i) EXPECT_EQ(project.WaveParam(i), TWaveParam::ReaderDefaults()) << i;

  d.ExtraWaveCount = 7;  // more than the model holds: four are kept and the file still loads
  ASSERT_TRUE(Load(d));
  for (int i = 4; i < kWaveCount; ++i) EXPECT_EQ(project.WaveParam(i), d.Waves[i]) << i;

  // A project that never loaded holds default-constructed waves for all eight, unlike a load,
  // which fills missing waves with the reader defaults.
  const TProject neverLoaded;
  for (int i = 0; i < kWaveCount; ++i) EXPECT_EQ(*neverLoaded.Waves[i], TWaveParam()) << i;
}

// An opacity of 0 becomes 9 for kind 1 and 6 for kind 2. Any other kind, and any non-zero opacity,
// is kept as read, and the kind itself never changes.
TEST_F(ProjectTest, WeatherOpacityDefaults) {
  struct TCase {
    int32_t Kind, Opacity, Expected;
  };
  const TCase cases[] = {{1, 0, 9}, {2, 0, 6}, {0, 0, 0}, {1, 3, 3}, {2, 10, 10}, {3, 0, 0}};
  for (const auto& c : cases) {
    TProjectFileData d = test::MinimalProject();
    d.Weather = {c.Kind, 100, 10, 0, 10, c.Opacity};
    ASSERT_TRUE(Load(d));
    EXPECT_EQ(project.Weather->Opacity, c.Expected) << "kind " << c.Kind << " opacity " << c.Opacity;
    EXPECT_EQ(project.Weather->Kind, c.Kind);
  }
}

// SoundCount counts the named entries from the start and stops at the first empty one. With
// entries 0 and 2 named, the count is 1.
TEST_F(ProjectTest, SoundCountStopsAtTheFirstEmptyEntry) {
  TProjectFileData d = test::MinimalProject();
  d.Sounds[0].FileName = "a.wav";
  d.Sounds[2].FileName = "c.wav";
  ASSERT_TRUE(Load(d));
  EXPECT_EQ(project.SoundCount(), 1);
  for (auto& s : d.Sounds) s.FileName = "x.wav";
  ASSERT_TRUE(Load(d));
  EXPECT_EQ(project.SoundCount(), 8);
}

// A named single sound takes the first empty entry with play mode 0. "<NO SOUND>" in any letter
// case counts as none, and so does an empty name. When all eight entries are named it is dropped,
// and names are cut to 255 characters.
TEST_F(ProjectTest, TheSingleSound) {
  struct TCase {
    const char* Name;
    std::string Single;
    int UsedEntries;  // entries 0 .. UsedEntries-1 named in the file
    TProjectForm Form;
    int ExpectedCount;
  };
  const TCase cases[] = {
      {"old form, a named sound", "C:\\Sounds\\loop.wav", 0, TProjectForm::EndAfterWeather, 1},
      {"no sound, upper case", "<NO SOUND>", 0, TProjectForm::EndAfterWeather, 0},
      {"no sound, lower case", "<no sound>", 0, TProjectForm::EndAfterWeather, 0},
      {"no sound, mixed case", "<No Sound>", 2, TProjectForm::Current, 2},
      {"empty", "", 0, TProjectForm::EndAfterWeather, 0},
      {"after two used entries", "C:\\Sounds\\loop.wav", 2, TProjectForm::Current, 3},
      {"all eight used: dropped", "C:\\Sounds\\loop.wav", 8, TProjectForm::Current, 8},
      {"cut to 255 characters", std::string(300, 'L'), 0, TProjectForm::EndAfterWeather, 1},
  };
  for (const auto& c : cases) {
    TProjectFileData d = test::MinimalProject();
    d.SingleSound = c.Single;
    d.Form = c.Form;
    // Unnamed entries get intervals too, so the test can see that the single sound keeps the
    // slot's intervals. After two used entries it sits in entry 2 with intervals 12 and 22.
    for (int i = 0; i < kSoundCount; ++i) d.Sounds[i] = {"", 1, 10 + i, 20 + i};  // intervals in every entry
    for (int i = 0; i < c.UsedEntries; ++i) d.Sounds[i].FileName = "s" + std::to_string(i) + ".wav";
    ASSERT_TRUE(Load(d)) << c.Name;
    EXPECT_EQ(project.SoundCount(), c.ExpectedCount) << c.Name;
    EXPECT_EQ(project.SingleSound, "") << c.Name;
    // A count above the used entries means the single sound was placed, and its slot is the first
    // unused index.
    if (c.ExpectedCount > c.UsedEntries) {
      const TSoundEntry& s = project.Sounds[c.UsedEntries];
      EXPECT_EQ(s.FileName, c.Single.substr(0, 255)) << c.Name;
      EXPECT_EQ(s.PlayMode, 0) << c.Name;
      // Older forms carry no sound entries, so the intervals are checked only for the current
      // form.
      if (c.Form == TProjectForm::Current) {
        EXPECT_EQ(s.Interval, 10 + c.UsedEntries) << c.Name;  // the intervals stay as they were
        EXPECT_EQ(s.MaxInterval, 20 + c.UsedEntries) << c.Name;
      }
    }
    if (c.UsedEntries == 8) {
      EXPECT_EQ(project.Sounds[7].FileName, "s7.wav");
    }
  }
}

// Entry 1 is the first empty one, so the single sound goes there. That closes the gap and lets the
// count reach entry 2, giving 3.
TEST_F(ProjectTest, ASingleSoundFillsTheGapAtTheFirstEmptyEntry) {
  TProjectFileData d = test::MinimalProject();
  d.Sounds[0].FileName = "a.wav";
  d.Sounds[2].FileName = "c.wav";
  d.SingleSound = "loop.wav";
  ASSERT_TRUE(Load(d));
  EXPECT_EQ(project.Sounds[1].FileName, "loop.wav");
  EXPECT_EQ(project.SoundCount(), 3);
}

// A wrong signature makes LoadFromFile return false instead of throwing, and leaves parts like
// those of a new project.
TEST_F(ProjectTest, AWrongSignatureLeavesEmptyPartsAndFalse) {
  TBytes bytes = WriteProjectFile(test::MinimalProject());
  bytes[7] = 'X';
  EXPECT_FALSE(LoadBytes(bytes));
  EXPECT_FALSE(project.Loaded);
  ExpectEmptyParts();
}

// Only an exact "GIF" or "IMG" type makes an object. Lower-case "gif" is skipped, so the section
// Obj3 becomes object 2.
TEST_F(ProjectTest, ObjectsComeFromTheirSectionsByExactType) {
  TProjectFileData d = test::MinimalProject();
  d.ObjectsText = std::string(kObjectsText) +
                  "[Obj2]\r\nObjType=gif\r\nFilename=C:\\Pics\\skipped.gif\r\n"
                  "[Obj3]\r\nObjType=IMG\r\nFilename=C:\\Pics\\last.jpg\r\n";
  ASSERT_TRUE(Load(d));
  ASSERT_EQ(project.Objects->Count(), 3);
  EXPECT_EQ(project.Objects->ObjectClassName(0), "TGifObject");
  EXPECT_EQ(project.Objects->ObjectFileName(0), "C:\\Pics\\bird.gif");
  EXPECT_EQ(project.Objects->ObjectClassName(1), "TImgObject");
  EXPECT_EQ(project.Objects->ObjectClassName(2), "TImgObject");
}

// Sections beyond kMaxObjects are dropped, even when each one has only a type and no file name.
TEST_F(ProjectTest, TheSectionListKeepsNoMoreObjectsThanThePlayer) {
  TProjectFileData d = test::MinimalProject();
  for (int i = 0; i < kMaxObjects + 10; ++i) d.ObjectsText += "[Obj" + std::to_string(i) + "]\r\nObjType=IMG\r\n";
  ASSERT_TRUE(Load(d));
  EXPECT_EQ(project.Objects->Count(), kMaxObjects);
}

// Each load replaces the objects of the one before. A file whose only section is skipped leaves 0,
// not the earlier 2.
TEST_F(ProjectTest, ASecondLoadRemovesTheFirstFilesObjects) {
  TProjectFileData d = test::MinimalProject();
  d.ObjectsText = kObjectsText;
  ASSERT_TRUE(Load(d));
  ASSERT_EQ(project.Objects->Count(), 2);

  d.ObjectsText = "[Obj0]\r\nObjType=gif\r\n";
  ASSERT_TRUE(Load(d));
  EXPECT_EQ(project.Objects->Count(), 0);

  d.ObjectsText = kObjectsText;
  ASSERT_TRUE(Load(d));
  TBytes bad = WriteProjectFile(d);
  bad[0] = 'X';
  EXPECT_FALSE(LoadBytes(bad));  // a failed load also starts from fresh parts
  ExpectEmptyParts();
}

// Each case loads into the same project in turn. The object count of 0 after each failure shows
// that a failed load also starts from fresh parts.
TEST_F(ProjectTest, FailedLoadsGiveFalse) {
  struct TCase {
    const char* Name;
    TBytes Bytes;
  };
  TProjectFileData picture = test::MinimalProject();
  picture.PictureJpeg = test::Bytes("garbage");
  TProjectFileData noHeight = test::MinimalProject();
  noHeight.AreaMapData = {4, 0};
  TProjectFileData pastEnd = test::MinimalProject();
  pastEnd.AreaMapData = {2, 2, 50};
  TProjectFileData oneValue = test::MinimalProject();
  oneValue.AreaMapData = {4};
  TBytes cut = WriteProjectFile(test::MinimalProject());
  // The signature, "Lake" and "A quiet lake" take 32 bytes, so a cut at 40 falls inside the fixed
  // part, which must fail.
  cut.resize(40);
  const TCase cases[] = {
      {"undecodable picture", WriteProjectFile(picture)},
      {"area map of height 0", WriteProjectFile(noHeight)},
      {"runs past the end", WriteProjectFile(pastEnd)},
      {"run list of one value", WriteProjectFile(oneValue)},
      {"fixed part cut short", cut},
      {"empty file", {}},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(LoadBytes(c.Bytes)) << c.Name;
    EXPECT_FALSE(project.Loaded) << c.Name;
    EXPECT_EQ(project.Objects->Count(), 0) << c.Name;
  }
  // A missing file gives false here, while TFileLoader throws for the same case.
  EXPECT_FALSE(project.LoadFromFile("/nonexistent/veldra/p.qvp"));
}

// The players look at no load result, so the reason goes to the report sink.
TEST_F(ProjectTest, AFailedLoadIsReportedWithItsReason) {
  std::vector<std::string> reports;
  // The sink collects lines so the test can check that the failed load produces one report and the
  // successful load produces none.
  SetReportSink([&](const std::string& line) { reports.push_back(line); });
  TBytes bytes = WriteProjectFile(test::MinimalProject());
  bytes[0] = 'X';
  EXPECT_FALSE(LoadBytes(bytes));
  EXPECT_TRUE(Load(test::MinimalProject()));
  // Clearing the sink keeps later code from writing into a vector that goes out of scope at the
  // end of this test.
  SetReportSink({});
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].find("loading the project"), std::string::npos) << reports[0];
  EXPECT_NE(reports[0].find("Incorrect Project File!"), std::string::npos) << reports[0];
}

TEST_F(ProjectTest, PartsSetBeforeAFailureKeepTheirValues) {
  // A picture whose header claims a size beyond the bitmap caps: the reader
  // takes it, the drawing into the bitmap fails after the area map was decoded.
  TProjectFileData d = test::MinimalProject();
  TBytes& jpeg = d.PictureJpeg;
  // Searches from byte 2, past the start-of-image marker, for the baseline frame marker. The i+8
  // bound keeps the four size bytes inside the buffer.
  size_t sof = 0;
  for (size_t i = 2; i + 8 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
      sof = i;
      break;
    }
  ASSERT_NE(sof, 0u) << "no baseline frame header";
  // In the frame header, height and width are 16-bit values at offsets 5 and 7 from the marker;
  // 0x4E20 is 20000.
  jpeg[sof + 5] = 0x4E;  // height 20000 (big-endian)
  jpeg[sof + 6] = 0x20;
  jpeg[sof + 7] = 0x4E;  // width 20000
  jpeg[sof + 8] = 0x20;
  EXPECT_FALSE(Load(d));
  EXPECT_FALSE(project.Loaded);
  EXPECT_EQ(project.AreaMap->Width(), 4);  // decoded before the picture
  EXPECT_EQ(project.Picture->Width(), 0);
  // The thumbnail also stays empty, so the failure leaves both images unset.
  EXPECT_EQ(project.Thumbnail->Width(), 0);
}

// Settings are comma-separated items after a [BuildScr] or [BuildExe] marker. A quoted item may
// contain spaces, an empty value gives an empty name, and 1 or 0 sets each flag.
TEST_F(ProjectTest, BuildSettingsFillTheExtraInfo) {
  TProjectFileData d = test::MinimalProject();
  d.BuildSettingsText =
      "[BuildScr],\"Filename=C:\\My Scenes\\Lake.scr\",\"MusicFile=C:\\My Music\\theme.mid\",Music=1,Sound=0,,"
      "[BuildExe],Filename=,MusicFile=,Music=0,Sound=0,";
  ASSERT_TRUE(Load(d));
  const TExtraInfo& e = *project.ExtraInfo;
  EXPECT_EQ(e.ScrFileName, "C:\\My Scenes\\Lake.scr");
  EXPECT_EQ(e.ScrMusicFile, "C:\\My Music\\theme.mid");
  EXPECT_TRUE(e.ScrMusic);
  EXPECT_FALSE(e.ScrSound);
  EXPECT_EQ(e.ExeFileName, "");
  EXPECT_EQ(e.ExeMusicFile, "");
  EXPECT_FALSE(e.ExeMusic);
  EXPECT_FALSE(e.ExeSound);

  // The second load also resets the values of the first: ScrMusic goes back to false and the
  // script file name is cleared.
  d.BuildSettingsText = "";  // nothing stated: sound on, music off
  ASSERT_TRUE(Load(d));
  EXPECT_TRUE(project.ExtraInfo->ScrSound);
  EXPECT_TRUE(project.ExtraInfo->ExeSound);
  EXPECT_FALSE(project.ExtraInfo->ScrMusic);
  EXPECT_FALSE(project.ExtraInfo->ExeMusic);
  EXPECT_EQ(project.ExtraInfo->ScrFileName, "");
}

// Speed belongs to the project, not the file, and survives a load. WaveParam returns the same
// object Waves holds, so writes through it are seen there. Index 8 is out of range.
TEST_F(ProjectTest, SetSpeedAndWaveParamAreTheProjectsOwn) {
  project.SetSpeed(240);
  EXPECT_EQ(project.Speed, 240);
  ASSERT_TRUE(Load(test::MinimalProject()));
  EXPECT_EQ(project.Speed, 240);  // a load does not reset the speed
  project.WaveParam(2).Amplitude = 77;
  EXPECT_EQ(project.Waves[2]->Amplitude, 77);
  EXPECT_THROW(project.WaveParam(8), std::out_of_range);
}

}  // namespace
}  // namespace veldra
