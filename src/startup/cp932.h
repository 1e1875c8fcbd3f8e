// Code page 932 (Shift-JIS as written by Japanese Windows) to and from UTF-8, through glibc iconv.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace nubika::startup {

// True for the bytes that open a two-byte character.
constexpr bool IsCp932LeadByte(unsigned char byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// The UTF-8 text in code page 932, or nullopt when any character has no code page 932 form or
// would come back as another character (several Unicode characters share one code page 932
// code, and only the one that reads back is taken as represented).
std::optional<std::string> Utf8ToCp932(std::string_view utf8);

// The code page 932 bytes as UTF-8, or nullopt when they are not valid code page 932.
std::optional<std::string> Cp932ToUtf8(std::string_view cp932);

// The longest prefix of at most maxBytes bytes that does not end inside a two-byte character.
std::size_t Cp932PrefixLength(std::string_view cp932, std::size_t maxBytes);

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or values above
// U+10FFFF).
bool IsValidUtf8(std::string_view text);

// The length of the well-formed UTF-8 character at the start of text, or 0 when there is none.
std::size_t Utf8CharLength(std::string_view text);

}  // namespace nubika::startup
