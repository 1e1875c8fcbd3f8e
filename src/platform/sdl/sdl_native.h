// The window system's id of an SDL window. Kept apart because SDL's system header brings in the
// X11 headers, whose macros (Status, None, ...) clash with nubika's names.
#pragma once

#include <cstdint>

struct SDL_Window;

namespace nubika::sdl {

// The X11 window id of the window, or 0 when it is not an X11 window.
std::uint64_t X11WindowOf(SDL_Window* window);

}  // namespace nubika::sdl
