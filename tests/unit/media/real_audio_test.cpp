// The media interpreter over real audio: SDL_mixer writing through SDL's disk driver, and
// libcdio reading a .cue/.bin image; what sounds is read back from the written samples.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <thread>

#include "disk_audio.h"
#include "platform/media/media_errors.h"
#include "platform/sdl/audio/mixer_output.h"

namespace nubika::media {
namespace {

using namespace testing;

// Folds the result code and the answer into one string, so a failed command can never match an
// expected answer: code 5 gives "error 5". The buffer is read only when the result is 0, since
// nothing here fills it beforehand.
std::string Ask(MediaPort& media, std::string_view command) {
  char answer[128];
  const std::uint32_t result = media.SendString(command, answer);
  return result == 0 ? std::string(answer) : "error " + std::to_string(result);
}

// Drops the silent stretches (0 Hz) and keeps the other runs in order with their lengths, so tests
// can count and compare the tones alone.
std::vector<ToneRun> Sounding(const std::vector<ToneRun>& runs) {
  std::vector<ToneRun> out;
  for (const ToneRun& r : runs) {
    if (r.hertz != 0) out.push_back(r);
  }
  return out;
}

// Waits until `media` answers `expected` to `command`, polling as a timer would.
bool WaitForAnswer(MediaPort& media, std::string_view command, std::string_view expected) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  // The command is sent at least once before the deadline is looked at. An "error N" answer counts
  // as not yet, so a lasting error shows up as false after two minutes.
  while (Ask(media, command) != expected) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// `from` is a frame position in the recording. An ASSERT that fails in here leaves only this
// helper, and the calling test goes on.
void ExpectSilenceAfter(const Recording& recording, std::int64_t from) {
  // Allow for the pass that was being mixed when the stop came.
  const std::int64_t quietFrom = from + Seconds(0.3);
  ASSERT_TRUE(recording.WaitFrames(quietFrom + Seconds(1)));
  for (int tone : TonesHeard(recording.Left(quietFrom, quietFrom + Seconds(1)), {400, 1000})) {
    EXPECT_EQ(tone, 0);
  }
}

TEST(RealAudio, SoundLoopsUntilStopped) {
  ScratchFolder dir;
  UseDiskAudio(dir.path() / "mix.raw");
  const auto wav = dir.path() / "loop.wav";
  // The silent half keeps the passes apart; without it the looped tone would be heard as one long
  // run.
  WriteWav(wav, {{1000, 0.3}, {0, 0.3}});
  auto media = sdl::audio::CreateSystemMedia();
  // The count is 0 when no output can be opened, as NoAudioOutput checks, and then there would be
  // nothing to record.
  ASSERT_GE(media->WaveOutDeviceCount(), 1u);

  Recording recording(dir.path() / "mix.raw");
  // Frames may already have been written before the sound starts, so all later positions are taken
  // relative to this one.
  const std::int64_t start = recording.Frames();
  ASSERT_TRUE(media->PlaySound(wav.c_str(), kSoundAsync | kSoundLoop));
  // 2.7 s holds four and a half passes of 0.6 s, with tones starting at 0, 0.6, 1.2, 1.8 and 2.4
  // s. Asking for four runs leaves room for a late start.
  ASSERT_TRUE(recording.WaitFrames(start + Seconds(2.7)));
  const auto runs =
      Sounding(ToneRuns(TonesHeard(recording.Left(start, start + Seconds(2.7)), {400, 1000})));
  // Played once it would sound for 0.3 s; looping, it comes back every 0.6 s.
  ASSERT_GE(runs.size(), 4u) << Describe(runs);
  for (const ToneRun& r : runs) {
    EXPECT_EQ(r.hertz, 1000) << Describe(runs);
    // Accepts 0.18 to 0.42 s, too short for two passes that have run together.
    EXPECT_NEAR(r.seconds, 0.3, 0.12) << Describe(runs);
  }

  // A null name stops the sound. The frame count is read after the call returns, so the silence is
  // measured from the stop.
  ASSERT_TRUE(media->PlaySound(nullptr, 0));
  ExpectSilenceAfter(recording, recording.Frames());
}

TEST(RealAudio, DiscImagePlaysFromATrackToTheEnd) {
  ScratchFolder dir;
  UseDiskAudio(dir.path() / "mix.raw");
  // Each track has a tone of its own, so the frequency heard tells which track was playing.
  const auto cue = WriteCdImage(dir.path(), {{{400, 1.5}}, {{800, 1.5}}, {{1600, 1.5}}});
  ::setenv("NUBIKA_CDROM", cue.c_str(), 1);
  auto media = sdl::audio::CreateSystemMedia();
  ASSERT_EQ(media->SendString("open cdaudio", {}), 0u);
  // In tmsf a position reads track:minute:second:frame, so track 2 starts at "02:00:00:00", and
  // that answer can be put straight into the play command below.
  ASSERT_EQ(media->SendString("set cdaudio time format tmsf", {}), 0u);
  EXPECT_EQ(Ask(*media, "status cdaudio number of tracks"), "3");
  EXPECT_EQ(Ask(*media, "status cdaudio mode"), "stopped");
  const std::string track2 = Ask(*media, "status cdaudio position track 2");
  EXPECT_EQ(track2, "02:00:00:00");

  ASSERT_GE(media->WaveOutDeviceCount(), 1u);
  Recording recording(dir.path() / "mix.raw");
  const std::int64_t start = recording.Frames();
  // With no "to" part, play runs on past the end of track 2 to the end of the disc.
  ASSERT_EQ(media->SendString("play cdaudio from " + track2, {}), 0u);
  EXPECT_EQ(Ask(*media, "status cdaudio mode"), "playing");
  // Waiting for track 3 first shows that playback crossed the track boundary before it stopped.
  EXPECT_TRUE(WaitForAnswer(*media, "status cdaudio current track", "3"));
  EXPECT_TRUE(WaitForAnswer(*media, "status cdaudio mode", "stopped"));
  const std::int64_t end = recording.Frames();
  const auto runs = Sounding(ToneRuns(TonesHeard(recording.Left(start, end), {400, 800, 1600})));
  // Tracks 2 and 3 in that order, each for its length; a gap inside a track (a busy machine)
  // does not count.
  std::vector<int> order;
  std::map<int, double> heard;
  for (const ToneRun& r : runs) {
    // If 800 Hz is heard for 1.0 s, breaks off, then sounds for 0.5 s more, `order` still holds
    // 800 once while `heard[800]` adds up to 1.5.
    if (order.empty() || order.back() != r.hertz) order.push_back(r.hertz);
    heard[r.hertz] += r.seconds;
  }
  EXPECT_EQ(order, (std::vector<int>{800, 1600})) << Describe(runs);
  EXPECT_NEAR(heard[800], 1.5, 0.2) << Describe(runs);
  EXPECT_NEAR(heard[1600], 1.5, 0.2) << Describe(runs);
  // After the disc has run out, the current track stays at the last one and does not go back to 1.
  EXPECT_EQ(Ask(*media, "status cdaudio current track"), "3");
  EXPECT_EQ(media->SendString("close cdaudio", {}), 0u);
  ::unsetenv("NUBIKA_CDROM");
}

TEST(RealAudio, DataDiscAndMissingDriveAnswerErrors) {
  ScratchFolder dir;
  UseDiskAudio(dir.path() / "mix.raw");
  // The flag `true` makes the only track a data track.
  const auto cue = WriteCdImage(dir.path(), {{{0, 5}, true}});
  ::setenv("NUBIKA_CDROM", cue.c_str(), 1);
  {
    // The block destroys this media before the variable names another image, so the second half
    // begins with a fresh one.
    auto media = sdl::audio::CreateSystemMedia();
    ASSERT_EQ(media->SendString("open cdaudio", {}), 0u);
    // Opening a data disc succeeds; the error comes only when a track is asked for or played.
    EXPECT_EQ(Ask(*media, "status cdaudio current track"),
              "error " + std::to_string(kMediaNotAudioDisc));
    EXPECT_EQ(media->SendString("play cdaudio", {}), kMediaNotAudioDisc);
  }
  ::setenv("NUBIKA_CDROM", (dir.path() / "gone.cue").c_str(), 1);
  {
    auto media = sdl::audio::CreateSystemMedia();
    EXPECT_EQ(media->SendString("open cdaudio", {}), kMediaNoDrive);
    // The failed open left no device behind, so the error is now an unknown device and no longer a
    // missing drive.
    EXPECT_EQ(media->SendString("status cdaudio current track", {}), kMediaUnknownDevice);
  }
  ::unsetenv("NUBIKA_CDROM");
}

TEST(RealAudio, MusicFileEndsAndStartsAgain) {
  ScratchFolder dir;
  UseDiskAudio(dir.path() / "mix.raw");
  const auto mp3 = dir.path() / "tone.mp3";
  if (!WriteMp3(mp3, {{400, 0.8}})) GTEST_SKIP() << "lame is not installed: no MP3 fixture";
  auto media = sdl::audio::CreateSystemMedia();
  ASSERT_EQ(media->SendString("open \"" + mp3.string() + "\" type MPEGVideo Alias tone", {}), 0u);
  // The length is in milliseconds, and the margin allows for the padding MP3 encoding adds. An
  // "error N" answer would make stoi throw, which also fails the test.
  EXPECT_NEAR(std::stoi(Ask(*media, "status tone length")), 800, 100);
  ASSERT_GE(media->WaveOutDeviceCount(), 1u);
  Recording recording(dir.path() / "mix.raw");
  const std::int64_t start = recording.Frames();
  ASSERT_EQ(media->SendString("play tone", {}), 0u);
  EXPECT_EQ(Ask(*media, "status tone mode"), "playing");
  ASSERT_TRUE(WaitForAnswer(*media, "status tone mode", "stopped"));
  // After the end the position stays near the length, so the second play names its start with
  // "from 0".
  EXPECT_NEAR(std::stoi(Ask(*media, "status tone position")), 800, 100);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // a gap to tell the plays apart
  ASSERT_EQ(media->SendString("play tone from 0", {}), 0u);
  ASSERT_TRUE(WaitForAnswer(*media, "status tone mode", "stopped"));
  const auto runs = Sounding(
      ToneRuns(TonesHeard(recording.Left(start, recording.Frames()), {400, 1000}), 2048, 2));
  ASSERT_EQ(runs.size(), 2u) << Describe(runs);
  for (const ToneRun& r : runs) {
    EXPECT_EQ(r.hertz, 400);
    EXPECT_NEAR(r.seconds, 0.8, 0.15) << Describe(runs);
  }
}

TEST(RealAudio, NoAudioOutput) {
  ScratchFolder dir;
  ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  const auto wav = dir.path() / "a.wav";
  WriteWav(wav, {{1000, 0.2}});
  const auto cue = WriteCdImage(dir.path(), {{{400, 1}}});
  ::setenv("NUBIKA_CDROM", cue.c_str(), 1);
  auto media = sdl::audio::CreateSystemMedia();
  EXPECT_EQ(media->WaveOutDeviceCount(), 0u);
  EXPECT_FALSE(media->PlaySound(wav.c_str(), kSoundAsync | kSoundLoop));
  // A file is refused as soon as it is opened without an output, while the disc below opens and is
  // refused only at play.
  EXPECT_EQ(media->SendString("open \"" + wav.string() + "\" type MPEGVideo alias a", {}),
            kMediaNoOutput);
  ASSERT_EQ(media->SendString("open cdaudio", {}), 0u);
  EXPECT_EQ(media->SendString("play cdaudio", {}), kMediaNoOutput);
  // The refused play must not leave the disc reported as playing.
  EXPECT_EQ(Ask(*media, "status cdaudio mode"), "stopped");
  ::unsetenv("NUBIKA_CDROM");
}

}  // namespace
}  // namespace nubika::media
