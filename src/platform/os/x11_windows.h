// Windows of the X11 display, seen from outside any toolkit: finding a top-level window by its
// title (the single-instance check), looking at a foreign window (a preview host), and making a
// plain child window inside one.
//
// All calls share one connection to $DISPLAY, opened on first use and kept for the life of the
// process (windows it created would vanish with it). Errors that X reports about windows that
// disappear in the middle of a call are absorbed: a window that is gone is simply not there.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/result.h"

namespace nubika::os {

using X11Window = std::uint64_t;

// True when $DISPLAY can be opened.
bool DisplayAvailable();

// True when a top-level window titled exactly `title` (UTF-8) exists, whoever opened it, mapped or
// not. Top-level means a child of the root window, or a child of one, as window managers put the
// client windows into frames of their own. Both _NET_WM_NAME and WM_NAME are compared.
bool TopLevelWindowExists(std::string_view title);

// The root window of the default screen; 0 without a display.
X11Window RootWindowId();

struct WindowExtent {
  std::int32_t width = 0;
  std::int32_t height = 0;
};

// True when the window exists on the display.
bool WindowExists(X11Window window);

// The inner size of an existing window; NotFound when it does not exist.
Result<WindowExtent> WindowSize(X11Window window);

// Creates a borderless child window of `parent` at its top-left corner with the given size and
// title, black, mapped. NotFound when the parent does not exist.
Result<X11Window> CreateChildWindow(X11Window parent, WindowExtent size, std::string_view title);

// Windows of other programs can vanish at any moment, also one that nubika draws into. Installs a
// process-wide X error handler that ignores errors about windows and drawables that no longer
// exist, on every connection of the process, and hands every other error to the handler that was
// installed before (Xlib's default one reports it and ends the process). Install it once, before
// any library that chains to the handler it found (SDL does) starts.
void TolerateVanishedWindows();

// Destroys a window made by CreateChildWindow; does nothing for a window that is already gone.
void DestroyChildWindow(X11Window window);

}  // namespace nubika::os
