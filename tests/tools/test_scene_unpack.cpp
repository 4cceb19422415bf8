// A built scene unpacked back into a scene folder packs to the same bytes:
// the demo scene, a small scene using every part a folder can say, and a
// saver carrying it. A package holding what no folder says is unpacked with
// a note naming it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/uJpegCodec.h"
#include "package/uProjectWriter.h"
#include "support/temp_folder.h"
#include "uAudioWriter.h"
#include "uGifWriter.h"
#include "uPng.h"
#include "uScenePack.h"
#include "uSceneUnpack.h"

namespace veldra {
namespace {

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::vector<uint8_t> Tone(int16_t level) {
  const std::vector<int16_t> samples(32, level);
  return EncodeWave16(samples, 1, 22050);
}

// A 40x30 picture of two colours, so its JPEG and thumbnail are not trivial.
TBitmap32 TwoTone() {
  TBitmap32 b(40, 30);
  for (int32_t y = 0; y < 30; ++y)
    for (int32_t x = 0; x < 40; ++x) b.Bits()[y * 40 + x] = 0xFF000000u | (y < 15 ? 0x3060A0u : 0x205020u);
  return b;
}

void WriteSmallGif(const std::string& path, uint32_t colour) {
  TBitmap32 frame(4, 4);
  frame.Clear(0xFF000000u | colour);
  TGifWriter gif(path, 4, 4, 10);
  gif.AddFrame(frame);
  gif.Close();
}

// Unpacks the file into a new folder and packs that again.
std::vector<uint8_t> Repacked(const std::string& scene, const std::string& folder, TSceneUnpack& result) {
  result = UnpackSceneToFolder(scene, folder);
  return PackSceneFolder(folder);
}

TEST(SceneUnpack, DemoSceneGivesItsOwnBytesBack) {
  testsupport::TTempFolder temp("veldra-unpack-");
  TSceneUnpack result;
  EXPECT_EQ(Repacked(VELDRA_DEMO_SCENE, temp / "Lake scene", result), ReadBytes(VELDRA_DEMO_SCENE));
  EXPECT_TRUE(result.Notes.empty()) << result.Notes.front();
  EXPECT_EQ(result.Written.back(), "scene.ini");
}

// Every section a folder has, in a form that keeps all fields, and the same
// scene ended early with the older single sound switched off.
TEST(SceneUnpack, EveryPartOfAFolderRoundTrips) {
  struct TCase {
    const char* What;
    std::string SceneKeys;
    std::string Sections;
  };
  const TCase cases[] = {
      {"current form",
       "Title=Caf\xC3\xA9 by the Sea\nDescription=Two lines\\nand a back\\\\slash\nThumbnail=thumb.png\n"
       "SingleSound=wind.wav\n",
       "[Wave2]\nAmplitude=9\nHorizontal=1\nJitter=3\n[Wave6]\nSpeed=-4\n"
       "[Weather]\nKind=rain\nCount=120\nSpeed=12\nAngle=-15\nLength=30\n"
       "[Sound0]\nFile=gull.wav\nPlayMode=2\nInterval=7\n[Sound1]\nFile=Surf Loop.wav\n"
       "[Music]\nFile=tune.mid\nPlay=0\n"
       "[Obj0]\nObjType=GIF\nPosLeft=5\nFile=bird.gif\nMotion=2\n"
       "[Obj1]\nObjType=IMG\nFilename=C:\\pics\\rock.gif\nFile=rock.gif\n"
       "[Obj2]\nObjType=IMG\nFilename=elsewhere.bmp\n"
       "[BuildScr]\nFilename=sea.scr\nMusic=1\n"},
      {"ended after the objects", "Form=after-objects\nSingleSound=<no sound>\n",
       "[Obj0]\nObjType=GIF\nFile=bird.gif\n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    testsupport::TTempFolder temp("veldra-unpack-");
    const std::string dir = temp / "scene";
    std::filesystem::create_directory(dir);
    WritePng(dir + "/sea.png", TwoTone());
    TBitmap32 areas(40, 30);
    areas.Clear(0xFF000000u);
    for (int32_t i = 600; i < 1200; ++i) areas.Bits()[i] = i < 900 ? 0xFF0000FFu : 0xFFFFFF00u;
    WritePng(dir + "/areas.png", areas);
    TBitmap32 thumb(8, 6);
    thumb.Clear(0xFF808080u);
    WritePng(dir + "/thumb.png", thumb);
    WriteBytes(dir + "/gull.wav", Tone(100));
    WriteBytes(dir + "/Surf Loop.wav", Tone(-200));
    WriteBytes(dir + "/wind.wav", Tone(300));
    WriteBytes(dir + "/tune.mid", EncodeMidi({480, 500000, {}, {{0, 480, 60, 64, 0}}}));
    WriteSmallGif(dir + "/bird.gif", 0x102030);
    WriteSmallGif(dir + "/rock.gif", 0x605040);
    WriteText(dir + "/scene.ini", "[Scene]\nPicture=sea.png\nAreaMap=areas.png\n" + c.SceneKeys + c.Sections);
    const std::vector<uint8_t> package = PackSceneFolder(dir);
    WriteBytes(temp / "sea.scn", package);
    // A saver: a player's bytes with the package after them.
    std::vector<uint8_t> saver = {'P', 'L', 'A', 'Y', 'E', 'R', 0, 1, 2};
    saver.insert(saver.end(), package.begin(), package.end());
    WriteBytes(temp / "sea", saver);

    TSceneUnpack result;
    EXPECT_EQ(Repacked(temp / "sea.scn", temp / "from package", result), package);
    EXPECT_TRUE(result.Notes.empty()) << result.Notes.front();
    EXPECT_EQ(Repacked(temp / "sea", temp / "from saver", result), package);
  }
}

// A project file no folder writes: a wave's on/off byte of 2, and area code 8.
TEST(SceneUnpack, WhatAFolderCannotSayIsNoted) {
  testsupport::TTempFolder temp("veldra-unpack-");
  TProjectFileData data;
  data.PictureJpeg = EncodeJpeg(TwoTone(), 90);
  data.ThumbnailJpeg = data.PictureJpeg;
  data.Waves[0].Horizontal = 2;
  data.AreaMapData = {40, 30, 600 * 10 + 8, 600 * 10 + 1};
  WriteBytes(temp / "odd.scn", WritePackage({{"QVTemp.qvp", WriteProjectFile(data)}}, false, "", false));
  const TSceneUnpack result = UnpackSceneToFolder(temp / "odd.scn", temp / "odd scene");
  const std::string notes = [&] {
    std::string all;
    for (const std::string& note : result.Notes) all += note + "\n";
    return all;
  }();
  EXPECT_NE(notes.find("[Wave0] Horizontal: 2 is kept as 1"), std::string::npos) << notes;
  EXPECT_NE(notes.find("area codes 7 to 9"), std::string::npos) << notes;
  EXPECT_NE(notes.find("differs from odd.scn"), std::string::npos) << notes;
  // What could be kept still packs.
  EXPECT_NO_THROW(PackSceneFolder(temp / "odd scene"));
}

TEST(SceneUnpack, AFileWithoutAPackageIsRefused) {
  testsupport::TTempFolder temp("veldra-unpack-");
  WriteText(temp / "plain.scn", "no package here");
  EXPECT_THROW(UnpackSceneToFolder(temp / "plain.scn", temp / "out"), std::runtime_error);
  EXPECT_FALSE(std::filesystem::exists(temp / "out"));
}

}  // namespace
}  // namespace veldra
