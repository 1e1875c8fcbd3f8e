// Shapes, pens and brushes, checked pixel by pixel on pictures where one logical unit is one
// pixel (a placeable box at 96 units per inch).
#include <gtest/gtest.h>

#include "wmf_test_util.h"

namespace nubika::picture::wmf::testing {
namespace {

// A 20 × 20 picture with a one-pixel black pen (slot 0) and a red brush (slot 1).
WmfWriter Canvas20(std::uint16_t pen_style = 0) {
  return WmfWriter::Placeable(20, 20)
      .Pen(pen_style, 0, 0)
      .Select(0)
      .Brush(kBrushSolid, kRedRef)
      .Select(1);
}

TEST(WmfShapes, RectangleHasItsOutlineOnTheInnerEdgesOfItsBox) {
  const Picture p = Decode(Canvas20().Rectangle(2, 3, 10, 8));
  // The box's right and bottom edges lie outside: the outline runs along x = 2 and 9, y = 3
  // and 7; inside is the brush; around it nothing is painted.
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) {
      const bool inside = x >= 2 && x <= 9 && y >= 3 && y <= 7;
      const bool edge = inside && (x == 2 || x == 9 || y == 3 || y == 7);
      const std::int64_t want = !inside ? -1 : edge ? std::int64_t{kBlack} : std::int64_t{kRed};
      ASSERT_EQ(p.Ink(x, y), want) << "at " << x << "," << y << "\n" << p.Map();
    }
}

TEST(WmfShapes, RectangleWithoutPenIsOnePixelSmaller) {
  const Picture p = Decode(Canvas20(kPenNull).Rectangle(2, 3, 10, 8));
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) {
      const bool inside = x >= 2 && x <= 8 && y >= 3 && y <= 6;
      ASSERT_EQ(p.Ink(x, y), inside ? std::int64_t{kRed} : -1) << x << "," << y << "\n" << p.Map();
    }
}

TEST(WmfShapes, APictureCoveredEverywhereHasNoMask) {
  EXPECT_TRUE(Decode(Canvas20().Rectangle(0, 0, 20, 20)).image.mask.empty());
  EXPECT_FALSE(Decode(Canvas20().Rectangle(0, 0, 20, 19)).image.mask.empty());
}

TEST(WmfShapes, PolygonFillModes) {
  // A five-pointed star drawn in one stroke: its centre pentagon is crossed twice, so the
  // alternate rule leaves it empty while the winding rule fills it.
  const auto star = [](std::uint16_t mode) {
    return Decode(WmfWriter::Placeable(40, 40)
                      .Pen(kPenNull, 0, 0)
                      .Select(0)
                      .Brush(kBrushSolid, kBlueRef)
                      .Select(1)
                      .PolyFillMode(mode)
                      .Polygon({20, 2, 31, 36, 2, 14, 38, 14, 9, 36}));
  };
  const Picture alternate = star(1), winding = star(2);
  EXPECT_EQ(alternate.Ink(20, 20), -1) << alternate.Map();
  EXPECT_EQ(winding.Ink(20, 20), kBlue) << winding.Map();
  // The points of the star are filled either way.
  for (const Picture* p : {&alternate, &winding}) {
    EXPECT_EQ(p->Ink(20, 8), kBlue);
    EXPECT_EQ(p->Ink(8, 15), kBlue);
    EXPECT_EQ(p->Ink(2, 2), -1);
  }
}

TEST(WmfShapes, PolyPolygonHolesFollowTheFillMode) {
  // Two squares, the inner one inside the outer, both clockwise.
  const auto squares = [](std::uint16_t mode) {
    auto w =
        WmfWriter::Placeable(20, 20).Pen(kPenNull, 0, 0).Select(0).Brush(0, kGreenRef).Select(1);
    w.PolyFillMode(mode);
    w.Record(0x0538, {2, 4, 4, 0, 0, 20, 0, 20, 20, 0, 20, 5, 5, 15, 5, 15, 15, 5, 15});
    return Decode(w);
  };
  const Picture alternate = squares(1), winding = squares(2);
  EXPECT_EQ(alternate.Ink(10, 10), -1) << alternate.Map();
  EXPECT_EQ(alternate.Ink(2, 10), kGreen);
  EXPECT_EQ(winding.Ink(10, 10), kGreen) << winding.Map();
}

TEST(WmfShapes, LinesLeaveOutTheirLastPixelAndFollowTheirStyle) {
  const Picture p = Decode(WmfWriter::Placeable(40, 10)
                               .BkMode(1)  // gaps of styled lines stay unpainted
                               .Pen(0, 0, kBlueRef)
                               .Select(0)
                               .MoveTo(1, 1)
                               .LineTo(9, 1)
                               .Pen(2, 0, kRedRef)  // dotted: 3 on, 3 off
                               .Select(1)
                               .MoveTo(0, 5)
                               .LineTo(39, 5)
                               .Polyline({1, 8, 5, 8, 5, 9}));
  for (int x = 1; x <= 8; ++x)
    EXPECT_EQ(p.Ink(x, 1), kBlue) << x;
  EXPECT_EQ(p.Ink(9, 1), -1) << "the end point is not drawn";
  std::string dots;
  for (int x = 0; x < 12; ++x)
    dots += p.Painted(x, 5) ? '#' : '.';
  EXPECT_EQ(dots, "###...###...");
  EXPECT_EQ(p.Ink(2, 8), kRed);  // a new figure starts its dots afresh
  EXPECT_EQ(p.Ink(5, 9), -1) << "nor is the polyline's last point";
}

TEST(WmfShapes, WidePensAreAsWideAsAsked) {
  const Picture p =
      Decode(WmfWriter::Placeable(40, 40).Pen(0, 7, 0).Select(0).MoveTo(5, 20).LineTo(35, 20));
  int rows = 0;
  for (int y = 0; y < 40; ++y)
    rows += p.Painted(20, y);
  EXPECT_EQ(rows, 7) << p.Map();
  // Round ends reach half the width beyond the end points.
  EXPECT_TRUE(p.Painted(3, 20));
  EXPECT_FALSE(p.Painted(0, 20));
}

TEST(WmfShapes, EllipseArcPieAndChord) {
  const Picture ellipse = Decode(Canvas20().Ellipse(0, 0, 20, 20));
  EXPECT_EQ(ellipse.Ink(10, 10), kRed);
  EXPECT_EQ(ellipse.Ink(0, 0), -1);
  EXPECT_EQ(ellipse.Ink(19, 19), -1);
  EXPECT_EQ(ellipse.Ink(0, 9), kBlack) << ellipse.Map();
  // Symmetric about x = 9.5, the outline running from 0 to 19.
  for (int y = 0; y < 20; ++y) {
    int left = 0, right = 0;
    while (left < 19 && !ellipse.Painted(left, y))
      ++left;
    while (right < 19 && !ellipse.Painted(19 - right, y))
      ++right;
    EXPECT_EQ(left, right) << "row " << y << "\n" << ellipse.Map();
  }

  // The pie runs counter-clockwise from the radial through (20, 10), pointing right, to the
  // one through (10, 0), pointing up: the top-right quarter.
  const auto arc_record = [](std::uint16_t function) {
    return Decode(Canvas20().Record(function, {0, 10, 10, 20, 20, 20, 0, 0}));
  };
  const Picture pie = arc_record(0x081A);
  EXPECT_EQ(pie.Ink(14, 5), kRed) << pie.Map();
  EXPECT_EQ(pie.Ink(5, 5), -1);
  EXPECT_EQ(pie.Ink(5, 14), -1);
  EXPECT_EQ(pie.Ink(14, 14), -1);
  const Picture chord = arc_record(0x0830);
  EXPECT_EQ(chord.Ink(16, 4), kRed) << chord.Map();
  EXPECT_EQ(chord.Ink(11, 8), -1) << "the chord cuts the corner by the centre off";
  const Picture arc = arc_record(0x0817);
  EXPECT_EQ(arc.Ink(14, 5), -1) << "an arc is not filled";
  EXPECT_EQ(arc.Ink(18, 5), kBlack) << arc.Map();
  EXPECT_FALSE(arc.Painted(5, 5));
}

TEST(WmfShapes, RoundRectKeepsItsCornersClear) {
  const Picture p = Decode(Canvas20().Record(0x061C, {8, 8, 20, 20, 0, 0}));
  EXPECT_EQ(p.Ink(0, 0), -1) << p.Map();
  EXPECT_EQ(p.Ink(10, 0), kBlack);
  EXPECT_EQ(p.Ink(0, 10), kBlack);
  EXPECT_EQ(p.Ink(10, 10), kRed);
}

TEST(WmfShapes, HatchedBrushesAndBackgroundMode) {
  const auto hatched = [](std::uint16_t bk_mode) {
    return Decode(WmfWriter::Placeable(16, 16)
                      .Pen(kPenNull, 0, 0)
                      .Select(0)
                      .BkMode(bk_mode)
                      .BkColor(kGreenRef)
                      .Brush(kBrushHatched, kBlueRef, 0)  // horizontal lines
                      .Select(1)
                      .Rectangle(0, 0, 17, 17));
  };
  const Picture opaque = hatched(2), transparent = hatched(1);
  int blue_rows = 0;
  for (int y = 0; y < 16; ++y) {
    const bool line = opaque.Ink(3, y) == kBlue;
    blue_rows += line;
    for (int x = 0; x < 16; ++x) {
      ASSERT_EQ(opaque.Ink(x, y), line ? kBlue : kGreen) << opaque.Map();
      ASSERT_EQ(transparent.Ink(x, y), line ? std::int64_t{kBlue} : -1) << transparent.Map();
    }
  }
  EXPECT_EQ(blue_rows, 2);  // one line every eight rows
}

}  // namespace
}  // namespace nubika::picture::wmf::testing
