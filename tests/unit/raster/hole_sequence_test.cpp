// The saver paints each hole with five transfers: cut the window out of the picture, turn the
// scratch hole white inside the disc, AND the window into it, black out the disc on the screen,
// and XOR the hole picture in. Their net effect is checked here pixel by pixel.
#include <gtest/gtest.h>

#include "raster_test_util.h"

namespace nubika::raster {
namespace {

using testing::MakeSurface;

constexpr int kHole = 170;
constexpr Colour kBack = Rgb(0x20, 0x40, 0x80);

bool InDisc(int x, int y) {
  const double dx = x + 0.5 - kHole / 2.0, dy = y + 0.5 - kHole / 2.0;
  return dx * dx + dy * dy <= (kHole / 2.0) * (kHole / 2.0);
}

Colour PicturePixel(int x, int y) {
  return Rgb(x & 0xFF, y & 0xFF, (x * 7 + y * 3) & 0xFF);
}

struct Saver {
  MemorySurface display = MakeSurface(PixelFormat::Display32, 640, 400);
  MemorySurface pic_base = MakeSurface(PixelFormat::Display32, 640, 400);
  MemorySurface master = MakeSurface(PixelFormat::Display32, kHole, kHole);
  MemorySurface hole = MakeSurface(PixelFormat::Display32, kHole, kHole);  // Pic_B(0), black
  MemorySurface mask = MakeSurface(PixelFormat::Display32, kHole, kHole);  // Pic_B(1)

  Saver() {
    FillRect(display, {0, 0, 640, 400}, kBack);
    for (int y = 0; y < 400; ++y)
      for (int x = 0; x < 640; ++x)
        pic_base.own_bitmap().SetPixel(x, y, PicturePixel(x, y));
    for (int y = 0; y < kHole; ++y)
      for (int x = 0; x < kHole; ++x)
        mask.own_bitmap().SetPixel(x, y, InDisc(x, y) ? Rgb(0, 0, 0) : Rgb(255, 255, 255));
  }

  void PaintHole(int window_x, int window_y, int hole_left, int hole_top) {
    BitBlt(master, 0, 0, kHole, kHole, pic_base, window_x, window_y, SRCCOPY);
    BitBlt(hole, 0, 0, kHole, kHole, mask, 0, 0, MERGEPAINT);
    BitBlt(hole, 0, 0, kHole, kHole, master, 0, 0, SRCAND);
    BitBlt(display, hole_left, hole_top, kHole, kHole, mask, 0, 0, SRCAND);
    BitBlt(display, hole_left, hole_top, kHole, kHole, hole, 0, 0, SRCINVERT);
  }
};

TEST(HoleSequence, ShowsTheWindowInsideTheDiscAndTheBackgroundInTheCorners) {
  Saver saver;
  // Two holes side by side, then the first again with another window: the scratch hole must
  // stay black outside the disc from one hole to the next.
  const struct {
    int wx, wy, left, top;
  } holes[] = {{100, 50, 10, 20}, {333, 207, 180, 20}, {0, 0, 10, 20}};
  for (const auto& h : holes) {
    saver.PaintHole(h.wx, h.wy, h.left, h.top);
    for (int y = 0; y < kHole; ++y)
      for (int x = 0; x < kHole; ++x) {
        const Colour want = InDisc(x, y) ? PicturePixel(h.wx + x, h.wy + y) : kBack;
        ASSERT_EQ(saver.display.own_bitmap().GetPixel(h.left + x, h.top + y), want)
            << "hole at " << h.left << "," << h.top << " pixel " << x << "," << y;
      }
  }
  // Nothing outside the holes' squares changed.
  EXPECT_EQ(saver.display.own_bitmap().GetPixel(5, 5), kBack);
  EXPECT_EQ(saver.display.own_bitmap().GetPixel(400, 300), kBack);
}

TEST(HoleSequence, AWindowPartlyOutsideThePictureShowsWhatTheScratchHeldThere) {
  Saver saver;
  saver.PaintHole(10, 10, 0, 0);  // Master now holds the window at (10, 10)
  saver.PaintHole(-7, 395, 200, 100);
  for (int y = 0; y < kHole; ++y)
    for (int x = 0; x < kHole; ++x) {
      if (!InDisc(x, y)) continue;
      const bool inside_picture = x >= 7 && y < 5;
      const Colour want =
          inside_picture ? PicturePixel(x - 7, 395 + y) : PicturePixel(10 + x, 10 + y);
      ASSERT_EQ(saver.display.own_bitmap().GetPixel(200 + x, 100 + y), want) << x << "," << y;
    }
}

TEST(HoleSequence, HolesCutByTheScreenEdgeDrawOnlyTheirVisiblePart) {
  Saver saver;
  saver.PaintHole(50, 60, -25, 300);  // cut on the left and at the bottom
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 145; ++x) {
      const int hx = x + 25, hy = y;
      const Colour want = InDisc(hx, hy) ? PicturePixel(50 + hx, 60 + hy) : kBack;
      ASSERT_EQ(saver.display.own_bitmap().GetPixel(x, 300 + y), want) << x << "," << y;
    }
}

}  // namespace
}  // namespace nubika::raster
