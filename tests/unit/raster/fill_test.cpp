/*
 * Checks the three ways of painting without a source picture: solid fills, two-colour gradients
 * and three-dimensional edges. Each test draws on a small new surface and compares single pixels
 * with values worked out from the rectangle, the vertices or the default edge colours. Rectangles
 * exclude their right and bottom sides, whereas a gradient reaches its full end colour on the row
 * or column of its second vertex. The refusals are checked too: a surface with no bitmap, a vertex
 * index out of range and an edge of no kind.
 */
#include <gtest/gtest.h>

#include <random>

#include "raster_test_util.h"

namespace nubika::raster {
namespace {

using testing::FormatName;
using testing::kAllFormats;
using testing::MakeSurface;

TEST(FillRect, FillsExactlyTheClippedRectangleInEveryFormat) {
  // Besides clipped rectangles the list holds an empty one, an inverted one and one wholly
  // outside; these must paint nothing and still succeed. The last spans the whole 32-bit range, so
  // its width does not fit in 32 bits and it has to be clipped before any subtraction.
  const Rect rects[] = {{2, 1, 9, 4},           {-5, -5, 3, 3},
                        {10, 3, 40, 40},        {0, 0, 17, 6},
                        {3, 2, 3, 5},           {8, 4, 2, 1},
                        {-100, -100, -50, -50}, {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}};
  for (PixelFormat f : kAllFormats)
    for (const Rect& r : rects) {
      MemorySurface s = MakeSurface(f, 17, 6);  // 17 wide: a monochrome row ends mid-byte
      testing::GiveBlackAndWhite(s.own_bitmap());
      ASSERT_TRUE(FillRect(s, r, WHITE_BRUSH));
      for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 17; ++x) {
          // For the inverted rectangle no x is both at least 8 and below 2, so this test expects
          // no white pixel there.
          const bool inside = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
          ASSERT_EQ(s.own_bitmap().GetPixel(x, y), inside ? Rgb(255, 255, 255) : Rgb(0, 0, 0))
              << FormatName(f) << " rect " << r.left << "," << r.top << "," << r.right << ","
              << r.bottom << " at " << x << "," << y;
        }
    }
}

TEST(FillRect, TakesTheColourOrTheNearestEntryOfAnIndexedTable) {
  MemorySurface s32 = MakeSurface(PixelFormat::Display32, 2, 2);
  FillRect(s32, {0, 0, 2, 2}, Rgb(0xC0, 0xC0, 0xC0));
  EXPECT_EQ(s32.own_bitmap().GetPixel(1, 1), Rgb(0xC0, 0xC0, 0xC0));

  MemorySurface s8 = MakeSurface(PixelFormat::Dib8, 2, 2);
  const RgbQuad entries[] = {QuadFromColour(Rgb(250, 0, 0)), QuadFromColour(Rgb(0, 0, 250))};
  SetDIBColorTable(s8, 40, entries);
  // No entry equals this colour. Entry 41 is nearest, 10 off in green and 10 in blue; black, which
  // fills the rest of the table, is 240 off in blue alone.
  FillRect(s8, {0, 0, 2, 2}, Rgb(0, 10, 240));
  EXPECT_EQ(s8.own_bitmap().RawAt(0, 0), 41u);

  MemorySurface mask = MakeSurface(PixelFormat::Dib1, 3, 1);
  FillRect(mask, {0, 0, 3, 1}, WHITE_BRUSH);
  // All three pixels share one byte, so the fill must change the middle bit and keep its
  // neighbours.
  FillRect(mask, {1, 0, 2, 1}, BLACK_BRUSH);
  EXPECT_EQ(mask.own_bitmap().RawAt(0, 0), 1u);
  EXPECT_EQ(mask.own_bitmap().RawAt(1, 0), 0u);
  EXPECT_EQ(mask.own_bitmap().RawAt(2, 0), 1u);

  Surface nothing;
  EXPECT_FALSE(FillRect(nothing, {0, 0, 1, 1}, BLACK_BRUSH));
}

// The button face: white (FF00 per channel) and the dark tone C600, C500, D700.
constexpr TriVertex Light(int x, int y) {
  return {x, y, 0xFF00, 0xFF00, 0xFF00, 0};
}
// The upper byte of each 16-bit channel is the 8-bit value: C6, C5 and D7 are the 198, 197 and 215
// expected in the tests below.
constexpr TriVertex Dark(int x, int y) {
  return {x, y, 0xC600, 0xC500, 0xD700, 0};
}

TEST(GradientFill, VerticalRunsFromTheTopVertexToTheBottomVertexInclusive) {
  for (PixelFormat f : {PixelFormat::Display32, PixelFormat::Dib24}) {
    // With 25 rows the last is y = 24, so row 12 lies exactly halfway between the vertices.
    const int w = 64, h = 25;
    MemorySurface s = MakeSurface(f, w, h);
    const TriVertex v[2] = {Light(0, 0), Dark(w - 1, h - 1)};
    const GradientRect r{0, 1};
    ASSERT_TRUE(GradientFill(s, v, std::span(&r, 1), GRADIENT_FILL_RECT_V));
    const Bitmap& b = s.own_bitmap();
    for (int x = 0; x < w; ++x) {
      EXPECT_EQ(b.GetPixel(x, 0), Rgb(255, 255, 255)) << FormatName(f) << " top row, x " << x;
      EXPECT_EQ(b.GetPixel(x, h - 1), Rgb(198, 197, 215)) << FormatName(f) << " bottom row";
      EXPECT_EQ(b.GetPixel(x, 12), b.GetPixel(0, 12)) << "rows are uniform";
    }
    // Halfway down, each channel is halfway between its ends.
    const Colour mid = b.GetPixel(0, 12);
    // Red runs from FF00 to C600 and is E280 halfway, whose upper byte is 226, the same as 453 /
    // 2. The tolerance of 1 leaves room for another way of rounding.
    EXPECT_NEAR(RedOf(mid), (255 + 198) / 2, 1);
    EXPECT_NEAR(GreenOf(mid), (255 + 197) / 2, 1);
    EXPECT_NEAR(BlueOf(mid), (255 + 215) / 2, 1);
    for (int y = 1; y < h; ++y)
      EXPECT_LE(RedOf(b.GetPixel(0, y)), RedOf(b.GetPixel(0, y - 1)));
  }
}

TEST(GradientFill, ReversedVerticesPutTheDarkToneOnTop) {
  MemorySurface s = MakeSurface(PixelFormat::Display32, 10, 5);
  // Vertex 0 dark at the top-left, vertex 1 light at the bottom-right; then the same pair listed
  // the other way round in the rectangle, which must not change which row gets which colour.
  const TriVertex v[2] = {Dark(0, 0), Light(9, 4)};
  // The colours belong to the vertices' positions, so the upper vertex must be found by comparing
  // y and not by its place in the pair.
  for (const GradientRect r : {GradientRect{0, 1}, GradientRect{1, 0}}) {
    ASSERT_TRUE(GradientFill(s, v, std::span(&r, 1), GRADIENT_FILL_RECT_V));
    EXPECT_EQ(s.own_bitmap().GetPixel(5, 0), Rgb(198, 197, 215));
    EXPECT_EQ(s.own_bitmap().GetPixel(5, 4), Rgb(255, 255, 255));
  }
}

TEST(GradientFill, HorizontalRunsAcrossColumnsAndOneRowTakesTheUpperColour) {
  MemorySurface s = MakeSurface(PixelFormat::Dib24, 5, 3);
  const TriVertex v[2] = {{0, 0, 0x0000, 0x0000, 0x0000, 0}, {4, 2, 0xFF00, 0x8000, 0x4000, 0}};
  const GradientRect r{0, 1};
  ASSERT_TRUE(GradientFill(s, v, std::span(&r, 1), GRADIENT_FILL_RECT_H));
  EXPECT_EQ(s.own_bitmap().GetPixel(0, 1), Rgb(0, 0, 0));
  // Column 2 is halfway along 0 to 4. Red is FF00 / 2 = 7F80, and taking the upper byte gives 7F,
  // not 80: the lower byte is cut off, not rounded.
  EXPECT_EQ(s.own_bitmap().GetPixel(2, 2), Rgb(0x7F, 0x40, 0x20));
  EXPECT_EQ(s.own_bitmap().GetPixel(4, 0), Rgb(0xFF, 0x80, 0x40));

  MemorySurface line = MakeSurface(PixelFormat::Display32, 4, 1);
  // Both vertices lie on row 0, so there is no distance to divide by; the row takes the colour of
  // the first vertex.
  const TriVertex flat[2] = {Dark(0, 0), Light(3, 0)};
  ASSERT_TRUE(GradientFill(line, flat, std::span(&r, 1), GRADIENT_FILL_RECT_V));
  EXPECT_EQ(line.own_bitmap().GetPixel(3, 0), Rgb(198, 197, 215));
}

TEST(GradientFill, RefusesVertexIndexesOutOfRange) {
  MemorySurface s = MakeSurface(PixelFormat::Display32, 4, 4);
  const TriVertex v[2] = {Light(0, 0), Dark(3, 3)};
  const GradientRect bad{0, 2};
  EXPECT_FALSE(GradientFill(s, v, std::span(&bad, 1), GRADIENT_FILL_RECT_V));
  // The index is refused before anything is drawn: vertex 0 is valid, and a partial fill would
  // have made this pixel white.
  EXPECT_EQ(s.own_bitmap().GetPixel(0, 0), Rgb(0, 0, 0));
}

TEST(DrawEdge, RaisedEdgeDrawsLightTopLeftAndDarkBottomRightRings) {
  const EdgeColours c;
  MemorySurface s = MakeSurface(PixelFormat::Display32, 8, 6);
  // A colour unlike the edge colours, so pixels the edge leaves alone can be recognised.
  FillRect(s, {0, 0, 8, 6}, Rgb(1, 2, 3));
  Rect r{0, 0, 8, 6};
  ASSERT_TRUE(DrawEdge(s, r, EDGE_RAISED, BF_RECT));
  const Bitmap& b = s.own_bitmap();
  // Outer ring.
  EXPECT_EQ(b.GetPixel(0, 0), c.light);
  EXPECT_EQ(b.GetPixel(6, 0), c.light);
  EXPECT_EQ(b.GetPixel(7, 0), c.dark_shadow) << "the far top corner belongs to the right side";
  EXPECT_EQ(b.GetPixel(0, 5), c.dark_shadow) << "the far left corner belongs to the bottom";
  EXPECT_EQ(b.GetPixel(0, 4), c.light);
  EXPECT_EQ(b.GetPixel(7, 5), c.dark_shadow);
  // Inner ring.
  EXPECT_EQ(b.GetPixel(1, 1), c.highlight);
  EXPECT_EQ(b.GetPixel(5, 1), c.highlight);
  EXPECT_EQ(b.GetPixel(6, 1), c.shadow);
  EXPECT_EQ(b.GetPixel(1, 4), c.shadow);
  EXPECT_EQ(b.GetPixel(6, 4), c.shadow);
  // Inside untouched, rectangle unchanged without BF_ADJUST.
  EXPECT_EQ(b.GetPixel(2, 2), Rgb(1, 2, 3));
  EXPECT_EQ(b.GetPixel(5, 3), Rgb(1, 2, 3));
  EXPECT_EQ(r, (Rect{0, 0, 8, 6}));

  ASSERT_TRUE(DrawEdge(s, r, EDGE_RAISED, BF_RECT | BF_ADJUST));
  // Two rings of one pixel each take 2 from each side, so 8 × 6 leaves 4 × 2.
  EXPECT_EQ(r, (Rect{2, 2, 6, 4}));
}

TEST(DrawEdge, DrawsOnlyTheSidesAskedFor) {
  const EdgeColours c;
  MemorySurface s = MakeSurface(PixelFormat::Dib24, 6, 6);
  Rect r{0, 0, 6, 6};
  // One ring only, with the tones swapped against a raised edge: dark on the left, light at the
  // bottom.
  ASSERT_TRUE(DrawEdge(s, r, BDR_SUNKENOUTER, BF_LEFT | BF_BOTTOM));
  EXPECT_EQ(s.own_bitmap().GetPixel(0, 2), c.shadow);
  EXPECT_EQ(s.own_bitmap().GetPixel(3, 5), c.highlight);
  EXPECT_EQ(s.own_bitmap().GetPixel(3, 0), Rgb(0, 0, 0)) << "no top side";
  EXPECT_EQ(s.own_bitmap().GetPixel(5, 2), Rgb(0, 0, 0)) << "no right side";
  EXPECT_FALSE(DrawEdge(s, r, 0, BF_RECT));
}

}  // namespace
}  // namespace nubika::raster
