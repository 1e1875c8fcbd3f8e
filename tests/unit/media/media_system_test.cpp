/*
 * Drives MediaSystem through its text commands and checks the answers, the error codes and the
 * sound that reaches a fake output. Fixture wires the fake output and a factory for fake drives
 * into the system; Send gives the error code of a command, Ask its answer. For CD tests, Hear
 * takes the place of the audio thread and turns sample values back into sector numbers, so a test
 * can state exactly which sectors were played. File tests end a song by clearing the playing
 * stream of the fake output.
 */
#include "platform/media/media_system.h"

#include <gtest/gtest.h>

#include <cstring>

#include "fake_audio.h"
#include "platform/media/command_words.h"
#include "platform/media/media_errors.h"

namespace nubika::media {
namespace {

using testing::FakeDrive;
using testing::FakeOutput;

// Three audio tracks of four seconds each.
CdToc AudioDisc() {
  // Each entry is a track number, its first sector and whether it is audio; 900 is the end of the
  // disc. Tracks are 300 sectors long, and 300 / 75 is four seconds.
  return {{{1, 0, true}, {2, 300, true}, {3, 600, true}}, 900};
}

struct Fixture {
  explicit Fixture(std::optional<CdToc> toc, bool drive = true,
                   std::int32_t unreadableFrom = 1 << 30)
      : media(output, [this, toc, drive, unreadableFrom]() -> Result<std::unique_ptr<CdDrive>> {
          if (!drive) return Error{ErrorCode::NotFound, "no drive"};
          auto fake = std::make_unique<FakeDrive>(toc, unreadableFrom);
          // Ownership moves to the system on the next line, so this pointer is good only while the
          // device keeps its drive. The captured flag of the same name hides the member, hence the
          // explicit this.
          this->drive = fake.get();
          return std::unique_ptr<CdDrive>(std::move(fake));
        }) {}

  std::uint32_t Send(const std::string& command) {
    std::string ignored;
    return media.Execute(command, ignored);
  }
  // Folds result and answer into one string, so a failure shows up as "error 262" in a plain
  // comparison.
  std::string Ask(const std::string& command) {
    std::string answer;
    const std::uint32_t result = media.Execute(command, answer);
    return result == 0 ? answer : "error " + std::to_string(result);
  }

  // Plays the audio thread for `frames` frames of sound, waiting out gaps while the reader
  // catches up; returns the sectors heard, in order.
  std::vector<std::int32_t> Hear(std::size_t frames) {
    std::vector<std::int32_t> sectors;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (frames > 0 && std::chrono::steady_clock::now() < deadline) {
      // Pulls at most 147 frames, a quarter of a CD sector, and never more than are still wanted,
      // so the countdown below cannot pass zero.
      const std::vector<std::int16_t> mix = output.Pull(std::min<std::size_t>(frames, 147));
      for (std::size_t i = 0; i < mix.size(); i += 2) {
        // Silence does not count towards the frames wanted. It cannot be mistaken for sector 0,
        // because the fake drive fills that sector with the value 1.
        if (mix[i] == 0) continue;
        --frames;
        // Subtracting 1 undoes the offset of the fake drive. Repeats of the same sector collapse
        // into one entry, while a jump back would add a new one. Samples have 16 bits, so this
        // works up to sector 32766.
        if (sectors.empty() || sectors.back() != mix[i] - 1) sectors.push_back(mix[i] - 1);
      }
      // A gap at the start of the pull means the reader is behind, and the pause gives its thread
      // time to run.
      if (mix.front() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return sectors;
  }
  // Hears until the device says it has stopped.
  std::vector<std::int32_t> HearToEnd() {
    std::vector<std::int32_t> all;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (Ask("status cdaudio mode") == "playing" && std::chrono::steady_clock::now() < deadline) {
      // Goes one sector at a time so that the mode is asked again in between. The sound left must
      // be whole sectors, or the last call would wait out its 30 seconds for frames that never
      // come.
      for (std::int32_t s : Hear(kCdFramesPerSector)) {
        // One sector may be split over two calls of Hear, so repeats are dropped here too.
        if (all.empty() || all.back() != s) all.push_back(s);
      }
    }
    return all;
  }

  // Declared before the system, which uses it by reference: members are destroyed in reverse
  // order, so the output outlives the system.
  FakeOutput output;
  FakeDrive* drive = nullptr;  // the drive the cdaudio device opened
  MediaSystem media;
};

// The end is not included: Range(375, 385) is ten sectors, the last being 384.
std::vector<std::int32_t> Range(std::int32_t from, std::int32_t to) {
  std::vector<std::int32_t> out;
  for (std::int32_t s = from; s < to; ++s)
    out.push_back(s);
  return out;
}

TEST(CommandWords, SplitsBlanksAndQuotes) {
  struct Case {
    const char* command;
    std::uint32_t error;
    std::vector<std::string> words;
  };
  // Inside quotes a doubled quote stands for one quote character. A quote that is never closed, or
  // that touches a bare word, spoils the whole command, while an empty command is no error and has
  // no words.
  const Case cases[] = {
      {"  play\tcdaudio  from 1 ", 0, {"play", "cdaudio", "from", "1"}},
      {"open \"/a b/c.mp3\" type x", 0, {"open", "/a b/c.mp3", "type", "x"}},
      {"open \"say \"\"hi\"\".mp3\"", 0, {"open", "say \"hi\".mp3"}},
      {"open \"\"", 0, {"open", ""}},
      {"open \"/a b", kMediaBadQuote, {}},
      {"open \"/a\"b\" alias x", kMediaBadQuote, {}},
      {"open /a\"b", kMediaBadQuote, {}},
      {"", 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    std::vector<CommandWord> words;
    EXPECT_EQ(SplitCommand(c.command, words), c.error);
    if (c.error != 0) continue;
    std::vector<std::string> texts;
    for (const CommandWord& w : words)
      texts.push_back(w.text);
    EXPECT_EQ(texts, c.words);
  }
  std::vector<CommandWord> words;
  // The length is given because the text holds a null character, at which a plain C string would
  // end. Such a command must be refused.
  EXPECT_NE(SplitCommand(std::string_view("stop a\0b", 8), words), 0u);
}

// QuoteCommandName and SplitCommand must be inverses, also for names that contain quotes, only
// blanks, or text that looks like further keywords.
TEST(CommandWords, AQuotedNameComesBackWhole) {
  for (const std::string name : {"/plain.mp3", "/with blank/a b.mp3", "/q\"uo\"te.mp3", "\"",
                                 "x\" type cdaudio alias y", "   ", "日本語 の 曲.mp3"}) {
    SCOPED_TRACE(name);
    std::vector<CommandWord> words;
    ASSERT_EQ(SplitCommand("open " + QuoteCommandName(name) + " alias a", words), 0u);
    // Exactly open, the name, alias and a: more words would mean that part of the name had leaked
    // into the command.
    ASSERT_EQ(words.size(), 4u);
    EXPECT_EQ(words[1].text, name);
    EXPECT_TRUE(words[1].quoted);
  }
}

TEST(MediaSystem, ErrorAnswers) {
  Fixture f(AudioDisc());
  f.output.existingFiles = {"/m/a.mp3"};
  struct Case {
    const char* command;
    std::uint32_t error;
  };
  // The cases share one fixture and run in order. Commands to cdaudio fail as an unknown device
  // before its open and again after its close. 00:61:00 is malformed, as seconds end at 59, while
  // 99:00:00 is well formed but lies beyond the disc.
  const Case cases[] = {
      {"", kMediaUnrecognizedCommand},
      {"fly cdaudio", kMediaUnrecognizedCommand},
      {"\"play\" cdaudio", kMediaUnrecognizedCommand},
      {"status", kMediaMissingParameter},
      {"status MP3Play mode", kMediaUnknownDevice},
      {"play cdaudio", kMediaUnknownDevice},
      {"open \"/m/missing.mp3\" type MPEGVideo alias m", kMediaCannotOpenFile},
      {"open \"/m/a.mp3\" type sequencer", kMediaUnknownDevice},
      {"open \"/m/a.mp3\" type", kMediaMissingParameter},
      {"open \"/m/a.mp3\" flavour mp3", kMediaUnrecognizedKeyword},
      {"open \"/m/a.mp3 alias m", kMediaBadQuote},
      {"open cdaudio", kMediaOk},
      {"open CDAudio", kMediaAlreadyOpen},
      {"status cdaudio colour", kMediaUnrecognizedKeyword},
      {"status cdaudio \"mode\"", kMediaUnrecognizedKeyword},
      {"set cdaudio time format smpte", kMediaUnsupportedFormat},
      {"play cdaudio from", kMediaMissingParameter},
      {"play cdaudio from 1 from 2", kMediaUnrecognizedKeyword},
      {"play cdaudio from x", kMediaBadPosition},
      {"play cdaudio from 00:61:00", kMediaBadPosition},
      {"play cdaudio from 99:00:00", kMediaOutOfRange},
      {"status cdaudio position track 9", kMediaOutOfRange},
      {"status cdaudio position track", kMediaMissingParameter},
      {"close cdaudio", kMediaOk},
      {"status cdaudio mode", kMediaUnknownDevice},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(f.Send(c.command), c.error);
  }
}

TEST(MediaSystem, ErrorTextsAndAnswerBuffers) {
  Fixture f(AudioDisc());
  for (const std::uint32_t code :
       {kMediaUnrecognizedCommand, kMediaUnknownDevice, kMediaNoDisc, kMediaCannotOpenFile,
        kMediaNoDrive, kMediaNotAudioDisc, kMediaAnswerTooLong}) {
    char text[256];
    EXPECT_TRUE(f.media.GetErrorString(code, text)) << code;
    EXPECT_GT(std::strlen(text), 0u);
  }
  char small[8];
  EXPECT_FALSE(f.media.GetErrorString(12345, small));
  // Cut at a character boundary: "CD ドライブ" keeps "CD " and one three-byte character.
  ASSERT_TRUE(f.media.GetErrorString(kMediaNoDrive, small));
  // The kept text takes 3 + 3 bytes and the terminator, 7 of the 8. The next character would need
  // 3 more, and half of it would be invalid UTF-8.
  EXPECT_STREQ(small, "CD ド");

  ASSERT_EQ(f.Send("open cdaudio"), 0u);
  // "stopped" has 7 characters, so with its terminator it fills these 8 bytes exactly.
  char answer[8] = "junk";
  EXPECT_EQ(f.media.SendString("status cdaudio mode", answer), 0u);
  EXPECT_STREQ(answer, "stopped");
  // One byte too few. The answer is not cut as error texts are: the call fails and leaves an empty
  // string.
  char tiny[7] = "junk";
  EXPECT_EQ(f.media.SendString("status cdaudio mode", tiny), kMediaAnswerTooLong);
  EXPECT_STREQ(tiny, "");
  char failed[16] = "junk";
  EXPECT_EQ(f.media.SendString("status nothing mode", failed), kMediaUnknownDevice);
  EXPECT_STREQ(failed, "");
  // A caller that passes no buffer does not want the answer, so this is not an answer that is too
  // long.
  EXPECT_EQ(f.media.SendString("status cdaudio mode", {}), 0u);
}

TEST(MediaSystemCd, DrivesWithoutAnAudioDisc) {
  struct Case {
    const char* name;
    std::optional<CdToc> toc;
    bool drive;
    const char* open;
    const char* currentTrack;
    const char* tracks;
    const char* mode;
    const char* play;
  };
  // These strings must outlive the table, which keeps only pointers into them.
  const std::string noDisc = "error " + std::to_string(kMediaNoDisc);
  const std::string notAudio = "error " + std::to_string(kMediaNotAudioDisc);
  const std::string unknown = "error " + std::to_string(kMediaUnknownDevice);
  // Opening works without a disc but not without a drive. A data disc still reports its track
  // count, yet its mode is "not ready" and it cannot be played.
  const Case cases[] = {
      {"no drive", std::nullopt, false, "error 265", unknown.c_str(), unknown.c_str(),
       unknown.c_str(), unknown.c_str()},
      {"no disc", std::nullopt, true, "", noDisc.c_str(), noDisc.c_str(), "not ready",
       noDisc.c_str()},
      {"data disc", CdToc{{{1, 0, false}}, 3000}, true, "", notAudio.c_str(), "1", "not ready",
       notAudio.c_str()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f(c.toc, c.drive);
    EXPECT_EQ(f.Ask("open cdaudio"), c.open);
    // Sent without a check, since it cannot succeed in the case where no device was opened.
    f.Send("set cdaudio time format tmsf");
    EXPECT_EQ(f.Ask("status cdaudio current track"), c.currentTrack);
    EXPECT_EQ(f.Ask("status cdaudio number of tracks"), c.tracks);
    EXPECT_EQ(f.Ask("status cdaudio mode"), c.mode);
    EXPECT_EQ(f.Ask("play cdaudio"), c.play);
    EXPECT_EQ(f.output.Attached(), 0u);
  }
}

TEST(MediaSystemCd, TimeFormats) {
  Fixture f(AudioDisc());
  ASSERT_EQ(f.Send("open cdaudio"), 0u);
  EXPECT_EQ(f.Ask("status cdaudio time format"), "msf");
  // Disc times count the two seconds before sector 0, which are 150 sectors: track 2 starts at 300
  // + 150 = 450 sectors, or 00:06:00. Lengths have no such offset, so 900 sectors are 00:12:00.
  EXPECT_EQ(f.Ask("status cdaudio position"), "00:02:00");
  EXPECT_EQ(f.Ask("status cdaudio position track 2"), "00:06:00");
  EXPECT_EQ(f.Ask("status cdaudio length"), "00:12:00");
  ASSERT_EQ(f.Send("set cdaudio time format milliseconds"), 0u);
  // The offset applies here too: (600 + 150) / 75 is 10 seconds.
  EXPECT_EQ(f.Ask("status cdaudio position track 3"), "10000");
  EXPECT_EQ(f.Ask("status cdaudio length track 3"), "4000");
  ASSERT_EQ(f.Send("set cdaudio time format tmsf"), 0u);
  // In this format the time runs from the start of the track, so the two seconds do not appear. A
  // length has no track part and stays at three fields.
  EXPECT_EQ(f.Ask("status cdaudio position"), "01:00:00:00");
  EXPECT_EQ(f.Ask("status cdaudio position track 3"), "03:00:00:00");
  EXPECT_EQ(f.Ask("status cdaudio length track 2"), "00:04:00");
  EXPECT_EQ(f.Ask("status cdaudio media present"), "true");
}

TEST(MediaSystemCd, PositionsFollowWhatIsHeard) {
  Fixture f(AudioDisc());
  ASSERT_EQ(f.Send("open cdaudio"), 0u);
  ASSERT_EQ(f.Send("set cdaudio time format tmsf"), 0u);
  EXPECT_EQ(f.Ask("status cdaudio mode"), "stopped");
  EXPECT_EQ(f.Ask("status cdaudio current track"), "1");

  // One second into track 2, up to the start of track 3.
  ASSERT_EQ(f.Send("play cdaudio from 02:00:01:00 to 03:00:00:00"), 0u);
  EXPECT_EQ(f.Ask("status cdaudio mode"), "playing");
  EXPECT_EQ(f.Hear(10 * kCdFramesPerSector), Range(375, 385));
  // The position is the sector that comes next, 385, which is 85 sectors into track 2: one second
  // and 10.
  EXPECT_EQ(f.Ask("status cdaudio position"), "02:00:01:10");
  EXPECT_EQ(f.Ask("status cdaudio current track"), "2");
  EXPECT_EQ(f.HearToEnd(), Range(385, 600));
  EXPECT_EQ(f.Ask("status cdaudio mode"), "stopped");
  // Playback stopped at sector 600, which already belongs to track 3.
  EXPECT_EQ(f.Ask("status cdaudio current track"), "3");

  // A play without a start goes on from there, and once the disc has ended starts it anew.
  ASSERT_EQ(f.Send("play cdaudio"), 0u);
  EXPECT_EQ(f.HearToEnd(), Range(600, 900));
  EXPECT_EQ(f.Ask("status cdaudio current track"), "3");
  // At the end of the disc the position stays on the last sector, 899. That is 299 sectors into
  // track 3, or 3 seconds and 74.
  EXPECT_EQ(f.Ask("status cdaudio position"), "03:00:03:74");
  ASSERT_EQ(f.Send("play cdaudio"), 0u);
  EXPECT_EQ(f.Hear(kCdFramesPerSector), Range(0, 1));
}

TEST(MediaSystemCd, StopSilencesAndKeepsThePosition) {
  Fixture f(AudioDisc());
  ASSERT_EQ(f.Send("open cdaudio"), 0u);
  ASSERT_EQ(f.Send("set cdaudio time format tmsf"), 0u);
  // A bare track number means the start of that track, here sector 600.
  ASSERT_EQ(f.Send("play cdaudio from 3"), 0u);
  EXPECT_EQ(f.Hear(5 * kCdFramesPerSector), Range(600, 605));
  ASSERT_EQ(f.Send("stop cdaudio"), 0u);
  EXPECT_EQ(f.Ask("status cdaudio mode"), "stopped");
  EXPECT_EQ(f.Ask("status cdaudio position"), "03:00:00:05");
  // Stopping must detach the source as well, so that the audio thread no longer calls into it.
  EXPECT_EQ(f.output.Attached(), 0u);
  // Playing on from there; closing while it plays ends it cleanly.
  ASSERT_EQ(f.Send("play cdaudio"), 0u);
  EXPECT_EQ(f.Hear(kCdFramesPerSector), Range(605, 606));
  ASSERT_EQ(f.Send("close cdaudio"), 0u);
  // The output keeps a plain pointer to the source, so closing has to detach it before the device
  // goes away.
  EXPECT_EQ(f.output.Attached(), 0u);
}

TEST(MediaSystemCd, DataTracksAreSkipped) {
  Fixture f(CdToc{{{1, 0, false}, {2, 300, true}, {3, 400, false}, {4, 500, true}}, 600});
  ASSERT_EQ(f.Send("open cdaudio"), 0u);
  ASSERT_EQ(f.Send("set cdaudio time format tmsf"), 0u);
  // Starts inside a data track and crosses another one. Both are left out without a gap, so sector
  // 399 is followed by 500, and the end falls at 500 + 10.
  ASSERT_EQ(f.Send("play cdaudio from 1 to 04:00:00:10"), 0u);
  std::vector<std::int32_t> expected = Range(300, 400);
  for (std::int32_t s : Range(500, 510))
    expected.push_back(s);
  EXPECT_EQ(f.HearToEnd(), expected);
  // Sectors 400 to 499 are all data, so nothing is left to play and the command itself fails.
  EXPECT_EQ(f.Ask("play cdaudio from 3 to 04:00:00:00"), "error 262");
}

TEST(MediaSystemCd, ChangedOrRemovedDiscStopsPlaying) {
  Fixture f(AudioDisc());
  ASSERT_EQ(f.Send("open cdaudio"), 0u);
  ASSERT_EQ(f.Send("set cdaudio time format tmsf"), 0u);
  ASSERT_EQ(f.Send("play cdaudio from 2"), 0u);
  EXPECT_EQ(f.Hear(kCdFramesPerSector), Range(300, 301));
  // The new disc has other track starts, so the old position means nothing on it. The next status
  // command has to show the play as stopped, the source detached and the position back at the
  // start.
  f.drive->ChangeDisc(CdToc{{{1, 0, true}, {2, 1000, true}}, 2000});
  EXPECT_EQ(f.Ask("status cdaudio mode"), "stopped");
  EXPECT_EQ(f.Ask("status cdaudio number of tracks"), "2");
  EXPECT_EQ(f.Ask("status cdaudio position"), "01:00:00:00");
  EXPECT_EQ(f.output.Attached(), 0u);

  ASSERT_EQ(f.Send("play cdaudio"), 0u);
  EXPECT_EQ(f.Hear(kCdFramesPerSector), Range(0, 1));
  // With no disc at all the status is an error, but the source must be detached just the same.
  f.drive->ChangeDisc(std::nullopt);
  EXPECT_EQ(f.Ask("status cdaudio current track"), "error " + std::to_string(kMediaNoDisc));
  EXPECT_EQ(f.output.Attached(), 0u);
}

TEST(MediaSystemCd, UnreadableSectorsAreSilenceThenTheEnd) {
  // From sector 330 on nothing can be read: seven chunks of 15 sectors are skipped as silence,
  // then the play ends.
  Fixture f(AudioDisc(), true, 330);
  ASSERT_EQ(f.Send("open cdaudio"), 0u);
  ASSERT_EQ(f.Send("set cdaudio time format tmsf"), 0u);
  ASSERT_EQ(f.Send("play cdaudio from 2"), 0u);
  EXPECT_EQ(f.Hear(30 * kCdFramesPerSector), Range(300, 330));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (f.Ask("status cdaudio mode") == "playing" && std::chrono::steady_clock::now() < deadline) {
    // Pulls directly, because Hear does not count silence and would run into its time limit here.
    const std::vector<std::int16_t> mix = f.output.Pull(kCdFramesPerSector);
    for (std::size_t i = 0; i < mix.size(); i += 2) {
      ASSERT_EQ(mix[i], 0);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  EXPECT_EQ(f.Ask("status cdaudio mode"), "stopped");
  // Seven chunks of 15 are 105 sectors, so the play ends at 330 + 105 = 435. That is 135 sectors
  // into track 2: one second and 60.
  EXPECT_EQ(f.Ask("status cdaudio position"), "02:00:01:60");
}

TEST(MediaSystemFile, PlaysStopsAndRestartsTheNamedFile) {
  Fixture f(std::nullopt);
  // Blanks, quotes and the words "type cdaudio" in the name would change the command if the
  // quoting failed.
  const std::string path = "/m/my \"best\" song type cdaudio.mp3";
  f.output.existingFiles = {path};
  ASSERT_EQ(f.Send("open " + QuoteCommandName(path) + " type MPEGVideo Alias MP3Play"), 0u);
  EXPECT_EQ(f.output.openedMusic, std::vector<std::string>{path});
  // Aliases ignore case, so this one is taken. That is reported before the file is looked for,
  // although it does not exist either.
  EXPECT_EQ(f.Send("open \"/m/other.mp3\" type MPEGVideo Alias mp3play"), kMediaAlreadyOpen);

  EXPECT_EQ(f.Ask("status MP3Play mode"), "stopped");
  ASSERT_EQ(f.Send("play MP3Play"), 0u);
  EXPECT_EQ(f.output.startedAt, 0.0);
  EXPECT_EQ(f.Ask("STATUS mp3play MODE"), "playing");
  EXPECT_EQ(f.Ask("status MP3Play position"), "1500");
  f.output.playingStream = nullptr;  // the file has played to its end
  EXPECT_EQ(f.Ask("status MP3Play mode"), "stopped");
  // A stream that ended by itself reports its full length, 180 seconds, and no longer the 1.5
  // seconds the fake gives as its position.
  EXPECT_EQ(f.Ask("status MP3Play position"), "180000");
  ASSERT_EQ(f.Send("stop MP3Play"), 0u);
  ASSERT_EQ(f.Send("play MP3Play from 0"), 0u);
  EXPECT_EQ(f.output.startedAt, 0.0);
  EXPECT_EQ(f.Ask("status MP3Play mode"), "playing");
  // 200000 ms lies past the 180000 ms of the file.
  EXPECT_EQ(f.Send("play MP3Play from 200000"), kMediaOutOfRange);
  EXPECT_EQ(f.Send("play MP3Play to 10"), kMediaUnrecognizedKeyword);
  ASSERT_EQ(f.Send("close MP3Play"), 0u);
  // The fake clears this pointer when its stream is stopped or destroyed, so closing must have
  // done one of the two.
  EXPECT_EQ(f.output.playingStream, nullptr);
  EXPECT_EQ(f.Send("status MP3Play mode"), kMediaUnknownDevice);

  // The same path put between quotes without doubling its quotes is refused as a whole.
  EXPECT_EQ(f.Send("open \"" + path + "\" type MPEGVideo Alias MP3Play"), kMediaBadQuote);
  // Still one: neither the taken alias nor the badly quoted path got as far as opening a file.
  EXPECT_EQ(f.output.openedMusic.size(), 1u);
  EXPECT_EQ(f.Send("status cdaudio mode"), kMediaUnknownDevice);
}

TEST(MediaSystemFile, NoOutputNoFile) {
  Fixture f(std::nullopt);
  // The file exists, so the failures below come from the output alone.
  f.output.available = false;
  f.output.existingFiles = {"/m/a.mp3"};
  EXPECT_EQ(f.Send("open \"/m/a.mp3\" type MPEGVideo alias a"), kMediaNoOutput);
  EXPECT_EQ(f.media.WaveOutDeviceCount(), 0u);
  EXPECT_FALSE(f.media.PlaySound("/m/a.mp3", kSoundAsync | kSoundLoop));
}

TEST(MediaSystemSound, Flags) {
  Fixture f(std::nullopt);
  f.output.existingFiles = {"/m/a.wav"};
  EXPECT_EQ(f.media.WaveOutDeviceCount(), 1u);
  EXPECT_FALSE(f.media.PlaySound("/m/a.wav", kSoundLoop));  // a loop cannot wait for its end
  // The extra bit makes the call fail although the file exists and the other flag is accepted.
  EXPECT_FALSE(f.media.PlaySound("/m/a.wav", kSoundAsync | 0x0100));
  EXPECT_FALSE(f.media.PlaySound("/m/missing.wav", kSoundAsync));
  EXPECT_TRUE(f.media.PlaySound("/m/a.wav", kSoundAsync | kSoundLoop));
  EXPECT_TRUE(f.media.PlaySound("/m/a.wav", kSoundSync));
  // A null name succeeds without playing anything, so it adds no entry to the list below.
  EXPECT_TRUE(f.media.PlaySound(nullptr, 0));
  // The refused calls leave no trace; only the looped and the single play are listed, in the order
  // they were made.
  EXPECT_EQ(f.output.soundsPlayed,
            (std::vector<std::pair<std::string, SoundRepeat>>{{"/m/a.wav", SoundRepeat::Loop},
                                                              {"/m/a.wav", SoundRepeat::Once}}));
  EXPECT_FALSE(f.output.soundPlaying);
}

}  // namespace
}  // namespace nubika::media
