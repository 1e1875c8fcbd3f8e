/*
 * Interprets command strings and routes them to the open devices. SendString wraps Execute and
 * moves its answer into the caller's buffer; Execute splits the text, handles open and close
 * itself and passes the other verbs to the device found in devices_. Opening stores a CD device or
 * a file player there and closing erases it, so the map decides which names exist and how long a
 * device lives. PlaySound bypasses the map and goes straight to the audio output, which is only
 * referenced here and must outlive this object.
 */
#include "platform/media/media_system.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

#include "platform/media/cd_audio_device.h"
#include "platform/media/file_player_device.h"
#include "platform/media/media_errors.h"

namespace nubika::media {
namespace {

bool IsKeyword(const CommandWord& word, std::string_view keyword) {
  return !word.quoted && SameWord(word.text, keyword);
}

// Writes `text` and its NUL into `out`, or only as much as fits, cut before a partial UTF-8
// character.
void CopyCut(std::string_view text, std::span<char> out) {
  // `out` must not be empty, or size() - 1 would wrap around. While the first byte left out is a
  // continuation byte, the cut moves back: for a long text of three-byte characters and a 6-byte
  // buffer, n goes from 5 to 3 and one whole character is copied.
  std::size_t n = std::min(text.size(), out.size() - 1);
  while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
    --n;
  std::memcpy(out.data(), text.data(), n);
  out[n] = '\0';
}

}  // namespace

MediaSystem::MediaSystem(AudioOutput& output, CdDriveOpener openCdDrive)
    : output_(output), openCdDrive_(std::move(openCdDrive)) {}

MediaSystem::~MediaSystem() {
  devices_.clear();
  output_.StopSound();
}

// Folds the same ASCII letters as SameWord, so "BGM" and "bgm" are one device; the bytes of other
// UTF-8 characters stay as they are.
std::string MediaSystem::Key(std::string_view name) const {
  std::string key(name);
  for (char& c : key)
    c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return key;
}

std::uint32_t MediaSystem::SendString(std::string_view command, std::span<char> answer) {
  std::string text;
  const std::uint32_t result = Execute(command, text);
  if (answer.empty()) return result;
  if (result != kMediaOk) {
    answer[0] = '\0';
    return result;
  }
  // The command has already been carried out by now, so this error concerns the answer alone.
  // "stopped" has 7 bytes and needs a buffer of 8.
  if (text.size() + 1 > answer.size()) {
    answer[0] = '\0';
    return kMediaAnswerTooLong;
  }
  std::memcpy(answer.data(), text.data(), text.size());
  answer[text.size()] = '\0';
  return kMediaOk;
}

std::uint32_t MediaSystem::Execute(std::string_view command, std::string& answer) {
  // `command` must not point into `answer`, which is emptied before the command is read.
  answer.clear();
  std::vector<CommandWord> words;
  if (const std::uint32_t error = SplitCommand(command, words); error != kMediaOk) return error;
  if (words.empty() || words[0].quoted) return kMediaUnrecognizedCommand;
  const std::string& verb = words[0].text;
  // A view into `words`, so a device may use its arguments only until its Execute returns.
  const std::span<const CommandWord> rest(words.data() + 1, words.size() - 1);
  if (SameWord(verb, "open")) return Open(rest);
  const bool close = SameWord(verb, "close");
  // The verb is checked before the name, so an unknown verb is reported as such even when the
  // device is not open either.
  if (!close && !SameWord(verb, "play") && !SameWord(verb, "stop") && !SameWord(verb, "status") &&
      !SameWord(verb, "set")) {
    return kMediaUnrecognizedCommand;
  }
  if (rest.empty()) return kMediaMissingParameter;
  const auto found = devices_.find(Key(rest[0].text));
  if (found == devices_.end()) return kMediaUnknownDevice;
  if (close) {
    if (rest.size() > 1) return kMediaUnrecognizedKeyword;
    devices_.erase(found);
    return kMediaOk;
  }
  const std::uint32_t result = found->second->Execute(verb, rest.subspan(1), answer);
  if (result != kMediaOk) answer.clear();
  return result;
}

std::uint32_t MediaSystem::Open(std::span<const CommandWord> args) {
  if (args.empty()) return kMediaMissingParameter;
  const CommandWord& element = args[0];
  std::optional<std::string> type, alias;
  // Options are pairs of keyword and value, in either order. A repeated keyword finds its slot
  // filled and is refused; one at the very end, as in "open cdaudio alias", lacks its value.
  for (std::size_t i = 1; i < args.size(); i += 2) {
    std::optional<std::string>* slot = nullptr;
    if (IsKeyword(args[i], "type")) slot = &type;
    if (IsKeyword(args[i], "alias")) slot = &alias;
    if (slot == nullptr || slot->has_value()) return kMediaUnrecognizedKeyword;
    if (i + 1 >= args.size()) return kMediaMissingParameter;
    *slot = args[i + 1].text;
  }
  // Only the bare word means the drive; a file of that name can still be opened by quoting it.
  const bool cd = IsKeyword(element, "cdaudio");
  if (cd && type && !SameWord(*type, "cdaudio")) return kMediaUnrecognizedKeyword;
  if (!cd && type && !SameWord(*type, "mpegvideo") && !SameWord(*type, "waveaudio")) {
    return kMediaUnknownDevice;
  }
  const std::string name = alias.value_or(element.text);
  if (name.empty()) return kMediaMissingParameter;
  const std::string key = Key(name);
  // Checked before anything is opened: the assignments to devices_[key] below would otherwise
  // replace, and so destroy, the device that has the name.
  if (devices_.contains(key)) return kMediaAlreadyOpen;

  if (cd) {
    if (!openCdDrive_) return kMediaNoDrive;
    Result<std::unique_ptr<CdDrive>> drive = openCdDrive_();
    if (!drive.ok()) return kMediaNoDrive;
    devices_[key] = std::make_unique<CdAudioDevice>(std::move(drive.value()), output_);
    return kMediaOk;
  }
  if (element.text.empty()) return kMediaCannotOpenFile;
  if (!output_.Open()) return kMediaNoOutput;
  Result<std::unique_ptr<MusicStream>> stream = output_.OpenMusic(element.text);
  if (!stream.ok()) return kMediaCannotOpenFile;
  devices_[key] = std::make_unique<FilePlayerDevice>(std::move(stream.value()));
  return kMediaOk;
}

bool MediaSystem::GetErrorString(std::uint32_t code, std::span<char> text) {
  const std::string_view description = MediaErrorText(code);
  if (description.empty() || text.empty()) return false;
  CopyCut(description, text);
  return true;
}

bool MediaSystem::PlaySound(const char* name, std::uint32_t flags) {
  // Other flag bits are refused even when a null name only asks for a stop.
  if ((flags & ~(kSoundAsync | kSoundLoop)) != 0) return false;
  if (name == nullptr) {
    output_.StopSound();
    return true;
  }
  const bool async = (flags & kSoundAsync) != 0;
  const bool loop = (flags & kSoundLoop) != 0;
  // A loop does not end by itself, so the wait below would block for as long as it plays.
  if (loop && !async) return false;
  if (!output_.PlaySoundFile(name, loop ? SoundRepeat::Loop : SoundRepeat::Once).ok()) {
    return false;
  }
  if (!async) {
    // Holds up the calling thread and looks every 10 ms whether the sound is over.
    while (output_.SoundPlaying())
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

std::uint32_t MediaSystem::WaveOutDeviceCount() {
  return output_.DeviceCount();
}

}  // namespace nubika::media
