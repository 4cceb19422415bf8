// The mixer library taken at the first open: a system without it, or with one
// that lacks a function, is a system without an audio device, and --verbose
// names what was missing.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/uReport.h"
#include "frontend/sdl/uMixerLibrary.h"
#include "frontend/sdl/uSdlSound.h"
#include "support/temp_folder.h"

namespace veldra {
namespace {

constexpr const char* kNoSuchLibrary = "libveldra-no-such-mixer.so.0";

TEST(MixerLibraryTest, AMissingLibraryOrFunctionIsNamed) {
  struct TCase {
    const char* Soname;
    const char* Named;
  };
  // SDL itself opens, but holds none of the mixer's functions.
  for (const TCase& c : {TCase{kNoSuchLibrary, kNoSuchLibrary}, TCase{"libSDL2-2.0.so.0", "Mix_AllocateChannels"}}) {
    SCOPED_TRACE(c.Soname);
    TMixerLibrary library;
    const std::optional<std::string> problem = library.Load(c.Soname);
    ASSERT_TRUE(problem.has_value());
    EXPECT_NE(problem->find(c.Named), std::string::npos) << *problem;
  }
}

TEST(MixerLibraryTest, WithoutTheLibrarySoundsAndMusicStaySilent) {
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  const char* tmp = std::getenv("TMPDIR");
  testsupport::TTempFolder dir("veldra-mixer-library-",
                               tmp && std::filesystem::is_directory(tmp) ? std::filesystem::path(tmp) : "/tmp");
  // Any file will do: the device fails before the file is read.
  const std::string piece = dir.Path() + "/piece.mid";
  std::ofstream(piece) << "MThd";
  std::vector<std::string> reports;
  std::mutex reportsLock;
  SetReportSink([&](const std::string& line) {
    std::lock_guard<std::mutex> lock(reportsLock);
    reports.push_back(line);
  });
  {
    TSdlMixer mixer(kNoSuchLibrary);
    TSdlSoundOutput sound(mixer);
    TSdlMusicDevice music(mixer, SDL_USEREVENT);
    sound.SimplePlay(piece, kSndAsync);
    std::unique_ptr<TSoundChannel> channel = sound.OpenChannel();
    ASSERT_NE(channel, nullptr);
    TWaveFormat format{1, 1, 22050, 44100, 2, 16, {}};
    const std::vector<uint8_t> samples(64, 0);
    EXPECT_THROW(channel->LoadSound(format, samples), std::runtime_error);
    channel->SetVolume(-400);
    channel->Play(/*loop=*/true);
    channel->Stop();
    EXPECT_THROW(music.Open(piece, /*notify=*/true), std::runtime_error);
    EXPECT_FALSE(music.IsOpen());
    music.Close();
  }
  SetReportSink({});
  SDL_Quit();
  // One report for the one attempt to load, naming the library.
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].find(kNoSuchLibrary), std::string::npos) << reports[0];
}

}  // namespace
}  // namespace veldra
