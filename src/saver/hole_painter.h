// Painting one hole: its window of the picture shown through the round mask at its place on the
// screen, the background left in the square's corners.
//
// The hole is defined by five transfers between the saver's surfaces:
//   1. Master   <- Pic_Base at the window        SRCCOPY     (the window of the picture)
//   2. Pic_B(0) <- Pic_B(1)                      MERGEPAINT  (white inside the disc)
//   3. Pic_B(0) <- Master                        SRCAND      (the window inside the disc)
//   4. Display  <- Pic_B(1) at the hole          SRCAND      (the disc blacked out)
//   5. Display  <- Pic_B(0) at the hole          SRCINVERT   (the window XORed into it)
// `PaintHoleTransfers` runs exactly those. `PaintHole` computes the same result in one pass over
// the hole's rows, keeping each row of all five surfaces in the cache, and falls back to the
// transfers when the surfaces are not the window images this pass is written for. Both leave all
// three written surfaces (Master, Pic_B(0), Display) byte for byte the same.
#pragma once

#include "platform/raster/surface.h"
#include "saver/hole_cell.h"

namespace nubika::saver {

struct HoleSurfaces {
  raster::Surface& Display;
  raster::Surface& Pic_Base;
  raster::Surface& Master;  // 170 × 170 scratch: the window being drawn
  raster::Surface& Pic_B0;  // 170 × 170 scratch: the hole picture, black outside the disc
  raster::Surface& Pic_B1;  // 170 × 170 mask: black disc on white
};

void PaintHoleTransfers(HoleSurfaces& s, const HoleCell& cell);
void PaintHole(HoleSurfaces& s, const HoleCell& cell);

// Where one hole's transfers reach, in the square's own columns and rows (0 .. 170): the part of
// the window that lies on the picture (what transfer 1 copies) and the part of the square that
// lies on the screen (what transfers 4 and 5 touch).
struct HoleClip {
  std::int64_t window_x = 0, window_y = 0;  // the window's top-left corner in picture pixels
  int copy_x0 = 0, copy_x1 = 0, copy_y0 = 0, copy_y1 = 0;
  int show_x0 = 0, show_x1 = 0, show_y0 = 0, show_y1 = 0;

  bool copies_row(int y) const { return y >= copy_y0 && y < copy_y1 && copy_x0 < copy_x1; }
  bool shows_row(int y) const { return y >= show_y0 && y < show_y1 && show_x0 < show_x1; }
};
HoleClip ClipHole(const HoleCell& cell, int picture_width, int picture_height, int screen_width,
                  int screen_height);

// True when all five surfaces are distinct 32-bit window images with 170 × 170 scratch and mask
// surfaces: what the one-pass painters are written for.
bool CanPaintInOnePass(const HoleSurfaces& s);

// PaintHole for a square of Display that holds `background` everywhere before the hole is
// painted (the frame's fill): Display is then only written, never read. The caller guarantees
// the precondition and CanPaintInOnePass.
void PaintHoleOverBackground(HoleSurfaces& s, const HoleCell& cell, raster::Colour background);

}  // namespace nubika::saver
