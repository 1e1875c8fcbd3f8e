// A backend without a display, for tests of everything above the window system.
//
// Implements: windows as records (spec, visibility, every presented image), a virtual clock that
// only moves when a test advances it or the loop waits for a timer, scripted events at given
// times, the cursor's visibility, a configurable frame period and screen size.
// Does not implement: anything visible; input arrives only through Post/PostAt.
#pragma once

#include <deque>
#include <map>

#include "platform/toolkit/backend.h"

namespace nubika::toolkit {

class NullBackend final : public Backend {
 public:
  struct WindowRecord {
    WindowSpec spec;
    bool visible = false;
    bool destroyed = false;
    int presents = 0;
    Size last_image_size;
    std::vector<std::uint32_t> last_image;   // what the window shows, top-down, 0x00RRGGBB
    std::vector<raster::Rect> last_changed;  // the rectangles of the last present
  };

  NullBackend() = default;

  // Events delivered at the next poll or wait, and events due at a point of virtual time.
  void Post(const BackendEvent& event) { pending_.push_back(event); }
  void PostAt(TimePoint when, const BackendEvent& event) { scheduled_.emplace(when, event); }
  void Advance(Duration by) { now_ += by; }
  TimePoint start() const { return start_; }

  void set_frame_period(Duration period) { frame_period_ = period; }
  void set_screen_size(Size size) { screen_ = size; }
  // Further monitors beside the primary one (which is at 0, 0 with the screen size).
  void set_other_screens(std::vector<raster::Rect> screens) { others_ = std::move(screens); }

  const WindowRecord* Record(BackendWindow window) const;
  BackendWindow LastCreated() const { return next_id_ - 1; }
  int created_count() const { return static_cast<int>(windows_.size()); }
  bool cursor_visible() const { return cursor_visible_; }
  // How often the loop waited with no deadline and no event: it would have slept for ever.
  int idle_waits() const { return idle_waits_; }

  Result<BackendWindow> CreateWindow(const WindowSpec& spec) override;
  void DestroyWindow(BackendWindow window) override;
  void ShowWindow(BackendWindow window, bool visible) override;
  Size ClientSize(BackendWindow window) override;
  NativeWindowId NativeId(BackendWindow window) override { return window + 0x1000; }
  Status Present(BackendWindow window, const raster::Bitmap& image,
                 std::span<const raster::Rect> changed) override;
  Size PrimaryScreenSize() override { return screen_; }
  std::vector<raster::Rect> ScreenBounds() override;
  Duration FramePeriod() override { return frame_period_; }
  void SetCursorVisible(bool visible) override { cursor_visible_ = visible; }
  TimePoint Now() override { return now_; }
  void PollEvents(std::vector<BackendEvent>& out) override;
  void WaitEvents(std::optional<TimePoint> deadline, std::vector<BackendEvent>& out) override;

 private:
  void TakeScheduled(std::vector<BackendEvent>& out);

  TimePoint start_ = TimePoint{} + std::chrono::hours(1);
  TimePoint now_ = start_;
  Duration frame_period_ = kDefaultFramePeriod;
  Size screen_{1024, 768};
  std::vector<raster::Rect> others_;
  BackendWindow next_id_ = 1;
  std::map<BackendWindow, WindowRecord> windows_;
  std::deque<BackendEvent> pending_;
  std::multimap<TimePoint, BackendEvent> scheduled_;
  bool cursor_visible_ = true;
  int idle_waits_ = 0;
};

}  // namespace nubika::toolkit
