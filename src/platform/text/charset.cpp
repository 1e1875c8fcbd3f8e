/*
 * Converts between stored code-page bytes and UTF-8 through iconv, and decodes UTF-8 one character
 * at a time. Each conversion opens its own iconv descriptor, runs it through one shared loop and
 * closes it on return, so no converter state passes from call to call. The two Shift-JIS
 * conversions are strict and give up at the first bad sequence, while the conversion by character
 * set puts a replacement in its place and goes on. Symbol text needs no converter, because a table
 * maps it byte by byte.
 */
#include "platform/text/charset.h"

#include <iconv.h>

#include <cerrno>
#include <memory>

namespace nubika::text {

namespace {

// The standard symbol encoding from 0x20 on, as Unicode; 0 where the encoding leaves a code
// unassigned (those keep their private-use form).
constexpr char16_t kSymbolToUnicode[224] = {
    // 0x20
    0x0020, 0x0021, 0x2200, 0x0023, 0x2203, 0x0025, 0x0026, 0x220B, 0x0028, 0x0029, 0x2217, 0x002B,
    0x002C, 0x2212, 0x002E, 0x002F,
    // 0x30
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B,
    0x003C, 0x003D, 0x003E, 0x003F,
    // 0x40
    0x2245, 0x0391, 0x0392, 0x03A7, 0x0394, 0x0395, 0x03A6, 0x0393, 0x0397, 0x0399, 0x03D1, 0x039A,
    0x039B, 0x039C, 0x039D, 0x039F,
    // 0x50
    0x03A0, 0x0398, 0x03A1, 0x03A3, 0x03A4, 0x03A5, 0x03C2, 0x03A9, 0x039E, 0x03A8, 0x0396, 0x005B,
    0x2234, 0x005D, 0x22A5, 0x005F,
    // 0x60
    0x203E, 0x03B1, 0x03B2, 0x03C7, 0x03B4, 0x03B5, 0x03C6, 0x03B3, 0x03B7, 0x03B9, 0x03D5, 0x03BA,
    0x03BB, 0x03BC, 0x03BD, 0x03BF,
    // 0x70
    0x03C0, 0x03B8, 0x03C1, 0x03C3, 0x03C4, 0x03C5, 0x03D6, 0x03C9, 0x03BE, 0x03C8, 0x03B6, 0x007B,
    0x007C, 0x007D, 0x223C, 0,
    // 0x80 .. 0x9F: unassigned
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // 0xA0
    0x20AC, 0x03D2, 0x2032, 0x2264, 0x2044, 0x221E, 0x0192, 0x2663, 0x2666, 0x2665, 0x2660, 0x2194,
    0x2190, 0x2191, 0x2192, 0x2193,
    // 0xB0
    0x00B0, 0x00B1, 0x2033, 0x2265, 0x00D7, 0x221D, 0x2202, 0x2022, 0x00F7, 0x2260, 0x2261, 0x2248,
    0x2026, 0x23D0, 0x23AF, 0x21B5,
    // 0xC0
    0x2135, 0x2111, 0x211C, 0x2118, 0x2297, 0x2295, 0x2205, 0x2229, 0x222A, 0x2283, 0x2287, 0x2284,
    0x2282, 0x2286, 0x2208, 0x2209,
    // 0xD0
    0x2220, 0x2207, 0x00AE, 0x00A9, 0x2122, 0x220F, 0x221A, 0x22C5, 0x00AC, 0x2227, 0x2228, 0x21D4,
    0x21D0, 0x21D1, 0x21D2, 0x21D3,
    // 0xE0
    0x25CA, 0x2329, 0x00AE, 0x00A9, 0x2122, 0x2211, 0x239B, 0x239C, 0x239D, 0x23A1, 0x23A2, 0x23A3,
    0x23A7, 0x23A8, 0x23A9, 0x23AA,
    // 0xF0
    0, 0x232A, 0x222B, 0x2320, 0x23AE, 0x2321, 0x239E, 0x239F, 0x23A0, 0x23A4, 0x23A5, 0x23A6,
    0x23AB, 0x23AC, 0x23AD, 0};

// Picks the length from the size of c and puts six bits in each trailing byte: U+3042 gives E3 81
// 82. The caller must pass a valid character, since surrogates are not filtered here.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

struct IconvCloser {
  void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};
using IconvHandle = std::unique_ptr<void, IconvCloser>;

IconvHandle Open(const char* to, const char* from) {
  iconv_t cd = iconv_open(to, from);
  // iconv_open reports failure as -1, not as null. Turning it into null lets callers test the
  // handle and keeps the deleter from closing a descriptor that was never opened.
  if (cd == reinterpret_cast<iconv_t>(-1)) return nullptr;
  return IconvHandle(cd);
}

enum class OnInvalid { Fail, Replace };

// Runs iconv over all of the input. With Replace, an invalid or incomplete sequence costs one
// input byte and yields the replacement text; with Fail it ends the conversion.
bool Convert(void* cd, std::span<const std::uint8_t> in, std::string& out, OnInvalid mode,
             std::string_view replacement) {
  char* src = const_cast<char*>(reinterpret_cast<const char*>(in.data()));
  std::size_t src_left = in.size();
  char buffer[1024];
  while (src_left > 0) {
    char* dst = buffer;
    std::size_t dst_left = sizeof buffer;
    const std::size_t r = iconv(static_cast<iconv_t>(cd), &src, &src_left, &dst, &dst_left);
    // iconv may have converted good text before it stopped, so the output is kept before the
    // result is examined; otherwise the characters ahead of a bad byte would be lost.
    out.append(buffer, static_cast<std::size_t>(dst - buffer));
    if (r != static_cast<std::size_t>(-1)) continue;
    // A full buffer is no error: src and src_left already stand behind the consumed input, and the
    // next round continues with the buffer empty again.
    if (errno == E2BIG) continue;
    if (mode == OnInvalid::Fail) return false;
    // Pointer and count must move together. A lone 0x81 ending CP932 text is a lead byte without
    // its second byte: it yields one replacement and src_left drops from 1 to 0, which ends the
    // loop.
    ++src;
    --src_left;
    out += replacement;
    // Returns the converter to its initial state, so that nothing from the bad sequence affects
    // the bytes after it.
    iconv(static_cast<iconv_t>(cd), nullptr, nullptr, nullptr, nullptr);
  }
  char* dst = buffer;
  std::size_t dst_left = sizeof buffer;
  // A call without input lets the converter write what it needs to end in its initial state. Empty
  // input skips the loop and comes straight here.
  iconv(static_cast<iconv_t>(cd), nullptr, nullptr, &dst, &dst_left);
  out.append(buffer, static_cast<std::size_t>(dst - buffer));
  return true;
}

}  // namespace

// The cast admits numbers that the enumeration lacks, such as 3. They match no case and reach the
// last return together with Ansi, Default and Symbol.
const char* CodePageName(std::uint8_t charset) {
  switch (static_cast<Charset>(charset)) {
    case Charset::ShiftJis:
      return "CP932";
    case Charset::Hangul:
      return "CP949";
    case Charset::Johab:
      return "JOHAB";
    case Charset::Gb2312:
      return "CP936";
    case Charset::ChineseBig5:
      return "CP950";
    case Charset::Greek:
      return "CP1253";
    case Charset::Turkish:
      return "CP1254";
    case Charset::Vietnamese:
      return "CP1258";
    case Charset::Hebrew:
      return "CP1255";
    case Charset::Arabic:
      return "CP1256";
    case Charset::Baltic:
      return "CP1257";
    case Charset::Russian:
      return "CP1251";
    case Charset::Thai:
      return "CP874";
    case Charset::EastEurope:
      return "CP1250";
    case Charset::Oem:
      return "CP437";
    case Charset::Mac:
      return "MACINTOSH";
    case Charset::Ansi:
    case Charset::Default:
    case Charset::Symbol:
      break;
  }
  return "CP1252";
}

Result<std::string> ShiftJisToUtf8(std::span<const std::uint8_t> bytes) {
  auto cd = Open("UTF-8", "CP932");
  if (!cd) return Error{ErrorCode::Unsupported, "no Shift-JIS converter"};
  std::string out;
  // A lead byte cut off at the end of the input fails too, and the text converted up to the
  // failure is dropped with the error.
  if (!Convert(cd.get(), bytes, out, OnInvalid::Fail, {}))
    return Error{ErrorCode::Malformed, "invalid Shift-JIS text"};
  return out;
}

std::string ToUtf8(std::span<const std::uint8_t> bytes, std::uint8_t charset) {
  std::string out;
  if (charset == static_cast<std::uint8_t>(Charset::Symbol)) {
    for (std::uint8_t b : bytes) {
      // Bytes below 0x20 lie before the table and unassigned entries hold 0; both take the
      // private-use form. So 0x61 reads entry 0x41 and gives U+03B1, while 0x80 gives U+F080.
      const char16_t mapped = b >= 0x20 ? kSymbolToUnicode[b - 0x20] : 0;
      AppendUtf8(out, mapped ? char32_t{mapped} : char32_t{0xF000u + b});
    }
    return out;
  }
  auto cd = Open("UTF-8", CodePageName(charset));
  // The system's iconv may not know the code page; reading the text as Western still keeps its
  // ASCII part legible.
  if (!cd) cd = Open("UTF-8", "CP1252");
  if (!cd) {
    // Without any converter, keep ASCII and mark the rest as unreadable.
    for (std::uint8_t b : bytes)
      AppendUtf8(out, b < 0x80 ? char32_t{b} : char32_t{0xFFFD});
    return out;
  }
  // The result can be ignored because Replace never makes the conversion return false.
  Convert(cd.get(), bytes, out, OnInvalid::Replace, "\xEF\xBF\xBD");
  return out;
}

Result<std::string> Utf8ToShiftJis(std::string_view utf8) {
  auto cd = Open("CP932", "UTF-8");
  if (!cd) return Error{ErrorCode::Unsupported, "no Shift-JIS converter"};
  std::string out;
  const auto* data = reinterpret_cast<const std::uint8_t*>(utf8.data());
  // Malformed UTF-8 stops the conversion as well and so ends in the same error as a character that
  // Shift-JIS lacks.
  if (!Convert(cd.get(), {data, utf8.size()}, out, OnInvalid::Fail, {}))
    return Error{ErrorCode::Unsupported, "text has no Shift-JIS form"};
  return out;
}

// The caller must ensure pos < text.size(), as the first byte is read unchecked. Every path
// advances pos, so a loop up to the end of the text terminates.
char32_t NextCodePoint(std::string_view text, std::size_t& pos) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t b0 = byte(pos);
  int length = 0;
  char32_t c = 0;
  if (b0 < 0x80) {
    ++pos;
    return b0;
  } else if ((b0 & 0xE0) == 0xC0) {
    length = 2;
    c = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    length = 3;
    c = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    length = 4;
    c = b0 & 0x07;
  } else {
    ++pos;
    return 0xFFFD;
  }
  // A sequence cut off by the end of the text costs only its first byte; the bytes left over are
  // decoded afresh by the next calls.
  if (text.size() - pos < static_cast<std::size_t>(length)) {
    ++pos;
    return 0xFFFD;
  }
  for (int i = 1; i < length; ++i) {
    const std::uint8_t b = byte(pos + i);
    // Only the lead byte is given up here, so E2 41 yields U+FFFD and then a proper 'A'.
    if ((b & 0xC0) != 0x80) {
      ++pos;
      return 0xFFFD;
    }
    c = (c << 6) | (b & 0x3F);
  }
  // The smallest value each length may encode, indexed by length. C0 80 decodes to 0 with length
  // 2, which is below 0x80, and is refused as overlong; surrogates and values past U+10FFFF are
  // refused with it.
  static constexpr char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < kMin[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    ++pos;
    return 0xFFFD;
  }
  pos += length;
  return c;
}

}  // namespace nubika::text
