#include "music/pellisand_bgm.h"

#include <gtest/gtest.h>

#include "recording_media.h"

namespace nubika::music {
namespace {

using testing::RecordingMedia;
using testing::Reply;
using testing::SentCommand;
using Commands = std::vector<std::string>;

// Any nonzero code means failure; the value matters only where SendMci and QueryMci must pass it
// on.
constexpr std::uint32_t kSomeError = 263;

// Source 1 is the disc. Cd(0) plays the whole disc, while Cd(3) keeps returning to track 3.
MusicSettings Cd(std::int16_t repeatTrack) {
  return {1, repeatTrack, ""};
}
// Source 2 is a file, and the ending of the path decides between MP3 commands and a looped WAV.
MusicSettings File(std::string path) {
  return {2, 0, std::move(path)};
}

// What the saver's Timer2 does: poll, then follow CdPollingOn. Returns the number of polls made
// while the timer stayed enabled, at most `ticks`.
int RunTimer2(Pellisand_BGM& bgm, bool enabled, int ticks) {
  // A poll that switches polling off is still counted, so a drive that fails at once gives 1, and
  // a timer that was never enabled gives 0.
  int polls = 0;
  for (int i = 0; i < ticks && enabled; ++i) {
    bgm.PollCd();
    ++polls;
    enabled = bgm.CdPollingOn();
  }
  return polls;
}

TEST(PellisandBgmCd, OpenSetsTrackTimeFormat) {
  RecordingMedia media;
  Pellisand_BGM bgm(media, Cd(0));
  bgm.OpenCd();
  bgm.StopCd();
  // The number beside each command is the room given for its answer; 0 means that no answer is
  // asked for.
  EXPECT_EQ(media.sent, (std::vector<SentCommand>{{"open cdaudio", 0},
                                                  {"set cdaudio time format tmsf", 0},
                                                  {"stop cdaudio", 0},
                                                  {"close cdaudio", 0}}));
}

// An empty drive, whichever of the first two questions it refuses: polling ends after one poll,
// and nothing more is sent, not even at the end of the run.
TEST(PellisandBgmCd, FailingDriveStopsPollingAfterOnePoll) {
  struct Case {
    const char* name;
    Reply currentTrack;
    Reply numberOfTracks;
    Commands pollCommands;
  };
  // In the second case the current track is answered, so the poll gets as far as the number of
  // tracks before it gives up.
  const Case cases[] = {
      {"no current track", {kSomeError, ""}, {0, "3"}, {"status cdaudio current track"}},
      {"no tracks",
       {0, "1"},
       {kSomeError, ""},
       {"status cdaudio current track", "status cdaudio number of tracks"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingMedia media;
    media.script["status cdaudio current track"] = {c.currentTrack};
    media.script["status cdaudio number of tracks"] = {c.numberOfTracks};
    Pellisand_BGM bgm(media, Cd(0));
    const MusicTimers timers = bgm.StartMusic();
    EXPECT_TRUE(timers.Timer2);
    EXPECT_FALSE(timers.Timer1);
    EXPECT_EQ(RunTimer2(bgm, timers.Timer2, 10), 1);
    EXPECT_FALSE(bgm.CdPollingOn());
    // The timer has ended by now, hence false; with true, stop and close would be sent as well.
    bgm.StopMusic(/*cdPollingRunning=*/false);

    Commands expected = {"open cdaudio", "set cdaudio time format tmsf"};
    expected.insert(expected.end(), c.pollCommands.begin(), c.pollCommands.end());
    EXPECT_EQ(media.Commands(), expected);
  }
}

TEST(PellisandBgmCd, WholeDiscPlaysAtFirstPollAndAgainWhenStopped) {
  RecordingMedia media;
  media.script["status cdaudio current track"] = {{0, "1"}};
  media.script["status cdaudio number of tracks"] = {{0, "3"}};
  // One mode per poll: stopped, playing, stopped. The other two questions have a single reply that
  // serves all three polls.
  media.script["status cdaudio mode"] = {{0, "stopped"}, {0, "playing"}, {0, "stopped"}};
  Pellisand_BGM bgm(media, Cd(0));
  EXPECT_EQ(RunTimer2(bgm, true, 3), 3);
  EXPECT_TRUE(bgm.CdPollingOn());

  const std::vector<SentCommand> poll = {{"status cdaudio current track", 512},
                                         {"status cdaudio number of tracks", 512},
                                         {"status cdaudio mode", 255}};
  std::vector<SentCommand> expected;
  for (int i = 0; i < 3; ++i) {
    expected.insert(expected.end(), poll.begin(), poll.end());
    // The middle poll finds the disc playing and sends no play, so the polls send 4, 3 and 4
    // commands.
    if (i != 1) expected.push_back({"play cdaudio", 512});
  }
  EXPECT_EQ(media.sent, expected);
}

TEST(PellisandBgmCd, RepeatTrackJumpsBackToItsStart) {
  struct Case {
    const char* name;
    const char* currentTrack;
    const char* mode;
    bool jumps;
  };
  // Track 3 of 5 is to be repeated. Being on track 4 forces a jump even while playing, and on
  // track 3 only a stopped disc does. The last case shows that an answer merely beginning with
  // "playing" counts as playing.
  const Case cases[] = {
      {"the next track has begun", "4", "playing", true},
      {"the disc has stopped on the track", "3", "stopped", true},
      {"the track is playing", "3", "playing", false},
      {"a mode answer longer than its word", "3", "playing and more", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingMedia media;
    media.script["status cdaudio current track"] = {{0, c.currentTrack}};
    media.script["status cdaudio number of tracks"] = {{0, "5"}};
    media.script["status cdaudio mode"] = {{0, c.mode}};
    media.script["status cdaudio position track 3"] = {{0, "03:00:00:00"}};
    Pellisand_BGM bgm(media, Cd(3));
    bgm.PollCd();
    EXPECT_TRUE(bgm.CdPollingOn());
    Commands expected = {"status cdaudio current track", "status cdaudio number of tracks",
                         "status cdaudio mode"};
    if (c.jumps) {
      // The position is asked for first, and its answer goes unchanged into the play command.
      expected.push_back("status cdaudio position track 3");
      expected.push_back("play cdaudio from 03:00:00:00");
    }
    EXPECT_EQ(media.Commands(), expected);
  }
}

TEST(PellisandBgmCd, EndStopsTheDiscOnlyWhilePollingRuns) {
  for (const bool running : {true, false}) {
    RecordingMedia media;
    Pellisand_BGM bgm(media, Cd(0));
    bgm.StopMusic(running);
    // Without polling even the close is left out.
    const Commands expected = running ? Commands{"stop cdaudio", "close cdaudio"} : Commands{};
    EXPECT_EQ(media.Commands(), expected);
  }
}

TEST(PellisandBgmMp3, OpenQuotesThePathAndPlaysOnlyWhenOpened) {
  struct Case {
    const char* path;
    const char* open;
    std::uint32_t openResult;
  };
  // Quotes inside the path are doubled, so "b" becomes ""b"" within the quoted name. Otherwise the
  // name would end early and its " type waveaudio" part would be read as the device type.
  const Case cases[] = {
      {"/home/u/My Music/song.mp3",
       "open \"/home/u/My Music/song.mp3\" type MPEGVideo Alias MP3Play", 0},
      {"/m/a \"b\" type waveaudio.mp3",
       "open \"/m/a \"\"b\"\" type waveaudio.mp3\" type MPEGVideo Alias MP3Play", 0},
      {"/m/missing.mp3", "open \"/m/missing.mp3\" type MPEGVideo Alias MP3Play", kSomeError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    RecordingMedia media;
    media.script[c.open] = {{c.openResult, ""}};
    Pellisand_BGM bgm(media, File(c.path));
    const MusicTimers timers = bgm.StartMusic();
    // Timer1 is wanted even when the open failed; only the play command depends on the open
    // result.
    EXPECT_TRUE(timers.Timer1);
    EXPECT_FALSE(timers.Timer2);
    Commands expected = {c.open};
    if (c.openResult == 0) expected.push_back("play MP3Play");
    EXPECT_EQ(media.Commands(), expected);
    EXPECT_EQ(media.sent.front().answerLength, 0u);
  }
}

TEST(PellisandBgmMp3, KeepPlayingRestartsFromZeroOnlyWhenNotPlaying) {
  RecordingMedia media;
  // Three calls, three replies: "playing" leads to nothing more, "stopped" to a stop and a play
  // from 0, and a failed query is treated like "stopped".
  media.script["status MP3Play mode"] = {{0, "playing"}, {0, "stopped"}, {kSomeError, ""}};
  Pellisand_BGM bgm(media, File("/m/a.mp3"));
  bgm.KeepMp3Playing();
  bgm.KeepMp3Playing();
  bgm.KeepMp3Playing();
  EXPECT_EQ(media.sent, (std::vector<SentCommand>{{"status MP3Play mode", 30},
                                                  {"status MP3Play mode", 30},
                                                  {"stop MP3Play", 0},
                                                  {"play MP3Play from 0", 0},
                                                  {"status MP3Play mode", 30},
                                                  {"stop MP3Play", 0},
                                                  {"play MP3Play from 0", 0}}));
}

TEST(PellisandBgmMp3, EndStopsAndClosesTheAlias) {
  RecordingMedia media;
  // The mixed-case ending is still taken as MP3. Nothing was started here, yet stop and close are
  // sent, and the false argument, which concerns disc polling, does not hold them back.
  Pellisand_BGM bgm(media, File("/m/a.Mp3"));
  bgm.StopMusic(false);
  EXPECT_EQ(media.Commands(), (Commands{"stop MP3Play", "close MP3Play"}));
}

TEST(PellisandBgmWav, LoopsInTheBackgroundOnlyWithAnOutput) {
  using Call = RecordingMedia::SoundCall;
  for (const std::uint32_t devices : {0u, 2u}) {
    RecordingMedia media;
    media.deviceCount = devices;
    Pellisand_BGM bgm(media, File("/m/tune.WAV"));
    EXPECT_FALSE(bgm.StartMusic().Timer1);
    bgm.StopMusic(false);
    std::vector<Call> expected;
    if (devices > 0) expected.push_back({"/m/tune.WAV", 9});
    // The stopping call, with no file name, is made even when there was no output and nothing was
    // started.
    expected.push_back({std::nullopt, 0});
    EXPECT_EQ(media.sounds, expected);
    EXPECT_TRUE(media.sent.empty());
  }
}

TEST(PellisandBgm, SourceChoice) {
  struct Case {
    MusicSettings settings;
    bool timer1, timer2;
    std::size_t commands, sounds;
  };
  // Sources 0 and 3 do nothing, even with an MP3 path, and neither does an unknown ending. The
  // bare name "mp3" counts as MP3, so no dot is needed. The two commands are open and play for an
  // MP3, open and set time format for the disc; a WAV makes one sound call and sends no command.
  const Case cases[] = {
      {{0, 0, "/m/a.mp3"}, false, false, 0, 0}, {{3, 0, "/m/a.mp3"}, false, false, 0, 0},
      {{2, 0, "/m/a.ogg"}, false, false, 0, 0}, {{2, 0, "mp3"}, true, false, 2, 0},
      {{2, 0, "/m/a.mP3"}, true, false, 2, 0},  {{2, 0, "/m/a.wav"}, false, false, 0, 1},
      {{1, 0, ""}, false, true, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings.MusicFile + " source " + std::to_string(c.settings.MusicSource));
    RecordingMedia media;
    Pellisand_BGM bgm(media, c.settings);
    const MusicTimers timers = bgm.StartMusic();
    EXPECT_EQ(timers.Timer1, c.timer1);
    EXPECT_EQ(timers.Timer2, c.timer2);
    EXPECT_EQ(media.sent.size(), c.commands);
    EXPECT_EQ(media.sounds.size(), c.sounds);
  }
}

TEST(PellisandBgm, SendMciAnswersAndErrorTexts) {
  RecordingMedia media;
  media.script["status cdaudio mode"] = {{0, "playing"}};
  media.script["bad one"] = {{kSomeError, ""}};
  media.script["bad two"] = {{300, ""}};
  media.errorTexts[kSomeError] = "開かれていません";
  Pellisand_BGM bgm(media, Cd(0));

  // Starts with old text to show that SendMci replaces it even when it refuses the command.
  std::string answer = "old";
  // An empty command is turned down with -1 before it reaches the media, so nothing is recorded as
  // sent.
  EXPECT_EQ(bgm.SendMci("", answer), -1);
  EXPECT_EQ(answer, "コマンド文字列が指定されていません");
  EXPECT_TRUE(media.sent.empty());

  EXPECT_EQ(bgm.SendMci("status cdaudio mode", answer), 0);
  EXPECT_EQ(answer, "playing");
  EXPECT_EQ(bgm.SendMci("bad one", answer), 263);
  EXPECT_EQ(answer, "開かれていません");
  // Code 300 has no text in `errorTexts`, so the fixed fallback message is given, while the code
  // itself is still returned.
  EXPECT_EQ(bgm.SendMci("bad two", answer), 300);
  EXPECT_EQ(answer, "Error (文字列が取れません)");

  // QueryMci has only its return value, so a failure comes back inside the text, as the code and
  // not the message.
  EXPECT_EQ(bgm.QueryMci("status cdaudio mode"), "playing");
  EXPECT_EQ(bgm.QueryMci("bad one"), "Error:263");

  // Forgets the commands sent above, so that the comparison sees only those from PlayMci.
  media.sent.clear();
  // An empty start or end leaves out its "from" or "to" part; the four calls cover each
  // combination.
  bgm.PlayMci("cdaudio", "", "");
  bgm.PlayMci("cdaudio", "02:00:00:00", "");
  bgm.PlayMci("cdaudio", "", "03:00:00:00");
  bgm.PlayMci("cdaudio", "1", "2");
  EXPECT_EQ(media.Commands(),
            (Commands{"play cdaudio", "play cdaudio from 02:00:00:00",
                      "play cdaudio to 03:00:00:00", "play cdaudio from 1 to 2"}));
}

}  // namespace
}  // namespace nubika::music
