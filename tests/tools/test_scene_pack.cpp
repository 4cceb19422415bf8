// Packing scene folders: each test writes a tiny scene folder, packs it, and
// reads the package back through the player's own unpacking and loading, so
// a value counts as stored only when the player sees it. Inputs the players
// would mishandle (sounds they cannot play, damaged or oversized pictures)
// are refused with a message that names the file; photos are turned upright.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "core/uExif.h"
#include "core/uIniText.h"
#include "core/uJpegCodec.h"
#include "objects/object_fixtures.h"
#include "objects/uPictureDecoder.h"
#include "package/uFileLoader.h"
#include "package/uProject.h"
#include "package/uProjectExtractor.h"
#include "saver/fake_audio.h"
#include "saver/uWaveFile.h"
#include "support/temp_folder.h"
#include "tools/sound_fixtures.h"
#include "tools/tool_runner.h"
#include "uAudioWriter.h"
#include "uPng.h"
#include "uScenePack.h"
#include "uSectionKeys.h"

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

// A short 16-bit mono sound whose samples tell one file from another.
std::vector<uint8_t> Tone(int16_t level) {
  const std::vector<int16_t> samples(16, level);
  return EncodeWave16(samples, 1, 22050);
}

// A scene folder in a fresh temporary folder, removed with the test.
class TSceneDir {
 public:
  TSceneDir() { std::filesystem::create_directory(Scene()); }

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
  testsupport::TTempFolder FFolder{"veldra-pack-"};
  std::string FRoot = FFolder.Path();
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
    "[Sound1]\nFile=Wind.WAV\n"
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
    dir.Write("drip.wav", Tone(100));
    dir.Write("Wind.WAV", Tone(200));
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
  EXPECT_EQ(project.Sounds[1], (TSoundEntry{result.PackageFolder + "sound1.WAV", 0, 0, 0}));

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
                                                          "sound0.wav", "sound1.WAV", "music.mid"}));
  const std::map<std::string, std::string> copies = {{"obj0.bmp", "bird.bmp"},
                                                     {"obj1.gif", "fish.gif"},
                                                     {"sound0.wav", "drip.wav"},
                                                     {"sound1.WAV", "Wind.WAV"},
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
  EXPECT_EQ(loader.Sounds[1].FileName, "Wind.WAV");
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
    dir.Write("rain.wav", Tone(300));
    dir.Write("drip.wav", Tone(400));
    TProject project;
    const TExtractResult r = dir.PackAndExtract(project);
    ASSERT_TRUE(r.ProjectLoaded);
    const int slot = project.SoundCount() - 1;
    ASSERT_GE(slot, 0);
    EXPECT_EQ(project.Sounds[static_cast<size_t>(slot)].FileName, r.PackageFolder + c.Expected);
    EXPECT_EQ(project.Sounds[static_cast<size_t>(slot)].PlayMode, 0);
    EXPECT_EQ(ReadBytes(r.PackageFolder + c.Expected), Tone(300));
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

// The message of a pack that must fail, or "packed" when it does not.
std::string Refusal(const TSceneDir& dir) {
  try {
    PackSceneFolder(dir.Scene());
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "packed";
}

// Sounds neither player plays are converted to 16-bit PCM, as a sound entry
// and as the single sound, with a note; the packed file is one the players'
// own reader takes. What libsndfile cannot read either is refused, naming the
// file and both reasons; music is any format the device plays.
TEST(ScenePack, SoundsThePlayersCannotPlayAreConvertedOrRefusedAndMusicIsNot) {
  const struct {
    const char* File;
    std::vector<uint8_t> Bytes;
    const char* Reason;
    const char* Converted;  // empty: refused
  } cases[] = {
      {"wind.wav", WriteSoundFile(SF_FORMAT_WAV | SF_FORMAT_PCM_24, 6, 48000), "WAV samples are 24-bit PCM",
       "converted from WAV (Microsoft), Signed 24 bit PCM, 6 channels at 48000 Hz to 16-bit PCM, stereo at 48000 Hz"},
      {"wind.wav", WriteSoundFile(SF_FORMAT_WAV | SF_FORMAT_ULAW, 1, 8000), "WAV samples are in mu-law (format 0x0007)",
       "to 16-bit PCM, mono at 8000 Hz"},
      {"wind.ogg", WriteSoundFile(SF_FORMAT_OGG | SF_FORMAT_VORBIS, 1, 44100), "not a WAV file: it is an Ogg file",
       "converted from OGG (OGG Container format), Vorbis, mono at 44100 Hz to 16-bit PCM, mono at 44100 Hz"},
      {"wind.ogg", OggStart(), "not a WAV file: it is an Ogg file", ""},
      {"wind.flac", FlacStart(), "not a WAV file: it is a FLAC file", ""},
  };
  for (const auto& c : cases) {
    for (const std::string key : {"[Sound0] File", "[Scene] SingleSound"}) {
      SCOPED_TRACE(std::string(c.Reason) + " as " + key);
      ASSERT_FALSE(c.Bytes.empty());
      TSceneDir dir;
      dir.Picture("pic.png", Solid(2, 2, 0xFF000000));
      dir.Write(c.File, c.Bytes);
      dir.Write("scene.ini", key == "[Sound0] File"
                                 ? "[Scene]\nPicture=pic.png\n[Sound0]\nFile=" + std::string(c.File) + "\n"
                                 : "[Scene]\nPicture=pic.png\nSingleSound=" + std::string(c.File) + "\n");
      if (*c.Converted == '\0') {
        const std::string message = Refusal(dir);
        EXPECT_NE(message.find("scene.ini " + key + ": " + c.File + " cannot be a sound effect: " + c.Reason),
                  std::string::npos)
            << message;
        EXPECT_NE(message.find("nor can it be converted: libsndfile does not read it"), std::string::npos) << message;
        EXPECT_NE(message.find("[Music] takes any format the music device plays"), std::string::npos) << message;
        continue;
      }
      std::vector<std::string> notes;
      PackSceneFolder(dir.Scene(), &notes);
      ASSERT_EQ(notes.size(), 1u);
      EXPECT_EQ(notes[0].rfind("scene.ini " + key + ": " + c.File + ": " + c.Reason + "; converted from ", 0), 0u)
          << notes[0];
      EXPECT_NE(notes[0].find(c.Converted), std::string::npos) << notes[0];
      TProject project;
      const TExtractResult r = dir.PackAndExtract(project);
      ASSERT_TRUE(r.ProjectLoaded);
      const std::string ext = std::filesystem::path(c.File).extension().string();
      EXPECT_EQ(ReadWaveFile(r.PackageFolder + "sound0" + ext).Format.BitsPerSample, 16);
    }
  }
  TSceneDir dir;
  dir.Picture("pic.png", Solid(2, 2, 0xFF000000));
  dir.Write("theme.ogg", OggStart());
  dir.Write("scene.ini", "[Scene]\nPicture=pic.png\n[Music]\nFile=theme.ogg\n");
  TProject project;
  EXPECT_EQ(ReadBytes(dir.PackAndExtract(project).MusicPath), OggStart());
}

// Every WAV coding the players cannot play packs into a sound they play, and
// the one they can play travels as it is.
TEST(ScenePack, EveryWavCodingPacksIntoASoundThePlayersPlay) {
  const struct {
    int Format, Channels, Rate;
  } variants[] = {
      {SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 44100},    {SF_FORMAT_WAV | SF_FORMAT_PCM_32, 1, 44100},
      {SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 22050},     {SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 1, 22050},
      {SF_FORMAT_WAV | SF_FORMAT_ALAW, 1, 8000},       {SF_FORMAT_WAV | SF_FORMAT_ULAW, 1, 8000},
      {SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 1, 11025}, {SF_FORMAT_WAV | SF_FORMAT_MS_ADPCM, 2, 11025},
      {SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 2, 44100},  {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 4, 44100},
      {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 192000},   {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 50},
  };
  TSceneDir dir;
  dir.Picture("pic.png", Solid(2, 2, 0xFF000000));
  int n = 0;
  for (const auto& v : variants) {
    const std::string name = "s" + std::to_string(n) + ".wav";
    dir.Write(name, WriteSoundFile(v.Format, v.Channels, v.Rate));
    ++n;
  }
  // Eight sound entries at most: the twelve variants go through two packs.
  for (int first : {0, 8}) {
    SCOPED_TRACE(first);
    std::string sounds;
    for (int i = first; i < std::min(n, first + 8); ++i)
      sounds += "[Sound" + std::to_string(i - first) + "]\nFile=s" + std::to_string(i) + ".wav\n";
    dir.Write("scene.ini", "[Scene]\nPicture=pic.png\n" + sounds);
    std::vector<std::string> notes;
    PackSceneFolder(dir.Scene(), &notes);
    EXPECT_EQ(notes.size(), static_cast<size_t>(std::min(n, first + 8) - first));
    TProject project;
    const TExtractResult r = dir.PackAndExtract(project);
    ASSERT_TRUE(r.ProjectLoaded);
    for (int i = 0; i < std::min(n, first + 8) - first; ++i) {
      const TWaveData wave = ReadWaveFile(r.PackageFolder + "sound" + std::to_string(i) + ".wav");
      EXPECT_EQ(wave.Format.BitsPerSample, 16) << i;
      EXPECT_LE(wave.Format.Channels, 2) << i;
    }
  }
}

// A JPEG cut short: the players' lenient decoding shows its lower rows grey,
// so the packer's strict decoding refuses it wherever a JPEG is taken.
TEST(ScenePack, ACutShortJpegIsRefusedAsPictureThumbnailAndObject) {
  TBitmap32 gradient(64, 64);
  for (int32_t y = 0; y < 64; ++y)
    for (int32_t x = 0; x < 64; ++x) gradient.SetPixel(x, y, 0xFF000000u | static_cast<uint32_t>(x * 4) << 16 | y);
  const std::vector<uint8_t> good = EncodeJpeg(gradient, 90);
  const std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() * 3 / 4));
  TBitmap32 lenient;
  DecodeJpeg(cut, lenient);  // the players take it
  ASSERT_EQ(lenient.Height(), 64);
  const struct {
    const char* Ini;
    const char* Where;
  } cases[] = {
      {"[Scene]\nPicture=cut.jpg\n", "scene.ini [Scene] Picture: cut.jpg is not a readable picture: "},
      {"[Scene]\nPicture=good.jpg\nThumbnail=cut.jpg\n", "scene.ini [Scene] Thumbnail: cut.jpg is not a readable "},
      {"[Scene]\nPicture=good.jpg\n[Obj0]\nObjType=IMG\nFile=cut.jpg\n", "scene.ini [Obj0] File: cut.jpg: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Ini);
    TSceneDir dir;
    dir.Write("good.jpg", good);
    dir.Write("cut.jpg", cut);
    dir.Write("scene.ini", c.Ini);
    const std::string message = Refusal(dir);
    EXPECT_NE(message.find(c.Where), std::string::npos) << message;
    EXPECT_NE(message.find("damaged data (Premature end of JPEG file)"), std::string::npos) << message;
  }
}

// A camera's JPEG with stray bytes before its end marker: every row decodes
// as the intact file's, so it packs as it is, picture and object alike, with
// a note that names the bytes libjpeg skipped.
TEST(ScenePack, AJpegWithStrayBytesBeforeItsEndPacksWithANote) {
  TBitmap32 gradient(64, 48);
  for (int32_t y = 0; y < 48; ++y)
    for (int32_t x = 0; x < 64; ++x) gradient.SetPixel(x, y, 0xFF000000u | static_cast<uint32_t>(x * 4) << 16 | y);
  const std::vector<uint8_t> good = EncodeJpeg(gradient, 90);
  std::vector<uint8_t> camera = good;
  // Sixteen bytes before 0xFF 0xD9: the entropy decoder's read-ahead may take a few of them.
  camera.insert(camera.end() - 2, 16, 0x00);
  TSceneDir dir;
  dir.Write("camera.jpg", camera);
  dir.Write("scene.ini", "[Scene]\nPicture=camera.jpg\n[Obj0]\nObjType=IMG\nFile=camera.jpg\n");
  std::vector<std::string> notes;
  PackSceneFolder(dir.Scene(), &notes);
  ASSERT_EQ(notes.size(), 2u);
  for (const auto& [note, where] :
       {std::pair{notes[0], "scene.ini [Scene] Picture"}, {notes[1], "scene.ini [Obj0] File"}}) {
    EXPECT_EQ(note.rfind(std::string(where) + ": camera.jpg: Corrupt JPEG data: ", 0), 0u) << note;
    EXPECT_NE(note.find("extraneous bytes before marker 0xd9; the bytes are skipped, every row decoded"),
              std::string::npos)
        << note;
  }
  TBitmap32 intact;
  DecodeJpeg(good, intact);
  TProject project;
  const TExtractResult r = dir.PackAndExtract(project);
  ASSERT_TRUE(r.ProjectLoaded);
  EXPECT_EQ(*project.Picture, intact);
  EXPECT_EQ(DecodePictureFile(r.PackageFolder + "obj0.jpg"), intact);
  EXPECT_EQ(ReadBytes(r.PackageFolder + "obj0.jpg"), camera);
}

// The project stores texts in Windows-1252; every character of the title and
// the description that it lacks is stored as "?" and named in a note.
TEST(ScenePack, TitleCharactersOutsideTheCodePageAreNamed) {
  TSceneDir dir;
  dir.Picture("pic.png", Solid(2, 2, 0xFF000000));
  dir.Write("scene.ini",
            "[Scene]\nPicture=pic.png\n"
            "Title=\xD0\x9E\xD0\xB7\xD0\xB5\xD1\x80\xD0\xBE caf\xC3\xA9 \xE2\x82\xAC\n"  // "Озеро café €"
            "Description=\xE6\xB9\x96\xE6\xB9\x96 \xC3(\n");  // a character twice, a malformed byte
  std::vector<std::string> notes;
  PackSceneFolder(dir.Scene(), &notes);
  EXPECT_EQ(notes, (std::vector<std::string>{
                       "scene.ini [Scene] Title: '\xD0\x9E' (U+041E) is not in Windows-1252 and is stored as '?'",
                       "scene.ini [Scene] Title: '\xD0\xB7' (U+0437) is not in Windows-1252 and is stored as '?'",
                       "scene.ini [Scene] Title: '\xD0\xB5' (U+0435) is not in Windows-1252 and is stored as '?'",
                       "scene.ini [Scene] Title: '\xD1\x80' (U+0440) is not in Windows-1252 and is stored as '?'",
                       "scene.ini [Scene] Title: '\xD0\xBE' (U+043E) is not in Windows-1252 and is stored as '?'",
                       "scene.ini [Scene] Description: '\xE6\xB9\x96' (U+6E56) is not in Windows-1252 and is "
                       "stored as '?' (2 times)",
                       "scene.ini [Scene] Description: byte 0xC3 is not UTF-8 and is stored as '?'"}));
  TProject project;
  ASSERT_TRUE(dir.PackAndExtract(project).ProjectLoaded);
  EXPECT_EQ(project.Title, "????? caf\xE9 \x80");
  EXPECT_EQ(project.Description, "?? ?(");
}

// The nearest known key is named only when it is within two edits and the
// edits are fewer than half the name, so a short or far-off key gets none.
TEST(ScenePack, TheNearestKeyIsOnlyAClosedOne) {
  const std::vector<std::string_view> known = {"Speed", "Opacity", "PosLeftType", "PosTopType", "Top", "Motion"};
  const struct {
    const char* Name;
    const char* Nearest;  // empty: none
  } cases[] = {
      {"Speeed", "Speed"},
      {"speed", "Speed"},
      {"Opactiy", "Opacity"},  // a swap is one edit
      {"PosLeftTyp", "PosLeftType"},
      {"posToptype", "PosTopType"},
      {"Motoin", "Motion"},
      {"Tpo", "Top"},
      {"X", ""},
      {"Spd", ""},  // two edits of three letters
      {"Caption", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const auto nearest = scenepack::NearestKey(c.Name, known);
    EXPECT_EQ(nearest ? std::string(*nearest) : "", c.Nearest);
  }
}

// Object sections are copied as written, so a key no object reads is packed
// with a note, naming the key the author most likely meant.
TEST(ScenePack, UnknownObjectKeysAreNamedWithTheNearestKnownOne) {
  TSceneDir dir;
  dir.Picture("pic.png", Solid(2, 2, 0xFF000000));
  dir.Write("scene.ini",
            "[Scene]\nPicture=pic.png\n"
            "[Obj0]\nObjType=GIF\nAnimSpeed=3\nmotionspeed=4\n"
            "[Obj1]\nObjType=IMG\nCaption=boat\nAnimSped=3\n"
            "[Obj2]\nObjType=IMG\nSpeeed=5\nOpactiy=4\n");
  std::vector<std::string> notes;
  PackSceneFolder(dir.Scene(), &notes);
  EXPECT_EQ(notes, (std::vector<std::string>{"scene.ini [Obj1] Caption: unknown key; the player ignores it",
                                             "scene.ini [Obj1] AnimSped: unknown key; the player ignores it",
                                             "scene.ini [Obj2] Speeed: unknown key; did you mean Speed?",
                                             "scene.ini [Obj2] Opactiy: unknown key; did you mean Opacity?"}));
}

// Object set-ups the player cannot carry out as written are packed with a
// note that says what it does instead. The scene picture is 64 x 48 and the
// object's picture 20 x 10.
TEST(ScenePack, ImpossibleObjectSetUpsAreNamed) {
  const struct {
    const char* Keys;
    const char* Note;  // empty: none
  } cases[] = {
      {"MotionAreaType=1\nMoveAreaRectleft=0\nMoveAreaRecttop=0\nMoveAreaRectright=16\nMoveAreaRectbottom=48\n",
       "the picture is 20 pixels wide (WidthSize 100) and its movement area 16; with RestrictArea=1 the player's "
       "limits for its centre cross (x from 10 to 6), so moves that bounce or wander turn back at once and keep it "
       "about x = 6"},
      // Three times its width: the right side keeps half the drawn width, 30, and the left half the picture's, 10.
      {"WidthSize=300\nMotionAreaType=1\nMoveAreaRectright=30\nMoveAreaRectbottom=48\n",
       "the picture is 20 pixels wide (WidthSize 300) and its movement area 30; with RestrictArea=1 the player's "
       "limits for its centre cross (x from 10 to 0)"},
      {"WidthSize=100\nMotionAreaType=1\nMoveAreaRectright=30\nMoveAreaRectbottom=48\n", ""},
      {"MotionAreaType=1\nMoveAreaRectleft=40\nMoveAreaRectright=10\nMoveAreaRectbottom=48\n",
       "MoveAreaRectleft 40 is beyond MoveAreaRectright 10, an inverted movement area; the player's limits for its "
       "centre cross (x from 50 to 0)"},
      // Without RestrictArea the centre may go 10 beyond each side: from 25 - 10 to 10 + 10 there is room.
      {"RestrictArea=0\nPosLeftType=3\nMotionAreaType=1\nMoveAreaRectleft=25\nMoveAreaRectright=10\n"
       "MoveAreaRectbottom=48\nPosTopType=3\n",
       "MoveAreaRectleft 25 is beyond MoveAreaRectright 10, an inverted movement area; the player moves the "
       "object's centre only between x = 15 and 20"},
      {"RestrictArea=0\nPosLeftType=1\nMotion=0\nPosTop=20\n",
       "with RestrictArea=0 and PosLeftType=1 the object starts out of sight, its picture from x = -20 to 0 beside a "
       "scene picture 64 pixels wide; with Motion=0 it never comes into view"},
      {"RestrictArea=0\nPosTopType=2\nMotion=2\nPosLeft=20\n",
       "with RestrictArea=0 and PosTopType=2 the object starts out of sight, its picture from y = 48 to 58 beside a "
       "scene picture 48 pixels high; it comes into view only when its motion brings it in"},
      {"RestrictArea=0\nPosLeftType=0\nPosLeft=500\nPosTop=20\n",
       "the object starts out of sight, its picture from x = 490"},
      {"RestrictArea=0\nPosLeftType=3\nPosTopType=4\n", ""},
      {"PosLeftType=1\nPosTopType=2\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Keys);
    TSceneDir dir;
    dir.Picture("pic.png", Solid(64, 48, 0xFF000000));
    WriteBmp32(dir.File("bird.bmp"), Solid(20, 10, 0xFF102030));
    dir.Write("scene.ini", "[Scene]\nPicture=pic.png\n[Obj0]\nObjType=IMG\nFile=bird.bmp\n" + std::string(c.Keys));
    std::vector<std::string> notes;
    PackSceneFolder(dir.Scene(), &notes);
    if (*c.Note == '\0') {
      EXPECT_EQ(notes, std::vector<std::string>{});
      continue;
    }
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].rfind("scene.ini [Obj0]: ", 0), 0u) << notes[0];
    EXPECT_NE(notes[0].find(c.Note), std::string::npos) << notes[0];
  }
}

// A JPEG whose frame header claims another size.
std::vector<uint8_t> JpegClaiming(uint16_t width, uint16_t height) {
  std::vector<uint8_t> b = EncodeJpeg(Solid(2, 2, 0xFF808080), 90);
  size_t sof = 2;  // the frame header: 0xFF 0xC0, length, precision, height, width
  while (sof + 9 < b.size() && !(b[sof] == 0xFF && b[sof + 1] == 0xC0)) ++sof;
  b.at(sof + 5) = static_cast<uint8_t>(height >> 8);
  b.at(sof + 6) = static_cast<uint8_t>(height);
  b.at(sof + 7) = static_cast<uint8_t>(width >> 8);
  b.at(sof + 8) = static_cast<uint8_t>(width);
  return b;
}

// A PNG whose header claims another size, its checksum made good.
std::vector<uint8_t> PngClaiming(const TSceneDir& dir, uint32_t width, uint32_t height) {
  WritePng(dir.File("small.png"), Solid(2, 2, 0xFF808080));
  std::vector<uint8_t> b = ReadBytes(dir.File("small.png"));
  auto put = [&](size_t at, uint32_t v) {
    for (size_t i = 0; i < 4; ++i) b.at(at + i) = static_cast<uint8_t>(v >> (24 - 8 * i));
  };
  put(16, width);  // the header's data follows the signature, its length and "IHDR"
  put(20, height);
  put(29, static_cast<uint32_t>(crc32(0, b.data() + 12, 17)));  // over "IHDR" and its 13 bytes
  return b;
}

TEST(ScenePack, APictureOverThePixelLimitNamesItsSizeAndTheLimit) {
  const struct {
    const char* Ini;
    const char* Message;
  } cases[] = {
      {"[Scene]\nPicture=wide.png\n",
       "scene.ini [Scene] Picture: wide.png is not a readable picture: PNG picture of 40000x2 pixels is over the "
       "limit of 32768 pixels a side"},
      {"[Scene]\nPicture=big.jpg\n",
       "scene.ini [Scene] Picture: big.jpg is not a readable picture: JPEG picture of 10000x9000 pixels "
       "(90000000 in all) is over the limit of 67108864 pixels"},
      {"[Scene]\nPicture=pic.png\n[Obj0]\nObjType=IMG\nFile=big.jpg\n",
       "scene.ini [Obj0] File: big.jpg: JPEG picture of 10000x9000 pixels (90000000 in all) is over the limit"},
  };
  for (const auto& c : cases) {
    TSceneDir dir;
    dir.Picture("pic.png", Solid(2, 2, 0xFF000000));
    dir.Write("big.jpg", JpegClaiming(10000, 9000));
    dir.Write("wide.png", PngClaiming(dir, 40000, 2));
    dir.Write("scene.ini", c.Ini);
    const std::string message = Refusal(dir);
    EXPECT_NE(message.find(c.Message), std::string::npos) << message;
  }
}

// A JPEG with an EXIF block saying how the camera was turned: the APP1
// segment (marker, length, "Exif", two zero bytes), a little-endian TIFF
// header, and IFD0 holding the orientation alone, put after the start marker.
// type is the TIFF type the orientation is stored as: 3 SHORT as cameras
// write it, 9 SLONG as some programs do; its value fits the first byte.
std::vector<uint8_t> PhotoTurned(const TBitmap32& stored, uint16_t orientation, uint8_t type = 3) {
  const std::vector<uint8_t> jpeg = EncodeJpeg(stored, 95);
  const std::vector<uint8_t> tiff = {'I',
                                     'I',
                                     42,
                                     0,
                                     8,
                                     0,
                                     0,
                                     0,  // byte order, 42, IFD0 at 8
                                     1,
                                     0,  // one entry
                                     0x12,
                                     0x01,
                                     type,
                                     0,
                                     1,
                                     0,
                                     0,
                                     0,  // orientation, SHORT, count 1
                                     static_cast<uint8_t>(orientation),
                                     0,
                                     0,
                                     0,  // the value
                                     0,
                                     0,
                                     0,
                                     0};  // no next IFD
  std::vector<uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
  const size_t length = 2 + 6 + tiff.size();
  out.insert(out.end(), {0xFF, 0xE1, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)});
  out.insert(out.end(), {'E', 'x', 'i', 'f', 0, 0});
  out.insert(out.end(), tiff.begin(), tiff.end());
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

bool Reddish(uint32_t p) { return ((p >> 16) & 0xFF) > 200 && (p & 0xFF) < 60; }
bool Bluish(uint32_t p) { return (p & 0xFF) > 200 && ((p >> 16) & 0xFF) < 60; }

// The players show JPEG rows as stored, so a photo taken turned is packed
// upright, encoded anew, and `veldra pack` says so; an upright one travels as
// it is. The area map is painted on the upright picture.
TEST(ScenePack, PhotosAreTurnedUprightByTheirExifOrientation) {
  // Stored 32 x 16: the left half red, the right half blue.
  TBitmap32 stored(32, 16);
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 32; ++x) stored.SetPixel(x, y, x < 16 ? 0xFFFF0000u : 0xFF0000FFu);
  TSceneDir dir;
  dir.Write("photo.jpg", PhotoTurned(stored, 6));  // a quarter clockwise: the left half goes to the top
  dir.Write("flip.jpg", PhotoTurned(stored, 3));   // half round: the red half goes to the right
  dir.Write("plain.jpg", PhotoTurned(stored, 1));
  dir.Write("long.jpg", PhotoTurned(stored, 8, 9));  // stored as a signed long
  dir.Picture("areas.png", Solid(16, 32, 0xFFFF0000));
  dir.Write("scene.ini",
            "[Scene]\nPicture=photo.jpg\nAreaMap=areas.png\n"
            "[Obj0]\nObjType=IMG\nFile=flip.jpg\n[Obj1]\nObjType=IMG\nFile=plain.jpg\n"
            "[Obj2]\nObjType=IMG\nFile=long.jpg\n");
  std::vector<std::string> allNotes, notes;
  PackSceneFolder(dir.Scene(), &allNotes);
  // The objects are wider than the picture, which has notes of its own.
  std::copy_if(allNotes.begin(), allNotes.end(), std::back_inserter(notes),
               [](const std::string& n) { return n.find("EXIF") != std::string::npos; });
  EXPECT_EQ(notes, (std::vector<std::string>{
                       "scene.ini [Scene] Picture: photo.jpg turned a quarter clockwise by its EXIF orientation 6 "
                       "and encoded anew (16x32)",
                       "scene.ini [Obj0] File: flip.jpg turned half round by its EXIF orientation 3 and encoded "
                       "anew (32x16)",
                       "scene.ini [Obj2] File: long.jpg turned a quarter anticlockwise by its EXIF orientation 8 and "
                       "encoded anew (16x32)"}));

  TProject project;
  const TExtractResult r = dir.PackAndExtract(project);
  ASSERT_TRUE(r.ProjectLoaded);
  const TBitmap32& picture = *project.Picture;
  ASSERT_EQ(picture.Width(), 16);
  ASSERT_EQ(picture.Height(), 32);
  EXPECT_TRUE(Reddish(picture.Pixel(8, 4))) << std::hex << picture.Pixel(8, 4);
  EXPECT_TRUE(Bluish(picture.Pixel(8, 28))) << std::hex << picture.Pixel(8, 28);
  EXPECT_EQ(project.Thumbnail->Width(), 16);
  EXPECT_EQ(project.Thumbnail->Height(), 32);

  const TBitmap32 object = DecodePictureFile(r.PackageFolder + "obj0.jpg");
  ASSERT_EQ(object.Width(), 32);
  EXPECT_TRUE(Bluish(object.Pixel(4, 8))) << std::hex << object.Pixel(4, 8);
  EXPECT_TRUE(Reddish(object.Pixel(28, 8))) << std::hex << object.Pixel(28, 8);
  EXPECT_EQ(ReadBytes(r.PackageFolder + "obj1.jpg"), ReadBytes(dir.File("plain.jpg")));

  // The command line prints each note on its own line.
  const TRun run = RunTool("pack " + dir.Scene() + " -o " + dir.Scene() + "/out.scn");
  EXPECT_EQ(run.ExitCode, 0) << run.Out;
  EXPECT_NE(run.Out.find(notes[0] + "\n"), std::string::npos) << run.Out;
}

// A metafile cannot be decoded here; it is packed with a note saying so.
TEST(ScenePack, AMetafileIsPackedUncheckedWithANote) {
  TSceneDir dir;
  dir.Picture("pic.png", Solid(2, 2, 0xFF000000));
  dir.Write("logo.wmf", "a metafile");
  dir.Write("scene.ini", "[Scene]\nPicture=pic.png\n[Obj0]\nObjType=IMG\nFile=logo.wmf\n");
  std::vector<std::string> notes;
  PackSceneFolder(dir.Scene(), &notes);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].rfind("scene.ini [Obj0] File: logo.wmf is a metafile, which only the Windows player draws", 0), 0u)
      << notes[0];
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
  dir.Write("a.wav", Tone(1));
  dir.Write("b.wav", Tone(2));
  dir.Write("obj.png", "picture");
  dir.Write("junk.bmp", "BM but not a picture");
  WriteBmp32(dir.File("real.bmp"), Solid(2, 2, 0xFF000000));
  TGifSpec gif;
  gif.Width = gif.Height = 8;
  gif.Palette = {0x000000, 0xFFFFFF};
  gif.Frames = {{0, 0, 8, 8, std::vector<uint8_t>(64, 1)}};
  WriteGif(dir.File("cut.gif"), gif);
  std::filesystem::resize_file(dir.File("cut.gif"), 30);  // inside the first frame's header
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
        TBadScene{"DamagedGifObject", SCENE "[Obj0]\nObjType=GIF\nFile=cut.gif\n",
                  "scene.ini [Obj0] File: cut.gif does not decode: "},
        TBadScene{"DamagedGifAsAStillPicture", SCENE "[Obj0]\nObjType=IMG\nFile=cut.gif\n",
                  "scene.ini [Obj0] File: cut.gif: "},
        TBadScene{"GifObjectOfAnotherType", SCENE "[Obj0]\nObjType=GIF\nFile=real.bmp\n",
                  "must be a .gif file for a GIF object"},
        TBadScene{"SectionTheFormDrops", SCENE "Form=after-sounds\n[Obj0]\nObjType=IMG\n",
                  "ends the project file before the objects"},
        TBadScene{"UnknownSection", SCENE "[Wave8]\nAmplitude=1\n", "unknown section [Wave8]"},
        TBadScene{"UnknownKey", SCENE "[Wave0]\nAmplitud=1\n", "unknown key Amplitud; did you mean Amplitude?"},
        TBadScene{"UnknownKeyFarFromAny", SCENE "[Weather]\nFlakes=1\n", "[Weather]: unknown key Flakes"},
        TBadScene{"KeyTwice", SCENE "[Wave0]\nSpeed=1\nspeed=2\n", "key speed appears twice"},
        TBadScene{"SectionTwice", SCENE "[Wave0]\n[wave0]\n", "[wave0] appears twice"},
        TBadScene{"NotANumber", SCENE "[Wave0]\nAmplitude=big\n", "'big' is not a whole number"},
        TBadScene{"PeriodZero", SCENE "[Wave0]\nPeriod=0\n", "Period: must not be 0"},
        TBadScene{"UnknownWeather", SCENE "[Weather]\nKind=hail\n", "'hail' is not none, snow, rain"},
        TBadScene{"WeatherSpeedOutsideTheTable", SCENE "[Weather]\nSpeed=21\n", "21 is outside 0..20"},
        TBadScene{"MusicWithoutFile", SCENE "[Music]\nPlay=1\n", "has no File"}),
    [](const auto& scene) { return std::string(scene.param.Name); });
#undef SCENE
// clang-format on

}  // namespace
}  // namespace veldra
