// The device context: clipping, saved states, raster operations, the object table and the
// mapping of logical units.
#include <gtest/gtest.h>

#include "wmf_test_util.h"

namespace nubika::picture::wmf::testing {
namespace {

WmfWriter NoPenRedBrush(std::int16_t w = 20, std::int16_t h = 20) {
  return WmfWriter::Placeable(w, h)
      .Pen(kPenNull, 0, 0)
      .Select(0)
      .Brush(kBrushSolid, kRedRef)
      .Select(1);
}

TEST(WmfState, ClipRectanglesAndSavedStates) {
  const Picture p = Decode(NoPenRedBrush()
                               .SaveDc()
                               .IntersectClip(2, 2, 12, 12)
                               .ExcludeClip(5, 5, 8, 8)
                               .Rectangle(0, 0, 21, 11)  // clipped
                               .RestoreDc(-1)
                               .Rectangle(0, 15, 21, 21));  // after the restore: whole width
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) {
      const bool in_clip =
          x >= 2 && x < 12 && y >= 2 && y < 12 && !(x >= 5 && x < 8 && y >= 5 && y < 8);
      ASSERT_EQ(p.Painted(x, y), in_clip) << x << "," << y << "\n" << p.Map();
    }
  for (int x = 0; x < 20; ++x)
    EXPECT_EQ(p.Ink(x, 17), kRed) << x;
}

TEST(WmfState, BinaryRasterOperations) {
  struct Case {
    std::uint16_t rop2;
    std::int64_t want;  // over a red rectangle, painting blue; -1 = left alone
  };
  const Case cases[] = {
      {13, kBlue},         // copy pen
      {7, kRed ^ kBlue},   // xor pen
      {9, kRed & kBlue},   // mask pen: black
      {15, kRed | kBlue},  // merge pen
      {6, 0x00FFFF},       // not destination
      {1, kBlack},         // black
      {16, kWhite},        // white
      {11, kRed},          // leave the destination
  };
  for (const Case& c : cases) {
    const Picture p = Decode(NoPenRedBrush()
                                 .Rectangle(0, 0, 21, 21)
                                 .Brush(kBrushSolid, kBlueRef)
                                 .Select(2)
                                 .Rop2(c.rop2)
                                 .Rectangle(5, 5, 15, 15));
    EXPECT_EQ(p.Ink(8, 8), c.want) << "rop2 " << c.rop2;
    EXPECT_EQ(p.Ink(2, 2), kRed) << "rop2 " << c.rop2;
  }
  // Nothing painted by a no-op stays transparent.
  const Picture nop = Decode(NoPenRedBrush().Rop2(11).Rectangle(0, 0, 21, 21));
  EXPECT_FALSE(nop.Painted(5, 5));
}

TEST(WmfState, DeletedSlotsAreReusedByTheNextObject) {
  // Slots: 0 pen, 1 red brush, 2 blue brush; deleting 1 frees it for the green brush.
  const Picture p = Decode(NoPenRedBrush()
                               .Brush(kBrushSolid, kBlueRef)
                               .Delete(1)
                               .Brush(kBrushSolid, kGreenRef)
                               .Select(1)
                               .Rectangle(0, 0, 10, 10)
                               .Select(2)
                               .Rectangle(10, 10, 20, 20)
                               .Select(7)  // an empty slot changes nothing
                               .Rectangle(0, 12, 8, 20));
  EXPECT_EQ(p.Ink(4, 4), kGreen);
  EXPECT_EQ(p.Ink(14, 14), kBlue);
  EXPECT_EQ(p.Ink(4, 15), kBlue);
}

TEST(WmfState, WindowMapsOntoThePicture) {
  // A placeable box of 100 × 50 pixels; the window 1000 × -500 from (0, 500): y grows upwards.
  const Picture p = Decode(WmfWriter::Placeable(100, 50)
                               .Pen(kPenNull, 0, 0)
                               .Select(0)
                               .Brush(kBrushSolid, kBlueRef)
                               .Select(1)
                               .MapMode(8)
                               .WindowOrg(0, 500)
                               .WindowExt(1000, -500)
                               .Rectangle(0, 0, 500, 250));  // the lower-left quarter
  EXPECT_EQ(p.Ink(10, 40), kBlue) << p.Map();
  EXPECT_EQ(p.Ink(60, 40), -1);
  EXPECT_EQ(p.Ink(10, 10), -1);
  // The viewport, in pixels of the natural size, places the window inside the picture.
  const Picture viewport = Decode(WmfWriter::Placeable(100, 100)
                                      .Pen(kPenNull, 0, 0)
                                      .Select(0)
                                      .Brush(kBrushSolid, kBlueRef)
                                      .Select(1)
                                      .MapMode(8)
                                      .WindowExt(1000, 1000)
                                      .Record(0x020D, {50, 50})  // viewport origin (50, 50)
                                      .Record(0x020E, {50, 50})  // viewport extent 50 × 50
                                      .Rectangle(0, 0, 1001, 1001));
  EXPECT_FALSE(viewport.Painted(40, 40)) << viewport.Map();
  EXPECT_TRUE(viewport.Painted(50, 50));
  EXPECT_TRUE(viewport.Painted(98, 98));
  EXPECT_FALSE(viewport.Painted(49, 75));
  // Isotropic mapping keeps the window's shape: a square window fills only a square.
  const Picture iso = Decode(WmfWriter::Placeable(100, 50)
                                 .Pen(kPenNull, 0, 0)
                                 .Select(0)
                                 .Brush(kBrushSolid, kBlueRef)
                                 .Select(1)
                                 .MapMode(7)
                                 .WindowExt(10, 10)
                                 .Rectangle(0, 0, 11, 11));
  EXPECT_TRUE(iso.Painted(40, 25));
  EXPECT_FALSE(iso.Painted(60, 25)) << iso.Map();
  // Twips: 1440 units are an inch, whatever the window.
  const Picture twips = Decode(WmfWriter::Placeable(1440, 1440, 1440)
                                   .Pen(kPenNull, 0, 0)
                                   .Select(0)
                                   .Brush(kBrushSolid, kBlueRef)
                                   .Select(1)
                                   .MapMode(6)
                                   .WindowOrg(0, 0)
                                   .Rectangle(0, -720, 720, 0));  // y grows upwards
  EXPECT_EQ(twips.image.colour.width(), 96);
  EXPECT_TRUE(twips.Painted(10, 10)) << twips.Map();
  EXPECT_FALSE(twips.Painted(60, 10));
}

}  // namespace
}  // namespace nubika::picture::wmf::testing
