/*
 * Keeps windows as records in a map and feeds the event loop from two queues: one delivered at the
 * next poll, one ordered by virtual time. The clock stands still while events are polled; a wait
 * that finds nothing jumps it straight to the next scripted event or the deadline, so timed
 * behaviour runs without real delay. Destroyed windows keep their records, which lets a test
 * inspect them afterwards.
 */
#include "platform/toolkit/null_backend.h"

#include <cstring>

namespace nubika::toolkit {

// The pointer stays valid while the backend lives, since map entries do not move and none is
// erased; null means the id was never created.
const NullBackend::WindowRecord* NullBackend::Record(BackendWindow window) const {
  auto it = windows_.find(window);
  return it == windows_.end() ? nullptr : &it->second;
}

Result<BackendWindow> NullBackend::CreateWindow(const WindowSpec& spec) {
  if ((spec.style == WindowStyle::Child || spec.style == WindowStyle::Foreign) &&
      spec.foreign == 0) {
    return Error{ErrorCode::NotFound, "no foreign window"};
  }
  // Taken only after the check above, so a refused window uses up no id and LastCreated still
  // names the last real one.
  const BackendWindow id = next_id_++;
  WindowRecord record;
  record.spec = spec;
  record.visible = spec.style == WindowStyle::Foreign;
  windows_.emplace(id, std::move(record));
  return id;
}

std::vector<raster::Rect> NullBackend::ScreenBounds() {
  std::vector<raster::Rect> screens{{0, 0, screen_.width, screen_.height}};
  screens.insert(screens.end(), others_.begin(), others_.end());
  return screens;
}

void NullBackend::DestroyWindow(BackendWindow window) {
  auto it = windows_.find(window);
  if (it == windows_.end()) return;
  it->second.destroyed = true;
  it->second.visible = false;
}

void NullBackend::ShowWindow(BackendWindow window, bool visible) {
  auto it = windows_.find(window);
  if (it != windows_.end() && !it->second.destroyed) it->second.visible = visible;
}

Size NullBackend::ClientSize(BackendWindow window) {
  auto it = windows_.find(window);
  if (it == windows_.end() || it->second.destroyed) return {};
  const WindowSpec& spec = it->second.spec;
  // The screen size is read at each call, so changing it also resizes existing windows of these
  // styles.
  if (spec.style == WindowStyle::FullScreen || spec.style == WindowStyle::Foreign) return screen_;
  if (spec.style == WindowStyle::Cover) {
    return {spec.bounds.right - spec.bounds.left, spec.bounds.bottom - spec.bounds.top};
  }
  return spec.size;
}

Status NullBackend::Present(BackendWindow window, const raster::Bitmap& image,
                            std::span<const raster::Rect> changed) {
  auto it = windows_.find(window);
  if (it == windows_.end() || it->second.destroyed) {
    return Error{ErrorCode::NotFound, "no such window"};
  }
  WindowRecord& record = it->second;
  ++record.presents;
  // A new image size discards the old pixels and starts from zero; at an unchanged size, pixels
  // outside the changed rectangles survive from earlier presents.
  if (record.last_image_size != Size{image.width(), image.height()}) {
    record.last_image_size = {image.width(), image.height()};
    record.last_image.assign(static_cast<std::size_t>(image.width()) * image.height(), 0);
  }
  record.last_changed.assign(changed.begin(), changed.end());
  // Rectangles are not clipped here, so they must lie inside the image. The target counts pixels
  // and the source bytes: left = 10 skips 10 elements in one and 40 bytes in the other.
  for (const raster::Rect& r : changed) {
    for (std::int32_t y = r.top; y < r.bottom; ++y) {
      std::memcpy(record.last_image.data() + static_cast<std::size_t>(y) * image.width() + r.left,
                  image.Row(y) + static_cast<std::size_t>(r.left) * 4,
                  static_cast<std::size_t>(r.right - r.left) * 4);
    }
  }
  return {};
}

void NullBackend::TakeScheduled(std::vector<BackendEvent>& out) {
  // Events due exactly now are included, and those sharing a time come out in the order they were
  // posted.
  while (!scheduled_.empty() && scheduled_.begin()->first <= now_) {
    out.push_back(scheduled_.begin()->second);
    scheduled_.erase(scheduled_.begin());
  }
}

void NullBackend::PollEvents(std::vector<BackendEvent>& out) {
  TakeScheduled(out);
  while (!pending_.empty()) {
    out.push_back(pending_.front());
    pending_.pop_front();
  }
}

void NullBackend::WaitEvents(std::optional<TimePoint> deadline, std::vector<BackendEvent>& out) {
  PollEvents(out);
  if (!out.empty()) return;
  // Sleep in virtual time: up to the first scripted event or the deadline, whichever is first.
  std::optional<TimePoint> wake = deadline;
  if (!scheduled_.empty() && (!wake || scheduled_.begin()->first < *wake)) {
    wake = scheduled_.begin()->first;
  }
  if (!wake) {
    ++idle_waits_;
    // Nothing would ever wake the loop; a test that gets here has a bug, so end the run rather
    // than hang.
    out.push_back(BackendEvent{BackendEvent::Type::Quit});
    return;
  }
  // The clock never runs backwards: a deadline already past leaves it alone. At time 10 with a
  // deadline of 30 and an event at 20, it stops at 20 and delivers that event.
  if (*wake > now_) now_ = *wake;
  TakeScheduled(out);
}

}  // namespace nubika::toolkit
