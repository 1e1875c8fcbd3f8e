/*
 * Converts text between UTF-8 and CP932 through iconv, and measures characters of both encodings
 * by their bytes alone. Both directions share Convert; Utf8ToCp932 also validates its input first
 * and converts the result back to compare it. IsValidUtf8 steps through the text with
 * Utf8CharLength, where 0 means that no complete valid character stands at the front.
 */
#include "startup/cp932.h"

#include <iconv.h>

#include <cerrno>

namespace nubika::startup {
namespace {

// Converts the whole input or nothing: any invalid or unconvertible sequence fails.
std::optional<std::string> Convert(const char* to, const char* from, std::string_view input) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string out;
  out.resize(input.size() * 4 + 16);
  char* in = const_cast<char*>(input.data());
  std::size_t inLeft = input.size();
  char* dst = out.data();
  std::size_t outLeft = out.size();
  bool ok = true;
  while (inLeft > 0) {
    if (iconv(cd, &in, &inLeft, &dst, &outLeft) == static_cast<std::size_t>(-1)) {
      if (errno == E2BIG) {
        // Growing may move the buffer, so the write position is saved as an offset and dst is
        // rebuilt from it. iconv has already advanced in and inLeft, so the next call resumes
        // where this one stopped.
        std::size_t used = static_cast<std::size_t>(dst - out.data());
        out.resize(out.size() * 2);
        dst = out.data() + used;
        outLeft = out.size() - used;
        continue;
      }
      // Besides invalid sequences, this catches a character cut off at the end of the input.
      ok = false;
      break;
    }
  }
  // Flush any shift state (none for these encodings, but the call is cheap and correct).
  if (ok && iconv(cd, nullptr, nullptr, &dst, &outLeft) == static_cast<std::size_t>(-1)) ok = false;
  std::size_t used = static_cast<std::size_t>(dst - out.data());
  iconv_close(cd);
  if (!ok) return std::nullopt;
  out.resize(used);
  return out;
}

}  // namespace

std::optional<std::string> Utf8ToCp932(std::string_view utf8) {
  if (!IsValidUtf8(utf8)) return std::nullopt;
  std::optional<std::string> cp932 = Convert("CP932", "UTF-8", utf8);
  if (!cp932) return std::nullopt;
  // The round trip rejects text that iconv accepts but that would come back as different
  // characters.
  std::optional<std::string> back = Convert("UTF-8", "CP932", *cp932);
  if (!back || *back != utf8) return std::nullopt;
  return cp932;
}

std::optional<std::string> Cp932ToUtf8(std::string_view cp932) {
  return Convert("UTF-8", "CP932", cp932);
}

std::size_t Cp932PrefixLength(std::string_view cp932, std::size_t maxBytes) {
  std::size_t pos = 0;
  while (pos < cp932.size()) {
    std::size_t width = IsCp932LeadByte(static_cast<unsigned char>(cp932[pos])) ? 2 : 1;
    // A two-byte character is never split: two of them with maxBytes 3 give 2.
    if (pos + width > maxBytes) break;
    pos += width;
  }
  // A lead byte at the very end has no second byte; it counts as one byte.
  return pos < cp932.size() ? pos : cp932.size();
}

std::size_t Utf8CharLength(std::string_view text) {
  if (text.empty()) return 0;
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char b0 = byte(0);
  if (b0 < 0x80) return 1;
  std::size_t length = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  // C0 and C1 are left out because they could only start overlong forms of ASCII characters.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    // E0 9F BF would spell U+07FF in three bytes instead of two; 9F lies below A0, so it is
    // refused.
    if (b0 == 0xE0) lo = 0xA0;  // overlong
    if (b0 == 0xED) hi = 0x9F;  // surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    if (b0 == 0xF0) lo = 0x90;  // overlong
    if (b0 == 0xF4) hi = 0x8F;  // above U+10FFFF
  } else {
    return 0;
  }
  // A truncated character gives 0, the same as an invalid one.
  if (text.size() < length) return 0;
  if (byte(1) < lo || byte(1) > hi) return 0;
  for (std::size_t i = 2; i < length; ++i)
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  return length;
}

bool IsValidUtf8(std::string_view text) {
  while (!text.empty()) {
    std::size_t n = Utf8CharLength(text);
    if (n == 0) return false;
    text.remove_prefix(n);
  }
  return true;
}

}  // namespace nubika::startup
