/*
 * Serves the UI thread's windows and timers over a backend. A round fires due timers, waits for
 * events until the earliest timer deadline and delivers them by window id; ProcessPendingEvents
 * makes a round that polls instead and takes the timers last. Handlers can re-enter either kind of
 * round, destroy objects or quit. So registrations are blanked, not erased, while depth_ is above
 * zero, quitting_ is tested between handlers, and code that needs its object after a handler first
 * copies the object's alive_ pointer.
 */
#include "platform/toolkit/event_loop.h"

#include <algorithm>
#include <cassert>

namespace nubika::toolkit {

namespace {

// The UI thread's application; nested applications (tests) restore the outer one when they end.
Application* g_current = nullptr;

// CloseRequested counts as input, so a window blocked by a modal one cannot be closed by its close
// button, while Exposed and Resized still reach it.
bool IsInput(BackendEvent::Type type) {
  using T = BackendEvent::Type;
  switch (type) {
    case T::KeyDown:
    case T::KeyUp:
    case T::MouseDown:
    case T::MouseUp:
    case T::MouseMove:
    case T::Wheel:
    case T::CloseRequested:
      return true;
    case T::Exposed:
    case T::Resized:
    case T::Quit:
      return false;
  }
  return false;
}

}  // namespace

// --- Application ------------------------------------------------------------------------------

Application::Application(Backend& backend) : backend_(backend), previous_(g_current) {
  g_current = this;
}

Application::~Application() {
  assert(depth_ == 0 && "an Application destroyed inside its own loop");
  Compact();
  assert(windows_.empty() && timers_.empty() && "windows and timers outlive their Application");
  if (g_current == this) g_current = previous_;
}

Application* Application::Current() {
  return g_current;
}

void ProcessPendingEvents() {
  if (Application* app = Application::Current()) app->ProcessPendingEvents();
}

void Application::Register(Window* window) {
  windows_.push_back(window);
}
void Application::Register(Timer* timer) {
  timers_.push_back(timer);
}

void Application::Unregister(Window* window) {
  // A stale modal_ would match no registered window, and Dispatch would then drop the input of all
  // the others.
  if (modal_ == window) modal_ = nullptr;
  std::replace(windows_.begin(), windows_.end(), window, static_cast<Window*>(nullptr));
  if (depth_ == 0) Compact();
}

void Application::Unregister(Timer* timer) {
  // Erasing here would shift later timers down while FireDueTimers walks the indices: if the timer
  // in slot 2 destroyed itself, the one in slot 3 would move into its place and miss that pass.
  std::replace(timers_.begin(), timers_.end(), timer, static_cast<Timer*>(nullptr));
  if (depth_ == 0) Compact();
}

void Application::Compact() {
  std::erase(windows_, nullptr);
  std::erase(timers_, nullptr);
}

// quitting_ is never reset, so a Run started after Quit returns at once with the stored code.
int Application::Run() {
  while (!quitting_)
    Step();
  return exit_code_;
}

// When this is called from a handler, the rest of the outer round's events wait until it returns.
// The window must already be loaded, or the loop ends at once.
void Application::RunModal(Window& window) {
  Window* outer = modal_;
  modal_ = &window;
  // The window's alive flag, not the window, is watched: a handler may destroy it meanwhile.
  std::shared_ptr<bool> alive = window.alive_;
  while (!quitting_ && *alive && window.loaded())
    Step();
  if (*alive) modal_ = outer;
}

void Application::Quit(int exit_code) {
  // The first call decides the exit code: Quit(3) followed by Quit(0) still ends with 3.
  if (quitting_) return;
  quitting_ = true;
  exit_code_ = exit_code;
}

void Application::Step() {
  ++depth_;
  FireDueTimers();
  // A timer handler may have quit; waiting now could hold up the return of Run until some event
  // arrived.
  if (!quitting_) {
    std::vector<BackendEvent> events;
    backend_.WaitEvents(NextDeadline(), events);
    for (const BackendEvent& event : events) {
      if (quitting_) break;
      Dispatch(event);
    }
  }
  --depth_;
  if (depth_ == 0) Compact();
}

void Application::ProcessPendingEvents() {
  if (quitting_) return;
  ++depth_;
  std::vector<BackendEvent> events;
  backend_.PollEvents(events);
  for (const BackendEvent& event : events) {
    if (quitting_) break;
    Dispatch(event);
  }
  if (!quitting_) FireDueTimers();
  --depth_;
  if (depth_ == 0) Compact();
}

Window* Application::FindWindow(BackendWindow id) const {
  // Unloaded windows carry id 0, so a search for 0 could find one of them.
  if (id == 0) return nullptr;
  for (Window* w : windows_) {
    if (w && w->id_ == id) return w;
  }
  return nullptr;
}

void Application::Dispatch(const BackendEvent& event) {
  if (event.type == BackendEvent::Type::Quit) {
    Quit(0);
    return;
  }
  // The lookup is made afresh for each event, because an earlier handler in the same batch may
  // have unloaded or destroyed the window.
  Window* window = FindWindow(event.window);
  if (!window) return;
  if (modal_ && window != modal_ && IsInput(event.type)) return;
  window->Deliver(event);
}

void Application::FireDueTimers() {
  // One clock reading serves the whole pass, so a timer that comes due during a slow handler waits
  // for the next pass.
  const TimePoint now = backend_.Now();
  // Index loop: handlers may create timers (appended) or destroy them (slots become nullptr).
  for (std::size_t i = 0; i < timers_.size() && !quitting_; ++i) {
    Timer* timer = timers_[i];
    if (!timer || !timer->armed() || timer->running_ || timer->due_ > now) continue;
    timer->Fire(now);
  }
}

std::optional<TimePoint> Application::NextDeadline() const {
  std::optional<TimePoint> next;
  for (const Timer* timer : timers_) {
    // FireDueTimers skips a timer whose handler is still running. If it were counted here, a
    // nested loop could be handed the same past deadline round after round and spin instead of
    // waiting.
    if (!timer || !timer->armed() || timer->running_) continue;
    if (!next || timer->due_ < *next) next = timer->due_;
  }
  return next;
}

// --- Window -----------------------------------------------------------------------------------

Window::Window(Application& app, WindowSpec spec) : app_(app), spec_(std::move(spec)) {
  app_.Register(this);
}

// Destruction does not run on_unload; only Unload does.
Window::~Window() {
  *alive_ = false;
  if (id_ != 0) app_.backend().DestroyWindow(id_);
  app_.Unregister(this);
}

Status Window::Load() {
  if (loaded()) return {};
  Result<BackendWindow> created = app_.backend().CreateWindow(spec_);
  if (!created) return created.error();
  id_ = *created;
  visible_ = spec_.style == WindowStyle::Foreign;
  // No member is touched after this call, so on_load may itself unload or destroy the window.
  on_load();
  return {};
}

void Window::Unload() {
  // unloading_ keeps an Unload called from within on_unload from recursing.
  if (!loaded() || unloading_) return;
  std::shared_ptr<bool> alive = alive_;
  unloading_ = true;
  on_unload();
  if (!*alive) return;  // the handler destroyed the window
  unloading_ = false;
  BackendWindow id = id_;
  // Cleared before the backend call, so that loaded() is already false and FindWindow no longer
  // matches events still queued for the old id.
  id_ = 0;
  visible_ = false;
  // A press made before unloading must not pair with a release after a later Load.
  pressed_ = MouseButton::None;
  app_.backend().DestroyWindow(id);
}

void Window::Show() {
  if (!loaded() || visible_) return;
  app_.backend().ShowWindow(id_, true);
  visible_ = true;
}

void Window::Hide() {
  if (!loaded() || !visible_) return;
  app_.backend().ShowWindow(id_, false);
  visible_ = false;
}

Status Window::Present(const raster::Bitmap& image) {
  const raster::Rect whole{0, 0, image.width(), image.height()};
  return Present(image, std::span<const raster::Rect>(&whole, 1));
}

Status Window::Present(const raster::Bitmap& image, std::span<const raster::Rect> changed) {
  if (!loaded()) return Error{ErrorCode::InvalidArgument, "window not loaded"};
  if (image.empty() || image.format() != raster::PixelFormat::Display32) {
    return Error{ErrorCode::InvalidArgument, "only Display32 images can be presented"};
  }
  // Rectangles are clipped to the image here, so that no backend reads outside it.
  std::vector<raster::Rect> clipped;
  clipped.reserve(changed.size());
  for (const raster::Rect& r : changed) {
    // For a 100 by 80 image, {-5, 10, 20, 90} becomes {0, 10, 20, 80}; a rectangle wholly outside
    // ends up with left >= right or top >= bottom and is dropped.
    const raster::Rect c{std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, image.width()),
                         std::min(r.bottom, image.height())};
    if (c.left < c.right && c.top < c.bottom) clipped.push_back(c);
  }
  if (clipped.empty()) return {};
  return app_.backend().Present(id_, image, clipped);
}

Status Window::Present(const raster::Surface& surface) {
  const raster::Bitmap* bitmap = surface.bitmap();
  if (!bitmap) return Error{ErrorCode::InvalidArgument, "no bitmap selected"};
  return Present(*bitmap);
}

Size Window::client_size() const {
  return loaded() ? app_.backend().ClientSize(id_) : Size{};
}

NativeWindowId Window::native_id() const {
  return loaded() ? app_.backend().NativeId(id_) : 0;
}

void Window::Deliver(const BackendEvent& event) {
  using T = BackendEvent::Type;
  switch (event.type) {
    case T::CloseRequested:
      if (on_close_request) {
        on_close_request();
      } else {
        Unload();
      }
      return;
    case T::KeyDown:
      on_key_down(event.key);
      return;
    case T::KeyUp:
      on_key_up(event.key);
      return;
    case T::MouseDown:
      pressed_ = event.mouse.button;
      on_mouse_down(event.mouse);
      return;
    case T::MouseUp: {
      // Only the latest press is remembered: left down, right down, left up gives no click, and
      // since the release clears pressed_, the right button's release gives none either.
      const bool click = pressed_ == event.mouse.button && pressed_ != MouseButton::None;
      pressed_ = MouseButton::None;
      std::shared_ptr<bool> alive = alive_;
      on_mouse_up(event.mouse);
      // The alive flag has to be tested first, since loaded() reads a member of a window that
      // on_mouse_up may have destroyed.
      if (click && *alive && loaded()) on_click(event.mouse);
      return;
    }
    case T::MouseMove:
      on_mouse_move(event.mouse);
      return;
    case T::Wheel:
      on_wheel(event.wheel);
      return;
    case T::Exposed:
      on_paint();
      return;
    case T::Resized:
      on_resize(event.size);
      return;
    case T::Quit:
      return;
  }
}

// --- Timer ------------------------------------------------------------------------------------

Timer::Timer(Application& app) : app_(app) {
  app_.Register(this);
}

Timer::~Timer() {
  *alive_ = false;
  app_.Unregister(this);
}

Duration Timer::Period() const {
  const Duration asked = std::chrono::duration_cast<Duration>(interval_);
  // With a frame period of 1/64 s, an interval of 1 ms gives 15.625 ms, while one of 100 ms stays
  // as asked.
  return std::max(asked, app_.backend().FramePeriod());
}

void Timer::Arm() {
  due_ = app_.Now() + Period();
}

void Timer::set_interval(std::chrono::milliseconds interval) {
  if (interval.count() < 0) interval = std::chrono::milliseconds(0);
  // Setting the same interval again must not restart the count, or a handler that repeats it
  // regularly could keep postponing the tick.
  if (interval == interval_) return;
  interval_ = interval;
  if (armed()) Arm();
}

void Timer::set_enabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  // Disabling leaves due_ as it was; it is not consulted again until armed() holds, and by then
  // Arm has set it anew.
  if (armed()) Arm();
}

void Timer::Fire(TimePoint now) {
  // The next tick is due one period after this one was; a tick late by more than a period is not
  // made up, so a stalled loop never bursts.
  const Duration period = Period();
  due_ += period;
  // With a period of 20 ms and a tick due at 100, firing at 105 puts the next at 120, so small
  // delays do not add up; firing at 150 finds 120 already past and moves it to 170.
  if (due_ <= now) due_ = now + period;
  std::shared_ptr<bool> alive = alive_;
  running_ = true;
  on_timer();
  if (*alive) running_ = false;
}

}  // namespace nubika::toolkit
