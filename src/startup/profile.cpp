#include "startup/profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "startup/cp932.h"

namespace nubika::startup {
namespace {

constexpr unsigned char kEscapeMarker = 0xFF;

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back()))
    text.remove_suffix(1);
  return text;
}

// The position of an ASCII character in code page 932 text, never inside a two-byte character
// (whose second byte may look like "[", "]" or "\").
std::size_t FindCp932(std::string_view text, char wanted) {
  for (std::size_t pos = 0; pos < text.size();) {
    unsigned char byte = static_cast<unsigned char>(text[pos]);
    if (IsCp932LeadByte(byte)) {
      pos += 2;
      continue;
    }
    if (text[pos] == wanted) return pos;
    ++pos;
  }
  return std::string_view::npos;
}

// Section and key names match without regard to the case of ASCII letters, as the platform's
// reader does; the second bytes of two-byte characters are compared as they are.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t pos = 0; pos < a.size();) {
    unsigned char x = static_cast<unsigned char>(a[pos]);
    unsigned char y = static_cast<unsigned char>(b[pos]);
    if (IsCp932LeadByte(x)) {
      if (x != y) return false;
      if (pos + 1 < a.size() && a[pos + 1] != b[pos + 1]) return false;
      pos += 2;
      continue;
    }
    auto lower = [](unsigned char c) {
      return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
    };
    if (lower(x) != lower(y)) return false;
    ++pos;
  }
  return true;
}

// The name of a section line ("[name]", blanks allowed around), or nullopt for any other line.
std::optional<std::string_view> SectionName(std::string_view line) {
  line = TrimBlanks(line);
  if (line.empty() || line.front() != '[') return std::nullopt;
  std::string_view rest = line.substr(1);
  std::size_t close = FindCp932(rest, ']');
  if (close == std::string_view::npos) return std::nullopt;
  return TrimBlanks(rest.substr(0, close));
}

struct Entry {
  std::string_view key;
  std::string_view value;
};

// A "key=value" line, or nullopt for comments, blank lines and lines without "=".
std::optional<Entry> EntryOf(std::string_view line) {
  std::string_view trimmed = TrimBlanks(line);
  if (trimmed.empty() || trimmed.front() == ';') return std::nullopt;
  std::size_t eq = FindCp932(trimmed, '=');
  if (eq == std::string_view::npos) return std::nullopt;
  std::string_view key = TrimBlanks(trimmed.substr(0, eq));
  if (key.empty()) return std::nullopt;
  return Entry{key, TrimBlanks(trimmed.substr(eq + 1))};
}

bool HasControlCharacter(std::string_view text) {
  for (char c : text) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return true;
  }
  return false;
}

// A section or key name in code page 932, or nullopt when it cannot be written as one.
std::optional<std::string> NameBytes(std::string_view utf8) {
  std::string_view trimmed = TrimBlanks(utf8);
  if (trimmed.empty() || trimmed.size() != utf8.size() || HasControlCharacter(utf8))
    return std::nullopt;
  return Utf8ToCp932(utf8);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string Unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 &&
        HexDigit(text[i + 2]) >= 0) {
      out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Plain values that are not code page 932 (a file edited by hand in another encoding): taken
// as UTF-8 when they are valid UTF-8, otherwise decoded character by character with U+FFFD for
// what does not decode.
std::string LenientCp932ToUtf8(std::string_view bytes) {
  if (std::optional<std::string> text = Cp932ToUtf8(bytes)) return *text;
  if (IsValidUtf8(bytes)) return std::string(bytes);
  std::string out;
  for (std::size_t pos = 0; pos < bytes.size();) {
    std::size_t width =
        IsCp932LeadByte(static_cast<unsigned char>(bytes[pos])) && pos + 1 < bytes.size() ? 2 : 1;
    std::optional<std::string> one = Cp932ToUtf8(bytes.substr(pos, width));
    out += one ? *one : std::string("\xEF\xBF\xBD");
    pos += width;
  }
  return out;
}

Status WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error{ErrorCode::IoError, "cannot write the settings file"};
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

// The file a write replaces: the target of a symbolic link rather than the link itself, so
// that a linked settings file stays linked.
std::string ReplacementTarget(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    if (char* real = realpath(path.c_str(), nullptr)) {
      std::string out = real;
      std::free(real);
      return out;
    }
  }
  return path;
}

}  // namespace

std::string EncodeProfileValue(std::string_view utf8) {
  // Line breaks would split the line and a blank at the end would be lost to the reader's
  // trimming, so such values are escaped too. A blank at the start stays plain: it is the file's
  // form of a positive number, and readers drop it as they always have. 0xFF is never valid
  // UTF-8, so a value cannot start with the marker and still be written plain.
  bool plainPossible = !HasControlCharacter(utf8) && (utf8.empty() || !IsBlank(utf8.back()));
  if (plainPossible) {
    if (std::optional<std::string> cp932 = Utf8ToCp932(utf8)) return *cp932;
  }
  std::string out(1, static_cast<char>(kEscapeMarker));
  static constexpr char kHex[] = "0123456789ABCDEF";
  auto escapeByte = [&](unsigned char byte) {
    out += '%';
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
  };
  for (std::size_t pos = 0; pos < utf8.size();) {
    std::size_t n = Utf8CharLength(utf8.substr(pos));
    unsigned char byte = static_cast<unsigned char>(utf8[pos]);
    if (n == 0) {
      escapeByte(byte);  // not UTF-8: kept as a byte
      ++pos;
    } else if (n == 1 && (byte < 0x20 || byte == 0x7F || byte == '%' || byte == ' ')) {
      escapeByte(byte);
      ++pos;
    } else {
      out.append(utf8.substr(pos, n));
      pos += n;
    }
  }
  return out;
}

std::string DecodeProfileValue(std::string_view stored) {
  if (!stored.empty() && static_cast<unsigned char>(stored[0]) == kEscapeMarker)
    return Unescape(stored.substr(1));
  std::string_view cut = stored.substr(0, Cp932PrefixLength(stored, kMaxProfileValueBytes));
  return LenientCp932ToUtf8(cut);
}

Result<ProfileFile> ProfileFile::Load(const std::string& path) {
  ProfileFile file;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return file;
    return Error{ErrorCode::IoError, "cannot open the settings file"};
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return Error{ErrorCode::IoError, "the settings file is not a regular file"};
  }
  std::string data;
  char buffer[8192];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      close(fd);
      return Error{ErrorCode::IoError, "cannot read the settings file"};
    }
    if (n == 0) break;
    data.append(buffer, static_cast<std::size_t>(n));
    if (data.size() > (16u << 20)) {
      close(fd);
      return Error{ErrorCode::TooLarge, "settings file too large"};
    }
  }
  close(fd);
  std::string_view rest = data;
  while (!rest.empty()) {
    std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    file.lines_.emplace_back(line);
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return file;
}

std::string ProfileFile::Get(std::string_view section, std::string_view key) const {
  std::optional<std::string> sectionBytes = NameBytes(section);
  std::optional<std::string> keyBytes = NameBytes(key);
  if (!sectionBytes || !keyBytes) return {};
  bool inSection = false;
  bool seenSection = false;
  for (const std::string& line : lines_) {
    if (std::optional<std::string_view> name = SectionName(line)) {
      // Only the first section of a name counts, as with the platform's reader.
      if (inSection) return {};
      inSection = !seenSection && SameName(*name, *sectionBytes);
      seenSection = seenSection || inSection;
      continue;
    }
    if (!inSection) continue;
    if (std::optional<Entry> entry = EntryOf(line); entry && SameName(entry->key, *keyBytes))
      return DecodeProfileValue(entry->value);
  }
  return {};
}

Status ProfileFile::Set(std::string_view section, std::string_view key, std::string_view value) {
  std::optional<std::string> sectionBytes = NameBytes(section);
  if (!sectionBytes || FindCp932(*sectionBytes, '[') != std::string::npos ||
      FindCp932(*sectionBytes, ']') != std::string::npos)
    return Error{ErrorCode::InvalidArgument, "section name cannot be stored"};
  std::optional<std::string> keyBytes = NameBytes(key);
  if (!keyBytes || FindCp932(*keyBytes, '=') != std::string::npos || keyBytes->front() == '[' ||
      keyBytes->front() == ';')
    return Error{ErrorCode::InvalidArgument, "key cannot be stored"};
  std::string line = *keyBytes + "=" + EncodeProfileValue(value);

  std::optional<std::size_t> sectionLine;
  std::size_t lastEntryLine = 0;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (std::optional<std::string_view> name = SectionName(lines_[i])) {
      if (sectionLine) break;
      if (SameName(*name, *sectionBytes)) {
        sectionLine = i;
        lastEntryLine = i;
      }
      continue;
    }
    if (!sectionLine) continue;
    if (std::optional<Entry> entry = EntryOf(lines_[i])) {
      if (SameName(entry->key, *keyBytes)) {
        lines_[i] = std::move(line);
        return {};
      }
    }
    // Comments and other lines belong to the section too; blank lines trail it.
    if (!TrimBlanks(lines_[i]).empty()) lastEntryLine = i;
  }
  if (sectionLine) {
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(lastEntryLine) + 1, std::move(line));
    return {};
  }
  lines_.push_back("[" + *sectionBytes + "]");
  lines_.push_back(std::move(line));
  return {};
}

std::string ProfileFile::Serialise() const {
  std::string out;
  for (const std::string& line : lines_) {
    out += line;
    out += "\r\n";
  }
  return out;
}

Status ProfileFile::Save(const std::string& path) const {
  if (path.empty()) return Error{ErrorCode::InvalidArgument, "no settings file name"};
  std::string target = ReplacementTarget(path);
  std::string temp = target + ".XXXXXX";
  int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return Error{ErrorCode::IoError, "cannot create a file beside the settings file"};

  // Keep the permissions of the file being replaced; a new file gets the usual ones.
  mode_t mode = 0;
  struct stat st {};
  if (stat(target.c_str(), &st) == 0) {
    mode = st.st_mode & 07777;
  } else {
    mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }

  Status written = WriteAll(fd, Serialise());
  if (written && fchmod(fd, mode) != 0) written = Error{ErrorCode::IoError, "cannot set mode"};
  if (written && fsync(fd) != 0) written = Error{ErrorCode::IoError, "cannot flush settings"};
  if (close(fd) != 0 && written) written = Error{ErrorCode::IoError, "cannot close settings"};
  if (written && rename(temp.c_str(), target.c_str()) != 0)
    written = Error{ErrorCode::IoError, "cannot replace the settings file"};
  if (!written) {
    unlink(temp.c_str());
    return written;
  }
  // Make the rename itself durable.
  std::size_t slash = target.rfind('/');
  std::string folder =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
  if (int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return {};
}

std::string ReadProfileString(std::string_view section, std::string_view key,
                              const std::string& file) {
  if (file.empty()) return {};
  Result<ProfileFile> profile = ProfileFile::Load(file);
  if (!profile) return {};
  return profile->Get(section, key);
}

Status WriteProfileString(std::string_view section, std::string_view key, std::string_view value,
                          const std::string& file) {
  Result<ProfileFile> profile = ProfileFile::Load(file);
  if (!profile) return profile.error();
  Status set = profile->Set(section, key, value);
  if (!set) return set;
  return profile->Save(file);
}

}  // namespace nubika::startup
