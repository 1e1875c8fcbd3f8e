/*
 * Exercises the settings file format from the single value up to the file on disk. A value is
 * encoded to bytes, placed under a section and key by ProfileFile, serialised with CR LF and
 * saved, and reading runs the same path backwards. Callers use UTF-8 throughout; the file holds
 * code page 932 where that is exact, and an escaped UTF-8 form marked by a leading 0xFF byte
 * elsewhere. The file tests each work in a temporary folder of their own, and the last test covers
 * the code page conversions that the choice of form rests on.
 */
#include "startup/profile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "startup/cp932.h"
#include "temp_folder.h"

namespace nubika::startup {
namespace {

using testing::ReadBytes;
using testing::TempFolder;

// A value that survives the trip through code page 932 is stored as those bytes. Any other gets a
// 0xFF byte, which no code page 932 text decodes from, then its UTF-8 with awkward bytes written
// as %XX. "/é 100%" becomes 0xFF, "/", C3 A9, "%20", "100", "%25": the percent sign must be
// escaped too, or decoding would be ambiguous. A trailing blank forces the escaped form because
// the file reader trims the ends of a value.
TEST(ProfileValueTest, RoundTripsEveryValueAndKeepsCp932ValuesPlain) {
  struct Case {
    const char* name;
    std::string value;
    std::string stored;  // "" when only the round trip is checked
  };
  const Case cases[] = {
      {"ascii path", "/home/user/pictures", "/home/user/pictures"},
      {"kanji and half-width kana", "/写真/ｶﾒﾗ", "/\x8e\xca\x90\x5e/\xb6\xd2\xd7"},
      {"empty", "", ""},
      {"accented letter", "/home/café", "\xff/home/caf\xc3\xa9"},
      {"emoji", "/p/\xf0\x9f\x98\x80", "\xff/p/\xf0\x9f\x98\x80"},
      {"percent and blank inside an escaped value", "/é 100%", "\xff/\xc3\xa9%20100%25"},
      {"line break", "a\r\nb",
       "\xff"
       "a%0D%0Ab"},
      {"leading blank of a number stays plain", " 15", " 15"},
      {"trailing blank", "x ", "\xffx%20"},
      {"trailing tab", "x\t", "\xffx%09"},
      {"not UTF-8", "/p/\xc3(", "\xff/p/%C3("},
      {"wave dash that reads back as a full-width tilde", "\xe3\x80\x9c", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string stored = EncodeProfileValue(c.value);
    // An empty stored field means "not compared", except in the row whose value is itself empty,
    // where empty is the real expectation.
    if (!c.stored.empty() || c.value.empty()) {
      EXPECT_EQ(stored, c.stored);
    }
    EXPECT_EQ(DecodeProfileValue(stored), c.value);
  }
}

// The limit counts bytes, not characters, and applies to the plain form.
TEST(ProfileValueTest, PlainValuesAreCutAt255BytesBetweenCharacters) {
  std::string long300(300, 'a');
  EXPECT_EQ(DecodeProfileValue(long300), std::string(255, 'a'));
  // The 255th and 256th bytes hold one two-byte character: it goes as a whole.
  std::string split = std::string(254, 'a') + "\x89\xe6" + "bbb";
  EXPECT_EQ(DecodeProfileValue(split), std::string(254, 'a'));
  // 253 + 2 = 255, so here the two-byte character just fits and is kept.
  std::string fits = std::string(253, 'a') + "\x89\xe6" + "bbb";
  EXPECT_EQ(DecodeProfileValue(fits), std::string(253, 'a') + "画");
  // Escaped values are read whole: cutting them would damage the value they escape.
  std::string longUnicode = "/";
  // The é has no code in page 932, which forces the escaped form; at 303 bytes the value is well
  // past the plain limit.
  longUnicode.append(300, 'e').append("é");
  EXPECT_EQ(DecodeProfileValue(EncodeProfileValue(longUnicode)), longUnicode);
}

TEST(ProfileValueTest, PlainValuesInAnotherEncodingAreStillRead) {
  // A file edited by hand in UTF-8 (when the bytes are not also code page 932, which wins), and
  // stray bytes that decode as nothing at all.
  EXPECT_EQ(DecodeProfileValue("/p/\xf0\x9f\x98\x80"), "/p/\xf0\x9f\x98\x80");
  // C3 A9 is "é" in UTF-8 but also two valid half-width kana, and code page 932 is tried first.
  EXPECT_EQ(DecodeProfileValue("\xc3\xa9"), "ﾃｩ");
  // 0x80 is valid in neither encoding, so it alone becomes U+FFFD and its neighbours survive.
  EXPECT_EQ(DecodeProfileValue("a\x80z"), "a\xef\xbf\xbdz");
}

class ProfileFileTest : public ::testing::Test {
 protected:
  // Writes the bytes untouched, so a test controls line ends and raw code page bytes exactly.
  // EXPECT is used because ASSERT cannot return from a function with a result; after a failed load
  // the caller goes on with an empty file.
  ProfileFile LoadText(std::string_view bytes) {
    std::string path = folder_.Write("p.ini", bytes);
    Result<ProfileFile> file = ProfileFile::Load(path);
    EXPECT_TRUE(file.ok());
    return file.ok() ? *file : ProfileFile();
  }
  TempFolder folder_;
};

TEST_F(ProfileFileTest, ReaderToleratesTheFormsPeopleAndOtherProgramsWrite) {
  ProfileFile file = LoadText(
      "; comment\n"
      "[Other]\r\n"
      "Key=other\r\n"
      "  [ section ]  \n"  // first "Section", any letter case, blanks around
      "Key = first = value  \n"
      "Key=second\n"
      "\x95\x5c=table\n"  // 表: its second byte is a backslash
      "NoEquals\n"
      "[SECTION]\n"
      "Late=never read\n");
  // The first matching key wins, and its value starts after the first "=", so the later "="
  // belongs to the value. Blanks on both sides are trimmed.
  EXPECT_EQ(file.Get("Section", "key"), "first = value");
  EXPECT_EQ(file.Get("Section", "表"), "table");
  // A second header of the same name is not merged into the first; keys below it cannot be found.
  EXPECT_EQ(file.Get("Section", "Late"), "");
  EXPECT_EQ(file.Get("Other", "Key"), "other");
  EXPECT_EQ(file.Get("Missing", "Key"), "");
  // A line without "=" reads just like a missing key: empty, with no error.
  EXPECT_EQ(file.Get("Section", "NoEquals"), "");
}

TEST_F(ProfileFileTest, SecondBytesThatLookLikeBracketsDoNotEndASectionName) {
  // "‐" is 0x81 0x5D in code page 932: its second byte is "]".
  ProfileFile file = LoadText(
      "[A\x81\x5d"
      "B]\r\nk=v\r\n");
  EXPECT_EQ(file.Get("A‐B", "k"), "v");
}

TEST_F(ProfileFileTest, UpdateRewritesInPlaceAndAppendsWhatIsMissing) {
  ProfileFile file = LoadText(
      "[Section]\n"
      "a = 1\n"
      "; note\n"
      "b=2\n"
      "\n"
      "[Next]\n"
      "c=3\n");
  // Just the text after "=" is replaced, so the line keeps its place.
  ASSERT_TRUE(file.Set("Section", "b", " 20").ok());
  // The section matches in any letter case, and the new key goes after the section's last line
  // with content, ahead of the blank line that separates it from [Next].
  ASSERT_TRUE(file.Set("section", "new", "x").ok());
  // Keys are looked up within their own section: the "a" in [Section] is left alone and "A" is
  // added to [Next].
  ASSERT_TRUE(file.Set("Next", "A", "9").ok());
  ASSERT_TRUE(file.Set("Fresh", "k", "v").ok());
  // Untouched lines keep their inner blanks and comments, but all line ends come out as CR LF
  // although the input had bare LF.
  EXPECT_EQ(file.Serialise(),
            "[Section]\r\n"
            "a = 1\r\n"
            "; note\r\n"
            "b= 20\r\n"
            "new=x\r\n"
            "\r\n"
            "[Next]\r\n"
            "c=3\r\n"
            "A=9\r\n"
            "[Fresh]\r\n"
            "k=v\r\n");
}

// "=" would end the key early, a line break would split the line, "]" would close the header, and
// "é" has no code in page 932. Values have an escaped form for such characters; names do not.
TEST_F(ProfileFileTest, RefusesNamesThatWouldBreakTheFile) {
  ProfileFile file;
  EXPECT_FALSE(file.Set("Section", "a=b", "v").ok());
  EXPECT_FALSE(file.Set("Section", "a\nb", "v").ok());
  EXPECT_FALSE(file.Set("Sec]tion", "k", "v").ok());
  EXPECT_FALSE(file.Set("Section", "café", "v").ok());
  EXPECT_FALSE(file.Set("Section", "", "v").ok());
  // A refused Set leaves no trace, not even an empty section header.
  EXPECT_EQ(file.Serialise(), "");
}

TEST_F(ProfileFileTest, WriteAndReadThroughTheFile) {
  std::string path = folder_ / "s.ini";
  // A file that does not exist yet reads as empty, and the first write below creates it.
  EXPECT_EQ(ReadProfileString("Section", "k", path), "");
  ASSERT_TRUE(WriteProfileString("Section", "k", "/写真/é", path).ok());
  ASSERT_TRUE(WriteProfileString("Section", "n", "-1", path).ok());
  EXPECT_EQ(ReadProfileString("Section", "k", path), "/写真/é");
  // One character outside the code page puts the whole value into UTF-8, so 写真 is stored as E5 86
  // 99 E7 9C 9F here. The second write kept the first key.
  EXPECT_EQ(ReadBytes(path), "[Section]\r\nk=\xff/\xe5\x86\x99\xe7\x9c\x9f/\xc3\xa9\r\nn=-1\r\n");
}

TEST_F(ProfileFileTest, FailedSaveLeavesTheOldFileAndNoLitter) {
  std::string path = folder_.Write("s.ini", "[Section]\r\nk=old\r\n");
  // A folder standing where the new file must go: the final rename fails.
  std::string blocked = folder_.MakeFolder("blocked.ini");
  folder_.Write("blocked.ini/inside", "keep");
  ProfileFile file;
  ASSERT_TRUE(file.Set("Section", "k", "new").ok());
  EXPECT_FALSE(file.Save(blocked).ok());
  EXPECT_FALSE(WriteProfileString("Section", "k", "new", blocked).ok());
  // A folder that is really a file: nothing can be created in it.
  EXPECT_FALSE(WriteProfileString("Section", "k", "new", path + "/x.ini").ok());
  EXPECT_EQ(ReadBytes(path), "[Section]\r\nk=old\r\n");
  int entries = 0;
  for (auto& e : std::filesystem::directory_iterator(folder_.path())) {
    (void)e;
    ++entries;
  }
  // The two are s.ini and blocked.ini. The listing does not descend, so the file inside
  // blocked.ini is not counted.
  EXPECT_EQ(entries, 2) << "a temporary file was left behind";
}

TEST_F(ProfileFileTest, UnreadableFileIsNotReplaced) {
  if (!testing::PermissionsAreEnforced()) GTEST_SKIP() << "root reads every file";
  std::string path = folder_.Write("s.ini", "[Section]\r\nk=old\r\n");
  // Write permission without read permission: replacing the file would be possible, but its other
  // keys could not be carried over, so the write has to fail.
  chmod(path.c_str(), 0200);
  EXPECT_FALSE(WriteProfileString("Section", "k", "new", path).ok());
  // Readable again, or the comparison below could not open it.
  chmod(path.c_str(), 0600);
  EXPECT_EQ(ReadBytes(path), "[Section]\r\nk=old\r\n");
}

TEST_F(ProfileFileTest, SaveKeepsALinkedFileLinkedAndItsMode) {
  std::string target = folder_.Write("real.ini", "[Section]\r\n");
  chmod(target.c_str(), 0640);
  std::string link = folder_ / "link.ini";
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  // Renaming a new file over the link's own path would turn the link into a regular file and leave
  // the target stale, so the save must land on the target.
  ASSERT_TRUE(WriteProfileString("Section", "k", "v", link).ok());
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(ReadBytes(target), "[Section]\r\nk=v\r\n");
  struct stat st {};
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  // The mask drops the file type bits, leaving the permissions to compare.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(Cp932Test, RepresentabilityMeansAnExactRoundTrip) {
  EXPECT_EQ(Utf8ToCp932("ヌビカ"), std::optional<std::string>("\x83\x6b\x83\x72\x83\x4a"));
  // The full-width tilde is what 81 60 decodes to, so it is representable; the wave dash is not,
  // as it would come back as this character.
  EXPECT_EQ(Utf8ToCp932("～"), std::optional<std::string>("\x81\x60"));
  EXPECT_EQ(Utf8ToCp932("é"), std::nullopt);
  EXPECT_EQ(Utf8ToCp932("\xc3"), std::nullopt);
  EXPECT_EQ(Cp932ToUtf8("\xff"), std::nullopt);
  // A lead byte at the end of the text has no partner and counts as one byte, so the prefix is 3
  // even though the limit is 10.
  EXPECT_EQ(Cp932PrefixLength("ab\x89", 10), 3u);
}

}  // namespace
}  // namespace nubika::startup
