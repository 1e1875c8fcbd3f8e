// The cursor's display counter.
#include <gtest/gtest.h>

#include <vector>

#include "platform/os/cursor.h"

namespace nubika::os {
namespace {

TEST(CursorTest, CounterHidesBelowZeroAndTellsTheDisplayOnlyOnChanges) {
  ASSERT_EQ(CursorCount(), 0);
  std::vector<bool> shown;
  SetCursorSink([&](bool visible) { shown.push_back(visible); });
  EXPECT_EQ(shown, (std::vector<bool>{true}));  // told the current state when installed

  EXPECT_EQ(ShowCursor(false), -1);
  EXPECT_EQ(ShowCursor(false), -2);
  EXPECT_EQ(ShowCursor(true), -1);  // hidden twice: one show is not enough
  EXPECT_EQ(ShowCursor(true), 0);
  EXPECT_EQ(ShowCursor(true), 1);
  EXPECT_EQ(ShowCursor(false), 0);  // still shown
  EXPECT_EQ(shown, (std::vector<bool>{true, false, true}));

  SetCursorSink({});
  EXPECT_EQ(ShowCursor(false), -1);  // counts without a display
  std::vector<bool> late;
  SetCursorSink([&](bool visible) { late.push_back(visible); });
  EXPECT_EQ(late, (std::vector<bool>{false}));
  EXPECT_EQ(ShowCursor(true), 0);
  SetCursorSink({});
}

}  // namespace
}  // namespace nubika::os
