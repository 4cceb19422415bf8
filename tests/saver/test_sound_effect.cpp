// The sound-effect player and its schedule, against a fake sound output that
// logs every call and a manual clock: channel opening and the fall-back to
// the simple player, loading and playing, the three play modes, missing and
// broken files, and a window that closes in the middle of a tick.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "core/uRandom.h"
#include "fake_audio.h"
#include "package/uProject.h"
#include "saver/uSoundEffect.h"
#include "saver/uWaveFile.h"
#include "support/temp_folder.h"

namespace veldra {
namespace {

namespace fs = std::filesystem;

TCallLog Lines(const TCallLog& log, const std::string& prefix) {
  TCallLog out;
  for (const std::string& l : log)
    if (l.rfind(prefix, 0) == 0) out.push_back(l);
  return out;
}

// --- The player ------------------------------------------------------------

TEST(SoundEffect, OpensEightChannelsInOrderAndReleasesThemLastToFirst) {
  TFakeSoundOutput out;
  {
    TSoundEffect effect(out);
    EXPECT_EQ(effect.Backend(), TSoundBackend::DirectSound);
    EXPECT_EQ(out.Log, (TCallLog{"open 0", "open 1", "open 2", "open 3", "open 4", "open 5", "open 6", "open 7"}));
    out.Log.clear();
  }
  EXPECT_EQ(out.Log, (TCallLog{"ch0 stop", "ch1 stop", "ch2 stop", "ch3 stop", "ch4 stop", "ch5 stop", "ch6 stop",
                               "ch7 stop", "ch7 release", "ch6 release", "ch5 release", "ch4 release", "ch3 release",
                               "ch2 release", "ch1 release", "ch0 release"}));
}

// One channel that fails sends the run to the simple player: no further
// channel is tried and the ones opened before it are never used.
TEST(SoundEffect, OneFailingChannelChoosesTheSimplePlayer) {
  for (int fail : {0, 3, 7}) {
    SCOPED_TRACE(fail);
    TFakeSoundOutput out;
    out.FailChannel = fail;
    {
      TSoundEffect effect(out);
      EXPECT_EQ(effect.Backend(), TSoundBackend::SimplePlayer);
      EXPECT_EQ(out.Log.size(), static_cast<size_t>(fail) + 1);  // "open 0" .. "open <fail>"
      EXPECT_EQ(out.Log.back(), "open " + std::to_string(fail));
      effect.AddSound(0, "/no/such/file.wav");  // nothing is read with the simple player
      effect.Play(0, false);
      EXPECT_EQ(Lines(out.Log, "ch"), TCallLog{});
      out.Log.clear();
    }
    TCallLog expected = {"simple (none) 3"};
    for (int i = fail - 1; i >= 0; --i) expected.push_back("ch" + std::to_string(i) + " release");
    EXPECT_EQ(out.Log, expected);
  }
}

TEST(SoundEffect, TheSimplePlayerSoundsEntryZeroOnly) {
  TFakeSoundOutput out;
  out.FailChannel = 0;
  TSoundEffect effect(out);
  out.Log.clear();
  effect.Play(0, true);  // no file yet: nothing
  for (int i = 0; i < 3; ++i) effect.AddSound(i, "s" + std::to_string(i) + ".wav");
  effect.Play(0, true);
  effect.Play(0, false);
  effect.Play(1, true);
  effect.Play(2, false);
  effect.StopAll();
  // Async | no default = 3; with the loop flag 8 added, 11.
  EXPECT_EQ(out.Log, (TCallLog{"simple s0.wav 11", "simple s0.wav 3", "simple (none) 3"}));
}

class TSoundFiles : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = (FDir / name).string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::ssize(bytes));
    return path;
  }
  testsupport::TTempFolder FFolder{"veldra-sound-"};
  fs::path FDir = FFolder.Path();
};

using SoundEffectChannels = TSoundFiles;

TEST_F(SoundEffectChannels, LoadsTheFileIntoItsChannelAndPlaysAtMinusEightDecibels) {
  TFakeSoundOutput out;
  TSoundEffect effect(out);
  out.Log.clear();
  effect.Play(2, false);  // no file yet: nothing
  effect.AddSound(2, Write("a.wav", PcmWave(6)));
  effect.Play(2, false);
  effect.Play(2, true);
  // 6 samples of 2 bytes; 80 * 40 - 4000 = -800.
  EXPECT_EQ(out.Log, (TCallLog{"ch2 load 22050 Hz 12 bytes", "ch2 volume -800", "ch2 play once", "ch2 volume -800",
                               "ch2 play loop"}));
  EXPECT_EQ(out.Channels[2]->Format.BitsPerSample, 16);
  EXPECT_EQ(out.Channels[2]->Samples, ParseWave(PcmWave(6)).Samples);

  // 50 * 40 - 4000 = -2000; values past the range are held at its ends.
  for (auto [volume, expected] : {std::pair{50, "-2000"}, {INT32_MAX, "0"}, {INT32_MIN, "-10000"}}) {
    effect.Volume = volume;
    effect.Play(2, false);
    EXPECT_EQ(out.Log[out.Log.size() - 2], std::string("ch2 volume ") + expected);
  }
}

// The file is recorded before it is read, so a broken file still leaves the
// entry with a file; the schedule is what keeps such an entry silent.
TEST_F(SoundEffectChannels, AddSoundRaisesForAFileThatIsNotAWave) {
  TFakeSoundOutput out;
  TSoundEffect effect(out);
  out.Log.clear();
  EXPECT_THROW(effect.AddSound(1, Write("bad.wav", {'R', 'I', 'F', 'F'})), EWaveFile);
  EXPECT_THROW(effect.AddSound(1, (FDir / "missing.wav").string()), EWaveFile);
  EXPECT_THROW(effect.AddSound(8, Write("good.wav", PcmWave(2))), std::runtime_error);
  EXPECT_EQ(Lines(out.Log, "ch1 load"), TCallLog{});
  effect.Play(1, false);
  EXPECT_EQ(out.Log, (TCallLog{"ch1 volume -800", "ch1 play once"}));
}

// --- The schedule ----------------------------------------------------------

class SoundSchedule : public TSoundFiles {
 protected:
  // Entry i of the project with a valid file of i + 1 samples, so each
  // channel's load shows which file it got.
  void Entry(int i, int32_t mode, int32_t interval = 0, int32_t maxInterval = 0) {
    const std::string path = Write("s" + std::to_string(i) + ".wav", PcmWave(static_cast<uint32_t>(i) + 1));
    Project.Sounds[static_cast<size_t>(i)] = {path, mode, interval, maxInterval};
  }
  // One tick, counting the calls that follow a play.
  void Tick() {
    Schedule.TickSounds(Project, *Effect, Clock, [this] {
      ++AfterPlays;
      return true;
    });
  }
  // Ticks every stepMs until the clock has moved by totalMs; returns the
  // milliseconds since the start at which the channel's "play" lines appeared.
  std::vector<uint32_t> RunFor(int channel, uint32_t totalMs, uint32_t stepMs) {
    std::vector<uint32_t> plays;
    const uint32_t start = Clock.GetTickCount();
    const std::string prefix = "ch" + std::to_string(channel) + " play";
    for (uint32_t t = 0; t <= totalMs; t += stepMs) {
      const size_t before = Out.Log.size();
      Tick();
      if (std::any_of(Out.Log.begin() + static_cast<ptrdiff_t>(before), Out.Log.end(),
                      [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }))
        plays.push_back(Clock.GetTickCount() - start);
      Clock.Advance(stepMs);
    }
    return plays;
  }
  // A fresh player on a fresh output log, then the schedule's set-up.
  void Init() {
    Effect.reset();
    Out.Reset();
    Effect = std::make_unique<TSoundEffect>(Out);
    Schedule.InitSounds(Project, *Effect, Clock);
  }

  TFakeSoundOutput Out;
  TManualClock Clock{1000};
  TProject Project;
  std::unique_ptr<TSoundEffect> Effect;
  TSoundSchedule Schedule;
  int AfterPlays = 0;
};

TEST_F(SoundSchedule, ALoopStartsAtTheFirstTickAndOnlyOnce) {
  Entry(0, 0);
  Init();
  EXPECT_EQ(Lines(Out.Log, "ch0 play"), TCallLog{});
  EXPECT_EQ(RunFor(0, 60000, 32), (std::vector<uint32_t>{0}));
  EXPECT_EQ(Lines(Out.Log, "ch0 play"), (TCallLog{"ch0 play loop"}));
  EXPECT_EQ(AfterPlays, 1);
}

// Interval 5, MaxInterval 10: each wait is a whole 5 .. 9 seconds, timed from
// the tick of the last play; ticks every 100 ms find it within 100 ms.
TEST_F(SoundSchedule, RandomWaitsAreWholeSecondsFromTheSmallerUpToBelowTheLarger) {
  RandSeed(7);
  Entry(0, 1, 10, 5);  // the order of the two values does not matter
  Init();
  const auto plays = RunFor(0, 30 * 60 * 1000, 100);
  ASSERT_GT(plays.size(), 150u);  // half an hour of waits of at most 9.1 s
  std::set<uint32_t> seconds;
  uint32_t last = 0;
  for (uint32_t at : plays) {
    const uint32_t gap = at - last;
    EXPECT_GE(gap, 5000u);
    EXPECT_LT(gap, 10000u);
    EXPECT_EQ(gap % 1000, 0u);  // the tick that finds the wait over comes on the second
    seconds.insert(gap / 1000);
    last = at;
  }
  EXPECT_EQ(seconds, (std::set<uint32_t>{5, 6, 7, 8, 9}));
  EXPECT_EQ(Lines(Out.Log, "ch0 play loop"), TCallLog{});
}

TEST_F(SoundSchedule, FixedAndEqualWaitsPlayOnTheSecond) {
  struct TCase {
    int32_t Mode, Interval, MaxInterval;
  } cases[] = {{1, 7, 7}, {2, 7, 99}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Mode);
    Entry(0, c.Mode, c.Interval, c.MaxInterval);
    Init();
    // Elapsed seconds are truncated, so a 250 ms tick finds each wait exactly.
    EXPECT_EQ(RunFor(0, 22000, 250), (std::vector<uint32_t>{7000, 14000, 21000}));
  }
}

// With Interval 0 (or below, which counts as 0) the wait has always passed.
TEST_F(SoundSchedule, AWaitOfZeroOrLessPlaysInEveryTick) {
  Entry(0, 2, 0);
  Entry(1, 2, -3);
  Entry(2, 1, -5, -5);
  Entry(3, 1, INT32_MIN, 0);
  Init();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(RunFor(i, 200, 100).size(), 3u) << i;
}

TEST_F(SoundSchedule, AnyOtherPlayModeNeverPlays) {
  Entry(0, 3, 0);
  Entry(1, -1, 0);
  Entry(2, INT32_MAX, 0);
  Init();
  RunFor(0, 5000, 500);
  EXPECT_TRUE(Schedule.SoundStates[0].Exists);
  EXPECT_EQ(Lines(Out.Log, "ch0 load").size(), 1u);
  EXPECT_EQ(Lines(Out.Log, "ch").size(), 3u);  // the three loads, nothing more
}

TEST_F(SoundSchedule, HugeWaitsAreDrawnWithoutOverflow) {
  RandSeed(3);
  Entry(0, 1, INT32_MIN, INT32_MAX);
  Entry(1, 1, INT32_MAX, INT32_MAX - 1);
  Init();
  EXPECT_GE(Schedule.SoundStates[0].WaitSeconds, 0);
  EXPECT_LT(Schedule.SoundStates[0].WaitSeconds, INT32_MAX);
  EXPECT_EQ(Schedule.SoundStates[1].WaitSeconds, INT32_MAX - 1);
}

// Entry 1's file is missing and entry 3's is no WAV file: both stay silent,
// and entries 2 and 4 play their own files from their own channels.
TEST_F(SoundSchedule, MissingAndBrokenFilesSilenceOnlyTheirEntry) {
  Entry(0, 0);
  Project.Sounds[1] = {(FDir / "gone.wav").string(), 0, 0, 0};
  Entry(2, 0);
  Project.Sounds[3] = {Write("s3.wav", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}), 0, 0, 0};
  Entry(4, 0);
  Init();
  Tick();
  const bool exists[] = {true, false, true, false, true};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Schedule.SoundStates[static_cast<size_t>(i)].Exists, exists[i]) << i;
  // Entry i's file holds i + 1 samples of 2 bytes.
  EXPECT_EQ(Lines(Out.Log, "ch"), (TCallLog{"ch0 load 22050 Hz 2 bytes", "ch2 load 22050 Hz 6 bytes",
                                            "ch4 load 22050 Hz 10 bytes", "ch0 volume -800", "ch0 play loop",
                                            "ch2 volume -800", "ch2 play loop", "ch4 volume -800", "ch4 play loop"}));
}

// Only entries before the first empty one are used.
TEST_F(SoundSchedule, EntriesAfterAnEmptyOneAreNotUsed) {
  Entry(0, 0);
  Entry(2, 0);
  Init();
  Tick();
  EXPECT_EQ(Lines(Out.Log, "ch"), (TCallLog{"ch0 load 22050 Hz 2 bytes", "ch0 volume -800", "ch0 play loop"}));
}

TEST_F(SoundSchedule, WithTheSimplePlayerOnlyEntryZeroSoundsButEveryPlayIsFollowedUp) {
  Out.FailChannel = 3;
  Entry(0, 0);
  Entry(1, 0);
  Init();
  Tick();
  Effect->StopAll();
  EXPECT_EQ(Lines(Out.Log, "simple"), (TCallLog{"simple " + Project.Sounds[0].FileName + " 11", "simple (none) 3"}));
  EXPECT_EQ(Lines(Out.Log, "ch").size(), 0u);
  EXPECT_EQ(AfterPlays, 2);
}

// The window closes while a play's messages are handled: the project, the
// player and the schedule are released inside the callback, and the tick must
// not touch any of them again (the sanitizer would report it).
TEST_F(SoundSchedule, ATickEndsAtOnceWhenTheWindowClosedAfterAPlay) {
  Entry(0, 0);
  Entry(1, 0);
  auto project = std::make_unique<TProject>();
  project->Sounds = Project.Sounds;
  auto schedule = std::make_unique<TSoundSchedule>();
  Effect = std::make_unique<TSoundEffect>(Out);
  schedule->InitSounds(*project, *Effect, Clock);
  Out.Log.clear();
  int calls = 0;
  TSoundSchedule* raw = schedule.get();
  raw->TickSounds(*project, *Effect, Clock, [&] {
    ++calls;
    Effect.reset();
    project.reset();
    schedule.reset();
    return false;
  });
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(Lines(Out.Log, "ch0 play"), (TCallLog{"ch0 play loop"}));
  EXPECT_EQ(Lines(Out.Log, "ch1 play"), TCallLog{});
}

// A failure ends the tick; the next tick goes on from a fresh start.
TEST_F(SoundSchedule, AFailureEndsTheTickSilently) {
  Entry(0, 0);
  Entry(1, 0);
  Init();
  Out.Channels[0]->ThrowOnPlay = true;
  Tick();
  EXPECT_EQ(Lines(Out.Log, "ch1 play"), TCallLog{});
  Tick();  // entry 0 is marked played, so entry 1 is reached now
  EXPECT_EQ(Lines(Out.Log, "ch0 play"), (TCallLog{"ch0 play loop"}));
  EXPECT_EQ(Lines(Out.Log, "ch1 play"), (TCallLog{"ch1 play loop"}));
}

// The tick is read as an unsigned 32-bit value, so a start above 2^31 waits
// normally; across the counter's wrap the difference goes negative and a
// waiting entry stays silent until the counter passes its start again.
TEST_F(SoundSchedule, TicksAreUnsignedAndAWrapHoldsWaitingEntries) {
  Clock.Advance(0x80000000u - Clock.GetTickCount());
  Entry(0, 2, 1);
  Init();
  EXPECT_EQ(Schedule.SoundStates[0].StartTick, int64_t{0x80000000});
  EXPECT_EQ(RunFor(0, 2000, 500), (std::vector<uint32_t>{1000, 2000}));

  Clock.Advance(0xFFFFFC18u - Clock.GetTickCount());  // one second before the wrap
  Init();
  EXPECT_EQ(RunFor(0, 5000, 500), (std::vector<uint32_t>{}));
}

}  // namespace
}  // namespace veldra
