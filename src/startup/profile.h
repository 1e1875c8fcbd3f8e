// The private-profile (INI) file of the settings, read and written by our own code.
//
// Layout on disk: "[Section]" lines and "key=value" lines, Shift-JIS (code page 932) for section
// names, keys and values, lines ended by CR LF. The reader also accepts LF alone, blanks around
// keys and values, ";" comment lines and sections or keys in any ASCII letter case. An update
// rewrites a key's line in place, appends a missing key after the last entry of its section, and
// appends a missing section at the end of the file; every other line is kept byte for byte.
//
// Strings are UTF-8 inside the program. A value that code page 932 represents exactly is stored
// in code page 932, so files stay byte-compatible with other programs reading the same file. A
// value that cannot be stored that way without damage (a character code page 932 lacks, such as
// an accented Latin letter or an emoji; bytes that are not UTF-8; a control character such as a
// line break; a blank at the end, which readers trim) is stored in an escaped form: the byte
// 0xFF, then the value's UTF-8 bytes, where "%", the blank, every control character (below 0x20,
// and 0x7F) and every byte that is not part of valid UTF-8 are written as "%" followed by two
// upper-case hexadecimal digits. 0xFF never occurs in code page 932 text nor in UTF-8, so an
// escaped value cannot be mistaken for a plain one.
//
// A plain value longer than 255 bytes on disk is read as its first 255 bytes (254 when the 255th
// byte would split a two-byte character); escaped values are read whole.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace nubika::startup {

// The one section of the settings file.
inline constexpr std::string_view kSettingsSection = "Section";

// The longest plain value the reader returns, in bytes on disk.
inline constexpr std::size_t kMaxProfileValueBytes = 255;

// A whole profile file in memory, as its lines (code page 932 bytes, line ends removed). Several
// updates can be applied and then written once, so a save is one atomic replacement of the file.
class ProfileFile {
 public:
  // Reads the file. A missing file gives an empty document; a file that exists but cannot be
  // read is an error, so that a later Save does not replace settings it never saw.
  static Result<ProfileFile> Load(const std::string& path);

  // The value under key in section (UTF-8), or "" when the section or key is missing.
  std::string Get(std::string_view section, std::string_view key) const;

  // Stores value under key in section (UTF-8 arguments), creating the section when missing.
  // Fails only when a section or key cannot be written in code page 932 or holds a line break,
  // "=" (keys only), "[" or "]" (sections only).
  Status Set(std::string_view section, std::string_view key, std::string_view value);

  // The file as it would be written: every line followed by CR LF.
  std::string Serialise() const;

  // Writes the file atomically: a temporary file beside it, flushed, then renamed over it.
  Status Save(const std::string& path) const;

 private:
  std::vector<std::string> lines_;
};

// The value stored under key in section of file (UTF-8), or "" when the file, the section or the
// key is missing. An empty value and a missing key cannot be told apart.
std::string ReadProfileString(std::string_view section, std::string_view key,
                              const std::string& file);

// Stores value under key in section of file, creating the file and the section when missing. The
// file is replaced atomically; a failure leaves the old file as it was and is returned.
Status WriteProfileString(std::string_view section, std::string_view key, std::string_view value,
                          const std::string& file);

// The stored forms of a value, exposed for tests and for tools that inspect files.
std::string EncodeProfileValue(std::string_view utf8);
std::string DecodeProfileValue(std::string_view stored);

}  // namespace nubika::startup
