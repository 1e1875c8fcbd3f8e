/*
 * Turns a command string into words in one pass from left to right, and makes names ready to be
 * put into such a string. SplitCommand leaves the words found so far in the vector when it fails,
 * so callers must look at the result before using them. SameWord is how the interpreter and the
 * file player compare those words with their keywords.
 */
#include "platform/media/command_words.h"

#include "platform/media/media_errors.h"

namespace nubika::media {
namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

std::uint32_t SplitCommand(std::string_view command, std::vector<CommandWord>& words) {
  words.clear();
  if (command.find('\0') != std::string_view::npos) return kMediaUnrecognizedKeyword;
  std::size_t i = 0;
  const std::size_t n = command.size();
  while (true) {
    while (i < n && IsBlank(command[i]))
      ++i;
    if (i == n) return kMediaOk;
    CommandWord word;
    if (command[i] == '"') {
      word.quoted = true;
      ++i;
      bool closed = false;
      while (i < n) {
        if (command[i] == '"') {
          // A pair of quotes is looked for before a closing one: in "a""b" the pair adds a single
          // quote and the loop goes on, so the word is a"b.
          if (i + 1 < n && command[i + 1] == '"') {
            word.text.push_back('"');
            i += 2;
            continue;
          }
          closed = true;
          ++i;
          break;
        }
        word.text.push_back(command[i++]);
      }
      if (!closed) return kMediaBadQuote;
      // An empty quoted name passes both checks and becomes a word with empty text.
      if (i < n && !IsBlank(command[i])) return kMediaBadQuote;
    } else {
      while (i < n && !IsBlank(command[i])) {
        // A quote inside a bare word would make its meaning depend on how it is read.
        if (command[i] == '"') return kMediaBadQuote;
        word.text.push_back(command[i++]);
      }
    }
    words.push_back(std::move(word));
  }
}

std::string QuoteCommandName(std::string_view name) {
  std::string out;
  out.reserve(name.size() + 2);
  out.push_back('"');
  for (char c : name) {
    out.push_back(c);
    if (c == '"') out.push_back('"');
  }
  out.push_back('"');
  return out;
}

bool SameWord(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

}  // namespace nubika::media
