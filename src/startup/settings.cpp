#include "startup/settings.h"

#include <limits>
#include <optional>
#include <string_view>

#include "platform/os/paths.h"
#include "startup/image_list.h"
#include "startup/profile.h"

namespace nubika::startup {
namespace {

// The keys of the settings file, exactly as other programs reading the same file expect them
// (half-width katakana where they appear).
constexpr std::string_view kKeyChangeMode = "画像ﾁｪﾝｼﾞ";
constexpr std::string_view kKeySizeMode = "画像のｻｲｽﾞ";
constexpr std::string_view kKeyInterval = "ｲﾝﾀｰﾊﾞﾙ";
constexpr std::string_view kKeyBackColour = "背景色";
constexpr std::string_view kKeyPictureFolder = "画像のﾌｫﾙﾀﾞ";
constexpr std::string_view kKeyKindPrefix = "画像種類_";
constexpr std::string_view kKeyMusicSource = "BGM区分";
constexpr std::string_view kKeyRepeatTrack = "BGMﾘﾋﾟｰﾄ";
constexpr std::string_view kKeyMusicFile = "BGMﾌｧｲﾙ";
constexpr std::string_view kKeyHolesAcross = "穴・横数";
constexpr std::string_view kKeyHolesDown = "穴・縦数";

// The screen is divided into holes of this many pixels each way.
constexpr int kHoleSize = 170;

std::string KindKey(int index) {
  std::string key(kKeyKindPrefix);
  key += static_cast<char>('0' + index);
  return key;
}

// A decimal number as written in the file: blanks around it, an optional sign, digits with an
// optional fraction. Kept as digits so that rounding is exact whatever the length.
struct DecimalText {
  bool negative = false;
  std::string_view whole;     // digits before the point
  std::string_view fraction;  // digits after it
};

std::optional<DecimalText> ParseDecimal(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && blank(text.back()))
    text.remove_suffix(1);
  DecimalText out;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    out.negative = text.front() == '-';
    text.remove_prefix(1);
  }
  auto digits = [&]() {
    std::size_t n = 0;
    while (n < text.size() && text[n] >= '0' && text[n] <= '9')
      ++n;
    std::string_view d = text.substr(0, n);
    text.remove_prefix(n);
    return d;
  };
  out.whole = digits();
  if (!text.empty() && text.front() == '.') {
    text.remove_prefix(1);
    out.fraction = digits();
  }
  if (!text.empty() || (out.whole.empty() && out.fraction.empty())) return std::nullopt;
  return out;
}

// The whole part as a magnitude, saturated far beyond every range used here.
std::int64_t Magnitude(std::string_view digits) {
  constexpr std::int64_t kCap = std::int64_t{1} << 40;
  std::int64_t value = 0;
  for (char c : digits) {
    value = value * 10 + (c - '0');
    if (value > kCap) return kCap;
  }
  return value;
}

bool AllZero(std::string_view digits) {
  return digits.find_first_not_of('0') == digits.npos;
}

// Rounded towards minus infinity: 2.9 gives 2, -0.5 gives -1.
std::optional<std::int64_t> FloorOf(std::string_view text) {
  std::optional<DecimalText> d = ParseDecimal(text);
  if (!d) return std::nullopt;
  std::int64_t m = Magnitude(d->whole);
  if (!d->negative) return m;
  return -(m + (AllZero(d->fraction) ? 0 : 1));
}

// Rounded to the nearest whole number, ties to the even neighbour: 2.5 gives 2, 3.5 gives 4.
std::optional<std::int64_t> RoundHalfEvenOf(std::string_view text) {
  std::optional<DecimalText> d = ParseDecimal(text);
  if (!d) return std::nullopt;
  std::int64_t m = Magnitude(d->whole);
  if (!d->fraction.empty()) {
    char first = d->fraction.front();
    bool restZero = AllZero(d->fraction.substr(1));
    if (first > '5' || (first == '5' && !restZero) || (first == '5' && restZero && (m & 1))) ++m;
  }
  return d->negative ? -m : m;
}

template <typename T>
std::optional<T> Fit(std::optional<std::int64_t> value) {
  if (!value || *value < std::numeric_limits<T>::min() || *value > std::numeric_limits<T>::max())
    return std::nullopt;
  return static_cast<T>(*value);
}

// A whole-number setting: the default when the value is empty; the value rounded down when it
// is a number that fits; otherwise the field is left as it was.
void ReadWhole(const ProfileFile& file, std::string_view key, std::int16_t fallback,
               std::int16_t& field) {
  std::string text = file.Get(kSettingsSection, key);
  if (text.empty()) {
    field = fallback;
    return;
  }
  if (std::optional<std::int16_t> value = Fit<std::int16_t>(FloorOf(text))) field = *value;
}

}  // namespace

SaverSettings& Settings() {
  static SaverSettings settings;
  return settings;
}

Result<std::string> SettingsFilePath() {
  return os::SettingsFilePath(kSettingsFileName);
}

ReadContext CurrentReadContext(int screenWidth, int screenHeight) {
  ReadContext context;
  if (Result<std::string> file = SettingsFilePath()) context.file = *file;
  if (Result<std::string> folder = os::ProgramFolder()) context.programFolder = *folder;
  context.screenWidth = screenWidth;
  context.screenHeight = screenHeight;
  return context;
}

void ReadSettings(const ReadContext& context) {
  SaverSettings& s = Settings();
  // A file that cannot be read is treated like a missing one: every key takes its default.
  ProfileFile file;
  if (!context.file.empty()) {
    if (Result<ProfileFile> loaded = ProfileFile::Load(context.file)) file = std::move(*loaded);
  }

  ReadWhole(file, kKeyChangeMode, 1, s.ChangeMode);
  ReadWhole(file, kKeySizeMode, 1, s.SizeMode);
  ReadWhole(file, kKeyInterval, 15, s.Interval);
  {
    std::string text = file.Get(kSettingsSection, kKeyBackColour);
    if (text.empty()) {
      s.BackColour = 0;
    } else if (std::optional<std::int32_t> colour = Fit<std::int32_t>(RoundHalfEvenOf(text))) {
      s.BackColour = *colour;
    }
  }
  for (int n = 0; n < 4; ++n)
    ReadWhole(file, KindKey(n), 1, s.KindFlags[n]);

  ClearImageList();
  s.PictureFolder = file.Get(kSettingsSection, kKeyPictureFolder);
  if (!s.PictureFolder.empty()) {
    if (FolderExists(s.PictureFolder)) {
      BuildImageList(s.PictureFolder);
    } else {
      s.PictureFolder.clear();
    }
  }

  ReadWhole(file, kKeyMusicSource, 0, s.MusicSource);
  ReadWhole(file, kKeyRepeatTrack, 0, s.RepeatTrack);

  s.MusicFile = file.Get(kSettingsSection, kKeyMusicFile);
  if (!s.MusicFile.empty() && !FileExists(s.MusicFile)) s.MusicFile.clear();
  if (s.MusicFile.empty() && s.MusicSource == 2) s.MusicSource = 0;
  s.MusicFolder = s.MusicFile.empty() ? context.programFolder : FolderOf(s.MusicFile);

  // A screen of unknown size does not limit the hole counts.
  auto limit = [](int pixels) {
    return pixels > 0 ? pixels / kHoleSize
                      : static_cast<int>(std::numeric_limits<std::int16_t>::max());
  };
  const int maxColumns = limit(context.screenWidth);
  const int maxRows = limit(context.screenHeight);
  auto readCount = [&](std::string_view key, std::int16_t fallback, int most, std::int16_t& field) {
    if (file.Get(kSettingsSection, key).empty()) {
      field = fallback;
      return;
    }
    ReadWhole(file, key, fallback, field);
    if (field > most) field = static_cast<std::int16_t>(most);
  };
  readCount(kKeyHolesAcross, 5, maxColumns, s.HolesAcross);
  readCount(kKeyHolesDown, 3, maxRows, s.HolesDown);
}

std::int16_t RepeatTrackFromText(const std::string& text) {
  return Fit<std::int16_t>(RoundHalfEvenOf(text)).value_or(0);
}

std::string FormatProfileNumber(std::int32_t value) {
  std::string digits = std::to_string(value);
  return value < 0 ? digits : " " + digits;
}

Status SaveSettings(const std::string& file, const DialogValues& values) {
  SaverSettings& s = Settings();
  s.PictureFolder = values.PictureFolder;
  s.RepeatTrack = RepeatTrackFromText(values.RepeatTrackText);

  if (file.empty()) return Error{ErrorCode::NotFound, "no folder for the settings file"};
  Result<ProfileFile> loaded = ProfileFile::Load(file);
  if (!loaded) return loaded.error();
  ProfileFile& profile = *loaded;

  // The keys go in this order, which is the order of a file written for the first time.
  Status status;
  auto put = [&](std::string_view key, std::string_view value) {
    Status one = profile.Set(kSettingsSection, key, value);
    if (!one && status) status = one;
  };
  auto number = [&](std::string_view key, std::int32_t value) {
    put(key, FormatProfileNumber(value));
  };
  number(kKeyChangeMode, s.ChangeMode);
  number(kKeySizeMode, s.SizeMode);
  number(kKeyInterval, values.Interval);
  number(kKeyBackColour, values.BackColour);
  put(kKeyPictureFolder, s.PictureFolder);
  for (int n = 0; n < 4; ++n)
    number(KindKey(n), s.KindFlags[n]);
  number(kKeyMusicSource, s.MusicSource);
  number(kKeyRepeatTrack, s.RepeatTrack);
  put(kKeyMusicFile, s.MusicFile);
  number(kKeyHolesAcross, values.HolesAcross);
  number(kKeyHolesDown, values.HolesDown);
  if (!status) return status;

  std::string folder = FolderOf(file);
  if (!folder.empty() && !FolderExists(folder)) {
    Status made = os::CreateFolderTree(folder);
    if (!made) return made;
  }
  return profile.Save(file);
}

}  // namespace nubika::startup
