/*
 * Places a centred grid of holes, gives each a random picture window and step, and moves the
 * windows frame by frame. The layout's margins feed the cell setup, whose cells are then moved in
 * place. Positions and steps start as whole numbers and only whole steps are added, so windows
 * stay on whole pixels.
 */
#include "saver/hole_grid.h"

#include <chrono>
#include <cmath>

namespace nubika::saver {

ClockSeededRandom::ClockSeededRandom()
    : state_(
          static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count())) {
}

float ClockSeededRandom::Next() {
  // splitmix64: small, fast, and every seed gives a well-mixed sequence.
  std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  // The top 24 bits as a fraction: exactly representable, so never rounds up to 1.
  return static_cast<float>(z >> 40) * (1.0f / 16777216.0f);
}

// For 6 by 4 holes on 1024 x 768 the margins are (1024 - 1020) / 2 = 2 and (768 - 680) / 2 = 44,
// with 24 cells.
GridLayout LayOutGrid(int screen_width, int screen_height, int across, int down) {
  GridLayout g;
  // C++ division truncates towards zero, as the layout wants for negative margins.
  g.OffsetX = static_cast<std::int16_t>((screen_width - across * kHoleSize) / 2);
  g.OffsetY = static_cast<std::int16_t>((screen_height - down * kHoleSize) / 2);
  g.CellCount = static_cast<std::int16_t>(across * down);
  return g;
}

float StepFor(float r) {
  static constexpr float kSteps[4] = {5, 3, -7, -4};
  // 0.6 gives floor(2.4) = 2 and so -7; the clamps keep the index in the table even for an r
  // outside [0, 1), such as 1.
  int k = static_cast<int>(std::floor(4.0f * r));
  if (k < 0) k = 0;
  if (k > 3) k = 3;
  return kSteps[k];
}

std::vector<HoleCell> InitHoleCells(const GridLayout& layout, int screen_width, int screen_height,
                                    int across, int down, RandomSource& random) {
  std::vector<HoleCell> cells;
  // Has to precede the resize, where a negative count would turn into a huge unsigned one.
  if (across < 1 || down < 1) return cells;
  cells.resize(static_cast<std::size_t>(across) * static_cast<std::size_t>(down));
  std::size_t index = 0;
  int y = layout.OffsetY;
  for (int row = 0; row < down; ++row, y += kHoleSize) {
    int x = layout.OffsetX;
    for (int column = 0; column < across; ++column, x += kHoleSize, ++index) {
      cells[index].HoleLeft = static_cast<std::int16_t>(x);
      cells[index].HoleTop = static_cast<std::int16_t>(y);
    }
  }
  for (HoleCell& c : cells) {
    // The + 1 makes the last fitting position reachable: at width 1024 the factor is 855, giving 0
    // to 854.
    c.WindowX = std::floor(static_cast<float>(screen_width - kHoleSize + 1) * random.Next());
    c.WindowY = std::floor(static_cast<float>(screen_height - kHoleSize + 1) * random.Next());
    c.StepX = StepFor(random.Next());
    c.StepY = StepFor(random.Next());
  }
  return cells;
}

void MoveHoleWindows(std::vector<HoleCell>& cells, int screen_width, int screen_height) {
  const float right = static_cast<float>(screen_width - kHoleSize);
  const float bottom = static_cast<float>(screen_height - kHoleSize);
  // With a right limit of 854, a window at 852 stepping 5 goes to 857; the next call flips the
  // step and returns it to 852.
  for (HoleCell& c : cells) {
    if (c.WindowX < 0) c.StepX = -c.StepX;
    if (c.WindowY < 0) c.StepY = -c.StepY;
    if (c.WindowX > right) c.StepX = -c.StepX;
    if (c.WindowY > bottom) c.StepY = -c.StepY;
    c.WindowX += c.StepX;
    c.WindowY += c.StepY;
  }
}

}  // namespace nubika::saver
