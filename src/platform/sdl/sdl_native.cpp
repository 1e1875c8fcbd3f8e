/*
 * Fills SDL's window-manager record, version first as SDL requires, and reads the X11 id out of
 * it, or gives 0.
 */
#include "platform/sdl/sdl_native.h"

#include <SDL.h>
#include <SDL_syswm.h>

namespace nubika::sdl {

std::uint64_t X11WindowOf(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
  return static_cast<std::uint64_t>(info.info.x11.window);
}

}  // namespace nubika::sdl
