// The drawing half of a frame: the screen image filled with the background colour, then every
// hole painted in index order.
//
// The result is always exactly that of the fill followed by PaintHole for each cell: the screen
// image, Master and Pic_B(0) end every frame byte for byte as the literal steps leave them. When
// the holes' squares do not overlap (the grid's never do) it gets there with far less work:
//   - The area outside the squares keeps the background from one frame to the next, so it is
//     filled only when something changed (the first frame, another colour, another layout,
//     Invalidate); each square is painted over the background colour without reading it back.
//   - With the usual mask (every row black in one run, white elsewhere) and a hole picture that
//     is black wherever the mask is white (it is created black and the transfers keep it so),
//     the five transfers reduce to: inside the disc the window's pixel, outside it the
//     background. So only the disc of each hole is written, straight from the picture; the
//     corners already hold the background. Master and Pic_B(0) are brought to their final state
//     once per frame, from the last hole, instead of once per hole.
#pragma once

#include <span>
#include <vector>

#include "platform/raster/colour.h"
#include "saver/hole_painter.h"

namespace nubika::saver {

class FramePainter {
 public:
  void DrawFrame(HoleSurfaces& s, raster::Colour background, std::span<const HoleCell> cells);
  // Something other than DrawFrame drew into the screen image, the mask or the hole picture:
  // the next frame fills everything and checks the mask again.
  void Invalidate() { clean_ = false; }

 private:
  bool SameLayout(const raster::Bitmap* display, raster::Colour background,
                  std::span<const HoleCell> cells) const;
  // Checks the mask and hole picture for the disc shortcut and records the mask's runs.
  bool PrepareDiscRuns(HoleSurfaces& s);
  void DrawDiscs(HoleSurfaces& s, std::span<const HoleCell> cells);

  bool clean_ = false;  // the screen image outside the squares holds the background colour
  const raster::Bitmap* display_ = nullptr;
  raster::Colour background_ = 0;
  std::vector<std::pair<std::int16_t, std::int16_t>> squares_;  // HoleLeft, HoleTop per cell
  bool disjoint_ = false;
  // The disc shortcut: for each mask row, the black run [first, last).
  bool discs_ = false;
  std::vector<std::pair<int, int>> runs_;
};

}  // namespace nubika::saver
