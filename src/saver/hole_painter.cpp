/*
 * Paints one hole either as five raster transfers or as a single pass over its rows that combines
 * the same pixels with plain bit operations. PaintHole tests the surfaces and picks the route;
 * PaintHoleOverBackground goes straight to the single pass. ClipHole works out beforehand which
 * columns and rows lie on the picture and on the screen, and the pass uses those ranges for its
 * copies and screen writes. Pic_B0 is read before it is rewritten, so its content carries over
 * from one call to the next.
 */
#include "saver/hole_painter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/raster/transfer.h"

namespace nubika::saver {

using raster::Bitmap;
using raster::PixelFormat;

namespace {

// Window positions always hold whole numbers; round as the transfers' integer arguments would,
// within a range where the arithmetic below cannot overflow.
int WholePixels(float v) {
  // Under the default rounding mode halves go to the even number: 2.5 gives 2 and 3.5 gives 4.
  return static_cast<int>(std::nearbyint(std::clamp(v, -1.0e9f, 1.0e9f)));
}

bool IsWindowImage(const raster::Surface& s, int width, int height) {
  const Bitmap* b = s.bitmap();
  // drawable() comes first so that b is dereferenced only after it holds. A negative width skips
  // the size test, for surfaces that may have any size.
  return s.drawable() && b->format() == PixelFormat::Display32 &&
         (width < 0 || (b->width() == width && b->height() == height));
}

std::uint32_t* PixelRow(Bitmap& b, int y) {
  return reinterpret_cast<std::uint32_t*>(b.Row(y));
}

}  // namespace

void PaintHoleTransfers(HoleSurfaces& s, const HoleCell& cell) {
  using namespace raster;
  const int wx = WholePixels(cell.WindowX), wy = WholePixels(cell.WindowY);
  BitBlt(s.Master, 0, 0, kHoleSize, kHoleSize, s.Pic_Base, wx, wy, SRCCOPY);
  // For a black mask pixel Pic_B0 turns white, then takes the picture's pixel p; the screen pixel
  // becomes 0, and 0 XOR p is p. For a white one Pic_B0 keeps its old value, so the screen
  // survives unchanged only where Pic_B0 was already black.
  BitBlt(s.Pic_B0, 0, 0, kHoleSize, kHoleSize, s.Pic_B1, 0, 0, MERGEPAINT);
  BitBlt(s.Pic_B0, 0, 0, kHoleSize, kHoleSize, s.Master, 0, 0, SRCAND);
  BitBlt(s.Display, cell.HoleLeft, cell.HoleTop, kHoleSize, kHoleSize, s.Pic_B1, 0, 0, SRCAND);
  BitBlt(s.Display, cell.HoleLeft, cell.HoleTop, kHoleSize, kHoleSize, s.Pic_B0, 0, 0, SRCINVERT);
}

HoleClip ClipHole(const HoleCell& cell, int picture_width, int picture_height, int screen_width,
                  int screen_height) {
  HoleClip c;
  c.window_x = WholePixels(cell.WindowX);
  c.window_y = WholePixels(cell.WindowY);
  auto clamp = [](std::int64_t v) {
    return static_cast<int>(std::clamp<std::int64_t>(v, 0, kHoleSize));
  };
  // With window_x at -30, copying starts at column 30; with window_x at 700 on a picture 800 wide,
  // it stops before column 100. A window wholly off the picture gets equal ends, which copies_row
  // treats as nothing to copy.
  c.copy_x0 = clamp(-c.window_x);
  c.copy_x1 = clamp(picture_width - c.window_x);
  c.copy_y0 = clamp(-c.window_y);
  c.copy_y1 = clamp(picture_height - c.window_y);
  c.show_x0 = clamp(-cell.HoleLeft);
  c.show_x1 = clamp(static_cast<std::int64_t>(screen_width) - cell.HoleLeft);
  c.show_y0 = clamp(-cell.HoleTop);
  c.show_y1 = clamp(static_cast<std::int64_t>(screen_height) - cell.HoleTop);
  return c;
}

bool CanPaintInOnePass(const HoleSurfaces& s) {
  const bool formats = IsWindowImage(s.Display, -1, -1) && IsWindowImage(s.Pic_Base, -1, -1) &&
                       IsWindowImage(s.Master, kHoleSize, kHoleSize) &&
                       IsWindowImage(s.Pic_B0, kHoleSize, kHoleSize) &&
                       IsWindowImage(s.Pic_B1, kHoleSize, kHoleSize);
  if (!formats) return false;
  // A bitmap used twice would break the equivalence: the pass mixes reads and writes row by row,
  // while each transfer finishes its whole square before the next begins.
  const Bitmap* bitmaps[5] = {s.Display.bitmap(), s.Pic_Base.bitmap(), s.Master.bitmap(),
                              s.Pic_B0.bitmap(), s.Pic_B1.bitmap()};
  for (int i = 0; i < 5; ++i)
    for (int j = i + 1; j < 5; ++j)
      if (bitmaps[i] == bitmaps[j]) return false;
  return true;
}

namespace {

// The one pass over the hole's rows. With `over_background` the screen pixels are taken to hold
// `background` (a PixelValue) instead of being read.
void PaintInOnePass(HoleSurfaces& s, const HoleCell& cell, bool over_background,
                    std::uint32_t background) {
  Bitmap& display = *s.Display.bitmap();
  const Bitmap& base = *s.Pic_Base.bitmap();
  Bitmap& master = *s.Master.bitmap();
  Bitmap& hole = *s.Pic_B0.bitmap();
  const Bitmap& mask = *s.Pic_B1.bitmap();

  const HoleClip c = ClipHole(cell, base.width(), base.height(), display.width(), display.height());
  for (int y = 0; y < kHoleSize; ++y) {
    std::uint32_t* m = PixelRow(master, y);
    std::uint32_t* h = PixelRow(hole, y);
    const std::uint32_t* k = reinterpret_cast<const std::uint32_t*>(mask.Row(y));
    // Pixels off the picture are not cleared: Master keeps what it held there, and the combination
    // below still uses it.
    if (c.copies_row(y)) {
      const auto* p =
          reinterpret_cast<const std::uint32_t*>(base.Row(static_cast<int>(c.window_y + y)));
      // The two offsets cancel at the left edge: window_x -30 plus copy_x0 30 reads from picture
      // column 0.
      std::memcpy(m + c.copy_x0, p + c.window_x + c.copy_x0,
                  4 * static_cast<std::size_t>(c.copy_x1 - c.copy_x0));
    }
    // Transfers 2 and 3: h = Master AND ((NOT mask) OR h), over the whole square.
    for (int x = 0; x < kHoleSize; ++x)
      h[x] = m[x] & (~k[x] | h[x]) & 0x00FFFFFFu;
    // Transfers 4 and 5: d = h XOR (mask AND d), where the square is on the screen.
    if (c.shows_row(y)) {
      // d is shifted so that x counts the square's own columns: with HoleLeft at -20, show_x0 is
      // 20 and d[20] is screen column 0.
      std::uint32_t* d = PixelRow(display, cell.HoleTop + y) + cell.HoleLeft;
      if (over_background) {
        for (int x = c.show_x0; x < c.show_x1; ++x)
          d[x] = (h[x] ^ (k[x] & background)) & 0x00FFFFFFu;
      } else {
        for (int x = c.show_x0; x < c.show_x1; ++x)
          d[x] = (h[x] ^ (k[x] & d[x])) & 0x00FFFFFFu;
      }
    }
  }
}

}  // namespace

void PaintHole(HoleSurfaces& s, const HoleCell& cell) {
  if (!CanPaintInOnePass(s)) {
    PaintHoleTransfers(s, cell);
    return;
  }
  PaintInOnePass(s, cell, false, 0);
}

void PaintHoleOverBackground(HoleSurfaces& s, const HoleCell& cell, raster::Colour background) {
  PaintInOnePass(s, cell, true, raster::ToPixel(background));
}

}  // namespace nubika::saver
