// The media command interpreter of this program: media command strings over an audio output and
// the CD drive.
//
//   open cdaudio [alias A]                          the CD device (fails without a CD drive)
//   open "<path>" [type MPEGVideo|waveaudio] [alias A]
//                                                   a file player; the alias defaults to the path
//   close <name>                                    stops and forgets the device
//   play | stop | status | set <name> ...           see cd_audio_device.h, file_player_device.h
//
// Names and keywords ignore case. A quoted word is always a name (command_words.h), so a path
// cannot add keywords or name a device. A command to a name that is not open answers
// kMediaUnknownDevice. Everything runs on the calling (UI) thread, except the CD device's reader
// and the audio output's mixing, which keep their own threads.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/media/audio_output.h"
#include "platform/media/cd_drive.h"
#include "platform/media/media_device.h"
#include "platform/media/media_port.h"

namespace nubika::media {

class MediaSystem final : public MediaPort {
 public:
  MediaSystem(AudioOutput& output, CdDriveOpener openCdDrive);
  ~MediaSystem() override;
  MediaSystem(const MediaSystem&) = delete;
  MediaSystem& operator=(const MediaSystem&) = delete;

  std::uint32_t SendString(std::string_view command, std::span<char> answer) override;
  bool GetErrorString(std::uint32_t code, std::span<char> text) override;
  bool PlaySound(const char* name, std::uint32_t flags) override;
  std::uint32_t WaveOutDeviceCount() override;

  // The same command with its answer as a string.
  std::uint32_t Execute(std::string_view command, std::string& answer);

 private:
  std::uint32_t Open(std::span<const CommandWord> args);
  std::string Key(std::string_view name) const;

  AudioOutput& output_;
  CdDriveOpener openCdDrive_;
  std::map<std::string, std::unique_ptr<MediaDevice>> devices_;  // by lower-case name
};

}  // namespace nubika::media
