/*
 * Checks how holes of 170 pixels are laid out over a screen and how the window behind each one is
 * placed and moved. LayOutGrid turns screen size and hole counts into offsets and a cell count,
 * InitHoleCells follows that layout and draws each cell's window and steps from a random source,
 * and MoveHoleWindows advances the cells in place. Where exact draws matter they are scripted;
 * elsewhere a seeded generator is used.
 */
#include "saver/hole_grid.h"

#include <gtest/gtest.h>

#include <set>

namespace nubika::saver {
namespace {

// Plays back fixed values, so that each draw's effect can be checked.
class ScriptedRandom : public RandomSource {
 public:
  explicit ScriptedRandom(std::vector<float> values) : values_(std::move(values)) {}
  // The script starts over after its last value, so it must hold at least one: a remainder by zero
  // is undefined.
  float Next() override { return values_[next_++ % values_.size()]; }

 private:
  std::vector<float> values_;
  std::size_t next_ = 0;
};

TEST(LayOutGrid, CentresTheGridAndCutsAWideOneEquallyOnBothSides) {
  struct Case {
    int w, h, across, down, offset_x, offset_y;
  };
  // An offset is half of what the holes leave free: (1024 - 5 × 170) / 2 = 87. A grid wider than
  // the screen makes it negative: (800 - 850) / 2 = -25.
  const Case cases[] = {
      {1024, 768, 5, 3, 87, 129},  {800, 600, 5, 3, -25, 45},
      {1920, 1080, 11, 6, 25, 30}, {1023, 768, 6, 3, 1, 129},  // (1023 - 1020) / 2 = 1
      {100, 100, 1, 1, -35, -35},                              // (100 - 170) / 2 truncates to -35
      {101, 101, 1, 1, -34, -34},                              // -69 / 2 truncates to -34
  };
  for (const Case& c : cases) {
    const GridLayout g = LayOutGrid(c.w, c.h, c.across, c.down);
    EXPECT_EQ(g.OffsetX, c.offset_x) << c.w << " wide, " << c.across << " across";
    EXPECT_EQ(g.OffsetY, c.offset_y) << c.h << " high, " << c.down << " down";
    EXPECT_EQ(g.CellCount, c.across * c.down);
  }
}

TEST(InitHoleCells, LaysTheHolesOutRowByRowTouchingEachOther) {
  ClockSeededRandom random(7);
  const GridLayout g = LayOutGrid(1024, 768, 5, 3);
  const std::vector<HoleCell> cells = InitHoleCells(g, 1024, 768, 5, 3, random);
  ASSERT_EQ(cells.size(), 15u);
  EXPECT_EQ(cells[0].HoleLeft, 87);
  EXPECT_EQ(cells[0].HoleTop, 129);
  EXPECT_EQ(cells[4].HoleLeft, 767);
  EXPECT_EQ(cells[4].HoleTop, 129);
  EXPECT_EQ(cells[5].HoleLeft, 87);
  EXPECT_EQ(cells[5].HoleTop, 299);
  EXPECT_EQ(cells[14].HoleLeft, 767);
  EXPECT_EQ(cells[14].HoleTop, 469);
}

TEST(InitHoleCells, HasNoCellsWhenTheGridHasNoColumnsOrRows) {
  ClockSeededRandom random(1);
  // The products are 0, 0, -3 and -10; a negative one must not turn into a huge unsigned size.
  for (auto [across, down] : {std::pair{0, 3}, {5, 0}, {-1, 3}, {5, -2}}) {
    const GridLayout g = LayOutGrid(1024, 768, across, down);
    EXPECT_TRUE(InitHoleCells(g, 1024, 768, across, down, random).empty());
  }
}

TEST(InitHoleCells, DrawsWindowThenStepsForEachCellInTurn) {
  // Cell 0 takes the first four values, cell 1 the next four.
  ScriptedRandom random({0.0f, 0.999999f, 0.25f, 0.75f, 0.5f, 0.5f, 0.5f, 0.0f});
  const GridLayout g = LayOutGrid(1024, 768, 2, 1);
  const std::vector<HoleCell> cells = InitHoleCells(g, 1024, 768, 2, 1, random);
  ASSERT_EQ(cells.size(), 2u);
  EXPECT_EQ(cells[0].WindowX, 0);
  EXPECT_EQ(cells[0].WindowY, 598) << "(768 - 170 + 1) × 0.999999, rounded down";
  // The draw picks from 5, 3, -7, -4 by quarters: 0.25 falls in the second and gives 3, 0.75 in
  // the fourth and gives -4.
  EXPECT_EQ(cells[0].StepX, 3);
  EXPECT_EQ(cells[0].StepY, -4);
  EXPECT_EQ(cells[1].WindowX, 427) << "855 × 0.5 rounded down";
  EXPECT_EQ(cells[1].WindowY, 299);
  EXPECT_EQ(cells[1].StepX, -7);
  EXPECT_EQ(cells[1].StepY, 5);
}

TEST(InitHoleCells, KeepsEveryWindowOnTheScreenAndUsesEveryStep) {
  ClockSeededRandom random(12345);
  std::set<float> steps_x, steps_y;
  for (int run = 0; run < 20; ++run) {
    const GridLayout g = LayOutGrid(1024, 768, 11, 6);
    for (const HoleCell& c : InitHoleCells(g, 1024, 768, 11, 6, random)) {
      ASSERT_GE(c.WindowX, 0);
      ASSERT_LE(c.WindowX, 1024 - 170);
      ASSERT_GE(c.WindowY, 0);
      ASSERT_LE(c.WindowY, 768 - 170);
      ASSERT_EQ(c.WindowX, static_cast<float>(static_cast<int>(c.WindowX)));
      steps_x.insert(c.StepX);
      steps_y.insert(c.StepY);
    }
  }
  const std::set<float> all = {5, 3, -7, -4};
  EXPECT_EQ(steps_x, all);
  EXPECT_EQ(steps_y, all);
}

TEST(ClockSeededRandom, StaysBelowOne) {
  ClockSeededRandom random(99);
  for (int i = 0; i < 100000; ++i) {
    // A draw of 1 would put a window at 855, past the last allowed 854, and ask for a fifth step
    // out of four.
    const float r = random.Next();
    ASSERT_GE(r, 0.0f);
    ASSERT_LT(r, 1.0f);
  }
}

TEST(MoveHoleWindows, BouncesOnThePositionBeforeTheMove) {
  struct Case {
    const char* name;
    int screen;
    float x, step;
    std::vector<float> path;  // positions after each move
  };
  // A step turns when the position is already below 0 or above screen - 170. From 2 with step -7
  // the window goes to -5, then turns and comes back to 2; at exactly 0 it still moves on to -4.
  // On a screen of 170 both limits are 0, so it swings between -4 and 4.
  const Case cases[] = {
      {"leaves the left edge for one frame", 1024, 2, -7, {-5, 2, 9}},
      {"starts at 0 moving left", 1024, 0, -4, {-4, 0, 4}},
      {"right edge", 1024, 850, 5, {855, 850, 845}},
      {"screen exactly one hole wide", 170, 0, -4, {-4, 0, 4, 0, -4, 0}},
  };
  for (const Case& c : cases) {
    std::vector<HoleCell> cells(1);
    cells[0].WindowX = c.x;
    cells[0].StepX = c.step;
    cells[0].WindowY = 100;
    cells[0].StepY = 3;
    for (std::size_t i = 0; i < c.path.size(); ++i) {
      MoveHoleWindows(cells, c.screen, 768);
      EXPECT_EQ(cells[0].WindowX, c.path[i]) << c.name << ", move " << i + 1;
    }
  }
  // The vertical axis bounces the same way, independently.
  std::vector<HoleCell> cells(1);
  cells[0].WindowY = 600;
  cells[0].StepY = 5;
  MoveHoleWindows(cells, 1024, 768);
  EXPECT_EQ(cells[0].WindowY, 595) << "600 > 768 - 170: the step turned first";
  EXPECT_EQ(cells[0].StepY, -5);
}

}  // namespace
}  // namespace nubika::saver
