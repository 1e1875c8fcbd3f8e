/*
 * Puts one embedded still into a child window of the host and runs the event loop until the host
 * is gone. Loading, painting and resizing share one paint lambda, which rebuilds the image when
 * the client size has changed and otherwise presents the kept one. The handlers capture locals of
 * RunPreview by reference, so they must not fire after it returns.
 */
#include "saver/preview_window.h"

#include <chrono>
#include <optional>

#include "assets/embedded.h"
#include "platform/os/x11_windows.h"
#include "platform/picture/picture.h"
#include "platform/raster/fill.h"
#include "platform/raster/surface.h"

namespace nubika::saver {

namespace {

using namespace std::chrono_literals;

// The host is checked four times a second, so the preview ends well within a second of it.
constexpr std::chrono::milliseconds kHostPollInterval = 250ms;

}  // namespace

int RunPreview(toolkit::Application& app, toolkit::NativeWindowId host) {
  Result<os::WindowExtent> extent = os::WindowSize(host);
  if (!extent) return 1;
  Result<picture::Picture> still = picture::PictureFromBytes(assets::EmbeddedAsset("preview.jpg"));
  if (!still) return 1;

  toolkit::Window window(app, toolkit::WindowSpec{kPreviewTitle,
                                                  toolkit::WindowStyle::Child,
                                                  {static_cast<std::int32_t>(extent->width),
                                                   static_cast<std::int32_t>(extent->height)},
                                                  host});
  // Img_Prev: the still at the window's top-left corner on the window's black background.
  raster::MemorySurface image;
  const auto paint = [&] {
    const toolkit::Size size = window.client_size();
    if (size.width <= 0 || size.height <= 0) return;
    if (image.width() != size.width || image.height() != size.height) {
      Result<raster::MemorySurface> made =
          raster::MemorySurface::Create(raster::PixelFormat::Display32, size.width, size.height);
      // A failed allocation presents nothing and leaves the old image in place; as its size still
      // differs, the next paint tries again.
      if (!made) return;
      image = std::move(made).value();
      raster::FillRect(image, {0, 0, size.width, size.height}, 0x000000);
      still->Render(image, 0, 0);
    }
    (void)window.Present(image.own_bitmap());
  };
  window.on_load = [&] {
    window.Show();
    paint();
  };
  window.on_paint = paint;
  window.on_resize = [&](toolkit::Size) { paint(); };

  toolkit::Timer watch(app);
  watch.set_interval(kHostPollInterval);
  watch.on_timer = [&] {
    // Quit makes the Run call below return, which is how the host's end becomes the exit code 0.
    if (!os::WindowExists(host)) app.Quit(0);
  };
  if (!window.Load()) return 1;
  // Polling starts only once the window has loaded, since a failed load returns before the loop
  // runs.
  watch.set_enabled(true);
  return app.Run();
}

}  // namespace nubika::saver
