// The settings file under SIGKILL: a child process writes it through
// WriteSettings (what the dialog's OK calls), over and over between two sets
// of values, and is killed at a random moment, 200 times. Every key is its own
// replace of the whole file, so the file may be between the two sets, a key at
// a time; it must always be one of those whole files, never cut short or
// empty, and the temporary file a killed write leaves must never be read.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "config/uSettings.h"
#include "core/uIniText.h"
#include "support/temp_folder.h"

namespace veldra {
namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The texts WriteSettings passes through, key by key, going from one set of
// values to the other and back, from the given start (a writer starts from
// the file as the killed one before it left it).
std::set<std::string> WholeFiles(std::string text, const TSettings& a, const TSettings& b) {
  std::set<std::string> files = {text};
  for (int round = 0; round < 4; ++round) {
    const TSettings& s = round % 2 == 0 ? a : b;
    const std::pair<const char*, std::string> keys[] = {{"Speed", std::to_string(s.Speed)},
                                                        {"Stretch", s.Stretch ? "1" : "0"},
                                                        {"Proportional", s.Proportional ? "1" : "0"},
                                                        {"Sound", s.Sound ? "1" : "0"},
                                                        {"Music", s.Music ? "1" : "0"}};
    for (const auto& [key, value] : keys) files.insert(text = SetIniValue(text, kSettingsSection, key, value));
  }
  return files;
}

TEST(SettingsKill, TheFileIsAlwaysWholeAndATemporaryIsNeverRead) {
  const testsupport::TTempFolder folder("settings-kill-");
  const fs::path dir = folder.Path();
  const fs::path settings = dir / "Scene.ini";
  // Other sections and a comment, which every write must keep.
  const std::string start = "; kept\r\n[Other]\r\nName=Lake\r\n[Config]\r\nSpeed=250\r\nExtra=x\r\n";
  std::ofstream(settings, std::ios::binary) << start;
  const TSettings a{40, false, true, false, true}, b{160, true, false, true, false};
  std::string previous = start;

  std::mt19937 random(20240611);
  std::uniform_int_distribution<int> delayUs(0, 50000);
  std::set<std::string> seen;
  std::set<pid_t> killed;
  for (int run = 0; run < 200; ++run) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The moment is counted from the writer's start, not from the fork.
      ::close(ready[0]);
      const char go = 1;
      if (::write(ready[1], &go, 1) != 1) ::_exit(4);
      try {
        for (;;) {
          WriteSettings(settings.string(), a);
          WriteSettings(settings.string(), b);
        }
      } catch (...) {
        ::_exit(3);
      }
    }
    ::close(ready[1]);
    char go = 0;
    ASSERT_EQ(::read(ready[0], &go, 1), 1);
    ::close(ready[0]);
    std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the writer failed on its own, run " << run;
    killed.insert(child);

    const std::string text = ReadText(settings);
    ASSERT_FALSE(text.empty()) << "run " << run;
    ASSERT_TRUE(WholeFiles(previous, a, b).count(text)) << "run " << run << ": a file that no write makes from\n"
                                                        << previous << "\n:\n"
                                                        << text;
    seen.insert(text);
    previous = text;
    // The reader sees the file, whatever temporaries lie beside it.
    const TIniText ini(text, TQuoteRule::StripOuterPair);
    EXPECT_EQ(ReadSettings(settings.string(), true).Speed, ini.ReadInteger(kSettingsSection, "Speed", 100));
  }
  // The kills landed at many points of the writes, not only between them.
  EXPECT_GT(seen.size(), 3u);

  // What a killed write leaves is only its own temporary, named after the
  // settings file and the killed process; nothing reads it, and a later
  // write goes through whatever lies there.
  int leftovers = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name == "Scene.ini") continue;
    ++leftovers;
    const std::string prefix = "Scene.ini.tmp-";
    ASSERT_EQ(name.compare(0, prefix.size(), prefix), 0) << name;
    EXPECT_TRUE(killed.count(static_cast<pid_t>(std::stoi(name.substr(prefix.size()))))) << name;
  }
  std::printf("200 kills: %zu different whole files seen, %d temporaries left by killed writes\n", seen.size(),
              leftovers);
  WriteSettings(settings.string(), b);
  EXPECT_EQ(ReadSettings(settings.string(), true), b);
}

}  // namespace
}  // namespace veldra
