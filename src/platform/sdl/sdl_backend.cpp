#include "platform/sdl/sdl_backend.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>

#include "platform/os/cursor.h"
#include "platform/os/x11_windows.h"
#include "platform/sdl/sdl_native.h"

namespace nubika::sdl {

using toolkit::BackendEvent;
using toolkit::BackendWindow;
using toolkit::Key;
using toolkit::MouseButton;
using toolkit::WindowStyle;

struct SdlBackend::WindowData {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  int texture_width = 0;
  int texture_height = 0;
  // True when images go straight into the window's own surface (no graphics processor to use).
  bool surface_path = false;
  WindowStyle style = WindowStyle::Dialog;
  os::X11Window own_child = 0;  // the X11 child window made for a Child window, destroyed with it

  ~WindowData() {
    if (texture) SDL_DestroyTexture(texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    if (own_child) os::DestroyChildWindow(own_child);
  }
};

namespace {

Key KeyOf(SDL_Keycode code) {
  switch (code) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return Key::Return;
    case SDLK_ESCAPE:
      return Key::Escape;
    case SDLK_TAB:
      return Key::Tab;
    case SDLK_BACKSPACE:
      return Key::Backspace;
    case SDLK_DELETE:
      return Key::Delete;
    case SDLK_SPACE:
      return Key::Space;
    case SDLK_LEFT:
      return Key::Left;
    case SDLK_RIGHT:
      return Key::Right;
    case SDLK_UP:
      return Key::Up;
    case SDLK_DOWN:
      return Key::Down;
    case SDLK_HOME:
      return Key::Home;
    case SDLK_END:
      return Key::End;
    case SDLK_PAGEUP:
      return Key::PageUp;
    case SDLK_PAGEDOWN:
      return Key::PageDown;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
      return Key::Shift;
    case SDLK_LCTRL:
    case SDLK_RCTRL:
      return Key::Control;
    case SDLK_LALT:
    case SDLK_RALT:
      return Key::Alt;
    case SDLK_LGUI:
    case SDLK_RGUI:
      return Key::Super;
    default:
      break;
  }
  if ((code >= SDLK_F1 && code <= SDLK_F12) || (code >= SDLK_F13 && code <= SDLK_F24)) {
    return Key::Function;
  }
  if (code >= 0x21 && code < 0x110000 && code != 0x7F && !(code & SDLK_SCANCODE_MASK)) {
    return Key::Character;
  }
  return Key::Unknown;
}

MouseButton ButtonOf(Uint8 button) {
  switch (button) {
    case SDL_BUTTON_LEFT:
      return MouseButton::Left;
    case SDL_BUTTON_MIDDLE:
      return MouseButton::Middle;
    case SDL_BUTTON_RIGHT:
      return MouseButton::Right;
    default:
      return MouseButton::Other;
  }
}

// True when the current OpenGL context draws in software (Mesa's llvmpipe, softpipe or swrast).
bool RasterisesOnProcessor() {
  using GetString = const unsigned char* (*)(unsigned int);
  constexpr unsigned int kGlRenderer = 0x1F01;
  const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (!get_string) return false;
  const unsigned char* name = get_string(kGlRenderer);
  if (!name) return false;
  const std::string renderer(reinterpret_cast<const char*>(name));
  for (const char* software : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"}) {
    if (renderer.find(software) != std::string::npos) return true;
  }
  return false;
}

// Shows the window's texture at its top-left corner, one texel per pixel, the rest black.
void ShowTexture(SdlBackend::WindowData& data);

Error SdlError(ErrorCode code, const char* message) {
  // SDL's own text goes to stderr; the Error carries only a static message.
  SDL_LogError(SDL_LOG_CATEGORY_VIDEO, "%s: %s", message, SDL_GetError());
  return Error{code, message};
}

void ShowTexture(SdlBackend::WindowData& data) {
  SDL_SetRenderDrawColor(data.renderer, 0, 0, 0, 255);
  SDL_RenderClear(data.renderer);
  const SDL_Rect target{0, 0, data.texture_width, data.texture_height};
  SDL_RenderCopy(data.renderer, data.texture, nullptr, &target);
  SDL_RenderPresent(data.renderer);
}

}  // namespace

Result<std::unique_ptr<SdlBackend>> SdlBackend::Create() {
  // A screen saver must never keep the display awake by itself: leave the system's own blanking
  // and power saving alone (SDL would otherwise disable them while a window is open).
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  // Full-screen windows stay put when another window takes the focus.
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  // The first click on a window that is not focused is a click like any other.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  // Closing a window is the program's decision, not an implied quit.
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  // The software renderer hands its image straight to the X server; SDL would otherwise route it
  // through OpenGL, which on a machine without a graphics processor costs a core.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // A preview host or a screen-saver daemon may destroy the window nubika draws in before nubika
  // notices; SDL's requests on it must not end the process. Installed before SDL starts, so that
  // SDL passes errors on to it and puts it back, not Xlib's default, when it closes its display.
  os::TolerateVanishedWindows();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    return SdlError(ErrorCode::NotFound, "no display to open windows on");
  }
  std::unique_ptr<SdlBackend> backend(new SdlBackend());
  os::SetCursorSink([](bool visible) { SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE); });
  return backend;
}

SdlBackend::~SdlBackend() {
  os::SetCursorSink({});
  windows_.clear();
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

SdlBackend::WindowData* SdlBackend::Find(BackendWindow window) {
  auto it = windows_.find(window);
  return it == windows_.end() ? nullptr : it->second.get();
}

Result<BackendWindow> SdlBackend::CreateWindow(const toolkit::WindowSpec& spec) {
  auto data = std::make_unique<WindowData>();
  data->style = spec.style;
  switch (spec.style) {
    case WindowStyle::Dialog:
      data->window = SDL_CreateWindow(spec.title.c_str(), SDL_WINDOWPOS_CENTERED,
                                      SDL_WINDOWPOS_CENTERED, std::max(1, spec.size.width),
                                      std::max(1, spec.size.height), SDL_WINDOW_HIDDEN);
      break;
    case WindowStyle::FullScreen: {
      SDL_Rect bounds{0, 0, 640, 480};
      SDL_GetDisplayBounds(0, &bounds);
      // A borderless window exactly over the primary screen, which window managers treat as
      // full screen. SDL's own full-screen mode is not used: without a window manager it maps the
      // window, unmaps it and maps it again, and input in between is lost.
      data->window = SDL_CreateWindow(spec.title.c_str(), bounds.x, bounds.y, bounds.w, bounds.h,
                                      SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS);
      break;
    }
    case WindowStyle::Cover: {
      const raster::Rect& b = spec.bounds;
      data->window = SDL_CreateWindow(spec.title.c_str(), b.left, b.top,
                                      std::max(1, b.right - b.left), std::max(1, b.bottom - b.top),
                                      SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS);
      break;
    }
    case WindowStyle::Child: {
      Result<os::X11Window> child =
          os::CreateChildWindow(spec.foreign, {spec.size.width, spec.size.height}, spec.title);
      if (!child) return child.error();
      data->own_child = *child;
      data->window = SDL_CreateWindowFrom(reinterpret_cast<void*>(*child));
      break;
    }
    case WindowStyle::Foreign:
      if (!os::WindowExists(spec.foreign)) return Error{ErrorCode::NotFound, "no such window"};
      data->window = SDL_CreateWindowFrom(reinterpret_cast<void*>(spec.foreign));
      break;
  }
  if (!data->window) return SdlError(ErrorCode::IoError, "window not created");
  // The renderer is made now, while the window is hidden: an accelerated one may have SDL make
  // the window anew, which must not happen once it is on the screen.
  if (Status ready = EnsureRenderer(*data); !ready) return ready.error();
  const BackendWindow id = SDL_GetWindowID(data->window);
  windows_[id] = std::move(data);
  return id;
}

void SdlBackend::DestroyWindow(BackendWindow window) {
  windows_.erase(window);
}

void SdlBackend::ShowWindow(BackendWindow window, bool visible) {
  WindowData* data = Find(window);
  if (!data) return;
  if (!visible) {
    SDL_HideWindow(data->window);
    return;
  }
  SDL_ShowWindow(data->window);
  if (data->style == WindowStyle::Dialog || data->style == WindowStyle::FullScreen) {
    // Keys must reach a window the user has just been shown, also on a display without a window
    // manager to hand out the focus.
    SDL_RaiseWindow(data->window);
    SDL_SetWindowInputFocus(data->window);
  }
}

toolkit::Size SdlBackend::ClientSize(BackendWindow window) {
  WindowData* data = Find(window);
  if (!data) return {};
  int w = 0, h = 0;
  SDL_GetWindowSize(data->window, &w, &h);
  return {w, h};
}

toolkit::NativeWindowId SdlBackend::NativeId(BackendWindow window) {
  WindowData* data = Find(window);
  if (!data) return 0;
  return X11WindowOf(data->window);
}

Status SdlBackend::EnsureRenderer(WindowData& data) {
  if (data.renderer || data.surface_path) return {};
  // Follow the display's refresh where a graphics processor presents with vertical sync. A
  // renderer that rasterises on the processor (a software OpenGL, SDL's software renderer) costs
  // far more than copying the image, so then the window's surface is used and timers keep their
  // steady 1/64 s.
  data.renderer =
      SDL_CreateRenderer(data.window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  SDL_RendererInfo info{};
  if (data.renderer && (SDL_GetRendererInfo(data.renderer, &info) != 0 ||
                        std::strcmp(info.name, "software") == 0 || RasterisesOnProcessor())) {
    SDL_DestroyRenderer(data.renderer);
    data.renderer = nullptr;
  }
  if (data.renderer) {
    SDL_DisplayMode mode{};
    const int display = std::max(0, SDL_GetWindowDisplayIndex(data.window));
    if ((info.flags & SDL_RENDERER_PRESENTVSYNC) &&
        SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate >= 24 &&
        mode.refresh_rate <= 500) {
      frame_period_ = std::chrono::duration_cast<toolkit::Duration>(
          std::chrono::duration<double>(1.0 / mode.refresh_rate));
    }
    return {};
  }
  // Without one, images are copied into the window's own surface, which hands them to the X
  // server as they are, only the parts that changed.
  data.surface_path = true;
  return {};
}

Status SdlBackend::Present(BackendWindow window, const raster::Bitmap& image,
                           std::span<const raster::Rect> changed) {
  WindowData* data = Find(window);
  if (!data) return Error{ErrorCode::NotFound, "no such window"};
  if (image.empty() || image.format() != raster::PixelFormat::Display32) {
    return Error{ErrorCode::InvalidArgument, "only Display32 images can be presented"};
  }
  // Display32 is 0x00RRGGBB in top-down rows, which is SDL's RGB888 (XRGB8888) as it stands.
  const auto source = [&](const raster::Rect& r) {
    return image.Row(r.top) + static_cast<std::size_t>(r.left) * 4;
  };
  if (data->surface_path) {
    SDL_Surface* surface = SDL_GetWindowSurface(data->window);
    if (!surface) return SdlError(ErrorCode::IoError, "no surface for the window");
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) {
      return SdlError(ErrorCode::IoError, "window surface not locked");
    }
    std::vector<SDL_Rect> rects;
    rects.reserve(changed.size());
    for (const raster::Rect& c : changed) {
      const raster::Rect r{c.left, c.top, std::min(c.right, surface->w),
                           std::min(c.bottom, surface->h)};
      if (r.left >= r.right || r.top >= r.bottom) continue;
      auto* target = static_cast<std::uint8_t*>(surface->pixels) +
                     static_cast<std::size_t>(r.top) * surface->pitch +
                     static_cast<std::size_t>(r.left) * surface->format->BytesPerPixel;
      if (surface->format->format == SDL_PIXELFORMAT_RGB888) {
        for (std::int32_t y = r.top; y < r.bottom; ++y) {
          std::memcpy(target + static_cast<std::size_t>(y - r.top) * surface->pitch,
                      image.Row(y) + static_cast<std::size_t>(r.left) * 4,
                      static_cast<std::size_t>(r.right - r.left) * 4);
        }
      } else {
        SDL_ConvertPixels(r.right - r.left, r.bottom - r.top, SDL_PIXELFORMAT_RGB888, source(r),
                          image.stride(), surface->format->format, target, surface->pitch);
      }
      rects.push_back({r.left, r.top, r.right - r.left, r.bottom - r.top});
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    if (!rects.empty() && SDL_UpdateWindowSurfaceRects(data->window, rects.data(),
                                                       static_cast<int>(rects.size())) != 0) {
      return SdlError(ErrorCode::IoError, "image not shown");
    }
    return {};
  }

  bool whole = false;
  if (!data->texture || data->texture_width != image.width() ||
      data->texture_height != image.height()) {
    if (data->texture) SDL_DestroyTexture(data->texture);
    data->texture = SDL_CreateTexture(data->renderer, SDL_PIXELFORMAT_RGB888,
                                      SDL_TEXTUREACCESS_STREAMING, image.width(), image.height());
    if (!data->texture) return SdlError(ErrorCode::OutOfMemory, "no texture for the image");
    data->texture_width = image.width();
    data->texture_height = image.height();
    whole = true;  // a new texture holds nothing yet
  }
  if (whole) {
    if (SDL_UpdateTexture(data->texture, nullptr, image.pixels(), image.stride()) != 0) {
      return SdlError(ErrorCode::IoError, "image not uploaded");
    }
  } else {
    for (const raster::Rect& r : changed) {
      const SDL_Rect rect{r.left, r.top, r.right - r.left, r.bottom - r.top};
      if (SDL_UpdateTexture(data->texture, &rect, source(r), image.stride()) != 0) {
        return SdlError(ErrorCode::IoError, "image not uploaded");
      }
    }
  }
  ShowTexture(*data);
  return {};
}

std::vector<raster::Rect> SdlBackend::ScreenBounds() {
  std::vector<raster::Rect> screens;
  const int count = SDL_GetNumVideoDisplays();
  for (int i = 0; i < count; ++i) {
    SDL_Rect b{};
    if (SDL_GetDisplayBounds(i, &b) == 0) screens.push_back({b.x, b.y, b.x + b.w, b.y + b.h});
  }
  return screens;
}

toolkit::Size SdlBackend::PrimaryScreenSize() {
  SDL_Rect bounds{};
  if (SDL_GetDisplayBounds(0, &bounds) != 0) return {};
  return {bounds.w, bounds.h};
}

void SdlBackend::SetCursorVisible(bool visible) {
  SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

void SdlBackend::Translate(const void* raw, std::vector<BackendEvent>& out) {
  const SDL_Event& e = *static_cast<const SDL_Event*>(raw);
  BackendEvent event;
  switch (e.type) {
    case SDL_QUIT:
      event.type = BackendEvent::Type::Quit;
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      event.type = e.type == SDL_KEYDOWN ? BackendEvent::Type::KeyDown : BackendEvent::Type::KeyUp;
      event.window = e.key.windowID;
      event.key.key = KeyOf(e.key.keysym.sym);
      event.key.character =
          event.key.key == Key::Character ? static_cast<char32_t>(e.key.keysym.sym) : 0;
      event.key.repeat = e.key.repeat != 0;
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      event.type = e.type == SDL_MOUSEBUTTONDOWN ? BackendEvent::Type::MouseDown
                                                 : BackendEvent::Type::MouseUp;
      event.window = e.button.windowID;
      event.mouse = {e.button.x, e.button.y, ButtonOf(e.button.button)};
      break;
    case SDL_MOUSEMOTION:
      event.type = BackendEvent::Type::MouseMove;
      event.window = e.motion.windowID;
      event.mouse = {e.motion.x, e.motion.y, MouseButton::None};
      break;
    case SDL_MOUSEWHEEL:
      event.type = BackendEvent::Type::Wheel;
      event.window = e.wheel.windowID;
      event.wheel = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
      break;
    case SDL_WINDOWEVENT:
      event.window = e.window.windowID;
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          event.type = BackendEvent::Type::CloseRequested;
          break;
        case SDL_WINDOWEVENT_EXPOSED:
          event.type = BackendEvent::Type::Exposed;
          // What the window showed is shown again at once; its paint handler may then draw more.
          if (WindowData* data = Find(e.window.windowID)) {
            if (data->surface_path) {
              SDL_UpdateWindowSurface(data->window);
            } else if (data->renderer && data->texture) {
              ShowTexture(*data);
            }
          }
          break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          event.type = BackendEvent::Type::Resized;
          event.size = {e.window.data1, e.window.data2};
          break;
        default:
          return;
      }
      break;
    default:
      return;
  }
  out.push_back(event);
}

void SdlBackend::PollEvents(std::vector<BackendEvent>& out) {
  SDL_Event e;
  while (SDL_PollEvent(&e))
    Translate(&e, out);
}

void SdlBackend::WaitEvents(std::optional<toolkit::TimePoint> deadline,
                            std::vector<BackendEvent>& out) {
  SDL_Event e;
  int got = 0;
  if (!deadline) {
    got = SDL_WaitEvent(&e);
  } else {
    const auto left = *deadline - Now();
    // Rounded up, so that the loop never wakes just before a timer is due and spins.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    got = ms <= 0 ? SDL_PollEvent(&e)
                  : SDL_WaitEventTimeout(&e, static_cast<int>(std::min<long long>(ms, 1 << 30)));
  }
  if (got) Translate(&e, out);
  PollEvents(out);
}

}  // namespace nubika::sdl
