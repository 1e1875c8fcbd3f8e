// The event loop, windows and window timers.
//
// One `Application` runs on the UI thread over one `Backend`. Windows and timers register with it
// and are served by `Run()`, `RunModal()` and `ProcessPendingEvents()`. The rules every handler can
// rely on:
//   - Handlers run one at a time on the UI thread. `ProcessPendingEvents()` may be called from
//     inside any handler; it dispatches what is pending, then the timers that are due.
//   - A timer whose handler is running is not fired again until that handler has returned, even
//     when the handler processes pending events. Its next tick is scheduled before the handler
//     runs, so a handler that changes the interval or disables the timer has the last word.
//   - A window or timer destroyed or unloaded while events are being dispatched receives nothing
//     further, and no code of the loop touches it after its destruction, including the handler
//     that destroyed it.
//   - After `Quit()` no handler is called any more; `Run()` returns as soon as the handler that
//     asked returns. Code that processed pending events checks `quitting()` before going on.
//
// Timers tick at their interval from the moment they are enabled, never in bursts: a tick that is
// late is followed by the next one a whole interval later. An interval shorter than the backend's
// frame period (the display refresh, or 1/64 s) ticks once per frame period, which is the finest
// resolution of this toolkit's timers.
//
// A window unit holds its Window, Timers and picture boxes (raster::MemorySurface, hidden ones
// are simply never presented) as members and wires its handlers in its constructor:
//
//   SaverWindow(Application& app)
//       : form_(app, {"Pellisand_Main", WindowStyle::FullScreen, {}, 0}), timer3_(app) {
//     form_.on_load = [this] { Form_Load(); };
//     form_.on_key_down = [this](const KeyEvent&) { EndSaver(); };
//     form_.on_click = [this](const MouseEvent&) { EndSaver(); };
//     timer3_.set_interval(std::chrono::milliseconds(1));  // once per frame period
//     timer3_.on_timer = [this] { Timer3_Timer(); };
//   }
//   void Timer3_Timer() { ...draw into display_...; (void)form_.Present(display_); ... }
//
// and start-up runs `form_.Load()` and then `app.Run()`.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/raster/bitmap.h"
#include "platform/raster/surface.h"
#include "platform/result.h"
#include "platform/toolkit/backend.h"

namespace nubika::toolkit {

class Window;
class Timer;

// A handler slot. Calling it keeps the callable alive for the duration of the call, so a handler
// may replace itself or destroy the object that holds it.
template <typename... Args>
class Handler {
 public:
  Handler() = default;
  template <typename F>
  Handler& operator=(F&& f) {
    fn_ = std::make_shared<std::function<void(Args...)>>(std::forward<F>(f));
    return *this;
  }
  Handler& operator=(std::nullptr_t) {
    fn_.reset();
    return *this;
  }
  explicit operator bool() const { return fn_ && *fn_; }
  void operator()(Args... args) const {
    std::shared_ptr<std::function<void(Args...)>> keep = fn_;
    if (keep && *keep) (*keep)(args...);
  }

 private:
  std::shared_ptr<std::function<void(Args...)>> fn_;
};

class Application {
 public:
  explicit Application(Backend& backend);
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // The application of the UI thread, or nullptr before one exists.
  static Application* Current();

  Backend& backend() { return backend_; }
  TimePoint Now() { return backend_.Now(); }
  Size PrimaryScreenSize() { return backend_.PrimaryScreenSize(); }
  // Every monitor's area on the desktop, the primary one first.
  std::vector<raster::Rect> ScreenBounds() { return backend_.ScreenBounds(); }
  // The finest timer period: the display's refresh period where presentation follows vertical
  // sync, otherwise 1/64 s. A timer asked for less ticks once per frame period.
  Duration frame_period() { return backend_.FramePeriod(); }

  // Runs until Quit(); returns the exit code given to it.
  int Run();
  // Runs until `window` is unloaded or the application quits. Meanwhile input for other windows is
  // dropped; their timers and painting go on.
  void RunModal(Window& window);
  void Quit(int exit_code = 0);
  bool quitting() const { return quitting_; }
  int exit_code() const { return exit_code_; }

  // Dispatches every pending event, then fires the timers that are due.
  void ProcessPendingEvents();

 private:
  friend class Window;
  friend class Timer;

  void Register(Window* window);
  void Unregister(Window* window);
  void Register(Timer* timer);
  void Unregister(Timer* timer);

  void Step();  // one wait-and-dispatch round of Run and RunModal
  void Dispatch(const BackendEvent& event);
  void FireDueTimers();
  std::optional<TimePoint> NextDeadline() const;
  Window* FindWindow(BackendWindow id) const;
  void Compact();

  Backend& backend_;
  std::vector<Window*> windows_;  // nullptr marks a slot freed while the loop was in it
  std::vector<Timer*> timers_;
  Window* modal_ = nullptr;
  int depth_ = 0;  // nesting of dispatch rounds; slots are compacted only at depth 0
  bool quitting_ = false;
  int exit_code_ = 0;
  Application* previous_ = nullptr;
};

// Processes pending events of the current application; does nothing when there is none.
void ProcessPendingEvents();

class Window {
 public:
  Window(Application& app, WindowSpec spec);
  virtual ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Creates the native window (hidden) and runs on_load, which normally shows it.
  Status Load();
  // Runs on_unload and destroys the native window. Safe inside the window's own handlers; does
  // nothing when the window is not loaded.
  void Unload();
  bool loaded() const { return id_ != 0; }

  void Show();
  void Hide();
  bool visible() const { return visible_; }
  // Shows a Display32 image at the window's top-left corner, one image pixel per screen pixel:
  // the off-screen image of a picture box is presented once per frame this way.
  Status Present(const raster::Bitmap& image);
  // Presents the bitmap selected into the surface (a MemorySurface's own bitmap).
  Status Present(const raster::Surface& surface);
  // Presents only the parts of the image inside the rectangles (image coordinates); the rest of
  // the window keeps what it showed. A frame that changed a few squares costs only those.
  Status Present(const raster::Bitmap& image, std::span<const raster::Rect> changed);

  Size client_size() const;
  NativeWindowId native_id() const;
  const WindowSpec& spec() const { return spec_; }
  Application& app() { return app_; }

  Handler<> on_load;
  Handler<> on_unload;
  Handler<const KeyEvent&> on_key_down;
  Handler<const KeyEvent&> on_key_up;
  Handler<const MouseEvent&> on_mouse_down;
  Handler<const MouseEvent&> on_mouse_up;
  // A button pressed and released again inside the window.
  Handler<const MouseEvent&> on_click;
  Handler<const MouseEvent&> on_mouse_move;
  Handler<std::int32_t> on_wheel;
  Handler<> on_paint;
  Handler<Size> on_resize;
  // The close button; without a handler the window unloads.
  Handler<> on_close_request;

 private:
  friend class Application;
  void Deliver(const BackendEvent& event);

  Application& app_;
  WindowSpec spec_;
  BackendWindow id_ = 0;
  bool visible_ = false;
  bool unloading_ = false;
  MouseButton pressed_ = MouseButton::None;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// A window timer. It belongs to the application, not to a window: the unit that owns a window
// disables or destroys its timers when the window unloads (destroying them is enough).
class Timer {
 public:
  explicit Timer(Application& app);
  ~Timer();
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  // An interval of 0 never ticks. Changing the interval of an enabled timer starts its count anew.
  void set_interval(std::chrono::milliseconds interval);
  std::chrono::milliseconds interval() const { return interval_; }
  // Enabling a disabled timer starts its count from now; enabling an enabled one changes nothing.
  void set_enabled(bool enabled);
  bool enabled() const { return enabled_; }
  // True while the tick handler runs.
  bool running() const { return running_; }

  Handler<> on_timer;

 private:
  friend class Application;
  bool armed() const { return enabled_ && interval_.count() > 0; }
  Duration Period() const;
  void Arm();
  void Fire(TimePoint now);

  Application& app_;
  std::chrono::milliseconds interval_{0};
  bool enabled_ = false;
  bool running_ = false;
  TimePoint due_{};
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace nubika::toolkit
