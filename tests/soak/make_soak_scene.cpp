// Writes the soak scene: a scene folder of 100 objects (still pictures and
// GIFs, every motion kind, limited displays shown again with and without a
// fresh start, mirrored pictures, GIFs at every animation speed from 0 to 28)
// over a reflecting lake with snow, then packs it through the packer.
//   make_soak_scene DIR OUT.scn
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/uJpegCodec.h"
#include "uGifWriter.h"
#include "uPng.h"
#include "uScenePack.h"

namespace veldra {
namespace {

constexpr int kWidth = 320, kHeight = 240, kShore = 110;
constexpr int kObjects = 100;
// Every stored motion kind, the two that leave an object still included.
constexpr int kMotions[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out.flush()) throw std::runtime_error("Cannot write " + path);
}

TBitmap32 Sprite(int w, int h, int seed, int frame) {
  TBitmap32 b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // A coloured disc on a black key colour, its shade turning with the frame.
      const int dx = 2 * x - w, dy = 2 * y - h;
      const bool inside = dx * dx + dy * dy < w * h;
      const uint32_t shade = static_cast<uint32_t>((seed * 53 + frame * 40 + x * 5) & 0xFF);
      b.SetPixel(x, y,
                 inside ? 0xFF000000u | shade << 16 | (255 - shade) << 8 | static_cast<uint32_t>(seed * 31 & 0xFF)
                        : 0xFF000000u);
    }
  return b;
}

void WriteScene(const std::string& dir) {
  TBitmap32 picture(kWidth, kHeight), map(kWidth, kHeight);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      picture.SetPixel(x, y,
                       0xFF000000u | static_cast<uint32_t>((x * 255 / kWidth) << 16 | (y * 255 / kHeight) << 8 | 90));
      // The lake below the shore reflects; a pond on the left shimmers sideways.
      const uint32_t area = y < kShore ? 0xFF000000u : x < 60 && y > 200 ? 0xFFFF00FFu : 0xFFFF0000u;
      map.SetPixel(x, y, area);
    }
  WritePng(dir + "/lake.png", picture);
  WritePng(dir + "/areas.png", map);

  // Four still pictures as JPEG and as one-frame GIFs, four animated GIFs.
  for (int k = 0; k < 4; ++k) {
    const int w = 12 + 8 * k, h = 10 + 6 * k;
    WriteBytes(dir + "/still" + std::to_string(k) + ".jpg", EncodeJpeg(Sprite(w, h, k, 0), 85));
    TGifWriter still(dir + "/still" + std::to_string(k) + ".gif", w, h, 10);
    still.AddFrame(Sprite(w, h, k + 4, 0));
    still.Close();
    TGifWriter anim(dir + "/anim" + std::to_string(k) + ".gif", w, h, 5 + 5 * k);
    for (int f = 0; f < 3 + k; ++f) anim.AddFrame(Sprite(w, h, k + 8, f));
    anim.Close();
  }

  std::ostringstream ini;
  ini << "[Scene]\nTitle=Soak\nPicture=lake.png\nAreaMap=areas.png\n\n"
      << "[Wave0]\nAmplitude=4\nWaveCount=20\nSpeed=12\nPerspective=1\nJitter=2\nReflection=1\n\n"
      << "[Wave1]\nAmplitude=2\nHorizontal=1\nVertical=0\nPerspective=0\n\n"
      << "[Weather]\nKind=snow\nCount=300\nSpeed=8\n\n";
  for (int i = 0; i < kObjects; ++i) {
    const bool gif = i % 2 == 1;
    const int k = i / 2 % 4;
    ini << "[Obj" << i << "]\n"
        << "ObjType=" << (gif ? "GIF" : "IMG") << "\n"
        << "File=" << (gif ? "anim" : "still") << k << (gif || i % 4 == 2 ? ".gif" : ".jpg") << "\n"
        << "Motion=" << kMotions[i % 10] << "\nMotionSpeed=" << 4 + i % 17 << "\n"
        << "InitialDir=" << i % 9 << "\nPosLeftType=" << i % 6 << "\nPosTopType=" << (i + 3) % 6 << "\n"
        << "PosLeft=" << 20 + i * 3 << "\nPosTop=" << 20 + i * 2 << "\n"
        << "DirFlip=" << (i % 3 != 0) << "\nObjFacing=" << i % 2 << "\n"
        << "Opacity=" << 4 + i % 7 << "\nWidthSize=" << 60 + i % 5 * 20 << "\nHeightSize=" << 60 + i % 4 * 25 << "\n"
        << "MotionAreaType=" << (i % 5 == 0) << "\nMoveAreaRectleft=10\nMoveAreaRecttop=" << kShore
        << "\nMoveAreaRectright=300\nMoveAreaRectbottom=230\nRestrictArea=" << (i % 7 != 0) << "\n"
        << "Transparent=1\n";
    // Three in four show for a few seconds at a time, shown again with or
    // without a fresh start, or not again at all; the rest stay shown.
    if (i % 4 != 3)
      ini << "DisplaySec=" << i % 3 << "\nDisplayDurationType=1\nDisplayDurationSec=" << 1 + i % 4
          << "\nRedisplay=" << (i % 8 != 6) << "\nResetPos=" << (i % 4 != 1) << "\n";
    if (gif) ini << "AnimSpeed=" << i / 2 % 29 << "\nRefreshFrame=" << (i % 6 == 1) << "\n";
    ini << "\n";
  }
  std::ofstream out(dir + "/scene.ini", std::ios::binary | std::ios::trunc);
  out << ini.str();
  if (!out.flush()) throw std::runtime_error("Cannot write " + dir + "/scene.ini");
}

}  // namespace
}  // namespace veldra

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_soak_scene DIR OUT.scn\n");
    return 2;
  }
  try {
    std::filesystem::create_directories(argv[1]);
    veldra::WriteScene(argv[1]);
    veldra::WriteBytes(argv[2], veldra::PackSceneFolder(argv[1]));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_soak_scene: %s\n", e.what());
    return 1;
  }
  return 0;
}
