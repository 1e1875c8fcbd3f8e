// The mouse cursor's display counter, shared by the whole process.
//
// The cursor is shown while the counter is 0 or more; it starts at 0. Every ShowCursor(false)
// lowers it by one and every ShowCursor(true) raises it by one, so hiding twice needs showing
// twice. The window system applies the visibility through a sink that the display backend
// installs; until one is installed the counter still counts, and the backend is told the current
// visibility when it installs its sink.
#pragma once

#include <functional>

namespace nubika::os {

// Returns the new value of the counter.
int ShowCursor(bool show);

// The current value of the counter.
int CursorCount();

// Installs the function that shows (true) or hides (false) the cursor on the display; it is
// called at once with the current visibility, then whenever the visibility changes. An empty
// function removes it.
void SetCursorSink(std::function<void(bool visible)> sink);

}  // namespace nubika::os
