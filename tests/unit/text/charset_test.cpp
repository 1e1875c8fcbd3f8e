#include "platform/text/charset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nubika::text {
namespace {

std::vector<std::uint8_t> Bytes(std::string_view s) {
  return {s.begin(), s.end()};
}

TEST(ShiftJis, ConvertsKanaKanjiAndHalfWidthKana) {
  // "ヌビカ.ini" and the half-width "ｷｬﾝｾﾙ" as the settings file and the captions store them.
  auto r = ShiftJisToUtf8(Bytes("\x83\x6B\x83\x72\x83\x4A.ini"));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value(), "ヌビカ.ini");
  auto kana = ShiftJisToUtf8(Bytes("\xB7\xAC\xDD\xBE\xD9"));
  ASSERT_TRUE(kana.ok());
  EXPECT_EQ(kana.value(), "ｷｬﾝｾﾙ");
  // The vendor extensions of code page 932 (circled digits) are part of it.
  auto circled = ShiftJisToUtf8(Bytes("\x87\x40"));
  ASSERT_TRUE(circled.ok());
  EXPECT_EQ(circled.value(), "①");
}

TEST(ShiftJis, RefusesBrokenSequencesAndRoundTrips) {
  EXPECT_FALSE(ShiftJisToUtf8(Bytes("\x83")).ok());  // lead byte without its trail
  auto back = Utf8ToShiftJis("設定画面で画像を指定して下さい！！");
  ASSERT_TRUE(back.ok());
  auto again = ShiftJisToUtf8(Bytes(back.value()));
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again.value(), "設定画面で画像を指定して下さい！！");
  EXPECT_FALSE(Utf8ToShiftJis("😀").ok());
}

TEST(Charsets, TextOfEachCharacterSet) {
  struct Case {
    std::uint8_t charset;
    std::string bytes;
    std::string utf8;
  };
  const Case cases[] = {
      {0, "caf\xE9 \x80", "café €"},                // Western code page 1252
      {1, "\x93quoted\x94", "“quoted”"},            // the default set reads as the Western one
      {128, "\x93\xFA\x96\x7B", "日本"},            // Shift-JIS
      {204, "\xCC\xEE\xF1\xEA\xE2\xE0", "Москва"},  // Cyrillic 1251
      {161, "\xE1\xE2\xE3", "αβγ"},                 // Greek 1253
      {238,
       "\xB3\xF3"
       "d\xBF",
       "łódż"},                     // Central European 1250
      {2, "a\xB3p\xA5", "α≥π∞"},    // symbol encoding to Unicode meanings
      {2, "\xF0", "\xEF\x83\xB0"},  // unassigned symbol codes stay private-use
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ToUtf8(Bytes(c.bytes), c.charset), c.utf8) << "charset " << int{c.charset};
  }
  // An invalid sequence is replaced, and the text after it survives.
  EXPECT_EQ(ToUtf8(Bytes("\x83\x20"
                         "A"),
                   128),
            "\xEF\xBF\xBD"
            " A");
  EXPECT_EQ(ToUtf8(Bytes("A\x83"), 128), "A\xEF\xBF\xBD");
}

TEST(Utf8, DecodesAndReplacesMalformedSequences) {
  const std::string text = "a\xC3\xA9\xE3\x81\x82\xF0\x9F\x98\x80\xC3(\xE0\x80\x80";
  std::vector<char32_t> got;
  for (std::size_t pos = 0; pos < text.size();)
    got.push_back(NextCodePoint(text, pos));
  const std::vector<char32_t> want = {U'a', U'é',   U'あ',  U'😀',  0xFFFD,
                                      U'(', 0xFFFD, 0xFFFD, 0xFFFD};
  EXPECT_EQ(got, want);
}

}  // namespace
}  // namespace nubika::text
