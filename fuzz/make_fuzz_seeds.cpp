// Writes seed inputs for the fuzz entries, made by our own writers: a small
// valid package, project files of each form (with RGB, CMYK and YCCK JPEGs),
// run lists, INI texts, bitmaps, icons (with a PNG entry), GIFs (one whose
// code table fills without a clear code) and WAV files (odd chunks padded or not).
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/uByteWriter.h"
#include "core/uIniText.h"
#include "core/uJpegCodec.h"
#include "package/uProjectWriter.h"
#include "support/ink_jpeg.h"
#include "uAudioWriter.h"
#include "uGifWriter.h"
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

// A 16 x 8 picture in four inks through libjpeg: CMYK without the Adobe
// marker, or CMYK or YCCK with it (and the inks stored inverted, as its writers do).
std::vector<uint8_t> InkJpeg(J_COLOR_SPACE space, bool adobe) {
  return EncodeInkJpeg(space, adobe, 50,
                       [](int x, int channel) { return static_cast<uint8_t>((4 * x + channel) * 4); });
}

// A 40 x 120 GIF of four colours whose code table fills and stays full with
// no clear code: single-pixel codes, each adding an entry, then 12-bit codes
// for entries made early and late.
std::vector<uint8_t> FullTableGif() {
  std::vector<uint8_t> data;
  uint32_t acc = 0;
  int bits = 0, width = 3, next = 6;
  bool first = true;
  const auto put = [&](uint32_t code) {
    acc |= code << bits;
    for (bits += width; bits >= 8; bits -= 8, acc >>= 8) data.push_back(static_cast<uint8_t>(acc));
    // The decoder adds an entry for every code after the first and widens
    // its codes when the next entry no longer fits.
    if (!first && next < 4096 && ++next == (1 << width) && width < 12) ++width;
    first = false;
  };
  put(4);  // clear
  first = true;
  for (int i = 0; i < 40 * 120 - 7; ++i) put(static_cast<uint32_t>(i * 7 % 11 % 4));  // 7 pixels follow
  for (uint32_t code : {6u, 4095u, 1000u, 3u}) put(code);
  put(5);  // end of information
  if (bits > 0) data.push_back(static_cast<uint8_t>(acc));
  std::vector<uint8_t> gif = {'G',  'I', 'F', '8', '9', 'a', 40, 0,   120, 0, 0x81, 0,   0,  // screen, table of 4
                              0,    0,   0,   255, 0,   0,   0,  255, 0,   0, 0,    255,     // the four colours
                              0x2C, 0,   0,   0,   0,   40,  0,  120, 0,   0, 2};            // frame, code size 2
  for (size_t at = 0; at < data.size(); at += 255) {
    const size_t n = std::min<size_t>(255, data.size() - at);
    gif.push_back(static_cast<uint8_t>(n));
    gif.insert(gif.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
               data.begin() + static_cast<std::ptrdiff_t>(at + n));
  }
  gif.insert(gif.end(), {0, 0x3B});
  return gif;
}

// A bitmap's info header, palette and rows (a 3 x 2 picture of the given
// depth, bottom row first, with a two-colour or no palette). Compression 3
// adds the 5-6-5 or byte masks.
std::vector<uint8_t> Dib(uint16_t bits, uint32_t compression, int32_t height, int32_t storedHeight) {
  std::vector<uint8_t> b;
  const uint32_t colours = bits <= 8 ? 2 : 0;
  Put32(b, 40);
  Put32(b, 3);
  Put32(b, static_cast<uint32_t>(storedHeight));
  Put16(b, 1);
  Put16(b, bits);
  Put32(b, compression);
  for (int i = 0; i < 3; ++i) Put32(b, 0);
  Put32(b, colours);
  Put32(b, 0);
  if (compression == 3) {
    for (uint32_t m :
         bits == 16 ? std::vector<uint32_t>{0xF800, 0x07E0, 0x001F} : std::vector<uint32_t>{0xFF0000, 0xFF00, 0xFF})
      Put32(b, m);
  }
  for (uint32_t i = 0; i < colours; ++i) Put32(b, i ? 0x00C08040 : 0x00102030);
  const size_t stride = (3 * bits + 31) / 32 * 4;
  for (int32_t y = 0; y < (height < 0 ? -height : height); ++y)
    for (size_t i = 0; i < stride; ++i) b.push_back(static_cast<uint8_t>(0x5A ^ (y * 37 + static_cast<int>(i) * 11)));
  return b;
}

std::vector<uint8_t> Bmp(uint16_t bits, uint32_t compression, int32_t height) {
  const auto dib = Dib(bits, compression, height, height);
  std::vector<uint8_t> b = {'B', 'M'};
  Put32(b, static_cast<uint32_t>(14 + dib.size()));
  Put32(b, 0);
  Put32(b, 14 + 40 + (compression == 3 ? 12 : 0) + (bits <= 8 ? 8 : 0));
  b.insert(b.end(), dib.begin(), dib.end());
  return b;
}

// An icon with a 3 x 2 entry of the given depth: the bitmap with its height
// doubled, then the mask rows.
std::vector<uint8_t> Icon(uint16_t bits) {
  auto image = Dib(bits, 0, 2, 4);
  for (uint8_t m : {0xA0, 0x40}) image.insert(image.end(), {m, 0, 0, 0});
  std::vector<uint8_t> b;
  Put16(b, 0);
  Put16(b, 1);
  Put16(b, 1);
  b.insert(b.end(), {3, 2, 0, 0});
  Put16(b, 1);
  Put16(b, bits);
  Put32(b, static_cast<uint32_t>(image.size()));
  Put32(b, 22);
  b.insert(b.end(), image.begin(), image.end());
  return b;
}

// A modern multi-size icon in small: a 4 x 4 PNG entry (the one shown) after
// 3 x 2 bitmap entries of 4 and 32 bits.
std::vector<uint8_t> IconWithPng(const std::vector<uint8_t>& png) {
  std::vector<std::vector<uint8_t>> images;
  for (uint16_t bits : {4, 32}) {
    images.push_back(Dib(bits, 0, 2, 4));
    for (uint8_t m : {0xA0, 0x40}) images.back().insert(images.back().end(), {m, 0, 0, 0});
  }
  images.push_back(png);
  const uint8_t sizes[3][2] = {{3, 2}, {3, 2}, {4, 4}};
  const uint16_t depths[3] = {4, 32, 32};
  std::vector<uint8_t> b;
  Put16(b, 0);
  Put16(b, 1);
  Put16(b, 3);
  uint32_t offset = 6 + 3 * 16;
  for (int i = 0; i < 3; ++i) {
    b.insert(b.end(), {sizes[i][0], sizes[i][1], 0, 0});
    Put16(b, 1);
    Put16(b, depths[i]);
    Put32(b, static_cast<uint32_t>(images[static_cast<size_t>(i)].size()));
    Put32(b, offset);
    offset += static_cast<uint32_t>(images[static_cast<size_t>(i)].size());
  }
  for (const auto& image : images) b.insert(b.end(), image.begin(), image.end());
  return b;
}

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

std::vector<uint8_t> Prefixed(uint8_t first, const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> b = {first};
  b.insert(b.end(), bytes.begin(), bytes.end());
  return b;
}

}  // namespace

// Sounds for the converter: WAVs in the codings the players cannot play,
// each a "fmt " chunk as its writers fill it and a short "data" chunk, and
// plain 16-bit PCM at rates and channel counts outside the players' range.
void WriteSoundSeeds(const std::string& dir) {
  const auto wave = [](uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, uint16_t align,
                       std::vector<uint8_t> extra, size_t dataBytes) {
    std::vector<uint8_t> fmt;
    Put16(fmt, tag);
    Put16(fmt, channels);
    Put32(fmt, rate);
    Put32(fmt, rate * align);  // bytes a second
    Put16(fmt, align);
    Put16(fmt, bits);
    if (!extra.empty() || tag != 1) Put16(fmt, static_cast<uint16_t>(extra.size()));  // cbSize
    fmt.insert(fmt.end(), extra.begin(), extra.end());
    std::vector<uint8_t> w = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
    Put32(w, static_cast<uint32_t>(fmt.size()));
    w.insert(w.end(), fmt.begin(), fmt.end());
    w.insert(w.end(), {'d', 'a', 't', 'a'});
    Put32(w, static_cast<uint32_t>(dataBytes));
    for (size_t i = 0; i < dataBytes; ++i) w.push_back(static_cast<uint8_t>(i * 37));
    const uint32_t riffSize = static_cast<uint32_t>(w.size() - 8);
    for (int i = 0; i < 4; ++i) w[4 + static_cast<size_t>(i)] = static_cast<uint8_t>(riffSize >> (8 * i));
    return w;
  };
  // IMA ADPCM's extra field: the samples in each block of 256 bytes.
  const std::vector<uint8_t> imaExtra = {0xF9, 0x01};
  // The extensible record: valid bits, channel mask, and the PCM sub-format's GUID.
  const std::vector<uint8_t> extensible = {16, 0,    3, 0,    0, 0, 1,    0, 0,    0,    0,
                                           0,  0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
  Write(dir + "pcm24", wave(1, 2, 48000, 24, 6, {}, 60));
  Write(dir + "pcm32", wave(1, 1, 44100, 32, 4, {}, 64));
  Write(dir + "float32", wave(3, 1, 22050, 32, 4, {}, 64));
  Write(dir + "float64", wave(3, 2, 22050, 64, 16, {}, 64));
  Write(dir + "alaw", wave(6, 1, 8000, 8, 1, {}, 64));
  Write(dir + "mulaw", wave(7, 1, 8000, 8, 1, {}, 64));
  Write(dir + "ima_adpcm", wave(0x11, 1, 11025, 4, 256, imaExtra, 256));
  Write(dir + "extensible", wave(0xFFFE, 2, 44100, 16, 4, extensible, 64));
  const std::vector<int16_t> samples = {0, 1200, -1200, 32767, -32768, 5, 6, 7, 8, 9, 10, 11};
  Write(dir + "six_channels", EncodeWave16(samples, 6, 44100));
  Write(dir + "rate_low", EncodeWave16(samples, 1, 40));
  Write(dir + "rate_high", EncodeWave16(samples, 2, 192000));
}

int main(int argc, char** argv) {
  if (argc != 2) return std::fprintf(stderr, "usage: make_fuzz_seeds DIR\n"), 2;
  const std::string root = argv[1];
  ::mkdir(root.c_str(), 0755);
  for (const char* t :
       {"fuzz_package", "fuzz_file_loader", "fuzz_area_map", "fuzz_ini_text", "fuzz_png", "fuzz_wave_scene",
        "fuzz_gif_decoder", "fuzz_picture_decoder", "fuzz_wave_file", "fuzz_midi_length", "fuzz_sound_converter"})
    ::mkdir((root + "/" + t).c_str(), 0755);
  WriteSoundSeeds(root + "/fuzz_sound_converter/");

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
  // Pictures in four inks, converted to RGB by the decoder.
  const std::vector<uint8_t> rgbPicture = d.PictureJpeg, rgbThumbnail = d.ThumbnailJpeg;
  d.PictureJpeg = InkJpeg(JCS_CMYK, true);
  d.ThumbnailJpeg = InkJpeg(JCS_CMYK, false);
  Write(root + "/fuzz_file_loader/cmyk", WriteProjectFile(d));
  d.PictureJpeg = InkJpeg(JCS_YCCK, true);
  Write(root + "/fuzz_file_loader/ycck", WriteProjectFile(d));
  d.PictureJpeg = rgbPicture;
  d.ThumbnailJpeg = rgbThumbnail;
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
  // A map of every area code through the run-list writer: bands, a lone pixel, codes 7 to 9.
  std::vector<uint8_t> codes(6 * 5);
  for (size_t i = 0; i < codes.size(); ++i) codes[i] = static_cast<uint8_t>(i < 12 ? i / 2 % 7 : i % 10);
  runs.clear();
  for (int32_t v : EncodeAreaMap(6, 5, codes)) {
    uint8_t b[4];
    WriteLE32(b, v);
    runs.insert(runs.end(), b, b + 4);
  }
  Write(root + "/fuzz_area_map/encoded", runs);

  Write(root + "/fuzz_ini_text/header",
        BuildPackageHeader({"QVHeader.dat", "QVTemp.qvp", "obj0.gif"}, true, "a.mid", false));
  Write(root + "/fuzz_ini_text/settings",
        std::string("[Config]\r\nSpeed=0x64\r\nStretch=\"1\"\r\n; c\r\n[Other]\r\nk=v\r\n"));
  // The settings file as the dialog's writes leave it, over a text with another section.
  std::string written = "; c\r\n[Other]\r\nk=v\r\n";
  for (const auto& [key, value] :
       {std::pair{"Speed", "250"}, {"Stretch", "0"}, {"Proportional", "1"}, {"Sound", "1"}, {"Music", "0"}})
    written = SetIniValue(written, "Config", key, value);
  Write(root + "/fuzz_ini_text/settings_written", written);
  Write(root + "/fuzz_ini_text/objects", d.ObjectsText);
  Write(root + "/fuzz_ini_text/build", d.BuildSettingsText);
  TBitmap32 picture(5, 3);
  for (int i = 0; i < 15; ++i) picture.Bits()[i] = 0xFF000000u | static_cast<uint32_t>(i * 0x111111);
  WritePng(root + "/fuzz_png/rgb.png", picture);

  // Wave scenes: a 16 x 14 map in bands, the loader's default waves with the
  // shift, perspective, jitter and reflection flags in turn, snow or rain.
  for (int variant = 0; variant < 4; ++variant) {
    std::vector<uint8_t> scene = {15, 13};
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
      for (int x = 0; x < 16; ++x) scene.push_back(static_cast<uint8_t>(y < 5 ? 0 : 1 + (y + x / 7) % 3));
    Write(root + "/fuzz_wave_scene/scene" + std::to_string(variant), scene);
  }

  // GIFs by the render writer: one frame, and three frames with a loop
  // extension; and a hand-made one with a control before a frame of no pixels.
  const std::string gifDir = root + "/fuzz_gif_decoder/";
  for (int frames : {1, 3}) {
    TGifWriter gif(gifDir + "frames" + std::to_string(frames), 5, 3, 7);
    for (int f = 0; f < frames; ++f) {
      TBitmap32 frame(5, 3);
      for (int i = 0; i < 15; ++i) frame.Bits()[i] = 0xFF000000u | static_cast<uint32_t>((i + f) % 4 * 0x405060);
      gif.AddFrame(frame);
    }
    gif.Close();
  }
  Write(gifDir + "full_table", FullTableGif());
  Write(gifDir + "handmade",
        std::vector<uint8_t>{'G',  'I',  'F', '8', '9', 'a', 2, 0, 1,    0, 0x80, 0, 0, 0,    0,    0, 255, 255, 255,
                             0x21, 0xF9, 4,   1,   7,   0,   0, 0, 0x2C, 0, 0,    0, 0, 0,    0,    0, 0,   0,   2,
                             0,    0x2C, 0,   0,   0,   0,   2, 0, 1,    0, 0x40, 2, 2, 0x0C, 0x0A, 0, 0x3B});

  // Picture seeds: the first byte picks the decoder (0 bitmap, 1 icon, 2 GIF).
  const std::string pictureDir = root + "/fuzz_picture_decoder/";
  Write(pictureDir + "bmp1", Prefixed(0, Bmp(1, 0, 2)));
  Write(pictureDir + "bmp4", Prefixed(0, Bmp(4, 0, 2)));
  Write(pictureDir + "bmp8_topdown", Prefixed(0, Bmp(8, 0, -2)));
  Write(pictureDir + "bmp16_565", Prefixed(0, Bmp(16, 3, 2)));
  Write(pictureDir + "bmp24", Prefixed(0, Bmp(24, 0, 2)));
  Write(pictureDir + "bmp32", Prefixed(0, Bmp(32, 0, 2)));
  Write(pictureDir + "bmp32_masks", Prefixed(0, Bmp(32, 3, 2)));
  Write(pictureDir + "icon4", Prefixed(1, Icon(4)));
  Write(pictureDir + "icon32", Prefixed(1, Icon(32)));
  for (const char* name : {"frames1", "frames3", "handmade", "full_table"})
    Write(pictureDir + "gif_" + name, Prefixed(2, ReadAll(gifDir + name)));
  // The PNG entry by the tools' writer, read back from its file.
  TBitmap32 entry(4, 4);
  for (int i = 0; i < 16; ++i) entry.Bits()[i] = 0xFF000000u | static_cast<uint32_t>(i * 0x0F0D0B);
  const std::string pngPath = pictureDir + "entry.png.tmp";
  WritePng(pngPath, entry);
  Write(pictureDir + "icon_png", Prefixed(1, IconWithPng(ReadAll(pngPath))));
  std::remove(pngPath.c_str());

  // WAV files: plain mono and stereo from the writer, and a hand-made one with
  // chunks to step over (one of odd size), data before the format, a format
  // with two counted bytes after cbSize, and a zero identifier ending the walk.
  const std::string waveDir = root + "/fuzz_wave_file/";
  const std::vector<int16_t> samples = {0, 1200, -1200, 32767, -32768, 5, 6, 7};
  Write(waveDir + "mono", EncodeWave16(samples, 1, 22050));
  Write(waveDir + "stereo", EncodeWave16(samples, 2, 8000));
  TMidiPiece piece;
  piece.Programs = {{0, 0}, {9, 0}};
  piece.Notes = {{0, 240, 60, 90, 0}, {240, 480, 64, 90, 0}, {0, 120, 36, 100, 9}};
  Write(root + "/fuzz_midi_length/notes", EncodeMidi(piece));
  std::vector<uint8_t> wave = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
  const auto chunk = [&](const char* id, const std::vector<uint8_t>& body) {
    for (int i = 0; i < 4; ++i) wave.push_back(static_cast<uint8_t>(id[i]));
    Put32(wave, static_cast<uint32_t>(body.size()));
    for (uint8_t b : body) wave.push_back(b);
  };
  chunk("LIST", {'I', 'N', 'F', 'O'});
  chunk("data", {1, 2, 3, 4, 5, 6, 7, 8});
  chunk("junk", {9, 9, 9});
  std::vector<uint8_t> fmt;
  Put16(fmt, 2);     // a compressed format tag
  Put16(fmt, 1);     // one channel
  Put32(fmt, 8000);  // samples a second
  Put32(fmt, 4096);  // bytes a second
  Put16(fmt, 256);   // block align
  Put16(fmt, 4);     // bits per sample
  Put16(fmt, 2);     // cbSize: two bytes follow
  Put16(fmt, 500);   // samples a block
  chunk("fmt ", fmt);
  Put32(wave, 0);           // a zero identifier ends the walk here,
  Put32(wave, 0xFFFFFFFF);  // so this size is never read
  const uint32_t riffSize = static_cast<uint32_t>(wave.size() - 8);
  for (int i = 0; i < 4; ++i) wave[4 + static_cast<size_t>(i)] = static_cast<uint8_t>(riffSize >> (8 * i));
  Write(waveDir + "chunks", wave);

  // An odd LIST chunk before the samples, with its pad byte and without.
  for (bool padded : {true, false}) {
    wave = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    std::vector<uint8_t> pcm;
    Put16(pcm, 1);      // PCM
    Put16(pcm, 1);      // one channel
    Put32(pcm, 8000);   // samples a second
    Put32(pcm, 16000);  // bytes a second
    Put16(pcm, 2);      // block align
    Put16(pcm, 16);     // bits per sample
    chunk("fmt ", pcm);
    chunk("LIST", {'I', 'N', 'F', 'O', 'I', 'N', 'A', 'M', 1, 0, 0, 0, 'x'});
    if (padded) wave.push_back(0);
    chunk("data", {1, 2, 3, 4, 5, 6, 7, 8});
    Write(waveDir + (padded ? "odd_list_padded" : "odd_list_unpadded"), wave);
  }
  return 0;
}
