// Conversion of legacy 8-bit and double-byte text to UTF-8.
//
// Metafiles and the settings file store text in the code page of a character set: Shift-JIS (code
// page 932) for the Japanese set 128, Windows-1252 for the Western set 0, and so on. Everything
// inside nubika is UTF-8, so text is converted once, where it is read.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace nubika::text {

// The character sets a font or a text record can name (the numbers of the font description).
enum class Charset : std::uint8_t {
  Ansi = 0,
  Default = 1,
  Symbol = 2,
  Mac = 77,
  ShiftJis = 128,
  Hangul = 129,
  Johab = 130,
  Gb2312 = 134,
  ChineseBig5 = 136,
  Greek = 161,
  Turkish = 162,
  Vietnamese = 163,
  Hebrew = 177,
  Arabic = 178,
  Baltic = 186,
  Russian = 204,
  Thai = 222,
  EastEurope = 238,
  Oem = 255,
};

// The iconv name of the code page that a character set's text is stored in. Unknown numbers and
// the default set read as Windows-1252, which is what a Western system would use.
const char* CodePageName(std::uint8_t charset);

// Converts Shift-JIS (code page 932, with its vendor extensions) to UTF-8. A byte sequence that
// is not valid Shift-JIS fails with Malformed.
Result<std::string> ShiftJisToUtf8(std::span<const std::uint8_t> bytes);

// Converts text stored in the code page of a character set to UTF-8. Invalid sequences become
// U+FFFD so that the rest of a caption still shows. The symbol set maps byte b to the private-use
// character U+F000 + b, which is where symbol fonts place their glyphs, except that the common
// letters and signs of the standard symbol encoding are given their Unicode meanings so that any
// face can show them.
std::string ToUtf8(std::span<const std::uint8_t> bytes, std::uint8_t charset);

// Converts UTF-8 to Shift-JIS; fails with Unsupported when a character has no Shift-JIS form.
Result<std::string> Utf8ToShiftJis(std::string_view utf8);

// Decodes one UTF-8 sequence at text[pos], advancing pos; malformed bytes give U+FFFD and advance
// by one.
char32_t NextCodePoint(std::string_view text, std::size_t& pos);

}  // namespace nubika::text
