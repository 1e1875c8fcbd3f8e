/*
 * Covers the path from the settings file to the program's shared state and back. Reading fills the
 * global Settings() and the image list, applying defaults, number conversion, the screen limit and
 * checks on files and folders; saving takes the dialog's values into Settings() and then writes
 * the file. Because that state outlives a single test, the fixture resets it before each one.
 * Tests that check a round trip reset it again between saving and reading, so that the values can
 * only have come from the file.
 */
#include "startup/settings.h"

#include <gtest/gtest.h>

#include <functional>

#include "startup/cp932.h"
#include "startup/image_list.h"
#include "startup/profile.h"
#include "temp_folder.h"

namespace nubika::startup {
namespace {

using testing::ReadBytes;
using testing::TempFolder;

class SettingsTest : public ::testing::Test {
 protected:
  // Both globals are cleared because an earlier test in the same process may have filled them. The
  // settings file is named here but not created, so a test that writes nothing sees a missing
  // file.
  void SetUp() override {
    Settings() = SaverSettings{};
    ClearImageList();
    file_ = folder_ / "ヌビカ.ini";
    program_ = folder_.MakeFolder("program");
  }

  // Writes a settings file from UTF-8 lines, in code page 932 with CR LF, as other programs do.
  void WriteFile(std::string_view utf8Lines) {
    std::optional<std::string> bytes = Utf8ToCp932(utf8Lines);
    // ASSERT returns from this helper alone; the calling test carries on, although it is marked as
    // failed.
    ASSERT_TRUE(bytes.has_value());
    folder_.Write("ヌビカ.ini", *bytes);
  }

  // The screen size matters because a hole count read from the file is capped at one hole for each
  // 170 pixels.
  void Read(int width = 1024, int height = 768) {
    ReadSettings(ReadContext{file_, program_, width, height});
  }

  TempFolder folder_;
  std::string file_;
  std::string program_;
};

TEST_F(SettingsTest, MissingFileGivesEveryDefault) {
  Read(640, 480);
  const SaverSettings& s = Settings();
  EXPECT_EQ(s.ChangeMode, 1);
  EXPECT_EQ(s.SizeMode, 1);
  EXPECT_EQ(s.Interval, 15);
  EXPECT_EQ(s.BackColour, 0);
  EXPECT_EQ(s.KindFlags, (std::array<std::int16_t, 4>{1, 1, 1, 1}));
  EXPECT_EQ(s.PictureFolder, "");
  EXPECT_EQ(s.MusicSource, 0);
  EXPECT_EQ(s.RepeatTrack, 0);
  EXPECT_EQ(s.MusicFile, "");
  // With no music file to take a folder from, the program's folder is used.
  EXPECT_EQ(s.MusicFolder, program_);
  // The defaults are not limited by the screen (640 / 170 gives 3 columns).
  EXPECT_EQ(s.HolesAcross, 5);
  EXPECT_EQ(s.HolesDown, 3);
  EXPECT_EQ(ImageCount(), 0);
}

TEST_F(SettingsTest, ValuesFollowTheConversionAndRangeRules) {
  struct Case {
    const char* line;  // one line of the section
    int width;
    // Picks the setting that the row is about, so one loop can check different fields.
    std::function<int(const SaverSettings&)> field;
    int expected;
  };
  auto across = [](const SaverSettings& s) { return s.HolesAcross; };
  auto down = [](const SaverSettings& s) { return s.HolesDown; };
  auto interval = [](const SaverSettings& s) { return s.Interval; };
  auto colour = [](const SaverSettings& s) { return s.BackColour; };
  auto gif = [](const SaverSettings& s) { return s.KindFlags[1]; };
  // Three kinds of conversion meet here. Intervals round down, so 7.9 gives 7 and -0.5 gives -1,
  // and must fit 16 signed bits. Colours round to the nearest whole number within 32 bits, ties
  // going to the even one: 2.5 gives 2, 3.5 gives 4. Hole counts are capped from above by the
  // screen but may be zero or negative. An empty value selects the default, 15, while text that is
  // not an accepted number, such as "7x" or "1e3", changes nothing.
  const Case cases[] = {
      {"穴・横数=12", 1024, across, 6},  // 1024 / 170 = 6.02
      {"穴・横数=-3", 1024, across, -3},
      {"穴・横数=abc", 1024, across, 0},
      {"穴・縦数=0", 1024, down, 0},   // no lower limit
      {"穴・縦数= 9", 1024, down, 4},  // 768 / 170 = 4.5
      {"ｲﾝﾀｰﾊﾞﾙ= 7", 1024, interval, 7},
      {"ｲﾝﾀｰﾊﾞﾙ=  7  ", 1024, interval, 7},
      {"ｲﾝﾀｰﾊﾞﾙ=7.9", 1024, interval, 7},
      {"ｲﾝﾀｰﾊﾞﾙ=-0.5", 1024, interval, -1},
      {"ｲﾝﾀｰﾊﾞﾙ=-32768", 1024, interval, -32768},
      {"ｲﾝﾀｰﾊﾞﾙ=", 1024, interval, 15},
      {"ｲﾝﾀｰﾊﾞﾙ=32768", 1024, interval, 0},  // does not fit: left as it was
      {"ｲﾝﾀｰﾊﾞﾙ=99999999999999999999999", 1024, interval, 0},
      {"ｲﾝﾀｰﾊﾞﾙ=7x", 1024, interval, 0},
      {"ｲﾝﾀｰﾊﾞﾙ=1e3", 1024, interval, 0},
      {"ｲﾝﾀｰﾊﾞﾙ=.", 1024, interval, 0},
      {"背景色=2.5", 1024, colour, 2},  // nearest, ties to even
      {"背景色=3.5", 1024, colour, 4},
      {"背景色=-2.5", 1024, colour, -2},
      {"背景色=2.5000001", 1024, colour, 3},
      {"背景色= 16777215", 1024, colour, 16777215},
      {"背景色=2147483648", 1024, colour, 0},
      {"画像種類_1=2", 1024, gif, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Needed for every row: a rejected number leaves the field alone, so the expected 0 is the
    // value of a fresh struct, and a leftover from the previous row would show instead.
    Settings() = SaverSettings{};
    WriteFile(std::string("[Section]\r\n") + c.line + "\r\n");
    Read(c.width, 768);
    EXPECT_EQ(c.field(Settings()), c.expected);
  }
}

TEST_F(SettingsTest, UnreadableNumberKeepsThePreviousValue) {
  WriteFile("[Section]\r\nｲﾝﾀｰﾊﾞﾙ=abc\r\n");
  // 9 is neither the default 15 nor the zero of a fresh struct, so it can only remain if the bad
  // text is skipped.
  Settings().Interval = 9;
  Read();
  EXPECT_EQ(Settings().Interval, 9);
}

TEST_F(SettingsTest, MusicFileMustBeReadable) {
  // The file holds a single "x", so what counts is that it can be read, not that it is music.
  std::string song = folder_.Write("music/song.mp3");
  struct Case {
    std::string source, file;
    int expectedSource;
    std::string expectedFile, expectedFolder;
  };
  // An unusable file is forgotten in each case, but the source falls back to 0 only when it was 2,
  // the value that needs the file; source 1 stays.
  const Case cases[] = {
      {"2", song, 2, song, folder_ / "music"},
      {"2", folder_ / "missing.mp3", 0, "", program_},
      {"2", "", 0, "", program_},
      {"1", folder_ / "missing.mp3", 1, "", program_},
      {"2", folder_ / "music", 0, "", program_},  // a folder is not a music file
  };
  // Settings are not reset between rows. The first row leaves a valid song behind, so the later
  // ones also show that the old file and folder are cleared.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // Set encodes the value itself, so this works even when the temporary path has characters
    // outside code page 932, which WriteFile would refuse.
    ProfileFile file;
    ASSERT_TRUE(file.Set("Section", "BGM区分", c.source).ok());
    ASSERT_TRUE(file.Set("Section", "BGMﾌｧｲﾙ", c.file).ok());
    ASSERT_TRUE(file.Save(file_).ok());
    Read();
    EXPECT_EQ(Settings().MusicSource, c.expectedSource);
    EXPECT_EQ(Settings().MusicFile, c.expectedFile);
    EXPECT_EQ(Settings().MusicFolder, c.expectedFolder);
  }
}

TEST_F(SettingsTest, PictureFolderBuildsTheListOrIsForgotten) {
  std::string pictures = folder_.MakeFolder("写真");
  folder_.Write("写真/b.jpg");
  folder_.Write("写真/a.gif");
  folder_.Write("写真/c.bmp");
  // Kind 0 is switched off, which drops c.bmp from the list; the kinds not mentioned keep their
  // default of 1.
  WriteFile("[Section]\r\n画像のﾌｫﾙﾀﾞ=" + pictures + "\r\n画像種類_0=0\r\n");
  Read();
  EXPECT_EQ(Settings().PictureFolder, pictures);
  ASSERT_EQ(ImageCount(), 2);
  // The list counts from 1 and is in name order, although b.jpg was created before a.gif.
  EXPECT_EQ(ImageList()[1], pictures + "/a.gif");
  EXPECT_EQ(ImageList()[2], pictures + "/b.jpg");

  WriteFile("[Section]\r\n画像のﾌｫﾙﾀﾞ=" + pictures + "/gone\r\n");
  Read();
  EXPECT_EQ(Settings().PictureFolder, "");
  // The list from the first read must go too, or pictures from a forgotten folder would still be
  // shown.
  EXPECT_EQ(ImageCount(), 0);
}

TEST_F(SettingsTest, OverlongFolderIsCutAt255Bytes) {
  // 300 bytes in all; the cut leaves the slash and 254 letters.
  std::string value = "/" + std::string(299, 'd');
  WriteFile("[Section]\r\n画像のﾌｫﾙﾀﾞ=" + value + "\r\n");
  ProfileFile file = *ProfileFile::Load(file_);
  EXPECT_EQ(file.Get("Section", "画像のﾌｫﾙﾀﾞ"), value.substr(0, 255));
  Read();
  EXPECT_EQ(Settings().PictureFolder, "");  // the cut path does not exist
}

// The file a first save writes when every setting has its default, byte for byte: code page 932
// keys, blank-prefixed numbers, CR LF, the keys in the order of the save sequence.
TEST_F(SettingsTest, FirstSaveWritesTheExactBytes) {
  // Reading the missing file is what loads the defaults. Settings that the dialog does not carry,
  // such as the size mode and the kinds, are saved from Settings(), so without this step they
  // would not hold them.
  Read();
  // In order: interval, background colour, picture folder, repeat track as typed, holes across,
  // holes down.
  DialogValues values{15, 0, "", "0", 5, 3};
  ASSERT_TRUE(SaveSettings(file_, values).ok());
  // Numbers that are not negative get a leading blank, while the two empty paths end right after
  // "=". The music folder has no line of its own, as reading derives it from the music file.
  const std::string expected =
      "[Section]\r\n"
      "\x89\xe6\x91\x9c\xc1\xaa\xdd\xbc\xde= 1\r\n"        // 画像ﾁｪﾝｼﾞ
      "\x89\xe6\x91\x9c\x82\xcc\xbb\xb2\xbd\xde= 1\r\n"    // 画像のｻｲｽﾞ
      "\xb2\xdd\xc0\xb0\xca\xde\xd9= 15\r\n"               // ｲﾝﾀｰﾊﾞﾙ
      "\x94\x77\x8c\x69\x90\x46= 0\r\n"                    // 背景色
      "\x89\xe6\x91\x9c\x82\xcc\xcc\xab\xd9\xc0\xde=\r\n"  // 画像のﾌｫﾙﾀﾞ
      "\x89\xe6\x91\x9c\x8e\xed\x97\xde_0= 1\r\n"          // 画像種類_0
      "\x89\xe6\x91\x9c\x8e\xed\x97\xde_1= 1\r\n"
      "\x89\xe6\x91\x9c\x8e\xed\x97\xde_2= 1\r\n"
      "\x89\xe6\x91\x9c\x8e\xed\x97\xde_3= 1\r\n"
      "BGM\x8b\xe6\x95\xaa= 0\r\n"                // BGM区分
      "BGM\xd8\xcb\xdf\xb0\xc4= 0\r\n"            // BGMﾘﾋﾟｰﾄ
      "BGM\xcc\xa7\xb2\xd9=\r\n"                  // BGMﾌｧｲﾙ
      "\x8c\x8a\x81\x45\x89\xa1\x90\x94= 5\r\n"   // 穴・横数
      "\x8c\x8a\x81\x45\x8f\x63\x90\x94= 3\r\n";  // 穴・縦数
  EXPECT_EQ(ReadBytes(file_), expected);
}

TEST_F(SettingsTest, SavedFileReadsBackIncludingNegativesAndPathsOutsideCp932) {
  std::string pictures = folder_.MakeFolder("Café 😀");
  folder_.Write("Café 😀/one.jpg");
  std::string song = folder_.Write("Música/canción.mp3");
  // A reference to the shared settings, so after the reset and the second read below it shows the
  // newly read values.
  SaverSettings& s = Settings();
  s.ChangeMode = -1;
  s.SizeMode = 0;
  // 32767 is the largest value a 16-bit flag can hold.
  s.KindFlags = {0, -2, 1, 32767};
  s.MusicSource = 2;
  s.MusicFile = song;
  // The typed "2.5" is a tie and goes to the even neighbour, 2.
  DialogValues values{-32768, -1, pictures, "2.5", -4, 2};
  ASSERT_TRUE(SaveSettings(file_, values).ok());
  // Saving also updates the settings in memory, before anything is read back.
  EXPECT_EQ(s.PictureFolder, pictures);
  EXPECT_EQ(s.RepeatTrack, 2);

  // Wipes what the save left in memory; otherwise the checks below would pass even if the file
  // were wrong.
  Settings() = SaverSettings{};
  Read();
  EXPECT_EQ(s.ChangeMode, -1);
  EXPECT_EQ(s.SizeMode, 0);
  EXPECT_EQ(s.Interval, -32768);
  EXPECT_EQ(s.BackColour, -1);
  EXPECT_EQ(s.PictureFolder, pictures);
  EXPECT_EQ(s.KindFlags, (std::array<std::int16_t, 4>{0, -2, 1, 32767}));
  EXPECT_EQ(s.MusicSource, 2);
  EXPECT_EQ(s.RepeatTrack, 2);
  EXPECT_EQ(s.MusicFile, song);
  // Not stored in the file but taken from the song's path while reading.
  EXPECT_EQ(s.MusicFolder, folder_ / "Música");
  EXPECT_EQ(s.HolesAcross, -4);
  EXPECT_EQ(s.HolesDown, 2);
  ASSERT_EQ(ImageCount(), 1);
  EXPECT_EQ(ImageList()[1], pictures + "/one.jpg");
}

TEST_F(SettingsTest, SaveUpdatesAnExistingFileInPlace) {
  WriteFile(
      "[Other]\r\n"
      "keep=me\r\n"
      "[Section]\r\n"
      "穴・縦数=1\r\n"
      "ｲﾝﾀｰﾊﾞﾙ=99\r\n");
  // Loads the defaults for keys the file lacks, which is where the " 1" of the first added line
  // comes from.
  Read();
  ASSERT_TRUE(SaveSettings(file_, DialogValues{7, 0, "", "x", 2, 2}).ok());
  ProfileFile file = *ProfileFile::Load(file_);
  std::string text = *Cp932ToUtf8(file.Serialise());
  // Keys already present keep their places, here the hole count ahead of the interval, and missing
  // ones follow in the order of the save sequence. Other sections stay as they were.
  const std::string start =
      "[Other]\r\n"
      "keep=me\r\n"
      "[Section]\r\n"
      "穴・縦数= 2\r\n"
      "ｲﾝﾀｰﾊﾞﾙ= 7\r\n"
      "画像ﾁｪﾝｼﾞ= 1\r\n";
  EXPECT_EQ(text.substr(0, start.size()), start);
  // Stored as " 0"; the reader trims the blank.
  EXPECT_EQ(file.Get("Section", "BGMﾘﾋﾟｰﾄ"), "0");  // "x" is not a number
  EXPECT_EQ(file.Get("Other", "keep"), "me");
}

TEST_F(SettingsTest, SaveThatCannotBeWrittenIsReported) {
  // A regular file used as a parent folder makes the save fail for any user, root included, which
  // permission bits would not.
  std::string blocker = folder_.Write("not-a-folder");
  Status status = SaveSettings(blocker + "/ヌビカ.ini", DialogValues{15, 0, "/p", "3", 5, 3});
  EXPECT_FALSE(status.ok());
  // The dialog's values are taken all the same.
  EXPECT_EQ(Settings().PictureFolder, "/p");
  EXPECT_EQ(Settings().RepeatTrack, 3);
}

TEST_F(SettingsTest, SaveCreatesTheConfigurationFolder) {
  // Neither "config" nor "nubika" exists yet, so the save has to create both levels.
  std::string file = folder_ / "config/nubika/ヌビカ.ini";
  ASSERT_TRUE(SaveSettings(file, DialogValues{15, 0, "", "0", 5, 3}).ok());
  EXPECT_EQ(ReadProfileString("Section", "ｲﾝﾀｰﾊﾞﾙ", file), "15");
}

TEST(SettingsNumbersTest, FileFormAndRepeatTrackText) {
  EXPECT_EQ(FormatProfileNumber(15), " 15");
  EXPECT_EQ(FormatProfileNumber(0), " 0");
  // The minus sign takes the place of the leading blank.
  EXPECT_EQ(FormatProfileNumber(-1), "-1");
  // Written as a subtraction because 2147483648 does not fit an int, so the smallest value cannot
  // be written as a plain int literal.
  EXPECT_EQ(FormatProfileNumber(-2147483647 - 1), "-2147483648");
  EXPECT_EQ(RepeatTrackFromText("3"), 3);
  // Surrounding blanks are ignored and ties go to the even number: 4.5 gives 4, but 5.5 gives 6.
  EXPECT_EQ(RepeatTrackFromText(" 4.5 "), 4);
  EXPECT_EQ(RepeatTrackFromText("5.5"), 6);
  // Empty text, words and numbers that are too large all give 0 and report no error.
  EXPECT_EQ(RepeatTrackFromText(""), 0);
  EXPECT_EQ(RepeatTrackFromText("track"), 0);
  EXPECT_EQ(RepeatTrackFromText("40000"), 0);
}

}  // namespace
}  // namespace nubika::startup
