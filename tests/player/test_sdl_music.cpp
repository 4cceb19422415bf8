// The Linux music device with SDL's dummy audio driver, which plays in real
// time: a MIDI piece's end is noticed at the end of its own track, not when
// the synthesiser's last notes have died away seconds later.
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "frontend/sdl/uSdlSound.h"
#include "platform/uFileSys.h"
#include "support/temp_folder.h"
#include "uAudioWriter.h"

// SDL keeps a few small allocations of its own past SDL_Quit; they are
// its, not the device's, and the leak checker is told so.
extern "C" const char* __lsan_default_suppressions() { return "leak:libSDL2-2.0.so\n"; }

namespace veldra {
namespace {

using Clock = std::chrono::steady_clock;

// Waits for the device's notice event; the seconds it took, or nothing.
std::optional<double> SecondsToNotice(uint32_t eventType, Clock::time_point since, double limit) {
  while (std::chrono::duration<double>(Clock::now() - since).count() < limit) {
    SDL_Event e;
    while (SDL_PollEvent(&e))
      if (e.type == eventType) return std::chrono::duration<double>(Clock::now() - since).count();
    SDL_Delay(5);
  }
  return std::nullopt;
}

TEST(SdlMusicTest, AMidiPieceEndsWhereItsTrackEnds) {
  if (!FileExists("/usr/share/sounds/sf2/TimGM6mb.sf2")) GTEST_SKIP() << "no General MIDI sound font";
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS | SDL_INIT_TIMER), 0) << SDL_GetError();
  const uint32_t noticeEvent = SDL_RegisterEvents(1);
  // Run in one process after the player's tests, TMPDIR may name a folder they removed.
  const char* tmp = std::getenv("TMPDIR");
  testsupport::TTempFolder dir("veldra-sdl-music-",
                               tmp && std::filesystem::is_directory(tmp) ? std::filesystem::path(tmp) : "/tmp");

  // 2.5 s at 120 beats a minute: five quarters, a long piano note at the end
  // whose release rings on after the track has ended.
  TMidiPiece piece;
  piece.Programs = {{0, 0}};
  for (uint32_t q = 0; q < 5; ++q) piece.Notes.push_back({q * 480, 480, static_cast<uint8_t>(60 + q), 110, 0});
  const std::string path = dir.Path() + "/piece.mid";
  const std::vector<uint8_t> bytes = EncodeMidi(piece);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());

  {
    TSdlMixer mixer;
    TSdlMusicDevice music(mixer, noticeEvent);
    music.Open(path, /*notify=*/true);
    for (int lap = 0; lap < 2; ++lap) {
      SCOPED_TRACE(lap);
      // The open's own notice says the decoder is ready (the first one reads the sound font).
      ASSERT_TRUE(SecondsToNotice(noticeEvent, Clock::now(), 30.0).has_value());
      const auto started = Clock::now();
      music.Play(/*notify=*/true);
      const auto seconds = SecondsToNotice(noticeEvent, started, 10.0);
      ASSERT_TRUE(seconds.has_value());
      EXPECT_GT(*seconds, 2.4);
      EXPECT_LT(*seconds, 2.8);
      EXPECT_EQ(music.Length(), 2500);
      EXPECT_GE(music.Position(), music.Length());
      // The loop as the music player makes it: closed and opened afresh.
      music.Close();
      music.Open(path, /*notify=*/true);
    }
  }
  SDL_Quit();
}

}  // namespace
}  // namespace veldra
