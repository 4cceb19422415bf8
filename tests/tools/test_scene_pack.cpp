// Packing scene folders: each test writes a tiny scene folder, packs it, and
// reads the package back through the player's own unpacking and loading, so
// a value counts as stored only when the player sees it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "core/uIniText.h"
#include "core/uJpegCodec.h"
#include "objects/object_fixtures.h"
#include "package/uFileIO.h"
#include "package/uProjectExtractor.h"
#include "package/uQVProject.h"
#include "uPng.h"
#include "uScenePack.h"

namespace veldra {
namespace {

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TBitmap32 Solid(int32_t w, int32_t h, uint32_t colour) {
  TBitmap32 b(w, h);
  b.Clear(colour);
  return b;
}

// A scene folder in a fresh temporary folder, removed with the test.
class TSceneDir {
 public:
  TSceneDir() {
    char pattern[] = "/tmp/veldra-pack-XXXXXX";
    if (!::mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
    FRoot = pattern;
    std::filesystem::create_directory(Scene());
  }
  ~TSceneDir() { std::filesystem::remove_all(FRoot); }

  std::string Scene() const { return FRoot + "/scene"; }
  std::string Unpacked() const { return FRoot + "/unpacked/"; }
  std::string File(const std::string& name) const { return Scene() + "/" + name; }

  void Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::ofstream out(File(name), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  void Write(const std::string& name, const std::string& text) const { Write(name, Bytes(text)); }
  void Picture(const std::string& name, const TBitmap32& b) const { WritePng(File(name), b); }

  // Packs the folder into a file and unpacks it as the player does.
  TExtractResult PackAndExtract(TProject& project) const {
    const std::string package = FRoot + "/scene.scn";
    const std::vector<uint8_t> bytes = PackSceneFolder(Scene());
    std::ofstream(package, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return ExtractPackage(package, project, true, Unpacked());
  }

 private:
  std::string FRoot;
};

std::vector<std::string> EntryNames(const TExtractResult& r) {
  std::vector<std::string> names;
  for (const auto& p : r.WrittenPaths) names.push_back(std::filesystem::path(p).filename().string());
  return names;
}

TIniText Header(const TExtractResult& r) {
  const auto bytes = ReadBytes(r.PackageFolder + kHeaderFileName);
  return TIniText(std::string(bytes.begin(), bytes.end()));
}

// One folder that uses every section.
constexpr char kFullScene[] =
    "\xEF\xBB\xBF"  // a byte-order mark, as some editors write
    "[Scene]\n"
    "Title=Lac \xC3\xA0 l\xE2\x80\x99"
    "aube\n"  // a-grave and a right quote: E0 and 92 in Windows-1252
    "Description=First line\\nSecond with a \\\\n kept\n"
    "Picture=pic.png\n"
    "AreaMap=areas.png\n"
    "[Wave0]\nAmplitude=3\nReflection=1\n"
    "[Wave5]\nAmplitude=9\nWaveCount=2\nSpeed=-4\nDirection=0\nHorizontal=1\nVertical=0\nPerspective=0\n"
    "Period=180\nJitter=3\nReflection=1\n"
    "[Weather]\nKind=rain\nCount=250\nSpeed=12\nAngle=15\nLength=30\nOpacity=7\n"
    "[Sound0]\nFile=drip.wav\nPlayMode=1\nInterval=3\nMaxInterval=9\n"
    "[Sound1]\nFile=Wind.OGG\n"
    "[Music]\nFile=theme.mid\n"
    "[Obj0]\nObjType=IMG\nFile=bird.bmp\nX=5\nCaption=Caf\xC3\xA9\n"
    "[Obj1]\nObjType=GIF\nFilename=C:\\Pictures\\fish.gif\nFile=fish.gif\nY=7\n"
    "[BuildScr]\nFilename=C:\\My Savers\\Lake.scr\nMusic=1\nSound=0\n"
    "[BuildExe]\nFilename=Lake.exe\nMusicFile=theme.mid\n";

class FullScene : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.Write("scene.ini", kFullScene);
    dir.Picture("pic.png", Solid(4, 2, 0xFF3366CC));
    // Area colours, hand-coded: red 1, fuchsia 2, black 0, blue 3 / aqua 4, lime 5, yellow 6, and a
    // red that is one step off, which counts as no area.
    TBitmap32 areas(4, 2);
    const uint32_t colours[] = {0xFF0000, 0xFF00FF, 0x000000, 0x0000FF, 0x00FFFF, 0x00FF00, 0xFFFF00, 0xFE0000};
    for (int i = 0; i < 8; ++i) areas.SetPixel(i % 4, i / 4, colours[i]);
    dir.Picture("areas.png", areas);
    dir.Write("drip.wav", "RIFF-drip");
    dir.Write("Wind.OGG", "OggS-wind");
    dir.Write("theme.mid", "MThd-theme");
    WriteBmp32(dir.File("bird.bmp"), Solid(3, 2, 0xFF102030));
    TGifSpec fish;
    fish.Width = fish.Height = 2;
    fish.Palette = {0x000000, 0xFFFFFF};
    fish.Frames = {{0, 0, 2, 2, {0, 1, 1, 0}}};
    WriteGif(dir.File("fish.gif"), fish);
    result = dir.PackAndExtract(project);
  }

  TSceneDir dir;
  TProject project;
  TExtractResult result;
};

TEST_F(FullScene, ValuesArriveInTheProject) {
  ASSERT_TRUE(result.ProjectLoaded);
  EXPECT_EQ(project.Title,
            "Lac \xE0 l\x92"
            "aube");
  EXPECT_EQ(project.Description, "First line\r\nSecond with a \\n kept");

  ASSERT_EQ(project.Picture->Width(), 4);
  ASSERT_EQ(project.Picture->Height(), 2);
  // JPEG is lossy, but the channels must not trade places.
  for (int x = 0; x < 4; ++x) {
    const uint32_t p = project.Picture->Pixel(x, 1);
    EXPECT_NEAR(static_cast<int>((p >> 16) & 0xFF), 0x33, 8);
    EXPECT_NEAR(static_cast<int>((p >> 8) & 0xFF), 0x66, 8);
    EXPECT_NEAR(static_cast<int>(p & 0xFF), 0xCC, 8);
  }
  EXPECT_EQ(project.Thumbnail->Width(), 4);  // smaller than the thumbnail size: kept, not enlarged
  EXPECT_EQ(project.Thumbnail->Height(), 2);

  // Map pixels are the 0xBBGGRR values of the area codes 1, 2, 0, 3 / 4, 5, 6, 0.
  const uint32_t expectedMap[] = {0x0000FF, 0xFF00FF, 0, 0xFF0000, 0xFFFF00, 0x00FF00, 0x00FFFF, 0};
  ASSERT_EQ(project.AreaMap->Width(), 4);
  ASSERT_EQ(project.AreaMap->Height(), 2);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(project.AreaMap->Pixel(i % 4, i / 4), expectedMap[i]) << "pixel " << i;

  TWaveParam wave0 = TWaveParam::ReaderDefaults();
  wave0.Amplitude = 3;
  wave0.Reflection = 1;
  EXPECT_EQ(*project.Waves[0], wave0);
  TWaveParam wave5;
  wave5.Amplitude = 9;
  wave5.WaveCount = 2;
  wave5.Speed = -4;
  wave5.Direction = 0;
  wave5.Horizontal = 1;
  wave5.Vertical = 0;
  wave5.Perspective = 0;
  wave5.Period = 180;
  wave5.Jitter = 3;
  wave5.Reflection = 1;
  EXPECT_EQ(*project.Waves[5], wave5);
  for (int i : {1, 2, 3, 4, 6, 7}) EXPECT_EQ(*project.Waves[i], TWaveParam::ReaderDefaults()) << "wave " << i;

  EXPECT_EQ(*project.Weather, (TWeatherParam{kWeatherRain, 250, 12, 15, 30, 7}));

  ASSERT_EQ(project.SoundCount(), 2);
  EXPECT_EQ(project.Sounds[0], (TSoundEntry{result.PackageFolder + "sound0.wav", 1, 3, 9}));
  EXPECT_EQ(project.Sounds[1], (TSoundEntry{result.PackageFolder + "sound1.OGG", 0, 0, 0}));

  ASSERT_EQ(project.Objects->Count(), 2);
  EXPECT_EQ(project.Objects->ObjectClassName(0), "TImgObject");
  EXPECT_EQ(project.Objects->ObjectClassName(1), "TGifObject");
  EXPECT_EQ(project.Objects->ObjectFileName(0), result.PackageFolder + "obj0.bmp");
  EXPECT_EQ(project.Objects->ObjectFileName(1), result.PackageFolder + "obj1.gif");

  const TExtraInfo& x = *project.ExtraInfo;
  EXPECT_EQ(x.ScrFileName, "C:\\My Savers\\Lake.scr");
  EXPECT_EQ(x.ScrMusicFile, "");
  EXPECT_TRUE(x.ScrMusic);
  EXPECT_FALSE(x.ScrSound);
  EXPECT_EQ(x.ExeFileName, "Lake.exe");
  EXPECT_EQ(x.ExeMusicFile, "theme.mid");
  EXPECT_FALSE(x.ExeMusic);
  EXPECT_TRUE(x.ExeSound);  // not given: the reader's default
}

TEST_F(FullScene, ResourcesArriveUnderTheNamesThePlayerDerives) {
  EXPECT_EQ(EntryNames(result), (std::vector<std::string>{"QVHeader.dat", "QVTemp.qvp", "obj0.bmp", "obj1.gif",
                                                          "sound0.wav", "sound1.OGG", "music.mid"}));
  const std::map<std::string, std::string> copies = {{"obj0.bmp", "bird.bmp"},
                                                     {"obj1.gif", "fish.gif"},
                                                     {"sound0.wav", "drip.wav"},
                                                     {"sound1.OGG", "Wind.OGG"},
                                                     {"music.mid", "theme.mid"}};
  for (const auto& [entry, source] : copies)
    EXPECT_EQ(ReadBytes(result.PackageFolder + entry), ReadBytes(dir.File(source))) << entry;

  EXPECT_TRUE(result.MusicFlag);
  EXPECT_EQ(result.MusicPath, result.PackageFolder + "music.mid");
  const TIniText header = Header(result);
  EXPECT_EQ(header.ReadString("Header", "MusicFile", "?"), "theme.mid");
  EXPECT_EQ(header.ReadInteger("Header", "Sound", -1), 1);
}

TEST_F(FullScene, StoredTextsAreWhatTheAuthoringLayoutCarries) {
  TFileLoader loader;
  loader.LoadFromFile(result.ProjectFile);
  EXPECT_EQ(loader.AreaMapData, (TDynIntArray{4, 2, 11, 12, 10, 13, 14, 15, 16, 10}));
  // File is replaced in place by Filename unless the section names its own.
  EXPECT_EQ(loader.ObjectsText,
            "[Obj0]\r\nObjType=IMG\r\nFilename=bird.bmp\r\nX=5\r\nCaption=Caf\xE9\r\n\r\n"
            "[Obj1]\r\nObjType=GIF\r\nFilename=C:\\Pictures\\fish.gif\r\nY=7\r\n\r\n");
  EXPECT_EQ(loader.BuildSettingsText,
            "[BuildScr],\"Filename=C:\\My Savers\\Lake.scr\",Music=1,Sound=0,,"
            "[BuildExe],Filename=Lake.exe,MusicFile=theme.mid,");
  // Sound entries store the names as given; only the unpacking points them at the copies.
  EXPECT_EQ(loader.Sounds[0].FileName, "drip.wav");
  EXPECT_EQ(loader.Sounds[1].FileName, "Wind.OGG");
  EXPECT_EQ(loader.Sounds[2].FileName, "");
}

TEST(ScenePack, AMinimalFolderTakesTheDefaults) {
  TSceneDir dir;
  dir.Write("scene.ini", "[Scene]\nPicture=pic.jpg\n");
  const std::vector<uint8_t> jpeg = EncodeJpeg(Solid(200, 100, 0xFF808080), 80);
  dir.Write("pic.jpg", jpeg);
  TProject project;
  const TExtractResult r = dir.PackAndExtract(project);
  ASSERT_TRUE(r.ProjectLoaded);
  EXPECT_EQ(EntryNames(r), (std::vector<std::string>{"QVHeader.dat", "QVTemp.qvp"}));

  TFileLoader loader;
  loader.LoadFromFile(r.ProjectFile);
  EXPECT_EQ(loader.PictureJpeg, jpeg);  // a JPEG travels as it is
  EXPECT_EQ(loader.AreaMapData, (TDynIntArray{200, 100}));
  EXPECT_EQ(loader.Title, "");
  EXPECT_EQ(loader.SingleSound, "");
  EXPECT_EQ(loader.ObjectsText, "");
  EXPECT_EQ(loader.BuildSettingsText, "");
  EXPECT_EQ(loader.ExtraWaveCount, 4);
  for (int i = 0; i < kWaveCount; ++i) EXPECT_EQ(*project.Waves[i], TWaveParam::ReaderDefaults()) << i;
  EXPECT_EQ(*project.Weather, TWeatherParam{});
  EXPECT_EQ(project.SoundCount(), 0);
  EXPECT_EQ(project.Objects->Count(), 0);
  EXPECT_EQ(project.Thumbnail->Width(), 80);
  EXPECT_EQ(project.Thumbnail->Height(), 40);
  EXPECT_FALSE(r.MusicFlag);
  EXPECT_EQ(Header(r).ReadInteger("Header", "Sound", -1), 0);
}

TEST(ScenePack, TheThumbnailFitsEightySixtyByAveraging) {
  const struct {
    int32_t W, H, ThumbW, ThumbH;
  } sizes[] = {{640, 480, 80, 60}, {200, 100, 80, 40}, {100, 300, 20, 60}, {1000, 3, 80, 1}, {50, 40, 50, 40}};
  for (const auto& s : sizes) {
    SCOPED_TRACE(std::to_string(s.W) + "x" + std::to_string(s.H));
    TSceneDir dir;
    dir.Write("scene.ini", "[Scene]\nPicture=pic.png\n");
    // Alternating black and white columns: an average gives grey where a
    // sampling shortcut would give black or white.
    TBitmap32 stripes(s.W, s.H);
    for (int32_t y = 0; y < s.H; ++y)
      for (int32_t x = 0; x < s.W; ++x) stripes.SetPixel(x, y, x % 2 ? 0xFFFFFFFF : 0xFF000000);
    dir.Picture("pic.png", stripes);
    TProject project;
    dir.PackAndExtract(project);
    ASSERT_EQ(project.Thumbnail->Width(), s.ThumbW);
    ASSERT_EQ(project.Thumbnail->Height(), s.ThumbH);
    if (s.ThumbW < s.W) {
      const int grey = static_cast<int>(project.Thumbnail->Pixel(s.ThumbW / 2, s.ThumbH / 2) & 0xFF);
      EXPECT_GT(grey, 50);
      EXPECT_LT(grey, 205);
    }
  }
}

// The older single sound becomes the entry after the used ones, so its file
// is packed under that entry's name; an older form drops the sound table.
TEST(ScenePack, TheSingleSoundIsPackedForTheEntryThePlayerGivesIt) {
  const struct {
    const char* Ini;
    std::string Expected;
  } cases[] = {
      {"[Scene]\nPicture=pic.png\nForm=after-weather\nSingleSound=rain.wav\n", "sound0.wav"},
      {"[Scene]\nPicture=pic.png\nSingleSound=rain.wav\n[Sound0]\nFile=drip.wav\n", "sound1.wav"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Ini);
    TSceneDir dir;
    dir.Write("scene.ini", c.Ini);
    dir.Picture("pic.png", Solid(2, 2, 0xFF000000));
    dir.Write("rain.wav", "RIFF-rain");
    dir.Write("drip.wav", "RIFF-drip");
    TProject project;
    const TExtractResult r = dir.PackAndExtract(project);
    ASSERT_TRUE(r.ProjectLoaded);
    const int slot = project.SoundCount() - 1;
    ASSERT_GE(slot, 0);
    EXPECT_EQ(project.Sounds[static_cast<size_t>(slot)].FileName, r.PackageFolder + c.Expected);
    EXPECT_EQ(project.Sounds[static_cast<size_t>(slot)].PlayMode, 0);
    EXPECT_EQ(ReadBytes(r.PackageFolder + c.Expected), Bytes("RIFF-rain"));
    EXPECT_EQ(Header(r).ReadInteger("Header", "Sound", -1), 1);
  }
}

// The packer takes exactly what the player keeps: the object and weather
// limits are accepted up to the player's own limit and refused past it.
TEST(ScenePack, ThePlayersLimitsAreThePackersLimits) {
  auto objects = [](int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += "[Obj" + std::to_string(i) + "]\nObjType=IMG\nX=" + std::to_string(i) + "\n";
    return text;
  };
  const struct {
    std::string Ini;
    const char* Refusal;  // nullptr: packs
    int Objects;
    int32_t WeatherCount;
  } cases[] = {
      {objects(kMaxObjects), nullptr, kMaxObjects, 0},
      {objects(300), "scene.ini: 300 objects, but the player keeps at most 256", 0, 0},
      {"[Weather]\nKind=snow\nCount=1000\n", nullptr, 0, 1000},
      {"[Weather]\nKind=rain\nCount=1001\n",
       "scene.ini [Weather] Count: 1001, but the player draws at most 1000 flakes or drops", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Ini.substr(0, 40));
    TSceneDir dir;
    dir.Write("scene.ini", "[Scene]\nPicture=pic.png\n" + c.Ini);
    dir.Picture("pic.png", Solid(2, 2, 0xFF000000));
    if (c.Refusal) {
      try {
        PackSceneFolder(dir.Scene());
        ADD_FAILURE() << "packed";
      } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), c.Refusal);
      }
      continue;
    }
    TProject project;
    ASSERT_TRUE(dir.PackAndExtract(project).ProjectLoaded);
    EXPECT_EQ(project.Objects->Count(), c.Objects);
    EXPECT_EQ(project.Weather->Count, c.WeatherCount);
  }
}

// The player reads a header value in one pair of quotes without them, so the
// music of a file whose name is quoted must be packed under the name the
// player derives from what it reads.
TEST(ScenePack, AQuotedMusicFileNameIsFoundByThePlayer) {
  for (const std::string name : {"'theme.mid'", "\"theme.mid\""}) {
    SCOPED_TRACE(name);
    TSceneDir dir;
    dir.Write("scene.ini", "[Scene]\nPicture=pic.png\n[Music]\nFile=" + name + "\n");
    dir.Picture("pic.png", Solid(2, 2, 0xFF000000));
    dir.Write(name, "MThd-quoted");
    TProject project;
    const TExtractResult r = dir.PackAndExtract(project);
    EXPECT_TRUE(r.MusicFlag);
    EXPECT_EQ(ReadBytes(r.MusicPath), Bytes("MThd-quoted")) << r.MusicPath;
    EXPECT_EQ(r.MusicPath, r.PackageFolder + "music.mid");
  }
}

struct TBadScene {
  const char* Name;
  const char* Ini;  // nullptr: no scene.ini at all
  const char* Message;
};

// Test names carry the case name; the raw bytes of the record say nothing.
void PrintTo(const TBadScene& c, std::ostream* os) { *os << c.Name; }

class BadScene : public ::testing::TestWithParam<TBadScene> {};

TEST_P(BadScene, IsRefusedWithAMessageNamingTheFault) {
  const TBadScene& c = GetParam();
  TSceneDir dir;
  if (c.Ini) dir.Write("scene.ini", c.Ini);
  dir.Picture("pic.png", Solid(4, 2, 0xFF000000));
  dir.Picture("map5x2.png", Solid(5, 2, 0xFFFF0000));
  dir.Write("junk.png", "not a picture");
  dir.Write("a.wav", "RIFF-a");
  dir.Write("b.wav", "RIFF-b");
  dir.Write("obj.png", "picture");
  dir.Write("junk.bmp", "BM but not a picture");
  WriteBmp32(dir.File("real.bmp"), Solid(2, 2, 0xFF000000));
  std::filesystem::create_directory(dir.File("sub"));
  dir.Write("sub/a.wav", "RIFF-sub");
  dir.Write("huge.wav", "");
  std::filesystem::resize_file(dir.File("huge.wav"), (std::uintmax_t{64} << 20) + 1);  // sparse
  try {
    PackSceneFolder(dir.Scene());
    ADD_FAILURE() << "packed";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find(c.Message), std::string::npos) << e.what();
  }
}

// clang-format off
#define SCENE "[Scene]\nPicture=pic.png\n"
INSTANTIATE_TEST_SUITE_P(
    Cases, BadScene,
    ::testing::Values(
        TBadScene{"NoSceneIni", nullptr, "scene.ini"},
        TBadScene{"NoSceneSection", "[Weather]\nKind=1\n", "has no [Scene] section"},
        TBadScene{"NoPicture", "[Scene]\nTitle=x\n", "[Scene] has no Picture"},
        TBadScene{"MissingPicture", "[Scene]\nPicture=nothere.png\n", "nothere.png not found"},
        TBadScene{"PictureOutsideTheFolder", "[Scene]\nPicture=../pic.png\n", "'../pic.png' must be the name of a file"},
        TBadScene{"UndecodablePicture", "[Scene]\nPicture=junk.png\n", "junk.png is not a readable picture"},
        TBadScene{"PictureOfAnotherType", "[Scene]\nPicture=a.wav\n", "must be a .png, .jpg or .jpeg"},
        TBadScene{"AreaMapOfAnotherSize", SCENE "AreaMap=map5x2.png\n", "is 5x2 but the picture is 4x2"},
        TBadScene{"UnknownForm", SCENE "Form=sideways\n", "unknown form 'sideways'"},
        TBadScene{"SoundGap", SCENE "[Sound0]\nFile=a.wav\n[Sound2]\nFile=b.wav\n", "[Sound1] is missing"},
        TBadScene{"SoundWithoutFile", SCENE "[Sound0]\nPlayMode=1\n", "[Sound0] has no File"},
        TBadScene{"SoundInASubfolder", SCENE "[Sound0]\nFile=sub/a.wav\n", "'sub/a.wav' must be the name of a file"},
        TBadScene{"ResourceOverTheCap", SCENE "[Sound0]\nFile=huge.wav\n", "huge.wav is too large"},
        TBadScene{"ObjectGap", SCENE "[Obj1]\nObjType=IMG\n", "[Obj0] is missing"},
        TBadScene{"ObjTypeInLowerCase", SCENE "[Obj0]\nObjType=img\n", "'img' must be GIF or IMG"},
        TBadScene{"ObjectNamesDisagree", SCENE "[Obj0]\nObjType=IMG\nFile=obj.png\nFilename=obj.gif\n",
                  "differ in extension"},
        TBadScene{"ObjectPictureNoDecoderTakes", SCENE "[Obj0]\nObjType=IMG\nFile=pic.png\n",
                  "'pic.png' cannot be shown; still pictures must be"},
        TBadScene{"UndecodableObjectPicture", SCENE "[Obj0]\nObjType=IMG\nFile=junk.bmp\n", "junk.bmp"},
        TBadScene{"GifObjectOfAnotherType", SCENE "[Obj0]\nObjType=GIF\nFile=real.bmp\n",
                  "must be a .gif file for a GIF object"},
        TBadScene{"SectionTheFormDrops", SCENE "Form=after-sounds\n[Obj0]\nObjType=IMG\n",
                  "ends the project file before the objects"},
        TBadScene{"UnknownSection", SCENE "[Wave8]\nAmplitude=1\n", "unknown section [Wave8]"},
        TBadScene{"UnknownKey", SCENE "[Wave0]\nAmplitud=1\n", "unknown key Amplitud"},
        TBadScene{"KeyTwice", SCENE "[Wave0]\nSpeed=1\nspeed=2\n", "key speed appears twice"},
        TBadScene{"SectionTwice", SCENE "[Wave0]\n[wave0]\n", "[wave0] appears twice"},
        TBadScene{"NotANumber", SCENE "[Wave0]\nAmplitude=big\n", "'big' is not a whole number"},
        TBadScene{"PeriodZero", SCENE "[Wave0]\nPeriod=0\n", "Period: must not be 0"},
        TBadScene{"UnknownWeather", SCENE "[Weather]\nKind=hail\n", "'hail' is not none, snow, rain"},
        TBadScene{"WeatherSpeedOutsideTheTable", SCENE "[Weather]\nSpeed=21\n", "21 is outside 0..20"},
        TBadScene{"MusicWithoutFile", SCENE "[Music]\nPlay=1\n", "has no File"}),
    [](const auto& info) { return std::string(info.param.Name); });
#undef SCENE
// clang-format on

}  // namespace
}  // namespace veldra
