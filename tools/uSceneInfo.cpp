/*
 * Opens a built scene through the player's package reader and scene session, then reports it as
 * JSON or as text, or unpacks its entries into a folder. LoadScene unpacks into a fresh scratch
 * folder with the objects unthreaded. DescribeScene adds a second reading of the same project
 * file, with names as stored, and the loader's raw texts. Both reports call DescribeScene and then
 * only read from it. ExtractSceneTo works on the package directly and starts no session.
 */
#include "uSceneInfo.h"

#include <unistd.h>

#include <atomic>
#include <memory>
#include <stdexcept>

#include "core/uCodePage.h"
#include "core/uIniText.h"
#include "core/uPaths.h"
#include "core/uReport.h"
#include "objects/uAnimObjects.h"
#include "package/uFileLoader.h"
#include "package/uPackageReader.h"
#include "package/uProject.h"
#include "package/uProjectExtractor.h"
#include "platform/uFileSys.h"
#include "uJson.h"

namespace veldra {
namespace {

// Package and project names are Windows-1252; every string the reports put out goes through this
// into UTF-8.
std::string U(const std::string& ansi) { return Win1252ToUtf8(ansi); }

[[noreturn]] void NoPackage(const std::string& scenePath) {
  throw std::runtime_error(scenePath + ": no scene package found in this file");
}

}  // namespace

std::string MakeScratchFolder() {
  // The process id and this atomic counter keep folders apart across tool processes and across
  // calls in one process, e.g. tool-4242-0 and then tool-4242-1.
  static std::atomic<int> counter{0};
  const std::string folder =
      TempFolder() + "tool-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + PathDelim;
  ForcePrivateFolder(folder);
  return folder;
}

TLoadedScene LoadScene(const std::string& scenePath) {
  TLoadedScene s;
  TPackageReader package(scenePath);
  if (!package.Found()) NoPackage(scenePath);
  for (const TEntrySpan& e : package.Entries()) s.Entries.push_back({e.Index, package.EntryName(e.Index), e.Size});
  s.Header = package.Header();
  // CountOffset lies past the marker, so subtracting the marker's length gives the offset where
  // the marker itself starts.
  s.PackageStart = package.Location()->CountOffset - static_cast<int64_t>(kPackageMarkerLength);
  TSceneSessionOptions options;
  options.FolderOverride = MakeScratchFolder();
  options.WithMusic = true;
  // The player's own objects, never started: reading them starts no thread.
  options.Objects.Threaded = false;
  // The options, scratch folder included, are moved into the session, which the returned scene
  // then owns.
  s.Session = std::make_unique<TSceneSession>(package, std::move(options));
  return s;
}

namespace {

// What info describes: the scene as the player has it after unpacking, its
// project file read again with the names as stored, and its raw texts.
struct TDescribedScene {
  TLoadedScene Scene;
  std::unique_ptr<TProject> Stored;
  TFileLoader Loader;
};

TDescribedScene DescribeScene(const std::string& scenePath) {
  // Stored starts null and Loader empty; both are filled below only when the session names a
  // project file.
  TDescribedScene d{LoadScene(scenePath), nullptr, {}};
  TObjectEnvironment objects;
  objects.Threaded = false;
  // A second project, apart from the session's, with its own unthreaded object environment, so
  // that its sound and object names are the ones the file stores.
  d.Stored = std::make_unique<TProject>(AnimObjectsFactory(objects));
  const std::string& projectFile = d.Scene.Session->Files().ProjectFile;
  // An empty ProjectFile leaves Stored as constructed and the loader's texts empty.
  if (!projectFile.empty()) {
    d.Stored->LoadFromFile(projectFile);
    try {
      d.Loader.LoadFromFile(projectFile);
    } catch (const std::exception&) {
      // The player could not load it either ("loaded" says so); the raw texts stay empty.
      ReportCurrentException("veldra info: reading " + projectFile);
    }
  }
  return d;
}

// Opens an object holding the bitmap's width and height; the caller closes it.
TJsonWriter& WriteSize(TJsonWriter& j, const TBitmap32& b) {
  // WriteSize leaves the object open: picture and thumbnail close it at once, while areaMap adds
  // its areas first.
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

// Index 1 to 6 counts the pixels of each area code and index 0 stays 0; a pixel that matches none
// of the six codes is counted nowhere.
std::array<int64_t, 7> CountAreas(const TBitmap32& map) {
  std::array<int64_t, 7> counts{};
  for (size_t i = 0; i < map.PixelCount(); ++i)
    for (int code = 1; code <= 6; ++code)
      if (map.Bits()[i] == AreaCodePixel(code)) ++counts[code];
  return counts;
}

}  // namespace

std::string SceneInfoJson(const std::string& scenePath) {
  // d owns the session; s and p are references into it and are valid only while d lives.
  const TDescribedScene d = DescribeScene(scenePath);
  const TLoadedScene& s = d.Scene;
  const TProject& p = *s.Session->Project();
  TJsonWriter j;
  j.BeginObject();
  j.Key("entries").BeginArray();
  for (const auto& e : s.Entries)
    j.BeginObject().Key("index").Int(e.Index).Key("name").String(U(e.Name)).Key("size").Int(e.Size).EndObject();
  j.EndArray();
  j.Key("music").BeginObject();
  // Music flag and file come from the package header, not from the project.
  j.Key("flag").Bool(s.Header.ReadBool(kHeaderSection, kHeaderMusicKey, false));
  j.Key("file").String(U(s.Header.ReadString(kHeaderSection, kHeaderMusicFileKey, "")));
  j.EndObject();
  j.Key("loaded").Bool(s.Session->Files().ProjectLoaded);
  j.Key("title").String(U(p.Title));
  j.Key("description").String(U(p.Description));
  WriteSize(j.Key("picture"), *p.Picture).EndObject();
  WriteSize(j.Key("thumbnail"), *p.Thumbnail).EndObject();
  const auto areas = CountAreas(*p.AreaMap);
  WriteSize(j.Key("areaMap"), *p.AreaMap);
  j.Key("areas").BeginObject();
  for (int code = 1; code <= 6; ++code) j.Key(std::to_string(code)).Int(areas[code]);
  // The first EndObject closes areas, the second the areaMap object that WriteSize opened.
  j.EndObject().EndObject();
  j.Key("waves").BeginArray();
  for (const auto& w : p.Waves) WriteWave(j, *w);
  j.EndArray();
  const TWeatherParam& wt = *p.Weather;
  j.Key("weather").BeginObject();
  j.Key("Kind").Int(wt.Kind).Key("Count").Int(wt.Count).Key("Speed").Int(wt.Speed);
  j.Key("Angle").Int(wt.Angle).Key("Length").Int(wt.Length).Key("Opacity").Int(wt.Opacity);
  j.EndObject();
  // The count comes from the session's project. Each sound pairs the name as stored with the bare
  // name of the file the session unpacked it to.
  j.Key("soundCount").Int(p.SoundCount());
  j.Key("sounds").BeginArray();
  for (int i = 0; i < p.SoundCount(); ++i) {
    const TSoundEntry& stored = d.Stored->Sounds[i];
    j.BeginObject();
    j.Key("FileName").String(U(stored.FileName));
    // ExtractFileName keeps only the bare name, so the scratch folder's path does not show.
    j.Key("PackageFile").String(U(ExtractFileName(p.Sounds[i].FileName)));
    j.Key("PlayMode").Int(stored.PlayMode).Key("Interval").Int(stored.Interval);
    j.Key("MaxInterval").Int(stored.MaxInterval);
    j.EndObject();
  }
  j.EndArray();
  // The raw objects text is parsed again so the keys show as the file writes them; it is empty
  // when the loader's read failed.
  const TIniText objects(d.Loader.ObjectsText);
  j.Key("objects").BeginArray();
  for (int i = 0; i < p.Objects->Count(); ++i) {
    j.BeginObject();
    j.Key("class").String(p.Objects->ObjectClassName(i));
    j.Key("section").String(ObjectSectionName(i));
    j.Key("packageFile").String(U(ExtractFileName(p.Objects->ObjectFileName(i))));
    j.Key("keys").BeginObject();
    // An object with no matching section in the raw text still gets an empty keys object.
    if (const auto* sec = objects.FindSection(ObjectSectionName(i))) {
      std::vector<std::string> seen;
      for (const auto& k : sec->Keys) {
        bool dup = false;
        // Names compare without case: with Speed and then speed, only Speed and its value are
        // written.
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
  // The writer's text gets a trailing newline so the output ends as a line.
  return j.Text() + "\n";
}

std::string SceneInfoText(const std::string& scenePath) {
  const TDescribedScene d = DescribeScene(scenePath);
  const TLoadedScene& s = d.Scene;
  const TProject& p = *s.Session->Project();
  std::string out;
  auto line = [&out](const std::string& text) { out += text + "\n"; };
  line("Scene:       " + scenePath);
  line("Title:       " + U(p.Title));
  if (!p.Description.empty()) line("Description: " + U(p.Description));
  line("Loaded:      " +
       std::string(s.Session->Files().ProjectLoaded ? "yes" : "no (the player would show an empty scene)"));
  line("Picture:     " + std::to_string(p.Picture->Width()) + "x" + std::to_string(p.Picture->Height()) +
       " (thumbnail " + std::to_string(p.Thumbnail->Width()) + "x" + std::to_string(p.Thumbnail->Height()) + ")");
  const auto areas = CountAreas(*p.AreaMap);
  std::string waves;
  // Area code i + 1 belongs to wave i, and only the first six waves are looked at: 120 pixels of
  // code 3 list wave 2 with 120 pixels.
  for (int i = 0; i < 6; ++i)
    if (areas[i + 1] > 0) {
      const TWaveParam& w = *p.Waves[i];
      waves += "  wave " + std::to_string(i) + ": " + std::to_string(areas[i + 1]) + " pixels, amplitude " +
               std::to_string(w.Amplitude) + ", " + std::to_string(w.WaveCount) + " waves, speed " +
               std::to_string(w.Speed) + (w.Horizontal ? ", horizontal" : "") + (w.Vertical ? ", vertical" : "") +
               (w.Perspective ? ", perspective" : "") + (w.Reflection ? ", reflection" : "") + "\n";
    }
  // With waves present, the Water line ends after its label and the wave lines follow beneath it.
  line("Water:       " + std::string(waves.empty() ? "none" : ""));
  out += waves;
  static const char* kKinds[] = {"none", "snow", "rain"};
  const TWeatherParam& wt = *p.Weather;
  // Kinds 0 to 2 are named from kKinds and any other number prints unknown; count and opacity
  // follow only for snow (1) or rain (2).
  line("Weather:     " + std::string(wt.Kind >= 0 && wt.Kind <= 2 ? kKinds[wt.Kind] : "unknown") +
       (wt.Kind == 1 || wt.Kind == 2
            ? ", " + std::to_string(wt.Count) + " of them, opacity " + std::to_string(wt.Opacity)
            : ""));
  line("Sounds:      " + std::to_string(p.SoundCount()));
  for (int i = 0; i < p.SoundCount(); ++i)
    line("  " + U(d.Stored->Sounds[i].FileName) + " (mode " + std::to_string(d.Stored->Sounds[i].PlayMode) + ")");
  line("Objects:     " + std::to_string(p.Objects->Count()));
  for (int i = 0; i < p.Objects->Count(); ++i)
    line("  " + ObjectSectionName(i) + ": " + p.Objects->ObjectClassName(i) + " " +
         U(ExtractFileName(d.Stored->Objects->ObjectFileName(i))));
  // The file's name follows only when the header names one.
  const std::string music = U(ExtractFileName(s.Header.ReadString(kHeaderSection, kHeaderMusicFileKey, "")));
  line("Music:       " + std::string(s.Header.ReadBool(kHeaderSection, kHeaderMusicKey, false) ? "on" : "off") +
       (music.empty() ? "" : ", " + music));
  line("Entries:     " + std::to_string(s.Entries.size()));
  for (const auto& e : s.Entries) line("  " + std::to_string(e.Index) + " " + U(e.Name) + " " + std::to_string(e.Size));
  return out;
}

TSceneExtract ExtractSceneTo(const std::string& scenePath, const std::string& dir) {
  TPackageReader package(scenePath);
  if (!package.Found()) NoPackage(scenePath);
  // The trailing delimiter lets folder + name form the path.
  const std::string folder = IncludeTrailingDelimiter(dir);
  TSceneExtract r;
  for (const TEntrySpan& e : package.Entries()) {
    std::string name = ExtractFileName(package.EntryName(e.Index));
    // A header name that is not a safe bare name even after stripping its folders is written as
    // entry plus its index, e.g. entry3.
    if (!IsSafeBareName(name)) name = "entry" + std::to_string(e.Index);
    const std::string target = folder + name;
    // Each entry is copied on its own; a failure is recorded and the loop goes on with the next
    // entry.
    const TCopyResult c = package.CopyEntry(e.Index, target);
    if (c.Written())
      r.Written.push_back(target);
    else
      r.Failures.push_back(target + ": " + c.Error);
  }
  return r;
}

}  // namespace veldra
