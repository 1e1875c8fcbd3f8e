/*
 * Keeps one process-wide display counter and calls the installed sink, inside the ShowCursor call
 * itself, when the count crosses between 0 and -1.
 */
#include "platform/os/cursor.h"

#include <utility>

namespace nubika::os {

namespace {

struct CursorState {
  int count = 0;
  std::function<void(bool)> sink;
};

CursorState& State() {
  static CursorState state;
  return state;
}

}  // namespace

int ShowCursor(bool show) {
  CursorState& state = State();
  const bool was_visible = state.count >= 0;
  state.count += show ? 1 : -1;
  const bool visible = state.count >= 0;
  // Going from 0 to -1 reports false; going on to -2 reports nothing.
  if (visible != was_visible && state.sink) state.sink(visible);
  return state.count;
}

int CursorCount() {
  return State().count;
}

void SetCursorSink(std::function<void(bool visible)> sink) {
  CursorState& state = State();
  state.sink = std::move(sink);
  if (state.sink) state.sink(state.count >= 0);
}

}  // namespace nubika::os
