// Pellisand_BGM: the background music of a saver run, from an audio CD or a music file (MP3
// through the media command strings, WAV through the sound player).
//
// The module only speaks media command strings and reads their answers; which device answers is
// the MediaPort it is given (platform/media). It is driven by the saver window:
//
//   Form_Load      timers = StartMusic(); Timer1.Enabled = timers.Timer1 (1000 ms, MP3 only);
//                  Timer2.Enabled = timers.Timer2 (200 ms, audio CD only)
//   Timer1_Timer   KeepMp3Playing()
//   Timer2_Timer   PollCd(); Timer2.Enabled = CdPollingOn()
//   EndSaver       running = Timer2.Enabled; Timer2 and Timer1 disabled; StopMusic(running)
//
// One instance lives for the whole run; every call comes from the UI thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/media/media_port.h"

namespace nubika::music {

// What the music player takes from the settings record.
struct MusicSettings {
  std::int16_t MusicSource = 0;  // 1 audio CD, 2 music file; anything else plays nothing
  std::int16_t RepeatTrack = 0;  // CD track played over and over; 0 none
  std::string MusicFile;         // the MP3 or WAV file of MusicSource 2
};

// The kind of a music file by the last three characters of its name, in any case.
enum class MusicFileKind { Other, Wav, Mp3 };
MusicFileKind KindOfMusicFile(std::string_view musicFile);

// The music timers the saver window enables after StartMusic.
struct MusicTimers {
  bool Timer1 = false;  // MP3 keep-alive, every 1000 ms
  bool Timer2 = false;  // CD polling, every 200 ms
};

class Pellisand_BGM {
 public:
  Pellisand_BGM(media::MediaPort& media, MusicSettings settings);

  // Starts the chosen source: the CD device for source 1, the WAV or MP3 player for source 2.
  MusicTimers StartMusic();
  // Stops what StartMusic started. `cdPollingRunning` is whether Timer2 was still enabled: a CD
  // whose polling stopped itself is left alone.
  void StopMusic(bool cdPollingRunning);

  void OpenCd();
  void StopCd();
  void PollCd();
  bool CdPollingOn() const { return cdPollingOn_; }

  void StartMp3();
  bool IsMp3Playing();
  void KeepMp3Playing();
  void StopMp3();

  void PlayWav();
  void StopWav();

  // Sends `command` with the 512-byte answer buffer; `answer` gets the answer, or the error's
  // description. Returns the result code, -1 for an empty command.
  std::int32_t SendMci(std::string_view command, std::string& answer);
  // The answer to `command`, or "Error:" and the result code.
  std::string QueryMci(std::string_view command);
  // Sends "play <device>[ from <start>][ to <end>]".
  std::int32_t PlayMci(std::string_view device, std::string_view start, std::string_view end);

 private:
  // A command whose answer and result nobody looks at.
  std::uint32_t Send(std::string_view command);

  media::MediaPort& media_;
  MusicSettings settings_;
  bool cdPollingOn_ = false;
  std::array<char, 255> cdMode_{};
  std::array<char, 30> mp3Mode_{};
  std::array<char, 512> answer_{};
  std::array<char, 256> errorText_{};
};

}  // namespace nubika::music
