// Error codes of the media command interpreter and their descriptions.
//
// The codes are this program's own. Callers rely only on 0 meaning success; the descriptions are
// for people. Unknown devices and aliases answer 263, the code a caller of the system's own media
// interface meets for a name that is not open.
#pragma once

#include <cstdint>
#include <string_view>

namespace nubika::media {

enum MediaError : std::uint32_t {
  kMediaOk = 0,
  kMediaUnrecognizedCommand = 257,  // the first word is no known command
  kMediaUnrecognizedKeyword = 258,  // a word the command does not take, or one word too many
  kMediaMissingParameter = 259,     // a keyword without its value, a command without its device
  kMediaBadQuote = 260,             // an unterminated quoted name, or text glued to its end
  kMediaBadPosition = 261,          // a number or position that cannot be read
  kMediaOutOfRange = 262,           // a track or position beyond the disc or the file
  kMediaUnknownDevice = 263,        // no open device or alias of that name
  kMediaAlreadyOpen = 264,          // the name or alias is already in use
  kMediaNoDrive = 265,              // there is no CD drive (or the named drive or image is gone)
  kMediaNoDisc = 266,               // the drive holds no disc
  kMediaNotAudioDisc = 267,         // the disc has no audio track
  kMediaCannotOpenFile = 268,       // the file is missing, unreadable or not a playable sound
  kMediaNoOutput = 269,             // no audio output can be opened
  kMediaReadError = 270,            // the disc could not be read
  kMediaAnswerTooLong = 271,        // the answer does not fit the caller's buffer
  kMediaUnsupportedFormat = 272,    // a time format the device does not offer
};

// The description of `code`, or an empty view for a code that is not one of the above.
std::string_view MediaErrorText(std::uint32_t code);

}  // namespace nubika::media
