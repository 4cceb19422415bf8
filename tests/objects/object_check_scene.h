// A small scene with objects rendered the same way on every platform: a
// scaled wandering still picture, a mirrored crossing GIF and a half-opaque
// jittering one, stepped by hand on a manual clock from a fixed seed. Its
// frame hash is checked on Linux and, in the Windows build, under Wine.
#pragma once

#include <cstdint>
#include <string>

#include "core/uClock.h"
#include "core/uRandom.h"
#include "engine/uAnimEngine.h"
#include "objects/object_fixtures.h"
#include "objects/uAnimObjects.h"
#include "package/uProject.h"

namespace veldra {

// FNV-1a over every 32-bit word of the frame after `frames` frames of 32 ms.
// The object pictures are written into folder (ending in a separator).
inline uint64_t CheckObjectSceneHash(const std::string& folder, int frames) {
  TBitmap32 still(12, 8);
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 12; ++x) still.SetPixel(x, y, 0xFF000000u | uint32_t(x * 20) << 16 | uint32_t(y * 30) << 8);
  still.SetPixel(0, 7, 0xFF00FF00);  // the key
  still.SetPixel(6, 3, 0xFF00FF00);
  WriteBmp32(folder + "still.bmp", still);
  TGifSpec gif;
  gif.Width = 8;
  gif.Height = 6;
  gif.Palette = {0x000000, 0xFF8000, 0x2040FF, 0xFFFF00};
  gif.LoopCount = 0;
  for (int f = 0; f < 3; ++f) {
    std::vector<uint8_t> pixels(24);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>((i + static_cast<size_t>(f)) % 4);
    gif.Frames.push_back({f, f % 2, 6, 4, pixels, f == 1 ? 3 : 2, 3 + f, 0});
  }
  WriteGif(folder + "anim.gif", gif);

  TManualClock clock(0xFFFFFF00u);
  TObjectEnvironment environment;
  environment.Clock = &clock;
  environment.Threaded = false;
  environment.Reseed = [] {};
  environment.ImagesFolder = folder;
  TProject project(AnimObjectsFactory(environment));
  const int32_t w = 64, h = 48;
  project.Picture->SetSize(w, h);
  project.AreaMap->SetSize(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      project.Picture->SetPixel(x, y, 0xFF000000u | static_cast<uint32_t>((x * 37 + y * 101) * 2654435761u >> 8));
  project.PictureWidth = 32;  // objects live in a picture of half the frame's size
  project.PictureHeight = 24;
  project.Objects->LoadFromText(
      "[Obj0]\r\nObjType=IMG\r\nFilename=still.bmp\r\nMotion=1\r\nMotionSpeed=30\r\nWidthSize=150\r\n"
      "HeightSize=75\r\nPosLeftType=4\r\nPosTopType=4\r\n"
      "[Obj1]\r\nObjType=GIF\r\nFilename=anim.gif\r\nMotion=5\r\nInitialDir=1\r\nDirFlip=1\r\nMotionSpeed=40\r\n"
      "TransparentType=1\r\nAnimSpeed=12\r\n"
      "[Obj2]\r\nObjType=IMG\r\nFilename=still.bmp\r\nMotion=9\r\nMotionSpeed=50\r\nOpacity=5\r\nPosLeft=16\r\n"
      "PosTop=12\r\nDisplayDurationType=1\r\nDisplayDurationSec=0\r\n");

  RandSeed(20261214);
  TAnimEngine engine(clock, [] {});
  engine.SetProject(project);
  engine.Prepare();
  auto& objects = dynamic_cast<TAnimObjects&>(*project.Objects);
  for (int i = 0; i < frames; ++i) {
    for (int step = 0; step < 6; ++step) {
      clock.Advance(5);
      objects.StepObjects();
    }
    clock.Advance(2);
    engine.RenderFrame();
  }
  const TBitmap32& out = engine.OutputBitmap();
  uint64_t hash = 1469598103934665603ull;
  for (size_t i = 0; i < out.PixelCount(); ++i) hash = (hash ^ out.Bits()[i]) * 1099511628211ull;
  return hash;
}

// The hash after 40 frames.
inline constexpr uint64_t kCheckObjectSceneHash = 10060546872720334919ull;

}  // namespace veldra
