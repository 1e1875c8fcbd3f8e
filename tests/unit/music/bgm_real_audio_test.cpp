// The music rules over the real media layer: what the saver's timers make of a disc image and
// an MP3 file, heard through SDL's disk audio driver.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "disk_audio.h"
#include "music/pellisand_bgm.h"
#include "platform/sdl/audio/mixer_output.h"

namespace nubika::music {
namespace {

using namespace media::testing;

std::vector<ToneRun> Sounding(const std::vector<ToneRun>& runs) {
  std::vector<ToneRun> out;
  for (const ToneRun& r : runs) {
    if (r.hertz != 0) out.push_back(r);
  }
  return out;
}

// Runs the saver's music timers until `seconds` of sound are recorded after `start`: Timer1
// every second while enabled, Timer2 every 200 ms while polling stays on. Returns Timer2.
bool RunTimers(Pellisand_BGM& bgm, MusicTimers timers, const Recording& recording,
               std::int64_t start, double seconds) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::seconds(120);
  auto nextTimer1 = Clock::now() + std::chrono::seconds(1);
  auto nextTimer2 = Clock::now() + std::chrono::milliseconds(200);
  while (recording.Frames() < start + Seconds(seconds) && Clock::now() < deadline) {
    const auto now = Clock::now();
    if (timers.Timer1 && now >= nextTimer1) {
      bgm.KeepMp3Playing();
      nextTimer1 = now + std::chrono::seconds(1);
    }
    if (timers.Timer2 && now >= nextTimer2) {
      bgm.PollCd();
      timers.Timer2 = bgm.CdPollingOn();
      nextTimer2 = now + std::chrono::milliseconds(200);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return timers.Timer2;
}

void ExpectSilenceAfter(const Recording& recording, std::int64_t from) {
  const std::int64_t quietFrom = from + Seconds(0.3);
  ASSERT_TRUE(recording.WaitFrames(quietFrom + Seconds(1)));
  for (int tone : TonesHeard(recording.Left(quietFrom, quietFrom + Seconds(1)), {400, 800})) {
    EXPECT_EQ(tone, 0);
  }
}

class BgmRealAudio : public ::testing::Test {
 protected:
  void SetUp() override { UseDiskAudio(dir_.path() / "mix.raw"); }
  void TearDown() override { ::unsetenv("NUBIKA_CDROM"); }

  // Opens the system media with the output already running, so the recording has begun.
  void OpenMedia() {
    media_ = sdl::audio::CreateSystemMedia();
    ASSERT_GE(media_->WaveOutDeviceCount(), 1u);
  }

  ScratchFolder dir_;
  Recording recording_{dir_.path() / "mix.raw"};
  std::unique_ptr<media::MediaPort> media_;
};

TEST_F(BgmRealAudio, RepeatedTrackIsHeardOverAndOver) {
  const auto cue = WriteCdImage(dir_.path(), {{{400, 1.0}}, {{800, 1.0}}, {{1600, 3.0}}});
  ::setenv("NUBIKA_CDROM", cue.c_str(), 1);
  OpenMedia();
  Pellisand_BGM bgm(*media_, {1, 2, ""});
  const std::int64_t start = recording_.Frames();
  const MusicTimers timers = bgm.StartMusic();
  ASSERT_TRUE(timers.Timer2);
  ASSERT_TRUE(RunTimers(bgm, timers, recording_, start, 6.0));

  const std::vector<int> tones =
      TonesHeard(recording_.Left(start, start + Seconds(6.0)), {400, 800, 1600});
  const auto runs = ToneRuns(tones, 2048, 1);
  double track1 = 0, track2 = 0, longestTrack3 = 0;
  for (const ToneRun& r : runs) {
    if (r.hertz == 400) track1 += r.seconds;
    if (r.hertz == 800) track2 += r.seconds;
    if (r.hertz == 1600) longestTrack3 = std::max(longestTrack3, r.seconds);
  }
  EXPECT_EQ(track1, 0.0) << Describe(runs);
  // Track 2 lasts one second, yet sounds nearly all the time; track 3 (three seconds long)
  // is cut short by the next poll each time it begins.
  EXPECT_GT(track2, 4.0) << Describe(runs);
  EXPECT_LT(longestTrack3, 1.0) << Describe(runs);

  bgm.StopMusic(/*cdPollingRunning=*/true);
  ExpectSilenceAfter(recording_, recording_.Frames());
}

TEST_F(BgmRealAudio, WholeDiscStartsAgainAfterItsEnd) {
  const auto cue = WriteCdImage(dir_.path(), {{{400, 0.7}}, {{800, 0.7}}, {{1600, 0.7}}});
  ::setenv("NUBIKA_CDROM", cue.c_str(), 1);
  OpenMedia();
  Pellisand_BGM bgm(*media_, {1, 0, ""});
  const std::int64_t start = recording_.Frames();
  ASSERT_TRUE(RunTimers(bgm, bgm.StartMusic(), recording_, start, 4.5));

  const auto runs =
      ToneRuns(TonesHeard(recording_.Left(start, start + Seconds(4.5)), {400, 800, 1600}), 2048, 2);
  // The order of the tracks heard; a gap inside a track (a busy machine) does not count.
  std::vector<int> order;
  for (const ToneRun& r : Sounding(runs)) {
    if (order.empty() || order.back() != r.hertz) order.push_back(r.hertz);
  }
  ASSERT_GE(order.size(), 4u) << Describe(runs);
  order.resize(4);
  EXPECT_EQ(order, (std::vector<int>{400, 800, 1600, 400})) << Describe(runs);
  bgm.StopMusic(true);
  ExpectSilenceAfter(recording_, recording_.Frames());
}

TEST_F(BgmRealAudio, EmptyOrMissingDriveEndsPolling) {
  ::setenv("NUBIKA_CDROM", (dir_.path() / "no-such-drive.cue").c_str(), 1);
  OpenMedia();
  Pellisand_BGM bgm(*media_, {1, 0, ""});
  bgm.StartMusic();
  bgm.PollCd();
  EXPECT_FALSE(bgm.CdPollingOn());
}

TEST_F(BgmRealAudio, Mp3WithAQuotedPathRestartsAndStops) {
  const auto folder = dir_.path() / "my music";
  std::filesystem::create_directories(folder);
  const auto mp3 = folder / "tone \"A\" type waveaudio.mp3";
  if (!WriteMp3(mp3, {{400, 0.8}})) GTEST_SKIP() << "lame is not installed: no MP3 fixture";
  OpenMedia();
  Pellisand_BGM bgm(*media_, {2, 0, mp3.string()});
  const std::int64_t start = recording_.Frames();
  const MusicTimers timers = bgm.StartMusic();
  ASSERT_TRUE(timers.Timer1);
  EXPECT_TRUE(bgm.IsMp3Playing());
  RunTimers(bgm, timers, recording_, start, 4.5);

  const auto runs = Sounding(
      ToneRuns(TonesHeard(recording_.Left(start, start + Seconds(4.5)), {400, 800}), 2048, 2));
  ASSERT_GE(runs.size(), 2u) << Describe(runs);
  for (const ToneRun& r : runs) {
    EXPECT_EQ(r.hertz, 400) << Describe(runs);
  }
  // Every restart comes within the keep-alive second after the end.
  for (std::size_t i = 1; i < runs.size(); ++i) {
    const double gap = runs[i].startSeconds - (runs[i - 1].startSeconds + runs[i - 1].seconds);
    EXPECT_LT(gap, 1.5) << Describe(runs);
  }

  bgm.StopMusic(false);
  EXPECT_FALSE(bgm.IsMp3Playing());
  ExpectSilenceAfter(recording_, recording_.Frames());
}

TEST_F(BgmRealAudio, WavLoopsUntilTheEnd) {
  const auto wav = dir_.path() / "a b.wav";
  WriteWav(wav, {{800, 0.3}, {0, 0.3}});
  OpenMedia();
  Pellisand_BGM bgm(*media_, {2, 0, wav.string()});
  const std::int64_t start = recording_.Frames();
  EXPECT_FALSE(bgm.StartMusic().Timer1);
  ASSERT_TRUE(recording_.WaitFrames(start + Seconds(2.0)));
  const auto runs = Sounding(
      ToneRuns(TonesHeard(recording_.Left(start, start + Seconds(2.0)), {400, 800}), 2048, 2));
  EXPECT_GE(runs.size(), 3u) << Describe(runs);
  bgm.StopMusic(false);
  ExpectSilenceAfter(recording_, recording_.Frames());
}

}  // namespace
}  // namespace nubika::music
