// One open device of the media interpreter: the cdaudio device or a file player.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/media/command_words.h"

namespace nubika::media {

class MediaDevice {
 public:
  virtual ~MediaDevice() = default;
  // Carries out `verb` ("play", "stop", "status" or "set") with the words after the device name.
  // Returns 0 with `answer` filled (empty for commands without one), or an error code.
  virtual std::uint32_t Execute(std::string_view verb, std::span<const CommandWord> args,
                                std::string& answer) = 0;
};

}  // namespace nubika::media
