/*
 * Plays background music from an audio CD or from a WAV or MP3 file by sending text commands and
 * sound calls through a MediaPort. StartMusic opens the source that the settings name and returns
 * which timers the caller should run. A WAV loops by itself, while a CD or an MP3 goes on
 * repeating only as long as PollCd or KeepMp3Playing is called. StopMusic closes what was started.
 * Answers arrive in fixed character buffers held by the object, and failures of CD queries travel
 * as text that begins with "Error:".
 */
#include "music/pellisand_bgm.h"

#include <cctype>
#include <cstring>

#include "platform/media/command_words.h"

namespace nubika::music {
namespace {

// Used only when opening; the play, status, stop and close commands spell the same name out, so
// all of them must change together.
constexpr std::string_view kMp3Alias = "MP3Play";

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// The view ends at the first NUL, or at the buffer's end when there is none. It points into the
// buffer, so it must be used or copied before the next answer overwrites it.
std::string_view TextOf(std::span<const char> buffer) {
  const void* nul = std::memchr(buffer.data(), '\0', buffer.size());
  return {buffer.data(),
          nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - buffer.data())
              : buffer.size()};
}

bool StartsWith(std::span<const char> buffer, std::string_view word) {
  return TextOf(buffer).substr(0, word.size()) == word;
}

// The leading number of a text: blanks first, then an optional sign,
// digits and a fraction; 0 when there is no number.
double LeadingNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
    ++i;
  double sign = 1;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) sign = text[i++] == '-' ? -1 : 1;
  double value = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9')
    value = value * 10 + (text[i++] - '0');
  if (i < text.size() && text[i] == '.') {
    double scale = 0.1;
    // Each digit counts a tenth of the one before: "-2.5x" gives -(2 + 5 * 0.1) = -2.5, and
    // reading stops at the x.
    for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, scale /= 10) {
      value += (text[i] - '0') * scale;
    }
  }
  return sign * value;
}

}  // namespace

// Goes by the last three characters in either case, without asking for a dot: "song.mp3" and
// "xmp3" are both Mp3. The length check keeps size() - 3 from wrapping around on shorter names.
MusicFileKind KindOfMusicFile(std::string_view musicFile) {
  if (musicFile.size() < 3) return MusicFileKind::Other;
  const std::string tail = Upper(musicFile.substr(musicFile.size() - 3));
  if (tail == "WAV") return MusicFileKind::Wav;
  if (tail == "MP3") return MusicFileKind::Mp3;
  return MusicFileKind::Other;
}

Pellisand_BGM::Pellisand_BGM(media::MediaPort& media, MusicSettings settings)
    : media_(media), settings_(std::move(settings)) {}

// Sources other than 1 and 2 play nothing and leave the timers at their defaults. A WAV gets no
// timer because PlayWav asks for looping.
MusicTimers Pellisand_BGM::StartMusic() {
  MusicTimers timers;
  if (settings_.MusicSource == 1) {
    OpenCd();
    timers.Timer2 = true;
  } else if (settings_.MusicSource == 2) {
    switch (KindOfMusicFile(settings_.MusicFile)) {
      case MusicFileKind::Wav:
        PlayWav();
        break;
      case MusicFileKind::Mp3:
        StartMp3();
        timers.Timer1 = true;
        break;
      case MusicFileKind::Other:
        break;
    }
  }
  return timers;
}

// The CD is stopped on the caller's word that polling is running, the file according to the
// settings.
void Pellisand_BGM::StopMusic(bool cdPollingRunning) {
  if (cdPollingRunning) StopCd();
  if (settings_.MusicSource == 2) {
    switch (KindOfMusicFile(settings_.MusicFile)) {
      case MusicFileKind::Wav:
        StopWav();
        break;
      case MusicFileKind::Mp3:
        StopMp3();
        break;
      case MusicFileKind::Other:
        break;
    }
  }
}

std::uint32_t Pellisand_BGM::Send(std::string_view command) {
  return media_.SendString(command, {});
}

// --- Audio CD ---

void Pellisand_BGM::OpenCd() {
  Send("open cdaudio");
  // In this format a position holds track, minute, second and frame, so PollCd can pass a track's
  // start position straight to a play command.
  Send("set cdaudio time format tmsf");
}

void Pellisand_BGM::StopCd() {
  Send("stop cdaudio");
  Send("close cdaudio");
}

// Checks the drive, then restarts playback where needed. cdPollingOn_ ends up true only if both
// queries succeed.
void Pellisand_BGM::PollCd() {
  cdPollingOn_ = true;
  const std::string current = QueryMci("status cdaudio current track");
  // QueryMci reports a failure as "Error:" and a code, which is what this looks for.
  if (Upper(current).find("ERR") != std::string::npos) {
    cdPollingOn_ = false;
    return;
  }
  // An empty drive answers here with an error.
  if (Upper(QueryMci("status cdaudio number of tracks")).find("ERR") != std::string::npos) {
    cdPollingOn_ = false;
    return;
  }
  media_.SendString("status cdaudio mode", cdMode_);
  const bool stopped = StartsWith(cdMode_, "stopped");

  if (settings_.RepeatTrack == 0) {
    // No repeat track means the whole disc, so play is sent without a start position.
    if (stopped) PlayMci("cdaudio", "", "");
    return;
  }
  // With track 3 to be repeated, a current track of 4 means that 3 has run out, and playback jumps
  // back to its start.
  if (stopped || LeadingNumber(current) != settings_.RepeatTrack) {
    const std::string start =
        QueryMci("status cdaudio position track " + std::to_string(settings_.RepeatTrack));
    PlayMci("cdaudio", start, "");
  }
}

// --- Music file ---

void Pellisand_BGM::StartMp3() {
  // The path is quoted so that blanks and quotes in it stay part of the name.
  const std::string open = "open " + media::QuoteCommandName(settings_.MusicFile) +
                           " type MPEGVideo Alias " + std::string(kMp3Alias);
  // Play is sent only when the open command returned 0.
  if (Send(open) == 0) Send("play MP3Play");
}

bool Pellisand_BGM::IsMp3Playing() {
  media_.SendString("status MP3Play mode", mp3Mode_);
  return StartsWith(mp3Mode_, "playing");
}

void Pellisand_BGM::KeepMp3Playing() {
  // Any mode other than playing, a pause included, leads to a restart from the beginning; this is
  // what makes the MP3 loop.
  if (IsMp3Playing()) return;
  Send("stop MP3Play");
  Send("play MP3Play from 0");
}

void Pellisand_BGM::StopMp3() {
  Send("stop MP3Play");
  Send("close MP3Play");
}

void Pellisand_BGM::PlayWav() {
  if (media_.WaveOutDeviceCount() > 0) {
    // The asynchronous flag lets the call return while the sound plays on, and looping depends on
    // it.
    media_.PlaySound(settings_.MusicFile.c_str(), media::kSoundAsync | media::kSoundLoop);
  }
}

void Pellisand_BGM::StopWav() {
  // A null name stops the sound that is playing.
  media_.PlaySound(nullptr, 0);
}

// --- Command helpers ---

std::int32_t Pellisand_BGM::SendMci(std::string_view command, std::string& answer) {
  // An empty command never reaches the media port; it is answered with -1 and a message.
  if (command.empty()) {
    answer = "コマンド文字列が指定されていません";
    return -1;
  }
  // Cleared first so that nothing of an earlier, longer answer can follow a shorter one.
  answer_.fill('\0');
  const std::uint32_t result = media_.SendString(command, answer_);
  if (result == 0) {
    answer = TextOf(answer_);
    return 0;
  }
  errorText_.fill('\0');
  if (media_.GetErrorString(result, errorText_)) {
    answer = TextOf(errorText_);
  } else {
    answer = "Error (文字列が取れません)";
  }
  return static_cast<std::int32_t>(result);
}

std::string Pellisand_BGM::QueryMci(std::string_view command) {
  std::string answer;
  const std::int32_t result = SendMci(command, answer);
  if (result == 0) return answer;
  // The error text is dropped and only the code is kept, for example "Error:263".
  return "Error:" + std::to_string(result);
}

std::int32_t Pellisand_BGM::PlayMci(std::string_view device, std::string_view start,
                                    std::string_view end) {
  // Empty bounds are left out, so a play command with neither runs from the current position to
  // the end. The answer text is discarded and only the result code is returned.
  std::string command = "play " + std::string(device);
  if (!start.empty()) command += " from " + std::string(start);
  if (!end.empty()) command += " to " + std::string(end);
  std::string answer;
  return SendMci(command, answer);
}

}  // namespace nubika::music
