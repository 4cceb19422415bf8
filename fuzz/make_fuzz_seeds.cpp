// Writes seed inputs for the fuzz entries, made by our own writers: a small
// valid package, project files of each form, run lists and INI texts.
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/uJpegCodec.h"
#include "package/uProjectWriter.h"
#include "uPng.h"

using namespace veldra;

namespace {

void Write(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    std::perror(path.c_str());
    std::exit(1);
  }
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

void Write(const std::string& path, const std::string& text) {
  Write(path, std::vector<uint8_t>(text.begin(), text.end()));
}

std::vector<uint8_t> TinyJpeg(int w, int h) {
  TBitmap32 b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.SetPixel(x, y, 0xFF000000u | static_cast<uint32_t>(x * 40) << 16 | y * 60);
  return EncodeJpeg(b, 50);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return std::fprintf(stderr, "usage: make_fuzz_seeds DIR\n"), 2;
  const std::string root = argv[1];
  ::mkdir(root.c_str(), 0755);
  for (const char* t : {"fuzz_package", "fuzz_file_loader", "fuzz_area_map", "fuzz_ini_text", "fuzz_png",
                        "fuzz_wave_scene"})
    ::mkdir((root + "/" + t).c_str(), 0755);

  TProjectFileData d;
  d.Title = "Seed";
  d.Description = "A tiny scene";
  d.ThumbnailJpeg = TinyJpeg(2, 2);
  d.PictureJpeg = TinyJpeg(4, 3);
  d.AreaMapData = {4, 3, 41, 22, 73, 10};
  d.SingleSound = "C:\\x\\loop.wav";
  d.Weather = {1, 10, 5, 0, 0, 0};
  d.Sounds[0] = {"C:\\s\\bell.wav", 1, 2, 5};
  d.ObjectsText =
      "[Obj0]\r\nObjType=IMG\r\nFilename=C:\\p\\a.bmp\r\nMotion=3\r\n\r\n[Obj1]\r\nObjType=GIF\r\nFilename=b.gif\r\n";
  d.BuildSettingsText =
      "[BuildScr],\"Filename=C:\\My Savers\\Lake.scr\",Music=1,Sound=0,,[BuildExe],Filename=,Music=0,";
  const char* forms[] = {"weather", "sounds", "objects", "build", "current"};
  for (int f = 0; f < 5; ++f) {
    d.Form = static_cast<TProjectForm>(f);
    Write(root + "/fuzz_file_loader/" + forms[f], WriteProjectFile(d));
  }
  d.Form = TProjectForm::Current;
  const auto project = WriteProjectFile(d);
  const std::vector<TPackageEntry> entries = {
      {"QVTemp.qvp", project}, {"obj0.bmp", {1, 2, 3}}, {"sound0.wav", {}}, {"music.mid", {'M', 'T'}}};
  Write(root + "/fuzz_package/scene", WritePackage(entries, true, "C:\\m\\theme.mid", true));
  std::vector<uint8_t> withPlayer(300, 0x90);
  const auto pkg = WritePackage(entries, false, "", false);
  withPlayer.insert(withPlayer.end(), pkg.begin(), pkg.end());
  Write(root + "/fuzz_package/player", withPlayer);

  std::vector<uint8_t> runs;
  for (int32_t v : {3, 2, 15, 22, 30, 75, 9}) {
    uint8_t b[4];
    WriteLE32(b, v);
    runs.insert(runs.end(), b, b + 4);
  }
  Write(root + "/fuzz_area_map/runs", runs);

  Write(root + "/fuzz_ini_text/header",
        BuildPackageHeader({"QVHeader.dat", "QVTemp.qvp", "obj0.gif"}, true, "a.mid", false));
  Write(root + "/fuzz_ini_text/settings",
        std::string("[Config]\r\nSpeed=0x64\r\nStretch=\"1\"\r\n; c\r\n[Other]\r\nk=v\r\n"));
  Write(root + "/fuzz_ini_text/objects", d.ObjectsText);
  Write(root + "/fuzz_ini_text/build", d.BuildSettingsText);
  TBitmap32 picture(5, 3);
  for (int i = 0; i < 15; ++i) picture.Bits()[i] = 0xFF000000u | static_cast<uint32_t>(i * 0x111111);
  WritePng(root + "/fuzz_png/rgb.png", picture);

  // Wave scenes: a 20 x 14 map in bands, the loader's default waves with the
  // shift, perspective, jitter and reflection flags in turn, snow or rain.
  for (int variant = 0; variant < 4; ++variant) {
    std::vector<uint8_t> scene = {19, 13};
    for (int i = 0; i < 8; ++i) {
      TWaveParam wave = TWaveParam::ReaderDefaults();
      wave.Horizontal = static_cast<uint8_t>((variant + i) % 2);
      wave.Jitter = variant == 2 ? 3 : 0;
      wave.Reflection = static_cast<uint8_t>(variant == 1 && i == 0);
      wave.Perspective = static_cast<uint8_t>(variant != 3);
      const auto bytes = wave.ToBytes();
      scene.insert(scene.end(), bytes.begin(), bytes.end());
    }
    const auto weather = TWeatherParam{1 + variant % 2, 30, 10, 60, 10, 9}.ToBytes();
    scene.insert(scene.end(), weather.begin(), weather.end());
    scene.insert(scene.end(), {8, 8, 19});
    for (int y = 0; y < 14; ++y)
      for (int x = 0; x < 20; ++x) scene.push_back(static_cast<uint8_t>(y < 5 ? 0 : 1 + (y + x / 7) % 3));
    Write(root + "/fuzz_wave_scene/scene" + std::to_string(variant), scene);
  }
  return 0;
}
