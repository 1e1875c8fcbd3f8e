/*
 * Checks that FramePainter gives the same bytes as the plain way of drawing a frame: fill the
 * whole display, then run PaintHoleTransfers for each cell in order. Each comparison keeps two
 * identical sets of surfaces, one drawn by DrawFrame and one by LiteralFrame, and feeds both the
 * same colour and cells. Several frames are drawn with one painter, because it carries state from
 * frame to frame and must be told through Invalidate when something else has drawn on its display.
 */
#include "saver/frame_painter.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/raster/raster.h"
#include "saver/hole_grid.h"

namespace nubika::saver {
namespace {

using namespace raster;

MemorySurface Make(int w, int h) {
  return std::move(MemorySurface::Create(PixelFormat::Display32, w, h)).value();
}

// The saver's surfaces twice: one drawn by the frame painter, one by the literal steps.
struct Twin {
  // Surfaces() passes these on in the order HoleSurfaces expects. Drawing through it changes the
  // twin's own surfaces, so the twin must outlive what it returns.
  MemorySurface display = Make(700, 500), pic = Make(700, 500), master = Make(kHoleSize, kHoleSize),
                hole = Make(kHoleSize, kHoleSize), mask = Make(kHoleSize, kHoleSize);
  Twin() {
    for (int y = 0; y < 500; ++y)
      for (int x = 0; x < 700; ++x)
        pic.own_bitmap().SetPixel(x, y, Rgb(x * 3, y * 5, x ^ y));
    for (int y = 0; y < kHoleSize; ++y)
      for (int x = 0; x < kHoleSize; ++x) {
        // Doubled coordinates keep the centre in whole numbers: dx runs from 1 - kHoleSize to
        // kHoleSize - 1, symmetric about zero. Pixels inside the circle that touches the square's
        // sides become black, the rest white.
        const int dx = 2 * x + 1 - kHoleSize, dy = 2 * y + 1 - kHoleSize;
        mask.own_bitmap().SetPixel(x, y, dx * dx + dy * dy <= kHoleSize * kHoleSize ? 0 : 0xFFFFFF);
      }
  }
  HoleSurfaces Surfaces() { return {display, pic, master, hole, mask}; }
};

void LiteralFrame(Twin& t, Colour back, const std::vector<HoleCell>& cells) {
  FillRect(t.display, {0, 0, t.display.width(), t.display.height()}, back);
  HoleSurfaces s = t.Surfaces();
  for (const HoleCell& c : cells)
    PaintHoleTransfers(s, c);
}

// Compares raw bytes, so bits that GetPixel does not report count as well. Both bitmaps must have
// the same size and format, because the length is taken from a alone.
bool Same(const Bitmap& a, const Bitmap& b) {
  return std::memcmp(a.pixels(), b.pixels(), a.size_bytes()) == 0;
}

TEST(FramePainter, EveryFrameEqualsTheFillFollowedByEveryHole) {
  Twin painted, literal;
  FramePainter painter;
  ClockSeededRandom random(3);
  // A grid cut by the screen's edges, windows drifting over and beyond the picture's edges.
  const GridLayout grid = LayOutGrid(700, 500, 5, 3);
  std::vector<HoleCell> cells = InitHoleCells(grid, 700, 500, 5, 3, random);
  // Some windows start at the picture's edges, so that they cross them in the first frames.
  cells[0].WindowX = 2, cells[0].StepX = -7, cells[0].WindowY = 1, cells[0].StepY = -4;
  // This window starts near the picture's right edge and moves towards it, and the next one does
  // the same at the bottom.
  cells[1].WindowX = 700 - 172, cells[1].StepX = 7;
  cells[2].WindowY = 500 - 171, cells[2].StepY = 5;
  Colour back = Rgb(0x30, 0x60, 0x90);
  for (int frame = 0; frame < 40; ++frame) {
    if (frame == 15) back = Rgb(200, 10, 10);  // a new colour must reach the whole screen
    if (frame == 25) {
      // Something else drew on the screen; the painter is told so.
      FillRect(painted.display, {0, 0, 50, 50}, Rgb(1, 2, 3));
      // Only the painted set was scribbled on, since the literal one is refilled each frame
      // anyway. The call has to come before DrawFrame, so that this frame already removes the
      // patch.
      painter.Invalidate();
    }
    HoleSurfaces s = painted.Surfaces();
    painter.DrawFrame(s, back, cells);
    LiteralFrame(literal, back, cells);
    ASSERT_TRUE(Same(painted.display.own_bitmap(), literal.display.own_bitmap()))
        << "frame " << frame;
    // The working surfaces must match too, not just the display: their content is carried into the
    // next frame.
    ASSERT_TRUE(Same(painted.master.own_bitmap(), literal.master.own_bitmap()))
        << "frame " << frame;
    ASSERT_TRUE(Same(painted.hole.own_bitmap(), literal.hole.own_bitmap())) << "frame " << frame;
    // The cells are shared, so they move once, after both sets have been drawn.
    MoveHoleWindows(cells, 700, 500);
  }
}

TEST(FramePainter, AHolePictureThatIsNotBlackOutsideTheDiscIsPaintedLiterally) {
  // The coloured corner lies where the mask is white. Both sets get it, so they start out equal.
  Twin painted, literal;
  for (Twin* t : {&painted, &literal})
    FillRect(t->hole, {0, 0, 20, 20}, Rgb(0x55, 0xAA, 0x0F));
  FramePainter painter;
  ClockSeededRandom random(8);
  std::vector<HoleCell> cells = InitHoleCells(LayOutGrid(700, 500, 4, 2), 700, 500, 4, 2, random);
  for (int frame = 0; frame < 5; ++frame) {
    HoleSurfaces s = painted.Surfaces();
    painter.DrawFrame(s, Rgb(7, 7, 7), cells);
    LiteralFrame(literal, Rgb(7, 7, 7), cells);
    ASSERT_TRUE(Same(painted.display.own_bitmap(), literal.display.own_bitmap())) << frame;
    ASSERT_TRUE(Same(painted.hole.own_bitmap(), literal.hole.own_bitmap())) << frame;
    MoveHoleWindows(cells, 700, 500);
  }
}

TEST(FramePainter, OverlappingSquaresAreDrawnInIndexOrder) {
  Twin painted, literal;
  FramePainter painter;
  const std::vector<HoleCell> cells = {
      {10, 20, 5, 3, 100, 100}, {300, 200, 5, 3, 180, 150}, {50, 60, 5, 3, 0, 0}};
  // The cells stay put, so later frames redraw the same overlaps over the painter's own earlier
  // output.
  for (int frame = 0; frame < 3; ++frame) {
    HoleSurfaces s = painted.Surfaces();
    painter.DrawFrame(s, Rgb(9, 9, 9), cells);
    LiteralFrame(literal, Rgb(9, 9, 9), cells);
    ASSERT_TRUE(Same(painted.display.own_bitmap(), literal.display.own_bitmap())) << frame;
  }
}

TEST(FramePainter, WithoutCellsOnlyTheBackgroundIsDrawn) {
  Twin t;
  FramePainter painter;
  HoleSurfaces s = t.Surfaces();
  painter.DrawFrame(s, Rgb(4, 5, 6), {});
  EXPECT_EQ(t.display.own_bitmap().GetPixel(0, 0), Rgb(4, 5, 6));
  // The last pixel of the 700 by 500 display shows that the fill reaches the far corner.
  EXPECT_EQ(t.display.own_bitmap().GetPixel(699, 499), Rgb(4, 5, 6));
}

}  // namespace
}  // namespace nubika::saver
