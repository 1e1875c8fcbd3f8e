// Splitting a media command string into words, and quoting a name so that it stays one word.
//
// Words are separated by blanks (space, tab, CR, LF). A word that starts with a double quote runs
// to the next lone double quote; inside it, two double quotes in a row stand for one. The
// closing quote must end the word. So whatever a quoted name holds (blanks, quotes, keywords),
// it is one word that the command takes as a name, never as part of the command.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nubika::media {

struct CommandWord {
  std::string text;     // without the quotes, with doubled quotes made single
  bool quoted = false;  // written in double quotes: always a name, never a keyword or device
};

// Fills `words` and returns 0, or returns kMediaBadQuote for an unterminated quote or text right
// after a closing quote, and kMediaUnrecognizedKeyword for a NUL inside the command.
std::uint32_t SplitCommand(std::string_view command, std::vector<CommandWord>& words);

// `name` in double quotes, its own double quotes doubled: SplitCommand gives back exactly `name`.
std::string QuoteCommandName(std::string_view name);

// ASCII case-insensitive comparison; device names, aliases and keywords ignore case.
bool SameWord(std::string_view a, std::string_view b);

}  // namespace nubika::media
