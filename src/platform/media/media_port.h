// The media services the background-music module talks to: media command strings with their
// answers and error texts, the simple sound player and the count of sound outputs.
//
// This is the seam between the music rules and real audio. `MediaSystem` (media_system.h) is the
// interpreter of this program over SDL_mixer and libcdio; tests replace it with a recording fake;
// a native backend may forward the same strings to the system's own media interface.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace nubika::media {

// Flags of PlaySound. A name is always taken as the path of a sound file.
inline constexpr std::uint32_t kSoundSync = 0x0000;   // play once and return when it has ended
inline constexpr std::uint32_t kSoundAsync = 0x0001;  // return at once; the sound plays on
inline constexpr std::uint32_t kSoundLoop = 0x0008;   // repeat until stopped; needs kSoundAsync

class MediaPort {
 public:
  virtual ~MediaPort() = default;

  // Carries out one command string. The answer, if any, is written into `answer` as a
  // NUL-terminated text; an empty span means the caller wants no answer. Returns 0 on success or
  // one of the error codes of media_errors.h. An answer that does not fit `answer` with its NUL
  // is an error (kMediaAnswerTooLong), never a cut text; on any error `answer` holds "".
  virtual std::uint32_t SendString(std::string_view command, std::span<char> answer) = 0;

  // Writes the description of an error code into `text` (NUL-terminated, cut at a character
  // boundary when it does not fit). False when the code is unknown or `text` is empty.
  virtual bool GetErrorString(std::uint32_t code, std::span<char> text) = 0;

  // Plays the sound file `name` with `flags`; a null name stops any sound that plays. False when
  // the sound cannot be played (no output, unreadable file, kSoundLoop without kSoundAsync).
  virtual bool PlaySound(const char* name, std::uint32_t flags) = 0;

  // The number of sound outputs; 0 when no audio output can be opened.
  virtual std::uint32_t WaveOutDeviceCount() = 0;
};

}  // namespace nubika::media
