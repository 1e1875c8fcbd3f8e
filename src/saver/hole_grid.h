// Laying out the grid of holes and giving each its random window and speed.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "saver/hole_cell.h"

namespace nubika::saver {

// Values in [0, 1), as the platform's pseudo-random generator gives them.
class RandomSource {
 public:
  virtual ~RandomSource() = default;
  virtual float Next() = 0;
};

// A generator seeded from the clock (the saver's own), or from a fixed seed (tests).
class ClockSeededRandom : public RandomSource {
 public:
  ClockSeededRandom();
  explicit ClockSeededRandom(std::uint64_t seed) : state_(seed) {}
  float Next() override;
  void Reseed(std::uint64_t seed) { state_ = seed; }

 private:
  std::uint64_t state_;
};

struct GridLayout {
  std::int16_t OffsetX = 0;  // left margin of the grid; negative when the grid is wider
  std::int16_t OffsetY = 0;  // top margin
  std::int16_t CellCount = 0;
};

// The margins that centre a grid of `across` × `down` holes on the screen (each division
// truncated towards zero) and the number of cells.
GridLayout LayOutGrid(int screen_width, int screen_height, int across, int down);

// Lays the cells out row by row from the grid's top-left corner, holes touching, then draws each
// cell's window (anywhere its 170 × 170 square fits on the screen) and steps, in the order
// WindowX, WindowY, StepX, StepY. Without cells (`across` or `down` below 1) the list is empty.
std::vector<HoleCell> InitHoleCells(const GridLayout& layout, int screen_width, int screen_height,
                                    int across, int down, RandomSource& random);

// The step for k = floor(4 × r): 0 → 5, 1 → 3, 2 → -7, 3 → -4.
float StepFor(float r);

// One frame's movement of every window, bouncing at the picture's edges: each test looks at the
// position before the move, so a window may lie beyond an edge for one frame.
void MoveHoleWindows(std::vector<HoleCell>& cells, int screen_width, int screen_height);

}  // namespace nubika::saver
