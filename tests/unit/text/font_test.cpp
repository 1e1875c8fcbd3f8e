#include "platform/text/font.h"

#include <gtest/gtest.h>

#include "platform/raster/bitmap.h"

namespace nubika::text {
namespace {

TEST(FontLookup, CommonNamesMapToTheirSubstitutes) {
  struct Case {
    const char* asked;
    std::uint8_t charset;
    const char* family;
  };
  const Case cases[] = {
      {"ＭＳ Ｐゴシック", 128, "IPAPGothic"},     {"MS PGothic", 128, "IPAPGothic"},
      {"ＭＳ ゴシック", 128, "IPAGothic"},        {"arial", 0, "Liberation Sans"},
      {"Times New Roman", 0, "Liberation Serif"}, {"Courier New", 0, "Liberation Mono"},
      {"DejaVu Serif", 0, "DejaVu Serif"},  // an installed face is used as it is
  };
  for (const Case& c : cases) {
    FontRequest r;
    r.family = c.asked;
    r.charset = c.charset;
    auto family = ResolveFamily(r);
    ASSERT_TRUE(family.ok()) << c.asked;
    EXPECT_EQ(family.value(), c.family) << c.asked;
  }
}

TEST(FontLookup, UnknownFacesFallBackByCharacterSetThenToSans) {
  FontRequest japanese;
  japanese.family = "No Such Face 123";
  japanese.charset = 128;
  auto family = ResolveFamily(japanese);
  ASSERT_TRUE(family.ok());
  EXPECT_TRUE(family.value().rfind("IPA", 0) == 0) << family.value();

  FontRequest western = japanese;
  western.charset = 0;
  auto sans = Font::Open(western);
  ASSERT_TRUE(sans.ok());
  EXPECT_GT(sans->Advance(U'A'), 0);
}

TEST(FontMetrics, HeightsFollowTheCellAndCharacterConventions) {
  FontRequest r;
  r.family = "ＭＳ Ｐゴシック";
  r.charset = 128;
  r.height = PointsToHeight(9.75);  // the dialog's font: 13 pixels
  EXPECT_DOUBLE_EQ(r.height, -13.0);
  auto em13 = Font::Open(r);
  ASSERT_TRUE(em13.ok());
  const FontMetrics& m = em13->metrics();
  EXPECT_GE(m.ascent + m.descent, 13);
  EXPECT_LE(m.ascent + m.descent, 16);
  EXPECT_GT(m.ascent, m.descent);
  EXPECT_EQ(m.line_height, m.ascent + m.descent);
  EXPECT_EQ(m.internal_leading, m.ascent + m.descent - 13);

  r.height = 20;  // a cell height: ascent + descent is the height asked for
  auto cell = Font::Open(r);
  ASSERT_TRUE(cell.ok());
  EXPECT_NEAR(cell->metrics().ascent + cell->metrics().descent, 20, 1);

  // Proportional: "i" is narrower than "W"; full-width kana take the em.
  EXPECT_LT(em13->Advance(U'i'), em13->Advance(U'W'));
  EXPECT_EQ(em13->Measure("設定").width, 2 * em13->Advance(U'設'));
  EXPECT_NEAR(em13->Advance(U'設'), 13, 1);
}

struct Box {
  int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;
  int count = 0;
};

Box InkOf(const raster::Bitmap& b, raster::Colour background) {
  Box box;
  for (int y = 0; y < b.height(); ++y)
    for (int x = 0; x < b.width(); ++x)
      if (b.GetPixel(x, y) != background) {
        box.left = std::min(box.left, x);
        box.top = std::min(box.top, y);
        box.right = std::max(box.right, x);
        box.bottom = std::max(box.bottom, y);
        ++box.count;
      }
  return box;
}

TEST(FontDrawing, CaptionInkLiesInsideItsExtentInItsColour) {
  FontRequest r;
  r.family = "ＭＳ Ｐゴシック";
  r.charset = 128;
  r.height = -13;
  auto font = Font::Open(r);
  ASSERT_TRUE(font.ok());
  const TextExtent extent = font->Measure("ｷｬﾝｾﾙ設定");
  const raster::Colour red = raster::Rgb(200, 0, 0);
  for (auto format : {raster::PixelFormat::Display32, raster::PixelFormat::Dib24}) {
    auto bitmap = raster::Bitmap::Create(format, 80, 24);
    ASSERT_TRUE(bitmap.ok());
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 80; ++x)
        bitmap->SetPixel(x, y, raster::Rgb(255, 255, 255));
    font->Draw(*bitmap, 5, 4, "ｷｬﾝｾﾙ設定", red);
    const Box ink = InkOf(*bitmap, raster::Rgb(255, 255, 255));
    ASSERT_GT(ink.count, 40);
    EXPECT_GE(ink.left, 5);
    EXPECT_LE(ink.right, 5 + extent.width);
    EXPECT_GE(ink.top, 4);
    EXPECT_LE(ink.bottom, 4 + extent.height);
    // Every inked pixel is the colour mixed with white: red stays the strongest channel, and the
    // darkest pixels are the colour itself.
    int exact = 0;
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 80; ++x) {
        const raster::Colour c = bitmap->GetPixel(x, y);
        if (c == raster::Rgb(255, 255, 255)) continue;
        EXPECT_GE(raster::RedOf(c), raster::GreenOf(c));
        EXPECT_EQ(raster::GreenOf(c), raster::BlueOf(c));
        exact += c == red;
      }
    EXPECT_GT(exact, 10);
  }
}

TEST(FontDrawing, IndexedBitmapsAndUnantialiasedText) {
  FontRequest r;
  r.family = "Arial";
  r.height = -16;
  r.antialias = false;
  auto font = Font::Open(r);
  ASSERT_TRUE(font.ok());
  auto bitmap = raster::Bitmap::Create(raster::PixelFormat::Dib1, 64, 24);
  ASSERT_TRUE(bitmap.ok());
  font->Draw(*bitmap, 2, 2, "Hello", raster::Rgb(255, 255, 255));
  const Box ink = InkOf(*bitmap, raster::Rgb(0, 0, 0));
  EXPECT_GT(ink.count, 30);
  EXPECT_LE(ink.right, 2 + font->Measure("Hello").width);
}

TEST(FontDrawing, UnderlineRotationAndSyntheticStyles) {
  FontRequest r;
  r.family = "ＭＳ Ｐゴシック";
  r.charset = 128;
  r.height = -20;
  auto plain = Font::Open(r);
  r.underline = true;
  auto underlined = Font::Open(r);
  ASSERT_TRUE(plain.ok() && underlined.ok());
  // The underline is a bar below the baseline the length of the text.
  int plain_count = 0, under_count = 0, bar_row = 0;
  std::vector<int> rows(64);
  plain->Render("ab", 10, 30, {}, [&](int, int, std::uint8_t) { ++plain_count; });
  underlined->Render("ab", 10, 30, {}, [&](int, int y, std::uint8_t c) {
    ++under_count;
    if (c == 255 && y > 30 && y < 64) ++rows[y];
  });
  for (int y = 31; y < 64; ++y)
    if (rows[y] >= plain->Measure("ab").width - 1) bar_row = y;
  EXPECT_GT(under_count, plain_count);
  EXPECT_GT(bar_row, 30);

  // Turned by 90 degrees, the text runs upwards: its ink spreads in y, not in x.
  int min_x = 1 << 20, max_x = -1, min_y = 1 << 20, max_y = -1;
  LayoutOptions up;
  up.angle_degrees = 90;
  plain->Render("abcdef", 100, 100, up, [&](int x, int y, std::uint8_t) {
    min_x = std::min(min_x, x), max_x = std::max(max_x, x);
    min_y = std::min(min_y, y), max_y = std::max(max_y, y);
  });
  EXPECT_GT(max_y - min_y, 2 * (max_x - min_x));
  EXPECT_LE(max_y, 101);

  // A clip bounds the work: an underline two million pixels long stops at the clip's edge, and
  // characters placed far outside it are not rendered.
  const double far[] = {1e6, 1e6};
  LayoutOptions clipped;
  clipped.advances = far;
  clipped.clip = raster::Rect{0, 0, 64, 64};
  int calls = 0, far_x = 0;
  underlined->Render("ab", 10, 30, clipped, [&](int x, int, std::uint8_t) {
    ++calls;
    far_x = std::max(far_x, x);
  });
  EXPECT_GT(calls, 0);
  EXPECT_LT(far_x, 64 + 2 * 20);
  EXPECT_LT(calls, 64 * 64);

  // IPAPGothic has no bold face: bold is made from the outline, and is wider.
  r.underline = false;
  r.weight = 700;
  auto bold = Font::Open(r);
  ASSERT_TRUE(bold.ok());
  EXPECT_GT(bold->Measure("abc").width, plain->Measure("abc").width);
}

}  // namespace
}  // namespace nubika::text
