// Checks of the Windows file layer and package code, run under Wine by
// `./do win`: the temporary folder, the registry's Program Files folder,
// unpacking a scene appended to a program, the settings file, the engine and
// objects, and the saver window's behaviour on a fake platform.
#include <png.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/uEntry.h"
#include "config/uSettings.h"
#include "core/uJpegCodec.h"
#include "engine/engine_check_scene.h"
#include "objects/object_check_scene.h"
#include "objects/uAnimObjects.h"
#include "objects/uPictureDecoder.h"
#include "package/uProject.h"
#include "package/uProjectExtractor.h"
#include "package/uProjectWriter.h"
#include "platform/uFileSys.h"
#include "saver/FStndAlneScr.h"
#include "saver/fake_platform.h"

using namespace veldra;

namespace {

int gPassed = 0, gFailed = 0;

void Check(bool ok, const std::string& what) {
  ++(ok ? gPassed : gFailed);
  std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
}

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// An 8 x 4 scene with a looping sound entry and music, appended to bytes
// that stand in for the player; objectsText and the resources vary.
std::vector<uint8_t> ProgramWith(const std::string& title, const std::string& objectsText,
                                 const std::vector<TPackageEntry>& resources) {
  TBitmap32 picture(8, 4);
  picture.Clear(0xFF204060);
  TProjectFileData d;
  d.Title = title;
  d.ThumbnailJpeg = EncodeJpeg(picture, 80);
  d.PictureJpeg = d.ThumbnailJpeg;
  d.AreaMapData = {8, 4, 161, 163};
  d.Sounds[0] = {"C:\\Sounds\\bell.WAV", 0, 0, 0};
  d.ObjectsText = objectsText;
  std::vector<TPackageEntry> entries = {{"QVTemp.qvp", WriteProjectFile(d)}};
  entries.insert(entries.end(), resources.begin(), resources.end());
  std::vector<uint8_t> bytes(4096, 0x90);
  const auto pkg = WritePackage(entries, true, "C:\\Music\\theme.mid", true);
  bytes.insert(bytes.end(), pkg.begin(), pkg.end());
  return bytes;
}

// For the unpacking checks: an object, and a header name with a folder part.
std::vector<uint8_t> SceneProgram() {
  return ProgramWith("Windows check", "[Obj0]\r\nObjType=IMG\r\nFilename=C:\\Pics\\boat.bmp\r\n",
                     {{"sound0.WAV", {1, 2}}, {"obj0.bmp", {3}}, {"..\\evil.txt", {4}}});
}

// For the saver window: a sound that loads and music that opens.
std::vector<uint8_t> SaverSceneProgram() {
  return ProgramWith("Saver check", "", {{"sound0.WAV", PcmWave(64)}, {"music.mid", {1}}});
}

// The saver window started, run for a few turns and closed on a fake
// platform, with Windows paths and the Windows temporary folder.
void CheckSaverWindow(const std::string& work) {
  ForcePrivateFolder(work);
  const std::string program = work + "Saver.scr";
  Check(ReplaceFileAtomically(program, SaverSceneProgram()), "saver scene written");
  Check(DecideMode({"/s"}, program).Mode == TRunMode::Saver && DecideMode({}, work + "Saver.EXE").Windowed,
        "mode table on a Windows path");
  test::TFakePlatform platform;
  TApplication application(platform.FakeWindow);
  {
    TfmStndAlneScr window(platform, application, program);
    platform.FakeWindow.Events = &window;
    platform.FakeMusic.Playable = {PackageFolderFor(program) + "music.mid"};
    window.FormCreate();
    window.FormShow();
    const std::string folder = window.PackageFolder();
    Check(folder == TempFolder() + "Saver.scr\\", "saver package folder: " + folder);
    bool done = true;
    for (int i = 0; i < 3; ++i) window.IdleTurn(done);
    Check(platform.FakeWindow.Paints == 3 && platform.FakeWindow.LastFrame.Width() == 1024,
          "saver: three turns painted the fitted frame");
    const auto has = [&](const std::string& line) {
      return std::find(platform.Log.begin(), platform.Log.end(), line) != platform.Log.end();
    };
    Check(has("ch0 play loop") && has("music play notify"), "saver: the looping sound and the music started");
    window.WindowKeyDown();
    Check(window.Closed() && application.Terminated(), "saver: a key closes it");
    window.FormDestroy();
    Check(GetFileAttributesA(folder.c_str()) == INVALID_FILE_ATTRIBUTES, "saver: nothing left of the package folder");
  }
  DeleteFileAt(program);
  RemoveEmptyFolder(work);
}

}  // namespace

int main() {
  const std::string temp = TempFolder();
  Check(EndsWith(temp, "\\"), "temporary folder ends in a backslash: " + temp);

  const auto registry = ReadMachineRegistryString("SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir");
  Check(registry && !registry->empty(), "registry holds ProgramFilesDir");
  if (registry)
    Check(ProgramFilesFolder() == (EndsWith(*registry, "\\") ? *registry : *registry + "\\"),
          "Program Files folder comes from the registry: " + ProgramFilesFolder());
  Check(EndsWith(CommonFolder(), "\\Orvane\\Common\\"), "common folder: " + CommonFolder());

  const std::string work = temp + "veldra-wincheck\\";
  ForcePrivateFolder(work);
  const std::string program = work + "Lake.scr";
  Check(ReplaceFileAtomically(program, SceneProgram()), "scene program written");

  TProject project;
  const TExtractResult r = ExtractPackage(program, project, true);
  Check(r.PackageFolder == temp + "Lake.scr\\", "package folder: " + r.PackageFolder);
  Check(r.ProjectLoaded && project.Title == "Windows check", "project loaded from the package");
  Check(project.Sounds[0].FileName == r.PackageFolder + "sound0.WAV", "sound path: " + project.Sounds[0].FileName);
  Check(project.Objects->Count() == 1 && project.Objects->ObjectFileName(0) == r.PackageFolder + "obj0.bmp",
        "object path rewritten");
  Check(r.MusicFlag && r.MusicPath == r.PackageFolder + "music.mid", "music path: " + r.MusicPath);
  Check(FileExists(r.PackageFolder + "obj0.bmp") && FileExists(r.PackageFolder + "QVTemp.qvp"), "entries written");
  Check(!FileExists(temp + "evil.txt"), "a header name with a folder part writes nothing outside");
  Check(RemoveExtractedFiles(r), "package folder removed");
  Check(GetFileAttributesA(r.PackageFolder.c_str()) == INVALID_FILE_ATTRIBUTES, "nothing left of the package folder");

  const std::string ini = SettingsPath(program);
  Check(ini == work + "Lake.ini", "settings path: " + ini);
  WriteSettings(ini, {240, false, true, false, true});
  Check(ReadSettings(ini, false) == TSettings{240, false, true, false, true}, "settings round trip");
  SetFileAttributesA(ini.c_str(), FILE_ATTRIBUTE_READONLY);
  bool refused = false;
  try {
    WriteSettings(ini, TSettings{});
  } catch (const ESettingsWrite& e) {
    refused = std::string(e.what()) == "Unable to write to " + ini;
  }
  Check(refused, "a read-only settings file is refused with its path named");
  SetFileAttributesA(ini.c_str(), FILE_ATTRIBUTE_NORMAL);
  DeleteFileAt(ini);
  DeleteFileAt(program);
  RemoveEmptyFolder(work);

  // The engine gives the frames it gives on Linux.
  Check(CheckSceneHash(1, 9) == kCheckSceneSnowHash, "scene engine: the check scene with snow renders as on Linux");
  Check(CheckSceneHash(2, 9) == kCheckSceneRainHash, "scene engine: the check scene with rain renders as on Linux");

  // Objects: the same frames stepped by hand, and the players' threads: every
  // object on its worker, GIF timers running, pictures swapped by
  // re-initialisations while this thread draws, then all of it destroyed.
  {
    TTempFolder folder;
    const std::string dir = folder.Path() + "\\";
    Check(CheckObjectSceneHash(dir, 40) == kCheckObjectSceneHash, "objects: the check scene renders as on Linux");
    const COLORREF window = GetSysColor(COLOR_WINDOW);
    Check(Colour32(static_cast<int32_t>(0x80000000u | COLOR_WINDOW)) ==
              (0xFF000000u | GetRValue(window) << 16 | GetGValue(window) << 8 | GetBValue(window)),
          "objects: a key colour naming a system colour takes the system's value");
    TObjectEnvironment threaded;
    threaded.ImagesFolder = dir;
    auto objects = std::make_unique<TAnimObjects>(threaded);
    objects->LoadFromText(
        "[Obj0]\r\nObjType=IMG\r\nFilename=still.bmp\r\nMotion=2\r\nDisplayDurationType=1\r\nDisplayDurationSec=0\r\n"
        "[Obj1]\r\nObjType=GIF\r\nFilename=anim.gif\r\nMotion=1\r\nAnimSpeed=28\r\n");
    TBitmap32 frame(64, 48);
    TObjectDrawState state;
    int drawn = 0;
    for (int i = 0; i < objects->Count(); ++i) {
      objects->SceneObject(i).SetDisplayRect({0, 0, 64, 48});
      objects->SceneObject(i).SetPictureSize(32, 24);
      objects->SceneObject(i).Start();
    }
    for (int turn = 0; turn < 100; ++turn) {
      for (int i = 0; i < objects->Count(); ++i) {
        objects->SceneObject(i).GetDrawState(state);
        if (state.Visible && state.Picture && !state.Picture->Empty()) ++drawn;
        if (state.Visible) DrawSceneObject(frame, state);
      }
      Sleep(2);
    }
    const int32_t steps = [&] {
      objects->Item(1).Stop();
      return objects->Item(1).StepCount;
    }();
    objects.reset();
    Check(drawn > 0 && steps > 0, "objects: workers and GIF timers run, draw and end");
  }

  // Icons with a PNG entry go through the Windows build's own libpng: a 2 x 1
  // entry (opaque blue, then fully transparent) written by libpng here.
  {
    const uint8_t bgra[8] = {255, 0, 0, 255, 9, 9, 9, 0};
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = 2;
    image.height = 1;
    image.format = PNG_FORMAT_BGRA;
    std::vector<uint8_t> icon(22 + 256);
    png_alloc_size_t size = icon.size() - 22;
    const bool written = png_image_write_to_memory(&image, icon.data() + 22, &size, 0, bgra, 0, nullptr) != 0;
    icon.resize(22 + size);
    // The directory: reserved, type 1, one entry of 2 x 1 at 32 bits, its size and offset.
    const uint8_t directory[22] = {
        0, 0, 1,  0, 1, 0, 2, 1, 0, 0, 1, 0, 32, 0, static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8),
        0, 0, 22, 0, 0, 0};
    std::copy(std::begin(directory), std::end(directory), icon.begin());
    bool decoded = false;
    try {
      const TBitmap32 b = DecodePictureBytes(icon, "entry.ico");
      decoded = b.Width() == 2 && b.Pixel(0, 0) == 0xFF0000FFu && b.Pixel(1, 0) == 0;
    } catch (const std::exception&) {
    }
    Check(written && decoded, "pictures: an icon's PNG entry decodes with its transparency");
  }

  CheckSaverWindow(work);

  std::printf("%d passed, %d failed\n", gPassed, gFailed);
  return gFailed == 0 ? 0 : 1;
}
