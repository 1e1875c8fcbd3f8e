// A file player opened with "open <path> type MPEGVideo alias <name>": plays one music file on
// the audio output's music channel.
//
//   play <name> [from N]      from N milliseconds, else from where it stopped (0 when opened)
//   stop <name>               stops; the position stays where playback was
//   status <name> mode        "playing" or "stopped"
//   status <name> position    milliseconds
//   status <name> length      milliseconds
//   status <name> time format "milliseconds"
//   set <name> time format milliseconds
#pragma once

#include <memory>

#include "platform/media/audio_output.h"
#include "platform/media/media_device.h"

namespace nubika::media {

class FilePlayerDevice final : public MediaDevice {
 public:
  explicit FilePlayerDevice(std::unique_ptr<MusicStream> stream) : stream_(std::move(stream)) {}
  ~FilePlayerDevice() override { stream_->Stop(); }
  FilePlayerDevice(const FilePlayerDevice&) = delete;
  FilePlayerDevice& operator=(const FilePlayerDevice&) = delete;

  std::uint32_t Execute(std::string_view verb, std::span<const CommandWord> args,
                        std::string& answer) override;

 private:
  bool Playing();
  double PositionSeconds();

  std::unique_ptr<MusicStream> stream_;
  bool started_ = false;  // Play succeeded and neither Stop nor the file's end came since
  double stoppedAt_ = 0;  // where the file stands while it does not play, in seconds
};

}  // namespace nubika::media
