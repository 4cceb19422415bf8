// The project-file reader: the fixed first part every file has, the later
// fields read until the file ends, and the decoding of the wave-area map.
#include <gtest/gtest.h>

#include <string>

#include "package/fixtures.h"
#include "package/uFileLoader.h"

namespace veldra {
namespace {

using test::TBytes;

// Builds a project with every field set away from what the reader would leave on its own, so a
// round trip through WriteProjectFile and the loader proves each field was really read. The waves
// get amplitudes 100 to 107 and alternating reflection flags 0 and 1.
TProjectFileData FullProject() {
  TProjectFileData d = test::MinimalProject();
  for (int i = 0; i < kWaveCount; ++i) {
    d.Waves[i].Amplitude = 100 + i;  // every wave distinct from the reader defaults
    d.Waves[i].Reflection = static_cast<uint8_t>(i % 2);
  }
  d.SingleSound = "C:\\Sounds\\loop.wav";
  d.Weather = {2, 300, 12, 20, 15, 4};
  d.Sounds[0] = {"C:\\Sounds\\a.wav", 1, 5, 10};
  d.Sounds[1] = {"C:\\Sounds\\b.wav", 2, 7, 0};
  d.ObjectsText = "[Obj0]\r\nObjType=IMG\r\nFilename=C:\\Pics\\boat.jpg\r\n";
  d.BuildSettingsText = "[BuildScr],Music=1";
  return d;
}

// Any exception from LoadFromStream reaches the caller unchanged. The refusal tests rely on that
// to see the loader's own errors.
TFileLoader Load(const TBytes& bytes) {
  TMyStream stream(bytes);
  TFileLoader loader;
  loader.LoadFromStream(stream);
  return loader;
}

// Checks that the sounds, the objects text and the build settings all still hold their defaults.
// The name tags each failure so a caller checking several forms can tell them apart.
void ExpectLaterPartEmpty(const TFileLoader& l, const std::string& name) {
  for (int i = 0; i < kSoundCount; ++i) EXPECT_EQ(l.Sounds[i], TSoundEntry()) << name << " sound " << i;
  EXPECT_EQ(l.ObjectsText, "") << name;
  EXPECT_EQ(l.BuildSettingsText, "") << name;
}

// The four bytes 1,0,0,0 read as 1, so ReadInt takes a little-endian 32-bit value. A read that
// cannot be satisfied throws and moves nothing: after the failed ReadInt and the negative
// ReadBytes, the one byte is still there. A zero-length read at the end succeeds and returns no
// bytes.
TEST(MyStream, ReadsExactlyOrThrowsAndConsumesNothing) {
  TMyStream s(TBytes{1, 0, 0, 0, 9});
  EXPECT_EQ(s.ReadInt(), 1);
  EXPECT_THROW(s.ReadInt(), EReadError);  // one byte left
  EXPECT_THROW(s.ReadBytes(-1), EReadError);
  EXPECT_EQ(s.Remaining(), 1u);
  EXPECT_EQ(s.ReadBytes(1)[0], 9);
  EXPECT_TRUE(s.AtEnd());
  EXPECT_EQ(s.ReadBytes(0).size(), 0u);
  try {
    s.ReadBytes(1);
    ADD_FAILURE() << "no error";
  } catch (const EReadError& e) {
    EXPECT_STREQ(e.what(), "Read beyond end of file");
  }
  // A path that cannot be opened fails in the constructor itself, with the same error type as a
  // short read.
  EXPECT_THROW(TMyStream("/nonexistent/veldra/project.qvp"), EReadError);
}

TEST(FileLoader, ReadsEveryFieldOfACurrentFile) {
  const TProjectFileData d = FullProject();
  const TFileLoader l = Load(WriteProjectFile(d));
  EXPECT_EQ(l.Title, d.Title);
  EXPECT_EQ(l.Description, d.Description);
  EXPECT_EQ(l.ThumbnailJpeg, d.ThumbnailJpeg);
  EXPECT_EQ(l.PictureJpeg, d.PictureJpeg);
  EXPECT_EQ(l.AreaMapData, d.AreaMapData);
  EXPECT_EQ(l.SingleSound, d.SingleSound);
  EXPECT_EQ(l.Weather, d.Weather);
  for (int i = 0; i < kWaveCount; ++i) EXPECT_EQ(l.Waves[i], d.Waves[i]) << "wave " << i;
  EXPECT_EQ(l.Sounds, d.Sounds);
  EXPECT_EQ(l.ObjectsText, d.ObjectsText);
  EXPECT_EQ(l.BuildSettingsText, d.BuildSettingsText);
  // However many extra waves the data claims, a current file written from FullProject reports four
  // kept.
  EXPECT_EQ(l.ExtraWaveCount, 4);
}

TEST(FileLoader, OlderFormsKeepDefaultsForWhatTheyLack) {
  const TProjectFileData full = FullProject();
  const TWaveParam defaults = TWaveParam::ReaderDefaults();

  TProjectFileData d = full;
  d.Form = TProjectForm::EndAfterWeather;
  TFileLoader l = Load(WriteProjectFile(d));
  EXPECT_EQ(l.Weather, full.Weather);
  ExpectLaterPartEmpty(l, "after weather");
  // The first four waves belong to the fixed part, so every form carries them. Only waves 4 to 7
  // fall back to the reader defaults.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(l.Waves[i], full.Waves[i]);
  for (int i = 4; i < kWaveCount; ++i) EXPECT_EQ(l.Waves[i], defaults) << "wave " << i;

  d.Form = TProjectForm::EndAfterSounds;
  l = Load(WriteProjectFile(d));
  EXPECT_EQ(l.Sounds, full.Sounds);  // the entries stay
  EXPECT_EQ(l.ObjectsText, "");
  EXPECT_EQ(l.Waves[7], defaults);

  d.Form = TProjectForm::EndAfterObjects;
  l = Load(WriteProjectFile(d));
  EXPECT_EQ(l.ObjectsText, full.ObjectsText);
  EXPECT_EQ(l.BuildSettingsText, "");

  // Even a file that stops after the build settings lacks the extra waves, so their section is the
  // last one. ExtraWaveCount stays 0 when that section is absent.
  d.Form = TProjectForm::EndAfterBuildSettings;
  l = Load(WriteProjectFile(d));
  EXPECT_EQ(l.BuildSettingsText, full.BuildSettingsText);
  EXPECT_EQ(l.Waves[4], defaults);
  EXPECT_EQ(l.ExtraWaveCount, 0);
}

// Every prefix of a file that ends right after the weather record must throw, from 0 bytes up to
// one byte short. So the whole of the fixed part, signature to weather, is required.
TEST(FileLoader, AFixedPartCutAnywhereIsRefused) {
  TProjectFileData d = FullProject();
  d.Form = TProjectForm::EndAfterWeather;
  const TBytes whole = WriteProjectFile(d);
  for (size_t n = 0; n < whole.size(); ++n) {
    const TBytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
    TMyStream s(cut);
    TFileLoader l;
    EXPECT_ANY_THROW(l.LoadFromStream(s)) << "cut at " << n << " of " << whole.size();
  }
}

// Every prefix from the end of the fixed part up to the whole file must load. Each later field
// must come out whole or absent, never partial. A field may appear only when all the fields before
// it were read: objects need the sounds, and build settings need the objects.
TEST(FileLoader, ALaterPartCutAnywhereLoadsAndNeverHandsOnHalfAField) {
  const TProjectFileData d = FullProject();
  const TBytes whole = WriteProjectFile(d);
  TProjectFileData fixedOnly = d;
  fixedOnly.Form = TProjectForm::EndAfterWeather;
  const size_t fixedSize = WriteProjectFile(fixedOnly).size();
  const TWaveParam defaults = TWaveParam::ReaderDefaults();
  for (size_t n = fixedSize; n <= whole.size(); ++n) {
    const TBytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
    TFileLoader l;
    TMyStream s(cut);
    ASSERT_NO_THROW(l.LoadFromStream(s)) << "cut at " << n;
    const std::array<TSoundEntry, kSoundCount> noSounds{};
    // FullProject names sound 0, so a non-empty first file name shows that the sound block was
    // read.
    const bool soundsRead = l.Sounds[0].FileName != "";
    EXPECT_TRUE(soundsRead ? l.Sounds == d.Sounds : l.Sounds == noSounds) << "cut at " << n;
    EXPECT_TRUE(l.ObjectsText.empty() || l.ObjectsText == d.ObjectsText) << "cut at " << n;
    EXPECT_TRUE(l.BuildSettingsText.empty() || l.BuildSettingsText == d.BuildSettingsText) << "cut at " << n;
    if (!l.ObjectsText.empty()) {
      EXPECT_TRUE(soundsRead) << "cut at " << n;
    }
    if (!l.BuildSettingsText.empty()) {
      EXPECT_FALSE(l.ObjectsText.empty()) << "cut at " << n;
    }
    for (int i = 4; i < kWaveCount; ++i) {
      // ExtraWaveCount must match the waves actually taken. For example, a count of 2 means waves
      // 4 and 5 hold the file's values and waves 6 and 7 keep the defaults.
      const TWaveParam& expected = i < 4 + l.ExtraWaveCount ? d.Waves[i] : defaults;
      EXPECT_EQ(l.Waves[i], expected) << "cut at " << n << " wave " << i;
    }
  }
}

TEST(FileLoader, SignatureMustMatchToTheLastCharacter) {
  TBytes bytes = WriteProjectFile(FullProject());
  // Only the last signature character differs here. It is put back below before the first
  // character is changed, so each check alters one byte.
  bytes[7] = '8';  // "QV060698"
  try {
    Load(bytes);
    ADD_FAILURE() << "no error";
  } catch (const EReadError& e) {
    EXPECT_STREQ(e.what(), "Incorrect Project File!");
  }
  bytes[7] = '7';
  bytes[0] = 'q';  // letter case counts too
  EXPECT_THROW(Load(bytes), EReadError);
}

// A zero-length text must consume only its length field; otherwise the weather record that follows
// would be read from the wrong place.
TEST(FileLoader, EmptyTextsAreReadAsEmpty) {
  TProjectFileData d = FullProject();
  d.Title.clear();
  d.Description.clear();
  d.SingleSound.clear();
  const TFileLoader l = Load(WriteProjectFile(d));
  EXPECT_EQ(l.Title, "");
  EXPECT_EQ(l.Description, "");
  EXPECT_EQ(l.SingleSound, "");
  EXPECT_EQ(l.Weather, d.Weather);  // the fields after them are still in place
}

// The kept count is the stated one clamped to 0 through 4: 6 keeps 4 and -3 keeps 0. The build
// settings, read earlier, must come out intact in every case, so an out-of-range count does not
// fail the load.
TEST(FileLoader, OnlyFourExtraWavesAreKept) {
  struct TCase {
    int32_t N;
    int32_t Kept;
  };
  for (const TCase c : {TCase{0, 0}, TCase{2, 2}, TCase{4, 4}, TCase{6, 4}, TCase{-3, 0}}) {
    TProjectFileData d = FullProject();
    d.ExtraWaveCount = c.N;
    const TFileLoader l = Load(WriteProjectFile(d));
    EXPECT_EQ(l.ExtraWaveCount, c.Kept) << "N " << c.N;
    for (int i = 4; i < kWaveCount; ++i)
      EXPECT_EQ(l.Waves[i], i < 4 + c.Kept ? d.Waves[i] : TWaveParam::ReaderDefaults()) << "N " << c.N << " wave " << i;
    EXPECT_EQ(l.BuildSettingsText, d.BuildSettingsText) << "N " << c.N;
  }
}

// Offsets of the length fields in a project file written from FullProject().
struct TOffsets {
  size_t Title, Thumbnail, RunCount, Picture, Objects;
};
// Each text or blob is a 4-byte length plus its bytes, after an 8-byte signature, and each
// area-map value is 4 bytes. With title "Lake" and description "A quiet lake", the thumbnail
// length sits at 8+4+4+4+12 = 32. The sound entries have a fixed size, so the objects length
// follows them directly.
TOffsets OffsetsOf(const TProjectFileData& d) {
  TOffsets o{};
  o.Title = 8;
  o.Thumbnail = o.Title + 4 + d.Title.size() + 4 + d.Description.size();
  o.RunCount = o.Thumbnail + 4 + d.ThumbnailJpeg.size() + 4 + 4 * kWaveRecordSize;
  o.Picture = o.RunCount + 4 + 4 * d.AreaMapData.size();
  o.Objects = o.Picture + 4 + d.PictureJpeg.size() + 4 + d.SingleSound.size() + kWeatherRecordSize +
              kSoundCount * kSoundEntrySize;
  return o;
}

TEST(FileLoader, NegativeLengths) {
  const TProjectFileData d = FullProject();
  const TOffsets o = OffsetsOf(d);
  // In the fixed part a negative length or count refuses the file.
  for (size_t at : {o.Title, o.Thumbnail, o.RunCount, o.Picture}) {
    TBytes bytes = WriteProjectFile(d);
    WriteLE32(&bytes[at], -1);
    EXPECT_THROW(Load(bytes), EReadError) << "length at " << at;
  }
  // In the later part it ends the readable data: the sounds stay, nothing after them.
  TBytes bytes = WriteProjectFile(d);
  // Confirms the computed offset really holds the objects length before patching it. If the layout
  // changes, the test stops here instead of corrupting some other field.
  ASSERT_EQ(ReadLE32(&bytes[o.Objects]), static_cast<int32_t>(d.ObjectsText.size()));
  // In the later part a negative length is not an error. It ends the readable data, so objects,
  // build settings and the extra waves keep their defaults.
  WriteLE32(&bytes[o.Objects], INT32_MIN);
  const TFileLoader l = Load(bytes);
  EXPECT_EQ(l.Sounds, d.Sounds);
  EXPECT_EQ(l.ObjectsText, "");
  EXPECT_EQ(l.BuildSettingsText, "");
  EXPECT_EQ(l.Waves[4], TWaveParam::ReaderDefaults());
}

// A length pointing past the end of the file is refused the same way as a cut: the objects text
// stays empty and the sounds read before it remain.
TEST(FileLoader, AHugeLaterLengthIsNotTaken) {
  const TProjectFileData d = FullProject();
  TBytes bytes = WriteProjectFile(d);
  WriteLE32(&bytes[OffsetsOf(d).Objects], INT32_MAX);  // far beyond the end of the file
  const TFileLoader l = Load(bytes);
  EXPECT_EQ(l.ObjectsText, "");
  EXPECT_EQ(l.Sounds, d.Sounds);
}

// The loader itself rejects bytes that do not parse as a JPEG header, in either image slot. Only
// that some exception is thrown is checked, not its type.
TEST(FileLoader, AnUnreadableJpegHeaderFailsTheRead) {
  for (bool thumbnail : {true, false}) {
    TProjectFileData d = FullProject();
    (thumbnail ? d.ThumbnailJpeg : d.PictureJpeg) = test::Bytes("not a jpeg at all");
    EXPECT_ANY_THROW(Load(WriteProjectFile(d))) << (thumbnail ? "thumbnail" : "picture");
  }
}

TEST(FileLoader, LoadFromFileReadsAFileAndRefusesAMissingOne) {
  test::TTempFolder dir;
  test::WriteFileBytes(dir / "p.qvp", WriteProjectFile(FullProject()));
  TFileLoader l;
  l.LoadFromFile(dir / "p.qvp");
  EXPECT_EQ(l.Title, "Lake");
  EXPECT_THROW(l.LoadFromFile(dir / "missing.qvp"), EReadError);
}

// The first two values are width and height. Each later value is a run: tens give the length and
// units the area code, so 45 is four pixels of code 5. Runs fill row by row from the top left, and
// a run crossing a row end continues on the next row.
TEST(AreaMap, RunsFillRowsFromTheTopLeft) {
  TBitmap32 map;
  // 3 x 2: a run of 4 of code 5 crosses into the second row, then 1 of code 1;
  // the last pixel is covered by no run.
  DecodeAreaMap({3, 2, 45, 11}, map);
  ASSERT_EQ(map.Width(), 3);
  ASSERT_EQ(map.Height(), 2);
  const uint32_t expected[] = {0x00FF00, 0x00FF00, 0x00FF00, 0x00FF00, 0x0000FF, 0};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(map.Bits()[i], expected[i]) << "pixel " << i;
}

// Codes 1 to 6 have colours, while 0 and 7 to 9 give 0. The value 10+code is a one-pixel run of
// that code, and 19 is one pixel of code 9. The decoded pixel must equal AreaCodePixel for the
// same code.
TEST(AreaMap, EveryAreaCodeGivesItsPixelValue) {
  const uint32_t expected[10] = {0, 0x0000FF, 0xFF00FF, 0xFF0000, 0xFFFF00, 0x00FF00, 0x00FFFF, 0, 0, 0};
  for (int32_t code = 0; code <= 9; ++code) {
    TBitmap32 map;
    DecodeAreaMap({2, 1, 10 + code, 19}, map);  // one pixel of the code, one of code 9
    EXPECT_EQ(map.Pixel(0, 0), expected[code]) << "code " << code;
    EXPECT_EQ(map.Pixel(1, 0), 0u);
    EXPECT_EQ(AreaCodePixel(code), expected[code]);
  }
}

TEST(AreaMap, ARunValueOf75WritesSevenPixelsOfWaveFour) {
  TBitmap32 map;
  DecodeAreaMap({8, 1, 75}, map);
  for (int x = 0; x < 7; ++x) EXPECT_EQ(map.Pixel(x, 0), 0x00FF00u) << x;
  EXPECT_EQ(map.Pixel(7, 0), 0u);
}

// A list holding only the size makes a zeroed map of that size.
TEST(AreaMap, EmptyAndNonPositiveRunsWriteNothing) {
  TBitmap32 map;
  DecodeAreaMap({5, 4}, map);  // two values: the stated size, no runs
  EXPECT_EQ(map.Width(), 5);
  EXPECT_EQ(map.Height(), 4);
  for (size_t i = 0; i < map.PixelCount(); ++i) EXPECT_EQ(map.Bits()[i], 0u);

  // Here 5 is a run of length 0 and -75, 0 and -1 are skipped, leaving only 21, two pixels of code
  // 1. Pixel 2 stays 0.
  DecodeAreaMap({3, 1, 5, -75, 0, 21, -1}, map);  // length 0 and negative runs are passed over
  EXPECT_EQ(map.Pixel(0, 0), 0x0000FFu);
  EXPECT_EQ(map.Pixel(1, 0), 0x0000FFu);
  EXPECT_EQ(map.Pixel(2, 0), 0u);
}

// Run totals are checked against width times height. In 31 then 21, five pixels exceed the four of
// a 2x2 map. Each dimension is capped at kMaxBitmapDimension, and the pixel total is capped too,
// so two capped sides still fail.
TEST(AreaMap, BadRunListsFail) {
  struct TCase {
    const char* Name;
    TDynIntArray Runs;
  };
  const TCase cases[] = {
      {"no values", {}},
      {"one value", {4}},
      {"height 0", {4, 0}},
      {"runs past the last pixel", {2, 2, 31, 21}},
      {"one run longer than the map", {2, 2, 51}},
      {"negative width", {-2, 2}},
      {"oversized", {kMaxBitmapDimension + 1, 1}},
      {"too many pixels", {kMaxBitmapDimension, kMaxBitmapDimension}},
  };
  for (const auto& c : cases) {
    TBitmap32 map;
    EXPECT_THROW(DecodeAreaMap(c.Runs, map), EReadError) << c.Name;
  }
  // A run list that fits exactly is accepted.
  TBitmap32 map;
  // 31 plus 11 covers exactly the four pixels of a 2x2 map.
  EXPECT_NO_THROW(DecodeAreaMap({2, 2, 31, 11}, map));
}

}  // namespace
}  // namespace veldra
