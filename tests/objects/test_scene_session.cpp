// The scene session on its own: what it unpacks and loads, the fit, the speed
// and the start it hands to the engine, and its tear-down: the engine, then the
// project with its objects' workers, then the unpacked files and the folder,
// a folder that stays being told. These tests also run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/uJpegCodec.h"
#include "object_fixtures.h"
#include "objects/uAnimObjects.h"
#include "objects/uSceneSession.h"
#include "package/fixtures.h"
#include "package/uProject.h"
#include "package/uProjectWriter.h"
#include "platform/uFileSys.h"

namespace veldra {
namespace {

namespace fs = std::filesystem;

constexpr int32_t kWidth = 40, kHeight = 30;

// A picture with detail and a wave area over its lower half.
TProjectFileData WaterScene() {
  TProjectFileData d = test::MinimalProject();
  d.Title = "Lake";
  TBitmap32 picture(kWidth, kHeight);
  for (int32_t y = 0; y < kHeight; ++y)
    for (int32_t x = 0; x < kWidth; ++x)
      picture.SetPixel(x, y, 0xFF000000u | static_cast<uint32_t>((x * 7 + y * 13) % 64 * 4) << 8 | (x * 3 % 256));
  d.PictureJpeg = EncodeJpeg(picture, 95);
  std::vector<uint8_t> codes(static_cast<size_t>(kWidth) * kHeight, 0);
  std::fill(codes.begin() + static_cast<std::ptrdiff_t>(codes.size() / 2), codes.end(), 1);
  d.AreaMapData = EncodeAreaMap(kWidth, kHeight, codes);
  return d;
}

class SceneSessionTest : public ::testing::Test {
 protected:
  // A player with the scene and, when objectPicture is given, one still
  // object moving on it from that packed picture.
  std::string WritePlayer(const TProjectFileData& scene, const test::TBytes& objectPicture = {}) {
    TProjectFileData d = scene;
    std::vector<TPackageEntry> entries = {{"QVTemp.qvp", {}}};
    if (!objectPicture.empty()) {
      d.ObjectsText = "[Obj0]\r\nObjType=IMG\r\nFilename=C:\\Pics\\dot.bmp\r\nMotion=1\r\nMotionSpeed=30\r\n";
      entries.push_back({"obj0.bmp", objectPicture});
    }
    entries[0].Data = WriteProjectFile(d);
    test::WriteFileBytes(Player, test::PlayerWithPackage(WritePackage(entries, false, "", true)));
    return Player;
  }

  TSceneSessionOptions Options() {
    TSceneSessionOptions o;
    o.FolderOverride = Folder;
    o.Objects = Rig.Environment;
    o.Clock = &Rig.Clock;
    o.FolderLeft = [this](const std::string& message) { Told.push_back(message); };
    return o;
  }

  test::TTempFolder Dir;
  const std::string Player = Dir / "Lake.scr";
  const std::string Folder = Dir / "unpacked/";
  TObjectRig Rig;
  std::vector<std::string> Told;
};

TEST_F(SceneSessionTest, UnpacksLoadsFitsSetsTheSpeedAndStarts) {
  TSceneSession scene(WritePlayer(WaterScene()), Options());
  EXPECT_EQ(scene.Files().PackageFolder, Folder);
  EXPECT_TRUE(scene.Files().ProjectLoaded);
  EXPECT_EQ(test::ListFolder(Folder), (std::vector<std::string>{"QVHeader.dat", "QVTemp.qvp"}));
  ASSERT_NE(scene.Project(), nullptr);
  ASSERT_NE(scene.Engine(), nullptr);
  EXPECT_EQ(scene.Project()->Title, "Lake");
  EXPECT_TRUE(scene.HasPicture());
  // Nothing is started before StartScene.
  EXPECT_EQ(scene.Engine()->Picture(), nullptr);

  EXPECT_TRUE(scene.Fit(false, 80, 50));
  EXPECT_EQ(scene.Project()->Picture->Width(), 80);
  EXPECT_EQ(scene.Project()->AreaMap->Width(), 80);
  scene.SetSpeed(45);
  scene.StartScene();
  EXPECT_EQ(scene.Engine()->Picture(), scene.Project()->Picture.get());
  EXPECT_EQ(scene.Engine()->Width(), 80);
  EXPECT_EQ(scene.Engine()->Height(), 50);
  EXPECT_EQ(scene.Engine()->SpeedPercent(), 45);

  // A second start takes the speed set since, as the dialog's preview does.
  scene.SetSpeed(200);
  scene.StartScene();
  EXPECT_EQ(scene.Engine()->SpeedPercent(), 200);
}

// A map kept at its own size is read scaled: the engine's area index is the
// one it builds from a map fitted with the picture.
TEST_F(SceneSessionTest, AMapKeptAtItsSizeIsReadScaled) {
  WritePlayer(WaterScene());
  std::vector<std::vector<int8_t>> indexes;
  for (const TMapFit fit : {TMapFit::Scale, TMapFit::Keep}) {
    TSceneSession scene(Player, Options());
    EXPECT_TRUE(scene.Fit(true, 100, 100, fit));
    EXPECT_EQ(scene.Project()->AreaMap->Width(), fit == TMapFit::Keep ? kWidth : 100);
    scene.StartScene();
    indexes.push_back(scene.Engine()->AreaIndex());
  }
  EXPECT_EQ(indexes[0], indexes[1]);
  EXPECT_NE(std::count(indexes[1].begin(), indexes[1].end(), int8_t{0}), 0);
}

// The objects run on worker threads, as the players run them: releasing the
// scene ends them and frees engine and project while the files stay; the
// session's end removes the files and the folder, and tells nobody.
TEST_F(SceneSessionTest, TheTearDownEndsTheWorkersBeforeTheFilesGo) {
  TBitmap32 dot(3, 2);
  dot.Clear(0xFF20A040);
  WriteBmp32(Rig.Folder.File("dot.bmp"), dot);
  WritePlayer(WaterScene(), test::ReadFileBytes(Rig.Folder.File("dot.bmp")));
  Rig.Environment.Threaded = true;
  Rig.Environment.Clock = nullptr;
  auto scene = std::make_unique<TSceneSession>(Player, Options());
  EXPECT_EQ(test::ListFolder(Folder), (std::vector<std::string>{"QVHeader.dat", "QVTemp.qvp", "obj0.bmp"}));
  scene->StartScene();
  auto* objects = dynamic_cast<TAnimObjects*>(scene->Project()->Objects.get());
  ASSERT_NE(objects, nullptr);
  ASSERT_EQ(objects->Count(), 1);
  EXPECT_FALSE(objects->Item(0).Worker->Ended());
  for (int i = 0; i < 3; ++i) scene->Engine()->RenderFrame();

  scene->ReleaseScene();
  EXPECT_EQ(scene->Engine(), nullptr);
  EXPECT_EQ(scene->Project(), nullptr);
  EXPECT_FALSE(scene->HasPicture());
  EXPECT_TRUE(FileExists(Folder + "obj0.bmp"));

  scene.reset();
  EXPECT_FALSE(fs::exists(Folder));
  EXPECT_TRUE(Told.empty());
}

// Only files the session unpacked are deleted; a file it did not make keeps
// the folder, which is told once, at the end.
TEST_F(SceneSessionTest, OnlyItsOwnFilesGoAndAFolderThatStaysIsTold) {
  {
    TSceneSession scene(WritePlayer(WaterScene()), Options());
    test::WriteFileBytes(Folder + "stray.txt", test::Bytes("x"));
    scene.DeleteUnpacked(Folder + "stray.txt");
    scene.DeleteUnpacked("");
    EXPECT_TRUE(FileExists(Folder + "stray.txt"));
    scene.DeleteUnpacked(scene.Files().ProjectFile);
    EXPECT_FALSE(FileExists(Folder + "QVTemp.qvp"));
    EXPECT_TRUE(Told.empty());
  }
  EXPECT_EQ(Told, std::vector<std::string>{"Unable to remove folder " + Folder});
  EXPECT_EQ(test::ListFolder(Folder), std::vector<std::string>{"stray.txt"});
}

TEST_F(SceneSessionTest, AFolderThatCannotBeMadeThrowsAndAFileWithoutAPackageOpensEmpty) {
  test::WriteFileBytes(Dir / "unpacked", test::Bytes("in the way"));
  WritePlayer(WaterScene());
  EXPECT_THROW(TSceneSession(Player, Options()), std::runtime_error);
  EXPECT_EQ(test::ReadFileBytes(Dir / "unpacked"), test::Bytes("in the way"));
  EXPECT_TRUE(Told.empty());
  fs::remove(Dir / "unpacked");

  // Nothing appended: no project, no picture; the players show such a scene black.
  test::WriteFileBytes(Player, test::PlayerBytes());
  {
    TSceneSession scene(Player, Options());
    EXPECT_FALSE(scene.Files().ProjectLoaded);
    EXPECT_FALSE(scene.HasPicture());
  }
  EXPECT_FALSE(fs::exists(Folder));
  EXPECT_TRUE(Told.empty());
}

}  // namespace
}  // namespace veldra
