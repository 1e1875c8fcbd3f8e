/*
 * Draws on small memory surfaces with BitBlt and StretchBlt and checks the pixels that result. The
 * BitBlt tests on random pictures prepare a destination and an identical twin, run the engine on
 * one and ModelBitBlt on the other, then compare the two by colour. The twin has to be made before
 * the engine draws, because most operations also read the old destination. Other tests use values
 * worked out by hand, or sources whose colours carry their own coordinates, so the expected pixel
 * follows from a formula. The random generators have fixed seeds, so a failing picture comes back
 * on the next run.
 */
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <vector>

#include "raster_test_util.h"

namespace nubika::raster {
namespace {

using testing::Expected;
using testing::FillRandom;
using testing::FormatName;
using testing::kAllFormats;
using testing::kAllOps;
using testing::MakeSurface;
using testing::OpName;
using testing::SameColours;
using testing::StoredColour;

// Takes 64-bit coordinates so that a position such as INT_MAX + 5 is seen as outside instead of
// wrapping. Callers narrow to int only after this test has passed.
bool Inside(const Bitmap& b, std::int64_t x, std::int64_t y) {
  return x >= 0 && y >= 0 && x < b.width() && y < b.height();
}

// The model of BitBlt, pixel by pixel: D = f(S, D) wherever both pixels exist.
void ModelBitBlt(Bitmap& dst, int x, int y, int w, int h, const Bitmap& src, int sx, int sy,
                 RasterOp op) {
  // The 64-bit counters make the sums below 64-bit as well, which the cases starting at INT_MIN
  // and INT_MAX depend on.
  for (std::int64_t j = 0; j < h; ++j)
    for (std::int64_t i = 0; i < w; ++i) {
      const std::int64_t dx = x + i, dy = y + j, px = sx + i, py = sy + j;
      // A pixel missing on either side is skipped, so the destination keeps its old value there;
      // it is not filled with black.
      if (!Inside(dst, dx, dy) || !Inside(src, px, py)) continue;
      const Colour s = src.GetPixel(static_cast<int>(px), static_cast<int>(py));
      const Colour d = dst.GetPixel(static_cast<int>(dx), static_cast<int>(dy));
      // The result is computed on full colours and only then reduced to the nearest table entry,
      // so an indexed destination is compared with what it can really hold. Pixels are written
      // while the loop still reads, so src must not be the bitmap being written when the
      // rectangles overlap.
      dst.SetPixel(static_cast<int>(dx), static_cast<int>(dy),
                   StoredColour(dst, Expected(op, s, d)));
    }
}

TEST(BitBlt, EveryOperationBetweenEveryPairOfFormatsFollowsItsFormula) {
  std::mt19937 rng(1);
  for (PixelFormat sf : kAllFormats)
    for (PixelFormat df : kAllFormats)
      for (RasterOp op : kAllOps) {
        // Both rectangles of the call below fit: source columns 3 to 11 of 13 and destination
        // columns 2 to 10 of 11. Clipping plays no part, and the different starting columns give
        // one-bit rows different bit positions.
        MemorySurface src = MakeSurface(sf, 13, 7);
        MemorySurface dst = MakeSurface(df, 11, 9);
        MemorySurface want = MakeSurface(df, 11, 9);
        FillRandom(src.own_bitmap(), rng);
        FillRandom(dst.own_bitmap(), rng);
        // The twin needs the destination's table before the copy; otherwise the copied pixels
        // would be matched against different colours and the two would not start out equal.
        want.own_bitmap().SetColourTable(0, dst.own_bitmap().colour_table());
        ASSERT_TRUE(BitBlt(want, 0, 0, 11, 9, dst, 0, 0, SRCCOPY));

        ASSERT_TRUE(BitBlt(dst, 2, 1, 9, 6, src, 3, 1, op));
        ModelBitBlt(want.own_bitmap(), 2, 1, 9, 6, src.own_bitmap(), 3, 1, op);
        EXPECT_TRUE(SameColours(dst.own_bitmap(), want.own_bitmap()))
            << FormatName(sf) << " -> " << FormatName(df) << " " << OpName(op);
      }
}

TEST(BitBlt, ClipsAtEveryEdgeOfBothSurfacesAndKeepsPixelsWithoutSource) {
  // Rectangles crossing each edge of the destination, of the source, both, or lying far away.
  struct Case {
    // The fields stand in the order of BitBlt's arguments: destination corner, size, source
    // corner.
    int x, y, w, h, sx, sy;
  };
  // In the first case destination columns -3 to 2 pair with source columns 0 to 5, so only columns
  // 0 to 2 change and they take source columns 3 to 5. In the fifth, source columns -2 and -1 do
  // not exist, so destination columns 1 and 2 stay as they were. The INT_MIN and INT_MAX rows make
  // corner plus size overflow an int if it is added up in 32 bits.
  const Case cases[] = {
      {-3, 2, 6, 4, 0, 0},
      {7, 2, 6, 4, 0, 0},
      {2, -3, 4, 6, 0, 0},
      {2, 6, 4, 6, 0, 0},
      {1, 1, 6, 5, -2, 0},
      {1, 1, 6, 5, 4, 0},
      {1, 1, 6, 5, 0, -3},
      {1, 1, 6, 5, 0, 3},
      {-2, -2, 20, 20, -1, -1},
      {5, 5, 3, 3, 100, 100},
      {-100, 0, 50, 5, 0, 0},
      {0, 0, INT_MAX, INT_MAX, 0, 0},
      {INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MIN, INT_MIN},
      {INT_MIN, INT_MIN, INT_MAX, INT_MAX, 0, 0},
  };
  std::mt19937 rng(2);
  for (PixelFormat sf : kAllFormats)
    for (PixelFormat df : {PixelFormat::Display32, PixelFormat::Dib24, PixelFormat::Dib1})
      for (const Case& c : cases) {
        MemorySurface src = MakeSurface(sf, 6, 5);
        MemorySurface dst = MakeSurface(df, 9, 8);
        MemorySurface want = MakeSurface(df, 9, 8);
        FillRandom(src.own_bitmap(), rng);
        FillRandom(dst.own_bitmap(), rng);
        want.own_bitmap().SetColourTable(0, dst.own_bitmap().colour_table());
        BitBlt(want, 0, 0, 9, 8, dst, 0, 0, SRCCOPY);

        // A rectangle that is clipped away completely still counts as success, as with source
        // corner (100, 100). SRCINVERT depends on both the source and the old destination, so a
        // wrong pixel on either side shows.
        EXPECT_TRUE(BitBlt(dst, c.x, c.y, c.w, c.h, src, c.sx, c.sy, SRCINVERT));
        // The model visits each pixel of the rectangle, so INT_MAX sizes would never finish.
        // Capping at 64 loses nothing: the surfaces are at most 9 wide and 8 high, and the huge
        // rectangles either start at 0 or miss the destination entirely.
        ModelBitBlt(want.own_bitmap(), c.x, c.y, std::min(c.w, 64), std::min(c.h, 64),
                    src.own_bitmap(), c.sx, c.sy, SRCINVERT);
        EXPECT_TRUE(SameColours(dst.own_bitmap(), want.own_bitmap()))
            << FormatName(sf) << " -> " << FormatName(df) << " at " << c.x << "," << c.y << " "
            << c.w << "x" << c.h << " from " << c.sx << "," << c.sy;
      }
}

TEST(BitBlt, OverlappingCopiesWithinOneSurfaceReadTheOriginalPixels) {
  std::mt19937 rng(3);
  // The shifts cover both directions of each axis, since a copy order that works for one direction
  // overwrites unread pixels in the other. The two diagonal ones also run over an edge: with {3,
  // 2} the last destination column would be 12 on a surface 12 wide.
  const int offsets[][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {3, 2}, {-2, -3}};
  for (PixelFormat f : kAllFormats)
    for (const auto& o : offsets) {
      MemorySurface s = MakeSurface(f, 12, 10);
      FillRandom(s.own_bitmap(), rng);
      Result<Bitmap> before = s.own_bitmap().Clone();
      ASSERT_TRUE(before.ok());
      MemorySurface want(std::move(before).value());
      // The model needs a second, untouched copy to read from. With offset {1, 0} it writes column
      // 3 first and reads column 3 next, so reading from its own output would smear column 2 along
      // the row.
      Result<Bitmap> original = want.own_bitmap().Clone();

      ASSERT_TRUE(BitBlt(s, 2 + o[0], 2 + o[1], 8, 6, s, 2, 2, SRCPAINT));
      ModelBitBlt(want.own_bitmap(), 2 + o[0], 2 + o[1], 8, 6, *original, 2, 2, SRCPAINT);
      EXPECT_TRUE(SameColours(s.own_bitmap(), want.own_bitmap()))
          << FormatName(f) << " offset " << o[0] << "," << o[1];
    }
}

TEST(BitBlt, IndexedCopiesBetweenEqualTablesKeepEveryIndex) {
  // Entries 3 and 9 share a colour: a copy by colour could not tell them apart.
  MemorySurface src = MakeSurface(PixelFormat::Dib8, 16, 16);
  MemorySurface dst = MakeSurface(PixelFormat::Dib8, 16, 16);
  std::vector<RgbQuad> table(256);
  for (int i = 0; i < 256; ++i)
    table[i] = {0, 0, static_cast<std::uint8_t>(i), 0};
  table[9] = table[3];
  SetDIBColorTable(src, 0, table);
  SetDIBColorTable(dst, 0, table);
  // 16 * y + x runs from 0 to 255, so each index occurs exactly once, 3 and 9 included.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      src.own_bitmap().Row(y)[x] = static_cast<std::uint8_t>(16 * y + x);
  // The pixel at (9, 0) must arrive as 9. Going through colours could store 3, which looks the
  // same on screen but is a different index.
  ASSERT_TRUE(BitBlt(dst, 0, 0, 16, 16, src, 0, 0, SRCCOPY));
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      ASSERT_EQ(dst.own_bitmap().Row(y)[x], 16 * y + x);
}

// The pixels keep indexes 5 and 6 throughout; only the table entries behind them change between
// the two copies. A colour conversion kept from the first copy would give the old colours in the
// second.
TEST(BitBlt, IndexedSourcesAreReadThroughTheirCurrentTable) {
  MemorySurface strip = MakeSurface(PixelFormat::Dib8, 2, 1);
  MemorySurface screen = MakeSurface(PixelFormat::Display32, 2, 1);
  strip.own_bitmap().Row(0)[0] = 5;
  strip.own_bitmap().Row(0)[1] = 6;
  const RgbQuad first[2] = {QuadFromColour(Rgb(10, 20, 30)), QuadFromColour(Rgb(40, 50, 60))};
  const RgbQuad second[2] = {QuadFromColour(Rgb(1, 2, 3)), QuadFromColour(Rgb(4, 5, 6))};
  SetDIBColorTable(strip, 5, first);
  BitBlt(screen, 0, 0, 2, 1, strip, 0, 0, SRCCOPY);
  EXPECT_EQ(screen.own_bitmap().GetPixel(0, 0), Rgb(10, 20, 30));
  EXPECT_EQ(screen.own_bitmap().GetPixel(1, 0), Rgb(40, 50, 60));
  SetDIBColorTable(strip, 5, second);
  BitBlt(screen, 0, 0, 2, 1, strip, 0, 0, SRCCOPY);
  EXPECT_EQ(screen.own_bitmap().GetPixel(0, 0), Rgb(1, 2, 3));
  EXPECT_EQ(screen.own_bitmap().GetPixel(1, 0), Rgb(4, 5, 6));
}

TEST(BitBlt, ColoursBecomeTheNearerOfBlackAndWhiteInAMonochromeBitmap) {
  const Colour colours[] = {Rgb(0, 0, 0),          Rgb(255, 255, 255), Rgb(0x7F, 0x7F, 0x7F),
                            Rgb(0x80, 0x80, 0x80), Rgb(255, 0, 0),     Rgb(255, 255, 0)};
  // Grey 0x7F is 127 from black and 128 from white, and 0x80 is the reverse. Red differs from
  // black in one channel but from white in two, so it becomes 0; yellow is the opposite and
  // becomes 1.
  const int bits[] = {0, 1, 0, 1, 0, 1};
  MemorySurface src = MakeSurface(PixelFormat::Display32, 6, 1);
  MemorySurface mask = MakeSurface(PixelFormat::Dib1, 6, 1);
  for (int i = 0; i < 6; ++i)
    src.own_bitmap().SetPixel(i, 0, colours[i]);
  ASSERT_TRUE(BitBlt(mask, 0, 0, 6, 1, src, 0, 0, SRCCOPY));
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(mask.own_bitmap().RawAt(i, 0), bits[i]) << i;
}

// Covers a surface without a bitmap on either side, a zero width, a negative height and an
// operation the engine does not accept. Negative sizes are an error only here: StretchBlt takes
// them as a direction.
TEST(BitBlt, RefusesArgumentsThatDrawNothing) {
  MemorySurface a = MakeSurface(PixelFormat::Display32, 4, 4);
  Surface nothing;
  EXPECT_FALSE(BitBlt(a, 0, 0, 4, 4, nothing, 0, 0, SRCCOPY));
  EXPECT_FALSE(BitBlt(nothing, 0, 0, 4, 4, a, 0, 0, SRCCOPY));
  EXPECT_FALSE(BitBlt(a, 0, 0, 0, 4, a, 0, 0, SRCCOPY));
  EXPECT_FALSE(BitBlt(a, 0, 0, 4, -1, a, 0, 0, SRCCOPY));
  EXPECT_FALSE(BitBlt(a, 0, 0, 4, 4, a, 0, 0, static_cast<RasterOp>(0x00FF0062)));
}

// ---- StretchBlt ----

// A source whose every pixel has its own colour: red = x, green = y.
MemorySurface Numbered(PixelFormat f, int w, int h) {
  // The coordinates go straight into colour channels, so w and h must not exceed 256 if they are
  // to be read back with RedOf and GreenOf.
  MemorySurface s = MakeSurface(f, w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      s.own_bitmap().SetPixel(x, y, Rgb(x, y, 0x55));
  return s;
}

TEST(StretchBlt, ColorOnColorRepeatsWholePixelsWhenEnlarging) {
  for (PixelFormat df : {PixelFormat::Display32, PixelFormat::Dib24}) {
    MemorySurface src = Numbered(PixelFormat::Dib24, 3, 2);
    MemorySurface dst = MakeSurface(df, 9, 6);
    // No stretch mode is set, so this relies on the mode a new surface starts with. Both axes grow
    // by 3, so destination column 7 shows source column 7 / 3 = 2.
    ASSERT_TRUE(StretchBlt(dst, 0, 0, 9, 6, src, 0, 0, 3, 2, SRCCOPY));
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 9; ++x)
        ASSERT_EQ(dst.own_bitmap().GetPixel(x, y), Rgb(x / 3, y / 3, 0x55)) << x << "," << y;
  }
}

TEST(StretchBlt, ColorOnColorDropsWholePixelsWhenShrinking) {
  MemorySurface src = Numbered(PixelFormat::Display32, 12, 8);
  MemorySurface dst = MakeSurface(PixelFormat::Display32, 4, 2);
  ASSERT_TRUE(StretchBlt(dst, 0, 0, 4, 2, src, 0, 0, 12, 8, SRCCOPY));
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) {
      // Each destination pixel covers 3 source columns and 4 rows. Which of them is taken is left
      // open: for x = 2 any red from 6 to 8 passes.
      const Colour c = dst.own_bitmap().GetPixel(x, y);
      EXPECT_EQ(BlueOf(c), 0x55) << "no blending";
      EXPECT_GE(RedOf(c), 3 * x) << "column taken from the dest pixel's own block";
      EXPECT_LT(RedOf(c), 3 * x + 3);
      EXPECT_GE(GreenOf(c), 4 * y);
      EXPECT_LT(GreenOf(c), 4 * y + 4);
    }
}

TEST(StretchBlt, OppositeDirectionsMirrorAlongThatAxis) {
  struct Case {
    const char* name;
    int x, y, w, h, sx, sy, sw, sh;
    bool flip_x, flip_y;
  };
  // A negative size runs backwards from a start pixel that is itself included: start 4 with width
  // -5 covers columns 4, 3, 2, 1, 0. A mirror appears only when source and destination run in
  // different directions, so reversing both cancels out.
  const Case cases[] = {
      {"source runs right to left", 0, 0, 5, 4, 4, 0, -5, 4, true, false},
      {"source runs bottom to top", 0, 0, 5, 4, 0, 3, 5, -4, false, true},
      {"both source axes", 0, 0, 5, 4, 4, 3, -5, -4, true, true},
      {"destination runs right to left", 4, 0, -5, 4, 0, 0, 5, 4, true, false},
      {"destination runs bottom to top", 0, 3, 5, -4, 0, 0, 5, 4, false, true},
      {"both sides reversed: no mirror", 4, 3, -5, -4, 4, 3, -5, -4, false, false},
  };
  // Sizes are equal here, so HALFTONE has nothing to blend and must give the same exact colours as
  // COLORONCOLOR.
  for (StretchMode mode : {COLORONCOLOR, HALFTONE})
    for (const Case& c : cases) {
      MemorySurface src = Numbered(PixelFormat::Dib24, 5, 4);
      MemorySurface dst = MakeSurface(PixelFormat::Display32, 5, 4);
      SetStretchBltMode(dst, mode);
      ASSERT_TRUE(StretchBlt(dst, c.x, c.y, c.w, c.h, src, c.sx, c.sy, c.sw, c.sh, SRCCOPY));
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) {
          const int ex = c.flip_x ? 4 - x : x, ey = c.flip_y ? 3 - y : y;
          ASSERT_EQ(dst.own_bitmap().GetPixel(x, y), Rgb(ex, ey, 0x55))
              << c.name << " mode " << int(mode) << " at " << x << "," << y;
        }
    }
}

TEST(StretchBlt, MirroredScalingKeepsTheMirrorOrder) {
  MemorySurface src = Numbered(PixelFormat::Display32, 4, 1);
  MemorySurface dst = MakeSurface(PixelFormat::Display32, 8, 1);
  // The source runs from column 3 down to 0 and each column is repeated twice, so x = 0 and 1 show
  // 3, and x = 6 and 7 show 0.
  ASSERT_TRUE(StretchBlt(dst, 0, 0, 8, 1, src, 3, 0, -4, 1, SRCCOPY));
  for (int x = 0; x < 8; ++x)
    EXPECT_EQ(RedOf(dst.own_bitmap().GetPixel(x, 0)), 3 - x / 2) << x;
}

TEST(StretchBlt, DestinationPixelsWhoseSourceIsOutsideKeepTheirValue) {
  // Source pixels all have blue 0x55, so a copied or blended one cannot be mistaken for this grey.
  const Colour keep = Rgb(9, 9, 9);
  for (StretchMode mode : {COLORONCOLOR, HALFTONE}) {
    MemorySurface src = Numbered(PixelFormat::Display32, 4, 4);
    MemorySurface dst = MakeSurface(PixelFormat::Display32, 10, 10);
    FillRect(dst, {0, 0, 10, 10}, keep);
    SetStretchBltMode(dst, mode);
    // Source rectangle (-1, -1) 4 × 4 enlarged twice onto (1, 1) 8 × 8; also cut by the
    // destination's right and bottom edges.
    ASSERT_TRUE(StretchBlt(dst, 1, 1, 10, 10, src, -1, -1, 5, 5, SRCCOPY));
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 10; ++x) {
        // Five source columns from -1 spread over ten destination columns from 1, so column x
        // reads (x - 1) / 2 - 1: 3 reads 0 and 9 reads 3. Column and row 0 lie before the
        // rectangle and also keep their value.
        const bool sourced = x >= 3 && y >= 3;  // dest 1..2 reads source -1
        const Colour got = dst.own_bitmap().GetPixel(x, y);
        if (!sourced)
          EXPECT_EQ(got, keep) << "mode " << int(mode) << " at " << x << "," << y;
        else
          EXPECT_NE(got, keep) << "mode " << int(mode) << " at " << x << "," << y;
      }
  }
}

TEST(StretchBlt, HalftoneAveragesTheSourcePixelsOfEachDestinationPixel) {
  MemorySurface src = MakeSurface(PixelFormat::Dib24, 4, 2);
  const Colour row0[] = {Rgb(0, 0, 0), Rgb(100, 40, 200), Rgb(255, 255, 255), Rgb(255, 255, 255)};
  const Colour row1[] = {Rgb(20, 0, 0), Rgb(0, 80, 0), Rgb(255, 255, 255), Rgb(1, 1, 1)};
  for (int x = 0; x < 4; ++x) {
    src.own_bitmap().SetPixel(x, 0, row0[x]);
    src.own_bitmap().SetPixel(x, 1, row1[x]);
  }
  // Each destination pixel averages a block of 2 by 2. The left one has green (0 + 40 + 0 + 80) /
  // 4 = 30 and blue 200 / 4 = 50; the right one shows that a half is rounded up.
  MemorySurface dst = MakeSurface(PixelFormat::Display32, 2, 1);
  SetStretchBltMode(dst, HALFTONE);
  ASSERT_TRUE(StretchBlt(dst, 0, 0, 2, 1, src, 0, 0, 4, 2, SRCCOPY));
  EXPECT_EQ(dst.own_bitmap().GetPixel(0, 0), Rgb(30, 30, 50));     // (0+100+20+0)/4 ...
  EXPECT_EQ(dst.own_bitmap().GetPixel(1, 0), Rgb(192, 192, 192));  // (255*3+1)/4 = 191.5
}

TEST(StretchBlt, HalftoneKeepsAUniformColourAndBlendsSmoothlyWhenEnlarging) {
  MemorySurface flat = MakeSurface(PixelFormat::Display32, 7, 5);
  FillRect(flat, {0, 0, 7, 5}, Rgb(12, 200, 77));
  // Neither 7 to 23 nor 5 to 17 is a whole factor, so the blending weights are uneven. They must
  // still add up to exactly one, or the flat colour would drift by a step.
  MemorySurface big = MakeSurface(PixelFormat::Display32, 23, 17);
  SetStretchBltMode(big, HALFTONE);
  ASSERT_TRUE(StretchBlt(big, 0, 0, 23, 17, flat, 0, 0, 7, 5, SRCCOPY));
  MemorySurface small = MakeSurface(PixelFormat::Display32, 3, 2);
  SetStretchBltMode(small, HALFTONE);
  ASSERT_TRUE(StretchBlt(small, 0, 0, 3, 2, flat, 0, 0, 7, 5, SRCCOPY));
  for (int y = 0; y < 17; ++y)
    for (int x = 0; x < 23; ++x)
      ASSERT_EQ(big.own_bitmap().GetPixel(x, y), Rgb(12, 200, 77));
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x)
      ASSERT_EQ(small.own_bitmap().GetPixel(x, y), Rgb(12, 200, 77));

  MemorySurface ends = MakeSurface(PixelFormat::Display32, 2, 1);
  ends.own_bitmap().SetPixel(0, 0, Rgb(0, 0, 0));
  ends.own_bitmap().SetPixel(1, 0, Rgb(200, 200, 200));
  MemorySurface ramp = MakeSurface(PixelFormat::Display32, 8, 1);
  SetStretchBltMode(ramp, HALFTONE);
  ASSERT_TRUE(StretchBlt(ramp, 0, 0, 8, 1, ends, 0, 0, 2, 1, SRCCOPY));
  EXPECT_EQ(ramp.own_bitmap().GetPixel(0, 0), Rgb(0, 0, 0));
  EXPECT_EQ(ramp.own_bitmap().GetPixel(7, 0), Rgb(200, 200, 200));
  // The exact steps in between are not fixed, only that the ramp never falls and that its ends are
  // the two source colours.
  for (int x = 1; x < 8; ++x)
    EXPECT_GE(RedOf(ramp.own_bitmap().GetPixel(x, 0)), RedOf(ramp.own_bitmap().GetPixel(x - 1, 0)));
  EXPECT_GT(RedOf(ramp.own_bitmap().GetPixel(4, 0)), 0);
  EXPECT_LT(RedOf(ramp.own_bitmap().GetPixel(3, 0)), 200);
}

TEST(StretchBlt, HalftoneTreatsBothAxesAlike) {
  // Scaling a picture and scaling its transpose to the transposed size must agree pixel for
  // pixel: each axis is resampled by the same rule, whichever is filtered first.
  std::mt19937 rng(11);
  // Source width and height, then destination width and height. Each row enlarges one axis and
  // shrinks the other, so both kinds of resampling meet in one call and swap axes in the
  // transposed one.
  const int sizes[][4] = {{9, 4, 23, 3}, {5, 17, 2, 40}, {30, 2, 7, 9}, {3, 3, 8, 1}};
  for (const auto& z : sizes) {
    const int sw = z[0], sh = z[1], dw = z[2], dh = z[3];
    MemorySurface a = MakeSurface(PixelFormat::Display32, sw, sh);
    MemorySurface at = MakeSurface(PixelFormat::Display32, sh, sw);
    FillRandom(a.own_bitmap(), rng);
    for (int y = 0; y < sh; ++y)
      for (int x = 0; x < sw; ++x)
        at.own_bitmap().SetPixel(y, x, a.own_bitmap().GetPixel(x, y));
    MemorySurface d = MakeSurface(PixelFormat::Display32, dw, dh);
    MemorySurface dt = MakeSurface(PixelFormat::Display32, dh, dw);
    SetStretchBltMode(d, HALFTONE);
    SetStretchBltMode(dt, HALFTONE);
    ASSERT_TRUE(StretchBlt(d, 0, 0, dw, dh, a, 0, 0, sw, sh, SRCCOPY));
    ASSERT_TRUE(StretchBlt(dt, 0, 0, dh, dw, at, 0, 0, sh, sw, SRCCOPY));
    for (int y = 0; y < dh; ++y)
      for (int x = 0; x < dw; ++x)
        ASSERT_EQ(d.own_bitmap().GetPixel(x, y), dt.own_bitmap().GetPixel(y, x))
            << sw << "x" << sh << " -> " << dw << "x" << dh << " at " << x << "," << y;
  }
}

TEST(StretchBlt, AppliesTheRasterOperationAfterScaling) {
  for (RasterOp op : kAllOps) {
    MemorySurface src = Numbered(PixelFormat::Display32, 2, 2);
    MemorySurface dst = MakeSurface(PixelFormat::Dib24, 4, 4);
    // The bits are mixed so that the operations give different results. At (0, 0) blue 0x55 meets
    // 0x3C: SRCAND gives 0x14, SRCPAINT 0x7D, SRCINVERT 0x69 and MERGEPAINT 0xBE.
    FillRect(dst, {0, 0, 4, 4}, Rgb(0x0F, 0xF0, 0x3C));
    ASSERT_TRUE(StretchBlt(dst, 0, 0, 4, 4, src, 0, 0, 2, 2, op));
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x)
        ASSERT_EQ(dst.own_bitmap().GetPixel(x, y),
                  Expected(op, Rgb(x / 2, y / 2, 0x55), Rgb(0x0F, 0xF0, 0x3C)))
            << OpName(op);
  }
}

TEST(StretchBlt, MirroringAnIndexedStripInPlaceKeepsItsIndexes) {
  // A frame of a strip flipped onto itself, as the GIF control mirrors its decoded frames. The
  // table repeats colours, so only an index-exact copy restores the picture.
  MemorySurface strip = MakeSurface(PixelFormat::Dib8, 10, 3);
  // All 256 entries are the same colour, so the original index cannot be recovered from a colour.
  std::vector<RgbQuad> table(256, RgbQuad{});
  SetDIBColorTable(strip, 0, table);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 10; ++x)
      strip.own_bitmap().Row(y)[x] = static_cast<std::uint8_t>(10 * y + x);
  // Columns 2..7 mirrored left to right, rows 0..2 top to bottom.
  ASSERT_TRUE(StretchBlt(strip, 2, 0, 6, 3, strip, 7, 2, -6, -3, SRCCOPY));
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 10; ++x) {
      // Inside the flipped part the value comes from column 9 - x and row 2 - y: (2, 0) must hold
      // 27, taken from (7, 2). Source and destination are the same rectangle, so pixels must be
      // read before their mirror partners overwrite them.
      const int want = (x >= 2 && x <= 7) ? 10 * (2 - y) + (9 - x) : 10 * y + x;
      ASSERT_EQ(strip.own_bitmap().Row(y)[x], want) << x << "," << y;
    }
}

// Only the return values are checked; a stray access would have to show up as a crash or a
// sanitizer report. A zero size is refused, while rectangles that miss the bitmaps succeed without
// drawing.
TEST(StretchBlt, HugeAndDegenerateRectanglesNeverTouchMemoryOutsideTheBitmaps) {
  MemorySurface src = Numbered(PixelFormat::Dib8, 5, 5);
  MemorySurface dst = MakeSurface(PixelFormat::Dib1, 7, 7);
  for (StretchMode mode : {COLORONCOLOR, HALFTONE}) {
    SetStretchBltMode(dst, mode);
    EXPECT_FALSE(StretchBlt(dst, 0, 0, 0, 5, src, 0, 0, 5, 5, SRCCOPY));
    EXPECT_FALSE(StretchBlt(dst, 0, 0, 5, 5, src, 0, 0, 5, 0, SRCCOPY));
    // INT_MIN + INT_MAX is -1, so this rectangle ends before column 0.
    EXPECT_TRUE(StretchBlt(dst, INT_MIN, INT_MIN, INT_MAX, INT_MAX, src, 0, 0, 5, 5, SRCCOPY));
    EXPECT_TRUE(
        StretchBlt(dst, 0, 0, INT_MAX, INT_MAX, src, INT_MIN, INT_MIN, INT_MIN, INT_MIN, SRCAND));
    // The magnitude of INT_MIN does not fit in an int, so a negative size must be widened before
    // it is negated.
    EXPECT_TRUE(StretchBlt(dst, 3, 3, INT_MIN, INT_MIN, src, 2, 2, INT_MAX, 3, MERGEPAINT));
    EXPECT_TRUE(StretchBlt(dst, 0, 0, 7, 7, src, 0, 0, INT_MAX, INT_MAX, SRCPAINT));
    EXPECT_TRUE(StretchBlt(dst, 1000000, 0, 7, 7, src, 0, 0, 5, 5, SRCCOPY));
  }
}

}  // namespace
}  // namespace nubika::raster
