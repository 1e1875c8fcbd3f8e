// The SDL2 backend of the window toolkit (X11 first).
//
// Implements: top-level dialog and full-screen windows, borderless windows over another monitor,
// a borderless child inside a foreign X11 window (a preview host), drawing into a foreign window
// itself (a screen-saver host's window), presentation of Display32 images (through an accelerated
// renderer with vertical sync where a graphics processor offers it, otherwise straight into the
// window's surface, only the parts that changed), re-presentation on expose, keys, mouse buttons,
// motion and wheel, close requests, termination signals as a quit request, the cursor's
// visibility (installed as the sink of platform/os/cursor.h), the monitors' areas and the frame
// period (the display's refresh period when presentation follows vertical sync, otherwise
// 1/64 s). The system's screen blanking and power saving stay allowed while nubika runs, and X
// errors about foreign windows that vanish do not end the process.
// Does not implement yet: text input, clipboard, keyboard or mouse grabs, window icons, windows
// that span several monitors, moving or resizing a window after it was created.
#pragma once

#include <map>
#include <memory>

#include "platform/result.h"
#include "platform/toolkit/backend.h"

namespace nubika::sdl {

class SdlBackend final : public toolkit::Backend {
 public:
  // Initialises SDL's video; fails when no display can be opened.
  static Result<std::unique_ptr<SdlBackend>> Create();
  ~SdlBackend() override;
  SdlBackend(const SdlBackend&) = delete;
  SdlBackend& operator=(const SdlBackend&) = delete;

  Result<toolkit::BackendWindow> CreateWindow(const toolkit::WindowSpec& spec) override;
  void DestroyWindow(toolkit::BackendWindow window) override;
  void ShowWindow(toolkit::BackendWindow window, bool visible) override;
  toolkit::Size ClientSize(toolkit::BackendWindow window) override;
  toolkit::NativeWindowId NativeId(toolkit::BackendWindow window) override;
  Status Present(toolkit::BackendWindow window, const raster::Bitmap& image,
                 std::span<const raster::Rect> changed) override;
  toolkit::Size PrimaryScreenSize() override;
  std::vector<raster::Rect> ScreenBounds() override;
  toolkit::Duration FramePeriod() override { return frame_period_; }
  void SetCursorVisible(bool visible) override;
  toolkit::TimePoint Now() override { return toolkit::Clock::now(); }
  void PollEvents(std::vector<toolkit::BackendEvent>& out) override;
  void WaitEvents(std::optional<toolkit::TimePoint> deadline,
                  std::vector<toolkit::BackendEvent>& out) override;

  struct WindowData;

 private:
  SdlBackend() = default;
  WindowData* Find(toolkit::BackendWindow window);
  Status EnsureRenderer(WindowData& data);
  void Translate(const void* sdl_event, std::vector<toolkit::BackendEvent>& out);

  std::map<toolkit::BackendWindow, std::unique_ptr<WindowData>> windows_;
  toolkit::Duration frame_period_ = toolkit::kDefaultFramePeriod;
};

}  // namespace nubika::sdl
