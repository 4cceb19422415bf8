#include "uSceneInfo.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include "core/uCodePage.h"
#include "core/uIniText.h"
#include "core/uPaths.h"
#include "objects/uObjectCollection.h"
#include "package/uFileIO.h"
#include "package/uProjectExtractor.h"
#include "package/uQVProject.h"
#include "platform/uFileSys.h"
#include "uJson.h"

namespace veldra {
namespace {

struct TFileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

std::string U(const std::string& ansi) { return Win1252ToUtf8(ansi); }

TIniText ParseHeader(const std::vector<uint8_t>& bytes) {
  TIniText ini;
  ini.Parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), TQuoteRule::StripOuterPair);
  return ini;
}

}  // namespace

std::string MakeScratchFolder() {
  static std::atomic<int> counter{0};
  const std::string folder =
      TempFolder() + "tool-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + PathDelim;
  ForcePrivateFolder(folder);
  return folder;
}

namespace {

struct TLoadedScene {
  std::vector<TPackageEntryInfo> Entries;
  TIniText Header;
  std::unique_ptr<TProject> Project;  // as the player has it after unpacking
  std::unique_ptr<TProject> Stored;   // the same project file, names as stored
  TFileLoader Loader;                 // the raw texts
  TExtractResult Extract;
};

TLoadedScene LoadScene(const std::string& scenePath) {
  TLoadedScene s;
  s.Entries = ListPackageEntries(scenePath);
  // The player's own objects, never started: reading them starts no thread.
  TObjectEnvironment objects;
  objects.Threaded = false;
  s.Project = std::make_unique<TProject>(AnimObjectsFactory(objects));
  s.Stored = std::make_unique<TProject>(AnimObjectsFactory(objects));
  const std::string folder = MakeScratchFolder();
  s.Extract = ExtractPackage(scenePath, *s.Project, true, folder);
  if (auto text = ReadWholeFile(s.Extract.PackageFolder + kHeaderFileName, kMaxHeaderBytes))
    s.Header = ParseHeader(*text);
  if (!s.Extract.ProjectFile.empty()) {
    s.Stored->LoadFromFile(s.Extract.ProjectFile);
    try {
      s.Loader.LoadFromFile(s.Extract.ProjectFile);
    } catch (const std::exception&) {
    }
  }
  RemoveExtractedFiles(s.Extract);
  return s;
}

// Opens an object holding the bitmap's width and height; the caller closes it.
TJsonWriter& WriteSize(TJsonWriter& j, const TBitmap32& b) {
  return j.BeginObject().Key("width").Int(b.Width()).Key("height").Int(b.Height());
}

void WriteWave(TJsonWriter& j, const TWaveParam& w) {
  j.BeginObject();
  j.Key("Amplitude").Int(w.Amplitude).Key("WaveCount").Int(w.WaveCount).Key("Speed").Int(w.Speed);
  j.Key("Direction").Int(w.Direction).Key("Horizontal").Int(w.Horizontal).Key("Vertical").Int(w.Vertical);
  j.Key("Perspective").Int(w.Perspective).Key("Period").Int(w.Period).Key("Jitter").Int(w.Jitter);
  j.Key("Reflection").Int(w.Reflection);
  j.EndObject();
}

std::array<int64_t, 7> CountAreas(const TBitmap32& map) {
  std::array<int64_t, 7> counts{};
  for (size_t i = 0; i < map.PixelCount(); ++i)
    for (int code = 1; code <= 6; ++code)
      if (map.Bits()[i] == AreaCodePixel(code)) ++counts[code];
  return counts;
}

}  // namespace

std::vector<TPackageEntryInfo> ListPackageEntries(const std::string& scenePath) {
  const auto loc = LocatePackage(scenePath);
  if (!loc) throw std::runtime_error(scenePath + ": no scene package found in this file");
  std::unique_ptr<std::FILE, TFileCloser> f(std::fopen(scenePath.c_str(), "rb"));
  if (!f || std::fseek(f.get(), 0, SEEK_END) != 0) throw std::runtime_error(scenePath + ": cannot read the package");
  const int64_t fileSize = std::ftell(f.get());
  int64_t pos = loc->CountOffset + 4;
  std::vector<TPackageEntryInfo> entries;
  std::vector<uint8_t> headerBytes;
  for (int32_t k = 0; k < std::min(loc->EntryCount, kMaxPackageEntries); ++k) {
    uint8_t b[4];
    if (std::fseek(f.get(), static_cast<long>(pos), SEEK_SET) != 0 || std::fread(b, 1, 4, f.get()) != 4) break;
    pos += 4;
    const int32_t declared = ReadLE32(b);
    TPackageEntryInfo e;
    e.Index = k;
    e.Size = std::clamp<int64_t>(declared, 0, fileSize - pos);
    if (k == 0) {
      headerBytes.resize(static_cast<size_t>(std::min<int64_t>(e.Size, kMaxHeaderBytes)));
      headerBytes.resize(std::fread(headerBytes.data(), 1, headerBytes.size(), f.get()));
    }
    entries.push_back(e);
    pos += e.Size;
    if (declared < 0 || e.Size < declared) break;  // the package ends here
  }
  const TIniText header = ParseHeader(headerBytes);
  for (auto& e : entries) e.Name = header.ReadString("Header", "Res" + std::to_string(e.Index), "");
  return entries;
}

std::string SceneInfoJson(const std::string& scenePath) {
  const TLoadedScene s = LoadScene(scenePath);
  const TProject& p = *s.Project;
  TJsonWriter j;
  j.BeginObject();
  j.Key("entries").BeginArray();
  for (const auto& e : s.Entries)
    j.BeginObject().Key("index").Int(e.Index).Key("name").String(U(e.Name)).Key("size").Int(e.Size).EndObject();
  j.EndArray();
  j.Key("music").BeginObject();
  j.Key("flag").Bool(s.Header.ReadBool("Header", "Music", false));
  j.Key("file").String(U(s.Header.ReadString("Header", "MusicFile", "")));
  j.EndObject();
  j.Key("loaded").Bool(s.Extract.ProjectLoaded);
  j.Key("title").String(U(p.Title));
  j.Key("description").String(U(p.Description));
  WriteSize(j.Key("picture"), *p.Picture).EndObject();
  WriteSize(j.Key("thumbnail"), *p.Thumbnail).EndObject();
  const auto areas = CountAreas(*p.AreaMap);
  WriteSize(j.Key("areaMap"), *p.AreaMap);
  j.Key("areas").BeginObject();
  for (int code = 1; code <= 6; ++code) j.Key(std::to_string(code)).Int(areas[code]);
  j.EndObject().EndObject();
  j.Key("waves").BeginArray();
  for (const auto& w : p.Waves) WriteWave(j, *w);
  j.EndArray();
  const TWeatherParam& wt = *p.Weather;
  j.Key("weather").BeginObject();
  j.Key("Kind").Int(wt.Kind).Key("Count").Int(wt.Count).Key("Speed").Int(wt.Speed);
  j.Key("Angle").Int(wt.Angle).Key("Length").Int(wt.Length).Key("Opacity").Int(wt.Opacity);
  j.EndObject();
  j.Key("soundCount").Int(p.SoundCount());
  j.Key("sounds").BeginArray();
  for (int i = 0; i < p.SoundCount(); ++i) {
    const TSoundEntry& stored = s.Stored->Sounds[i];
    j.BeginObject();
    j.Key("FileName").String(U(stored.FileName));
    j.Key("PackageFile").String(U(ExtractFileName(p.Sounds[i].FileName)));
    j.Key("PlayMode").Int(stored.PlayMode).Key("Interval").Int(stored.Interval);
    j.Key("MaxInterval").Int(stored.MaxInterval);
    j.EndObject();
  }
  j.EndArray();
  const TIniText objects(s.Loader.ObjectsText);
  j.Key("objects").BeginArray();
  for (int i = 0; i < p.Objects->Count(); ++i) {
    j.BeginObject();
    j.Key("class").String(p.Objects->ObjectClassName(i));
    j.Key("section").String(ObjectSectionName(i));
    j.Key("packageFile").String(U(ExtractFileName(p.Objects->ObjectFileName(i))));
    j.Key("keys").BeginObject();
    if (const auto* sec = objects.FindSection(ObjectSectionName(i))) {
      std::vector<std::string> seen;
      for (const auto& k : sec->Keys) {
        bool dup = false;
        for (const auto& n : seen) dup = dup || SameTextIgnoringCase(n, k.Name);
        if (dup) continue;  // the first occurrence counts
        seen.push_back(k.Name);
        j.Key(U(k.Name)).String(U(k.Value));
      }
    }
    j.EndObject().EndObject();
  }
  j.EndArray();
  const TExtraInfo& x = *p.ExtraInfo;
  j.Key("extraInfo").BeginObject();
  j.Key("ExeFileName").String(U(x.ExeFileName)).Key("ExeSound").Bool(x.ExeSound);
  j.Key("ExeMusicFile").String(U(x.ExeMusicFile)).Key("ExeMusic").Bool(x.ExeMusic);
  j.Key("ScrFileName").String(U(x.ScrFileName)).Key("ScrMusicFile").String(U(x.ScrMusicFile));
  j.Key("ScrMusic").Bool(x.ScrMusic).Key("ScrSound").Bool(x.ScrSound);
  j.EndObject();
  j.EndObject();
  return j.Text() + "\n";
}

std::string SceneInfoText(const std::string& scenePath) {
  const TLoadedScene s = LoadScene(scenePath);
  const TProject& p = *s.Project;
  std::string out;
  auto line = [&out](const std::string& text) { out += text + "\n"; };
  line("Scene:       " + scenePath);
  line("Title:       " + U(p.Title));
  if (!p.Description.empty()) line("Description: " + U(p.Description));
  line("Loaded:      " + std::string(s.Extract.ProjectLoaded ? "yes" : "no (the player would show an empty scene)"));
  line("Picture:     " + std::to_string(p.Picture->Width()) + "x" + std::to_string(p.Picture->Height()) +
       " (thumbnail " + std::to_string(p.Thumbnail->Width()) + "x" + std::to_string(p.Thumbnail->Height()) + ")");
  const auto areas = CountAreas(*p.AreaMap);
  std::string waves;
  for (int i = 0; i < 6; ++i)
    if (areas[i + 1] > 0) {
      const TWaveParam& w = *p.Waves[i];
      waves += "  wave " + std::to_string(i) + ": " + std::to_string(areas[i + 1]) + " pixels, amplitude " +
               std::to_string(w.Amplitude) + ", " + std::to_string(w.WaveCount) + " waves, speed " +
               std::to_string(w.Speed) + (w.Horizontal ? ", horizontal" : "") + (w.Vertical ? ", vertical" : "") +
               (w.Perspective ? ", perspective" : "") + (w.Reflection ? ", reflection" : "") + "\n";
    }
  line("Water:       " + std::string(waves.empty() ? "none" : ""));
  out += waves;
  static const char* kKinds[] = {"none", "snow", "rain"};
  const TWeatherParam& wt = *p.Weather;
  line("Weather:     " + std::string(wt.Kind >= 0 && wt.Kind <= 2 ? kKinds[wt.Kind] : "unknown") +
       (wt.Kind == 1 || wt.Kind == 2
            ? ", " + std::to_string(wt.Count) + " of them, opacity " + std::to_string(wt.Opacity)
            : ""));
  line("Sounds:      " + std::to_string(p.SoundCount()));
  for (int i = 0; i < p.SoundCount(); ++i)
    line("  " + U(s.Stored->Sounds[i].FileName) + " (mode " + std::to_string(s.Stored->Sounds[i].PlayMode) + ")");
  line("Objects:     " + std::to_string(p.Objects->Count()));
  for (int i = 0; i < p.Objects->Count(); ++i)
    line("  " + ObjectSectionName(i) + ": " + p.Objects->ObjectClassName(i) + " " +
         U(ExtractFileName(s.Stored->Objects->ObjectFileName(i))));
  line("Music:       " + std::string(s.Header.ReadBool("Header", "Music", false) ? "on, " : "off, ") +
       U(ExtractFileName(s.Header.ReadString("Header", "MusicFile", ""))));
  line("Entries:     " + std::to_string(s.Entries.size()));
  for (const auto& e : s.Entries) line("  " + std::to_string(e.Index) + " " + U(e.Name) + " " + std::to_string(e.Size));
  return out;
}

std::vector<std::string> ExtractSceneTo(const std::string& scenePath, const std::string& dir) {
  const auto entries = ListPackageEntries(scenePath);
  const std::string folder = IncludeTrailingDelimiter(dir);
  std::vector<std::string> targets;
  for (const auto& e : entries) {
    std::string name = ExtractFileName(e.Name);
    if (!IsSafeBareName(name)) name = "entry" + std::to_string(e.Index);
    targets.push_back(folder + name);
  }
  const auto created = ExtractEntries(scenePath, targets);
  std::vector<std::string> written;
  for (size_t k = 0; k < targets.size(); ++k)
    if (created[k]) written.push_back(targets[k]);
  return written;
}

}  // namespace veldra
