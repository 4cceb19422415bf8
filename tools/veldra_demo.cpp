// veldra-demo OUTDIR: writes the demo scene folder, a lake at dusk painted and
// sounded by code (picture, area map, three object pictures, two sound effects,
// a piece of music and scene.ini), for `veldra pack` to turn into a package.
// Every value comes from fixed hash noise, fixed shapes or fixed notes, so
// each run writes the same files. The picture is painted in uDemoPicture, the
// sounds and the music are made in uDemoSound; the object pictures are here.
#include <gif_lib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/uBitmap32.h"
#include "core/uOptionTable.h"
#include "uAudioWriter.h"
#include "uDemoNoise.h"
#include "uDemoPicture.h"
#include "uDemoSound.h"
#include "uPng.h"

namespace veldra::demo {
namespace {

// --- Object pictures ----------------------------------------------------------
// The player leaves out pixels equal to the key colour exactly, and tests the
// key on the resampled colour: where a picture is drawn larger than it is,
// every edge pixel is blended with its key-coloured neighbours, and those
// blends are drawn. So each picture is ringed by a one-pixel outline, and its
// key is the outline colour one step away in blue: a blend of the two is the
// outline colour again (or the key, and left out), never a fringe. The
// outline colours are dark, as the boat's shadow and the shore are.

constexpr uint32_t kBoatOutline = 0xFF1C1418u;  // a dark, warm shadow
constexpr uint32_t kBoatKey = kBoatOutline + 1;
constexpr uint32_t kGlowOutline = 0xFF1A1614u;  // the shore's dark earth
constexpr uint32_t kGlowKey = kGlowOutline + 1;
// Marks the background while a picture is painted; no painted colour has alpha 0.
constexpr uint32_t kUnpainted = 0x00000000u;

uint32_t Opaque(TRgb c) {
  auto channel = [](double v) { return static_cast<uint32_t>(std::clamp(v * 255 + 0.5, 0.0, 255.0)); };
  return 0xFF000000u | channel(c.R) << 16 | channel(c.G) << 8 | channel(c.B);
}

// Every painted pixel next to the background (the eight neighbours) or on the
// picture's border becomes the outline colour; then the background becomes the key.
void OutlineAndKey(TBitmap32& b, uint32_t outline, uint32_t key) {
  const TBitmap32 painted = b;
  const auto background = [&](int32_t x, int32_t y) {
    return x < 0 || y < 0 || x >= b.Width() || y >= b.Height() || painted.Pixel(x, y) == kUnpainted;
  };
  for (int32_t y = 0; y < b.Height(); ++y)
    for (int32_t x = 0; x < b.Width(); ++x) {
      if (painted.Pixel(x, y) == kUnpainted) {
        b.SetPixel(x, y, key);
        continue;
      }
      for (int32_t dy = -1; dy <= 1; ++dy)
        for (int32_t dx = -1; dx <= 1; ++dx)
          if (background(x + dx, y + dy)) b.SetPixel(x, y, outline);
    }
}

// Distance from point (px, py) to the segment (ax, ay)-(bx, by).
double SegmentDistance(double px, double py, double ax, double ay, double bx, double by) {
  const double dx = bx - ax, dy = by - ay;
  const double t = Clamp01(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy));
  return std::hypot(px - ax - t * dx, py - ay - t * dy);
}

// A rowing boat seen from the side, bow to the right, with its rower and the
// near oar, outlined on its key colour. The bottom-left pixel is the key.
TBitmap32 PaintBoat() {
  constexpr int w = 64, h = 40;
  TBitmap32 b(w, h);
  b.Clear(kUnpainted);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double px = x + 0.5, py = y + 0.5;
      // The rower: a hatted head over a dark red coat.
      if (std::hypot(px - 29, py - 8) < 3.2)
        b.SetPixel(x, y, Opaque(py < 7.5 ? TRgb{0.14, 0.13, 0.18} : TRgb{0.86, 0.62, 0.48}));
      if (px > 26 && px < 32.5 && py > 11 && py < 23) b.SetPixel(x, y, Opaque({0.46, 0.13, 0.12}));
      // The hull: a sheer line that sweeps up toward the bow and a rounded bottom.
      const double u = (px - 32) / 29;
      if (std::fabs(u) <= 1) {
        const double top = 24 - 3 * u * u - 3 * std::pow(std::max(0.0, u), 3);
        const double bottom = 24 + 8 * std::sqrt(1 - u * u);
        if (py >= top && py <= bottom) {
          TRgb wood{0.40, 0.24, 0.13};
          if (py < top + 2.5)
            wood = TRgb{0.78, 0.52, 0.32};  // the gunwale catches the low sun
          else if (static_cast<int>(py - top) % 3 == 0)
            wood = wood * 0.75;                    // plank seams
          if (py > bottom - 2) wood = wood * 0.6;  // wet along the waterline
          b.SetPixel(x, y, Opaque(wood));
        }
      }
      // The near oar from the rower's hands down into the water, its blade at
      // the end; thick enough that wood shows inside its outline.
      if (SegmentDistance(px, py, 33, 15, 50, 31) < 1.6 || std::hypot((px - 51.5) / 3.6, (py - 32.5) / 2.0) < 1)
        b.SetPixel(x, y, Opaque({0.62, 0.46, 0.28}));
    }
  OutlineAndKey(b, kBoatOutline, kBoatKey);
  return b;
}

// A small warm lantern glow: a bright core fading through amber into the dark
// of the shore it stands on, outlined in that dark on its key colour.
TBitmap32 PaintGlow() {
  constexpr int size = 16;
  TBitmap32 b(size, size);
  b.Clear(kUnpainted);
  const TRgb earth{((kGlowOutline >> 16) & 0xFF) / 255.0, ((kGlowOutline >> 8) & 0xFF) / 255.0,
                   (kGlowOutline & 0xFF) / 255.0};
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const double d = std::hypot(x + 0.5 - 8, y + 0.5 - 8) / 7.2;
      if (d >= 1) continue;
      const TRgb warm = Mix(TRgb{1.0, 0.96, 0.74}, TRgb{0.92, 0.50, 0.14}, SmoothStep(0, 0.7, d));
      b.SetPixel(x, y, Opaque(Mix(warm, earth, SmoothStep(0.55, 1.0, d))));
    }
  OutlineAndKey(b, kGlowOutline, kGlowKey);
  return b;
}

void PutLe(std::vector<uint8_t>& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!file.flush()) throw std::runtime_error("Cannot write " + path);
}

// A 24-bit Windows bitmap: file and info headers, then the rows from the
// bottom up as blue, green, red, each row padded to four bytes.
void WriteBmp24(const std::string& path, const TBitmap32& b) {
  const uint32_t rowBytes = (static_cast<uint32_t>(b.Width()) * 3 + 3) & ~3u;
  const uint32_t imageBytes = rowBytes * static_cast<uint32_t>(b.Height());
  std::vector<uint8_t> out;
  out.reserve(54 + imageBytes);
  out.push_back('B');
  out.push_back('M');
  PutLe(out, 54 + imageBytes, 4);  // file size
  PutLe(out, 0, 4);                // reserved
  PutLe(out, 54, 4);               // offset of the pixels
  PutLe(out, 40, 4);               // info header size
  PutLe(out, static_cast<uint32_t>(b.Width()), 4);
  PutLe(out, static_cast<uint32_t>(b.Height()), 4);  // positive: bottom-up rows
  PutLe(out, 1, 2);                                  // planes
  PutLe(out, 24, 2);                                 // bits per pixel
  PutLe(out, 0, 4);                                  // no compression
  PutLe(out, imageBytes, 4);
  PutLe(out, 2835, 4);  // 72 dpi, both ways
  PutLe(out, 2835, 4);
  PutLe(out, 0, 4);  // colours used
  PutLe(out, 0, 4);  // important colours
  for (int y = b.Height() - 1; y >= 0; --y) {
    for (int x = 0; x < b.Width(); ++x) PutLe(out, b.Pixel(x, y) & 0xFFFFFFu, 3);
    out.resize(out.size() + (rowBytes - static_cast<uint32_t>(b.Width()) * 3), 0);
  }
  WriteFile(path, out);
}

// The flock: four birds with their own wing beat, one palette index per pixel.
constexpr int kFlockWidth = 96, kFlockHeight = 48, kFlockFrames = 4;
enum TFlockIndex : uint8_t { kFlockClear, kFlockBird, kFlockWing, kFlockUnused };

std::vector<GifByteType> PaintFlockFrame(int frame) {
  std::vector<GifByteType> px(static_cast<size_t>(kFlockWidth) * kFlockHeight, kFlockClear);
  struct TBird {
    double X, Y;
    int Phase;
  };
  static const TBird kBirds[] = {{16, 24, 0}, {38, 14, 2}, {59, 31, 1}, {80, 20, 3}};
  // Wing tips and elbows relative to the body, through one beat: up, level, down, level.
  static const double kTip[kFlockFrames] = {-6, -2, 3, -2}, kElbow[kFlockFrames] = {-3, -1, 1, -1};
  for (const TBird& bird : kBirds) {
    const int p = (frame + bird.Phase) % kFlockFrames;
    for (int y = 0; y < kFlockHeight; ++y)
      for (int x = 0; x < kFlockWidth; ++x) {
        const double dx = x + 0.5 - bird.X, dy = y + 0.5 - bird.Y;
        if (std::fabs(dx) > 11 || std::fabs(dy) > 8) continue;
        bool wing = false;
        for (double side : {-1.0, 1.0})
          wing = wing || SegmentDistance(dx, dy, side, 0, side * 4.5, kElbow[p]) < 1.15 ||
                 SegmentDistance(dx, dy, side * 4.5, kElbow[p], side * 9, kTip[p]) < 0.9;
        // Body and head, the head toward the right: the flock faces right.
        const bool body = std::hypot(dx / 3.6, dy / 1.5) < 1 || std::hypot(dx - 4, dy + 0.8) < 1.3;
        if (body)
          px[static_cast<size_t>(y) * kFlockWidth + x] = kFlockBird;
        else if (wing)
          px[static_cast<size_t>(y) * kFlockWidth + x] = kFlockWing;
      }
  }
  return px;
}

struct TGifCloser {
  void operator()(GifFileType* gif) const {
    int error = 0;
    EGifCloseFile(gif, &error);
  }
};
struct TMapFree {
  void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};

// giflib writes the encoded bytes here; the file is written whole afterwards.
int AppendGifBytes(GifFileType* gif, const GifByteType* data, int length) {
  if (length <= 0) return 0;
  auto& bytes = *static_cast<std::vector<uint8_t>*>(gif->UserData);
  const size_t old = bytes.size();
  bytes.resize(old + static_cast<size_t>(length));
  std::copy_n(data, length, bytes.data() + old);
  return length;
}

// The flock as an animated GIF with its own four-colour palette: a loop
// extension that repeats for good, then per frame a graphic control block
// (restore to background, transparent index kFlockClear, 12/100 s) and the
// full logical screen.
void WriteFlockGif(const std::string& path) {
  const auto fail = [&](int error) {
    const char* text = GifErrorString(error);
    throw std::runtime_error("Cannot encode " + path + ": " + (text ? text : "giflib error"));
  };
  std::vector<uint8_t> bytes;
  int error = 0;
  std::unique_ptr<GifFileType, TGifCloser> gif(EGifOpen(&bytes, AppendGifBytes, &error));
  if (!gif) fail(error);
  const auto check = [&](int result) {
    if (result != GIF_OK) fail(gif->Error);
  };
  const GifColorType palette[4] = {
      {200, 126, 112},  // clear: a dusk pink, never shown while transparency is honoured
      {34, 26, 44},     // bird bodies, dark against the sky
      {74, 56, 80},     // wings, a little lighter
      {255, 255, 255},  // unused; the table size must be a power of two
  };
  std::unique_ptr<ColorMapObject, TMapFree> map(GifMakeMapObject(4, palette));
  if (!map) fail(E_GIF_ERR_NOT_ENOUGH_MEM);
  EGifSetGifVersion(gif.get(), true);
  check(EGifPutScreenDesc(gif.get(), kFlockWidth, kFlockHeight, 2, kFlockClear, map.get()));
  check(EGifPutExtensionLeader(gif.get(), APPLICATION_EXT_FUNC_CODE));
  check(EGifPutExtensionBlock(gif.get(), 11, "NETSCAPE2.0"));
  const uint8_t loop[3] = {1, 0, 0};  // sub-block 1: loop count 0, repeat for good
  check(EGifPutExtensionBlock(gif.get(), 3, loop));
  check(EGifPutExtensionTrailer(gif.get()));
  for (int f = 0; f < kFlockFrames; ++f) {
    // Packed byte: disposal 2 in bits 2-4, transparency flag in bit 0; then
    // the delay (low byte first) and the transparent index.
    const uint8_t control[4] = {(2 << 2) | 1, 12, 0, kFlockClear};
    check(EGifPutExtension(gif.get(), GRAPHICS_EXT_FUNC_CODE, 4, control));
    check(EGifPutImageDesc(gif.get(), 0, 0, kFlockWidth, kFlockHeight, false, nullptr));
    std::vector<GifByteType> px = PaintFlockFrame(f);
    for (int y = 0; y < kFlockHeight; ++y)
      check(EGifPutLine(gif.get(), px.data() + static_cast<size_t>(y) * kFlockWidth, kFlockWidth));
  }
  // Closing writes the trailer and frees the handle, whether or not it succeeds.
  if (EGifCloseFile(gif.release(), &error) != GIF_OK) fail(error);
  WriteFile(path, bytes);
}

constexpr char kSceneIni[] =
    "; The demo scene: a lake at dusk with falling snow. Written by veldra-demo.\n"
    "[Scene]\n"
    "Title=Lake at Dusk\n"
    "Description=The sun sets behind the pines as the first snow falls.\\n"
    "The far shore is mirrored in the lake, and a small pond shivers in the foreground.\n"
    "Picture=lake.png\n"
    "AreaMap=areas.png\n"
    "\n"
    "; The lake (red in areas.png): a reflection whose ripples grow toward the viewer.\n"
    "[Wave0]\n"
    "Amplitude=4\nWaveCount=24\nSpeed=10\nDirection=1\nHorizontal=0\nVertical=1\nPerspective=1\n"
    "Period=360\nJitter=2\nReflection=1\n"
    "\n"
    "; The pond (fuchsia in areas.png): a gentle sideways shimmer.\n"
    "[Wave1]\n"
    "Amplitude=1\nWaveCount=40\nSpeed=6\nDirection=0\nHorizontal=1\nVertical=0\nPerspective=0\n"
    "Period=360\nJitter=0\nReflection=0\n"
    "\n"
    "[Weather]\n"
    "Kind=snow\nCount=300\nSpeed=6\nOpacity=8\n"
    "\n"
    "; A rowing boat (its picture faces right) crossing the lake in a band below the\n"
    "; far shore; it keeps rowing right and starts again at the left edge.\n"
    "[Obj0]\n"
    "ObjType=IMG\nFile=boat.bmp\nTransparent=1\nTransparentType=1\n"
    "Motion=5\nMotionSpeed=4\nInitialDir=2\nDirFlip=1\nObjFacing=1\n"
    "MotionAreaType=1\nMoveAreaRectleft=0\nMoveAreaRecttop=328\nMoveAreaRectright=640\nMoveAreaRectbottom=372\n"
    "RestrictArea=1\nPosTopType=0\nPosTop=350\nPosLeftType=4\n"
    "\n"
    "; A flock wandering the sky: shown after 3 s for 20 s, then gone and back anew.\n"
    "[Obj1]\n"
    "ObjType=GIF\nFile=flock.gif\nTransparent=1\nTransparentType=0\nAnimSpeed=10\n"
    "Motion=1\nMotionSpeed=6\nDirFlip=1\nObjFacing=1\n"
    "MotionAreaType=1\nMoveAreaRectleft=20\nMoveAreaRecttop=20\nMoveAreaRectright=620\nMoveAreaRectbottom=190\n"
    "RestrictArea=1\nPosLeftType=4\nPosTopType=4\n"
    "DisplaySec=3\nDisplayDurationType=1\nDisplayDurationSec=20\nRedisplay=1\nResetPos=1\n"
    "\n"
    "; A half-transparent lantern glow jittering on the near shore; every minute it\n"
    "; goes out for a moment and relights where it started, so it never drifts far.\n"
    "[Obj2]\n"
    "ObjType=IMG\nFile=lantern.bmp\nTransparent=1\nTransparentType=1\nOpacity=5\n"
    "Motion=9\nMotionSpeed=5\nPosLeftType=0\nPosLeft=60\nPosTopType=0\nPosTop=398\n"
    "DisplaySec=0\nDisplayDurationType=1\nDisplayDurationSec=60\nRedisplay=1\nResetPos=1\n"
    "\n"
    "; Water lapping at the shore, looped quietly for the whole run.\n"
    "[Sound0]\n"
    "File=lapping.wav\nPlayMode=0\n"
    "\n"
    "; A bird's call now and then, after a random wait of 4 to 8 whole seconds.\n"
    "[Sound1]\n"
    "File=chirp.wav\nPlayMode=1\nInterval=4\nMaxInterval=9\n"
    "\n"
    "; A slow tune on a flute over a warm pad, played in a loop.\n"
    "[Music]\n"
    "File=dusk.mid\nPlay=1\n";

void WriteDemo(const std::string& dir) {
  std::filesystem::create_directories(dir);
  TBitmap32 picture, map;
  PaintDemoPicture(picture, map);
  WritePng(dir + "/lake.png", picture);
  WritePng(dir + "/areas.png", map);
  WriteBmp24(dir + "/boat.bmp", PaintBoat());
  WriteFlockGif(dir + "/flock.gif");
  WriteBmp24(dir + "/lantern.bmp", PaintGlow());
  const std::vector<int16_t> lapping = SynthLapping(), chirp = SynthChirp();
  WriteFile(dir + "/lapping.wav", EncodeWave16(lapping, 1, kSoundRate));
  WriteFile(dir + "/chirp.wav", EncodeWave16(chirp, 1, kSoundRate));
  WriteFile(dir + "/dusk.mid", EncodeMidi(CalmPiece()));
  std::ofstream ini(dir + "/scene.ini", std::ios::binary | std::ios::trunc);
  ini << kSceneIni;
  if (!ini.flush()) throw std::runtime_error("Cannot write " + dir + "/scene.ini");
}

// The generator's command line: the folder to write, or a question.
std::string Usage(const TOptionTable& options) {
  return SynopsisText("usage: ", "veldra-demo", {"OUTDIR"}) +
         "\nWrites the demo scene folder OUTDIR for `veldra pack` to turn into a package.\n" + OptionListText(options);
}

int Main(int argc, char** argv) {
  std::string outDir;
  bool help = false;
  const TOptionTable options{{FlagOption({"--help", "-h"}, "print this text and end", help)}};
  const TOptionParse parse =
      ParseOptions(options, std::vector<std::string>(argv + 1, argv + argc), OperandsInto({&outDir}));
  if (help) return std::fputs(Usage(options).c_str(), stdout), 0;
  if (!parse.Ok() || outDir.empty()) {
    const std::string error = parse.Ok() ? std::string("no folder given") : parse.Error();
    return std::fprintf(stderr, "veldra-demo: %s\n%s", error.c_str(), Usage(options).c_str()), 2;
  }
  try {
    WriteDemo(outDir);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "veldra-demo: %s\n", e.what());
    return 1;
  }
  return 0;
}

}  // namespace
}  // namespace veldra::demo

int main(int argc, char** argv) { return veldra::demo::Main(argc, argv); }
