// Unpacking a scene into its package folder: the files written, the project
// loaded from them and pointed at them, and the folder kept private and closed
// to names and links that lead elsewhere.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/uReport.h"
#include "package/file_size_limit.h"
#include "package/fixtures.h"
#include "package/uProject.h"
#include "package/uProjectExtractor.h"

namespace veldra {
namespace {

using test::Bytes;
using test::IsRegularFile;
using test::ListFolder;
using test::ReadFileBytes;
using test::TBytes;
using test::TTempFolder;
using test::WriteFileBytes;

using TNames = std::vector<std::string>;

// The sample scene: a project, seven GIF objects and a MIDI file; sound
// entries 0..2 in use, entry 3 empty and entry 4 named but never used.
TProjectFileData SampleProject() {
  TProjectFileData d = test::MinimalProject();
  d.Sounds[0] = {"C:\\Sounds\\rain.wav", 0, 0, 0};
  // The mixed-case extensions are checked later: the unpacked names keep .Wav and .WAV as written.
  d.Sounds[1] = {"C:\\Sounds\\wind.Wav", 1, 5, 9};
  d.Sounds[2] = {"C:\\Sounds\\bell.WAV", 2, 30, 0};
  d.Sounds[4] = {"C:\\Sounds\\unused.wav", 0, 0, 0};
  // Each object names a picture outside the package; unpacking must repoint each one to obj<i>.gif
  // in the package folder.
  for (int i = 0; i < 7; ++i)
    d.ObjectsText +=
        "[Obj" + std::to_string(i) + "]\r\nObjType=GIF\r\nFilename=C:\\Pics\\bird" + std::to_string(i) + ".gif\r\n";
  return d;
}

std::vector<TPackageEntry> SampleEntries(const TProjectFileData& project) {
  // Order matters: the project is entry 0, then obj0 to obj6, then music.mid, nine entries in all.
  // The header WritePackage adds makes ten files, and the tests index WrittenPaths by this order
  // plus one.
  std::vector<TPackageEntry> e = {{"QVTemp.qvp", WriteProjectFile(project)}};
  for (int i = 0; i < 7; ++i) e.push_back({"obj" + std::to_string(i) + ".gif", Bytes("GIF89a " + std::to_string(i))});
  e.push_back({"music.mid", Bytes("MThd")});
  return e;
}

// In byte order, so the upper-case names come before the lower-case ones.
const TNames kSampleNames = {"QVHeader.dat", "QVTemp.qvp", "music.mid", "obj0.gif", "obj1.gif",
                             "obj2.gif",     "obj3.gif",   "obj4.gif",  "obj5.gif", "obj6.gif"};

// A player file holding the package, in its own folder.
class UnpackTest : public ::testing::Test {
 protected:
  // The file name Lake.scr is what names the package folder when no folder is given.
  std::string WritePlayer(const TBytes& package) {
    WriteFileBytes(FPlayerDir / "Lake.scr", test::PlayerWithPackage(package));
    return FPlayerDir / "Lake.scr";
  }
  // Only the extension of musicFile reaches the unpacked name.
  std::string WriteSamplePlayer(const std::string& musicFile = "C:\\Music\\theme.mid") {
    return WritePlayer(WritePackage(SampleEntries(SampleProject()), true, musicFile, true));
  }

  TTempFolder FPlayerDir;
  TTempFolder scratch;  // the package folder goes in here
  // The folder does not exist yet; ExtractPackage has to make it, which is why the tests can mkdir
  // it first.
  const std::string folder = scratch / "Lake.scr";
  TProject project;
};

TEST_F(UnpackTest, TheSampleWritesTenFilesAndPointsTheProjectAtThem) {
  const auto entries = SampleEntries(SampleProject());
  const std::string player = WritePlayer(WritePackage(entries, true, "C:\\Music\\theme.mid", true));
  const TExtractResult r = ExtractPackage(player, project, true, folder);

  // PackageFolder carries a trailing slash, unlike the folder passed in.
  const std::string f = folder + "/";
  EXPECT_EQ(r.PackageFolder, f);
  EXPECT_EQ(ListFolder(folder), kSampleNames);
  // WrittenPaths has one slot per header resource, Res0 to Res9: slot 0 is the header naming
  // itself, and entries[k] is in slot k + 1.
  ASSERT_EQ(r.WrittenPaths.size(), 10u);
  EXPECT_EQ(r.WrittenPaths[0], f + "QVHeader.dat");
  EXPECT_EQ(r.WrittenPaths[1], f + "QVTemp.qvp");
  EXPECT_EQ(r.WrittenPaths[9], f + "music.mid");
  EXPECT_EQ(r.CreatedFiles.size(), 10u);  // the header, written twice, is listed once
  // ResCount is 10: the nine entries plus the header itself.
  EXPECT_EQ(test::Text(ReadFileBytes(f + "QVHeader.dat")).substr(0, 22), "[Header]\r\nResCount=10\r");
  for (size_t k = 0; k < entries.size(); ++k) EXPECT_EQ(ReadFileBytes(r.WrittenPaths[k + 1]), entries[k].Data) << k;

  EXPECT_EQ(r.ProjectFile, f + "QVTemp.qvp");
  EXPECT_TRUE(r.ProjectLoaded);
  EXPECT_TRUE(project.Loaded);
  EXPECT_TRUE(r.MusicFlag);
  EXPECT_EQ(r.MusicPath, f + "music.mid");

  // Three, because counting stops at the empty entry 3.
  ASSERT_EQ(project.SoundCount(), 3);
  // Each sound is renamed to sound<i> and keeps its original extension, case and all.
  EXPECT_EQ(project.Sounds[0].FileName, f + "sound0.wav");
  EXPECT_EQ(project.Sounds[1].FileName, f + "sound1.Wav");
  EXPECT_EQ(project.Sounds[2].FileName, f + "sound2.WAV");
  EXPECT_EQ(project.Sounds[2].Interval, 30);                        // only the name changes
  EXPECT_EQ(project.Sounds[4].FileName, "C:\\Sounds\\unused.wav");  // after the first empty entry: never used
  ASSERT_EQ(project.Objects->Count(), 7);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(project.Objects->ObjectFileName(i), f + "obj" + std::to_string(i) + ".gif");
}

TEST_F(UnpackTest, MusicOnlyWithTheMusicFlag) {
  const std::string player = WriteSamplePlayer();
  // With the music flag false, MusicFlag and MusicPath stay unset.
  const TExtractResult r = ExtractPackage(player, project, false, folder);
  EXPECT_FALSE(r.MusicFlag);
  EXPECT_EQ(r.MusicPath, "");
  EXPECT_TRUE(IsRegularFile(folder + "/music.mid"));  // the entry is unpacked all the same
}

TEST_F(UnpackTest, TheMusicPathTakesOnlyTheExtension) {
  struct TCase {
    std::string MusicFile, Expected;
  };
  // Only a dot in the last path component starts an extension, so a dot in a folder name yields
  // "music". Surrounding quotes are dropped before the extension is taken, so "a.rmi" in quotes
  // gives music.rmi. An empty name gives "music".
  const TCase cases[] = {{"C:\\Music\\theme.mid", "music.mid"},
                         {"C:\\Music\\theme", "music"},
                         {"C:\\My.Music\\theme", "music"},
                         {"", "music"},
                         {"\"C:\\My Music\\a.rmi\"", "music.rmi"}};
  for (const auto& c : cases) {
    TProject p;
    const TExtractResult r = ExtractPackage(WriteSamplePlayer(c.MusicFile), p, true, folder);
    EXPECT_EQ(r.MusicPath, folder + "/" + c.Expected) << c.MusicFile;
  }
}

// The same rule for objects: .JPG keeps its case, no extension gives a bare obj<i>, and an object
// with no Filename line still gets a name.
TEST_F(UnpackTest, ObjectsKeepOnlyTheirExtension) {
  TProjectFileData d = test::MinimalProject();
  d.ObjectsText =
      "[Obj0]\r\nObjType=IMG\r\nFilename=C:\\Pics\\boat.JPG\r\n"
      "[Obj1]\r\nObjType=IMG\r\nFilename=C:\\Pics\\noext\r\n"
      "[Obj2]\r\nObjType=GIF\r\nFilename=C:\\My.Pics\\bird\r\n"
      "[Obj3]\r\nObjType=GIF\r\n";
  ExtractPackage(WritePlayer(WritePackage({{"QVTemp.qvp", WriteProjectFile(d)}}, false, "", true)), project, true,
                 folder);
  ASSERT_EQ(project.Objects->Count(), 4);
  const std::string f = folder + "/";
  EXPECT_EQ(project.Objects->ObjectFileName(0), f + "obj0.JPG");
  EXPECT_EQ(project.Objects->ObjectFileName(1), f + "obj1");
  EXPECT_EQ(project.Objects->ObjectFileName(2), f + "obj2");
  EXPECT_EQ(project.Objects->ObjectFileName(3), f + "obj3");
}

TEST_F(UnpackTest, AHeaderNamingFewerThanTwoEntriesLeavesTheProjectEmpty) {
  const TBytes projectFile = WriteProjectFile(SampleProject());
  // Each header fails differently: too few resources, Res1 missing, or no ResCount.
  const char* headers[] = {
      "[Header]\r\nResCount=1\r\nRes0=QVHeader.dat\r\n",
      "[Header]\r\nResCount=2\r\nRes0=QVHeader.dat\r\n",       // Res1 missing: nothing is written for it
      "[Header]\r\nRes0=QVHeader.dat\r\nRes1=QVTemp.qvp\r\n",  // no ResCount
  };
  for (const char* header : headers) {
    // A fresh folder for each header, so what one case leaves cannot count in the next.
    TTempFolder scratch2;
    TProject p;
    const TExtractResult r =
        ExtractPackage(WritePlayer(WritePackageBytes({Bytes(header), projectFile})), p, true, scratch2 / "pkg");
    EXPECT_EQ(r.ProjectFile, "") << header;
    EXPECT_FALSE(r.ProjectLoaded) << header;
    EXPECT_FALSE(p.Loaded) << header;
    // A picture width of 0 shows that nothing from the project file was read.
    EXPECT_EQ(p.Picture->Width(), 0) << header;
    EXPECT_EQ(ListFolder(scratch2 / "pkg"), TNames{"QVHeader.dat"}) << header;
  }
}

TEST_F(UnpackTest, NoPackageWritesNothingAndLeavesTheProjectEmpty) {
  // A player file of 4000 bytes with no package appended.
  WriteFileBytes(FPlayerDir / "Bare.scr", test::PlayerBytes(4000));
  const TExtractResult r = ExtractPackage(FPlayerDir / "Bare.scr", project, true, folder);
  EXPECT_TRUE(r.WrittenPaths.empty());
  EXPECT_TRUE(r.CreatedFiles.empty());
  EXPECT_EQ(r.ProjectFile, "");
  EXPECT_FALSE(project.Loaded);
  EXPECT_FALSE(r.MusicFlag);
  EXPECT_TRUE(ListFolder(folder).empty());
  // RemoveExtractedFiles still succeeds on an empty result and leaves no folder behind.
  EXPECT_TRUE(RemoveExtractedFiles(r));
  EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST_F(UnpackTest, AHeaderLeftFromAnEarlierRunIsNotRead) {
  // A run that ended without cleaning up left a header and a project in the
  // folder; a program without a package must still come up empty.
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  // The stale header names a valid project file, so the project would load if the old header were
  // read.
  WriteFileBytes(folder + "/QVHeader.dat", Bytes("[Header]\r\nResCount=2\r\nRes0=QVHeader.dat\r\nRes1=old.qvp\r\n"));
  WriteFileBytes(folder + "/old.qvp", WriteProjectFile(SampleProject()));
  WriteFileBytes(FPlayerDir / "Bare.scr", test::PlayerBytes(4000));
  const TExtractResult r = ExtractPackage(FPlayerDir / "Bare.scr", project, true, folder);
  EXPECT_EQ(r.ProjectFile, "");
  EXPECT_FALSE(project.Loaded);
  EXPECT_EQ(project.Objects->Count(), 0);
  EXPECT_TRUE(r.CreatedFiles.empty());
}

TEST_F(UnpackTest, UnsafeHeaderNamesNeverWriteOutsideTheFolder) {
  TTempFolder outer;  // holds the package folder and nothing else
  const std::string absolute = outer / "abs-target";
  // Traversal with either separator, absolute POSIX and Windows paths, a path into outer itself, a
  // bare "..", a drive-relative name and even "sub/x" are all refused; only plain file names are
  // written.
  const std::vector<std::string> names = {"QVHeader.dat", "QVTemp.qvp", "..\\evil", "/etc/x", absolute,
                                          "a/../../b",    "C:\\x",      "..",       "sub/x",  "C:evil"};
  std::string header = "[Header]\r\nResCount=" + std::to_string(names.size()) + "\r\n";
  for (size_t k = 0; k < names.size(); ++k) header += "Res" + std::to_string(k) + "=" + names[k] + "\r\n";
  std::vector<TBytes> entries = {Bytes(header), WriteProjectFile(test::MinimalProject())};
  // Payloads for Res2 to Res9, one for each unsafe name.
  for (size_t k = 2; k < names.size(); ++k) entries.push_back(Bytes("payload " + std::to_string(k)));

  const TExtractResult r = ExtractPackage(WritePlayer(WritePackageBytes(entries)), project, true, outer / "pkg");
  ASSERT_EQ(r.WrittenPaths.size(), names.size());
  // A refused name leaves an empty slot, so the slots stay aligned with the Res numbers.
  for (size_t k = 2; k < names.size(); ++k) EXPECT_EQ(r.WrittenPaths[k], "") << names[k];
  // Nothing escaped into outer: not abs-target, not anything the relative names could reach.
  EXPECT_EQ(ListFolder(outer.Path()), TNames{"pkg"});
  EXPECT_EQ(ListFolder(outer / "pkg"), (TNames{"QVHeader.dat", "QVTemp.qvp"}));
  EXPECT_TRUE(project.Loaded);  // the safe entries still work
  EXPECT_EQ(r.CreatedFiles.size(), 2u);
}

TEST_F(UnpackTest, RemovingDeletesOnlyWhatTheRunCreated) {
  const std::string player = WriteSamplePlayer();
  {
    TProject p;
    const TExtractResult r = ExtractPackage(player, p, true, folder);
    EXPECT_TRUE(RemoveExtractedFiles(r));
    EXPECT_FALSE(std::filesystem::exists(folder));
  }
  // The mkdir succeeds only because the first run's removal took the folder away.
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  WriteFileBytes(folder + "/keep.txt", Bytes("mine"));
  const TExtractResult r = ExtractPackage(player, project, true, folder);
  // The ten unpacked files plus keep.txt.
  EXPECT_EQ(ListFolder(folder).size(), 11u);
  // Only the ten files the run created are removed; the folder still holds keep.txt, so it stays
  // and the call reports false.
  EXPECT_FALSE(RemoveExtractedFiles(r));  // the folder stays, it is not empty
  EXPECT_EQ(ListFolder(folder), TNames{"keep.txt"});
  EXPECT_EQ(test::Text(ReadFileBytes(folder + "/keep.txt")), "mine");
}

TEST_F(UnpackTest, ThePackageFolderIsPrivate) {
  const std::string player = WriteSamplePlayer();
  ExtractPackage(player, project, true, folder);
  EXPECT_EQ(test::ModeOf(folder), 0700u);
  // Each file must have no group or other permission bits.
  for (const auto& name : ListFolder(folder)) EXPECT_EQ(test::ModeOf(folder + "/" + name) & 077, 0u) << name;

  // A folder left open to others is closed again, and a second run overwrites.
  ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
  TProject again;
  const TExtractResult r = ExtractPackage(player, again, true, folder);
  EXPECT_EQ(test::ModeOf(folder), 0700u);
  // Files that already existed still count as created by this run once overwritten, so removing
  // after this run takes all ten.
  EXPECT_EQ(r.CreatedFiles.size(), 10u);
  EXPECT_TRUE(again.Loaded);
}

TEST_F(UnpackTest, WithoutAnOverrideTheFolderIsInAPrivateFolderOfTheTemporaryFolder) {
  // TMPDIR points at scratch for this test only, so the default folder lands there.
  const test::TScopedEnv tmp("TMPDIR", scratch.Path());
  const std::string player = WriteSamplePlayer();
  const TExtractResult r = ExtractPackage(player, project, true);
  // The per-user folder is named by the effective user id: veldra-<euid> in the temporary folder.
  const std::string user = scratch / ("veldra-" + std::to_string(::geteuid()));
  EXPECT_EQ(r.PackageFolder, user + "/Lake.scr/");
  // The default folder depends only on the player's file name, not on the folder it sits in.
  EXPECT_EQ(PackageFolderFor("/anywhere/else/Lake.scr"), r.PackageFolder);
  EXPECT_EQ(test::ModeOf(user), 0700u);
  EXPECT_EQ(test::ModeOf(user + "/Lake.scr"), 0700u);
  EXPECT_EQ(ListFolder(user + "/Lake.scr"), kSampleNames);
  EXPECT_TRUE(RemoveExtractedFiles(r));
  // Removal takes the package folder but leaves the per-user folder, now empty.
  EXPECT_EQ(ListFolder(user), TNames{});
  // A path ending in a slash has no file name to name a folder after.
  EXPECT_THROW(PackageFolderFor("/anywhere/else/"), std::runtime_error);
}

TEST_F(UnpackTest, APlantedLinkIsNotFollowed) {
  TTempFolder outside;
  const std::string victim = outside / "victim";
  // A link at an entry's name and another at the header's name: the header is written first, and
  // an object later.
  for (const char* linkName : {"obj0.gif", "QVHeader.dat"}) {
    TTempFolder scratch2;
    const std::string pkg = scratch2 / "pkg";
    ASSERT_EQ(::mkdir(pkg.c_str(), 0700), 0);
    // The victim is rewritten on each pass, so each case starts from the same content.
    WriteFileBytes(victim, Bytes("[Header]\r\nuntouched\r\n"));
    ASSERT_EQ(::symlink(victim.c_str(), (pkg + "/" + linkName).c_str()), 0);

    TProject p;
    const TExtractResult r = ExtractPackage(WriteSamplePlayer(), p, true, pkg);
    EXPECT_EQ(test::Text(ReadFileBytes(victim)), "[Header]\r\nuntouched\r\n") << linkName;
    struct stat st {};
    ASSERT_EQ(::lstat((pkg + "/" + linkName).c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << linkName;
    // The link was not written through, so the run must not claim it.
    for (const auto& created : r.CreatedFiles) EXPECT_NE(created, pkg + "/" + linkName);
    RemoveExtractedFiles(r);
    EXPECT_EQ(::lstat((pkg + "/" + linkName).c_str(), &st), 0) << "the link is not the run's to delete";
  }
}

// A disk that fills up part way through an entry: the entry is not claimed as
// written, nothing half-written is left to be decoded later, the failure is
// reported, and the entries that fit are still there.
TEST_F(UnpackTest, AWriteThatFailsLeavesNothingOfItsEntry) {
  // 200 KiB, over the 64 KiB limit set below. Each case makes a different file too large: the obj0
  // picture, the project through its description, and the header through the music file name it
  // carries.
  const std::string big(200 * 1024, 'x');
  struct TCase {
    const char* Name;
    std::string MusicFile, Description, Picture;
    std::vector<std::string> Left;  // what the package folder holds afterwards
    bool Loaded;
  };
  TNames sampleWithoutObj0 = kSampleNames;
  // kSampleNames has obj0.gif at index 3 and QVTemp.qvp at index 1.
  sampleWithoutObj0.erase(sampleWithoutObj0.begin() + 3);
  TNames sampleWithoutProject = kSampleNames;
  sampleWithoutProject.erase(sampleWithoutProject.begin() + 1);
  const TCase cases[] = {
      {"an object picture", "theme.mid", "", big, sampleWithoutObj0, true},
      {"the project file", "theme.mid", big, "", sampleWithoutProject, false},
      {"the header", big + ".mid", "", "", {}, false},
  };
  for (const auto& c : cases) {
    TProjectFileData d = SampleProject();
    d.Description = c.Description;
    auto entries = SampleEntries(d);
    // entries[1] is obj0.gif, since the project is entries[0].
    if (!c.Picture.empty()) entries[1].Data = Bytes(c.Picture);
    const std::string player = WritePlayer(WritePackage(entries, true, c.MusicFile, true));
    TTempFolder scratch2;
    const std::string pkg = scratch2 / "pkg";
    std::vector<std::string> reports;
    // Captures the report lines, so the test can check that the failure is reported exactly once.
    SetReportSink([&](const std::string& line) { reports.push_back(line); });
    TProject p;
    TExtractResult r;
    {
      // The limit is held only across ExtractPackage, so the checks below run without it.
      const test::TFileSizeLimit limit(64 * 1024);
      r = ExtractPackage(player, p, true, pkg);
    }
    // The sink captures reports by reference; clearing it keeps later reports from writing into a
    // vector that has gone out of scope.
    SetReportSink({});
    EXPECT_EQ(ListFolder(pkg), c.Left) << c.Name;
    ASSERT_EQ(r.Failures.size(), 1u) << c.Name;
    EXPECT_NE(r.Failures[0].find("File too large"), std::string::npos) << r.Failures[0];
    ASSERT_EQ(reports.size(), 1u) << c.Name;
    EXPECT_NE(reports[0].find(r.Failures[0]), std::string::npos) << reports[0];
    // Every path the result claims is still a whole regular file, so nothing half-written is
    // listed.
    for (const auto& path : r.CreatedFiles) EXPECT_TRUE(IsRegularFile(path)) << c.Name << ": " << path;
    for (const auto& path : r.WrittenPaths) {
      if (!path.empty()) {
        EXPECT_TRUE(IsRegularFile(path)) << c.Name << ": " << path;
      }
    }
    EXPECT_EQ(r.ProjectLoaded, c.Loaded) << c.Name;
    EXPECT_EQ(p.Loaded, c.Loaded) << c.Name;
    // Clean-up after a failed entry still removes everything the run made, along with its folder.
    EXPECT_TRUE(RemoveExtractedFiles(r)) << c.Name;
  }
}

TEST_F(UnpackTest, AFolderThatCannotBeMadeIsAnError) {
  WriteFileBytes(scratch / "file", Bytes("x"));
  // A regular file in place of the folder, a missing parent (it is not created), and a link to
  // another folder are all refused with an exception.
  EXPECT_THROW(ExtractPackage(WriteSamplePlayer(), project, true, scratch / "file"), std::runtime_error);
  EXPECT_THROW(ExtractPackage(WriteSamplePlayer(), project, true, scratch / "missing/pkg"), std::runtime_error);
  TTempFolder outside;
  ASSERT_EQ(::symlink(outside.Path().c_str(), (scratch / "link").c_str()), 0);
  EXPECT_THROW(ExtractPackage(WriteSamplePlayer(), project, true, scratch / "link"), std::runtime_error);
  // Refusing the link also means nothing was written into its target.
  EXPECT_TRUE(ListFolder(outside.Path()).empty());
}

TEST(ProgramFilesFolder, RegistryValueOrTheProgramsFolderWithoutTheStudio) {
  struct TCase {
    std::optional<std::string> Registry;
    std::string Program;
    std::string Expected;
    bool Message;
  };
  // A present, non-empty registry value is used with a trailing backslash added once, and no
  // message is shown. Otherwise the program's folder is used with its first VeldraStudio component
  // dropped, in any case: C:\VeldraStudio\x\VeldraStudio\Lake.scr gives C:\x\VeldraStudio\. The
  // result is shown once through the sink. An empty value counts as missing.
  const TCase cases[] = {
      {"C:\\Program Files", "C:\\Program Files\\VeldraStudio\\Lake.scr", "C:\\Program Files\\", false},
      {"C:\\Program Files\\", "C:\\x\\Lake.scr", "C:\\Program Files\\", false},
      {std::nullopt, "C:\\Program Files\\VeldraStudio\\Lake.scr", "C:\\Program Files\\", true},
      {"", "C:\\Apps\\veldrastudio\\Bin\\Lake.scr", "C:\\Apps\\Bin\\", true},
      {std::nullopt, "C:\\VeldraStudio\\x\\VeldraStudio\\Lake.scr", "C:\\x\\VeldraStudio\\", true},
      {std::nullopt, "C:\\Savers\\Lake.scr", "C:\\Savers\\", true},
  };
  for (const auto& c : cases) {
    std::string shown;
    int calls = 0;
    const std::string got = ProgramFilesFolderRule(c.Registry, c.Program, [&](const std::string& m) {
      shown = m;
      ++calls;
    });
    EXPECT_EQ(got, c.Expected) << c.Program;
    EXPECT_EQ(calls, c.Message ? 1 : 0) << c.Program;
    if (c.Message) {
      EXPECT_EQ(shown, c.Expected) << c.Program;
    }
  }
  // With an empty sink the rule still answers and makes no call.
  EXPECT_EQ(ProgramFilesFolderRule(std::nullopt, "C:\\Savers\\Lake.scr", {}), "C:\\Savers\\");  // no message sink
}

TEST(ProgramFilesFolder, CommonFolderFollowsTheEnvironment) {
  {
    // The variable is set only for the scope of its block and restored afterwards.
    const test::TScopedEnv env("VELDRA_COMMON", "/opt/veldra-common");
    EXPECT_EQ(CommonFolder(), "/opt/veldra-common/");
  }
  {
    const test::TScopedEnv env("VELDRA_COMMON", "/opt/veldra-common/");
    // A value that already ends in a slash gets no second one.
    EXPECT_EQ(CommonFolder(), "/opt/veldra-common/");
  }
  // An empty value counts as unset, and the folder falls back to veldra/common/ under
  // ProgramFilesFolder.
  const test::TScopedEnv env("VELDRA_COMMON", "");
  EXPECT_EQ(CommonFolder(), ProgramFilesFolder() + "veldra/common/");
  EXPECT_EQ(CommonFolder().back(), '/');
}

}  // namespace
}  // namespace veldra
