#include "saver/saver_window.h"

#include <algorithm>
#include <utility>

#include "assets/embedded.h"
#include "platform/os/cursor.h"
#include "platform/os/x11_windows.h"
#include "platform/picture/picture.h"
#include "platform/raster/fill.h"
#include "platform/raster/transfer.h"
#include "platform/sdl/audio/mixer_output.h"
#include "saver/picture_placement.h"
#include "startup/image_list.h"
#include "startup/main.h"
#include "startup/settings.h"

namespace nubika::saver {

namespace {

using namespace std::chrono_literals;

// Timer3 asks for the finest period there is; the toolkit ticks it once per frame period (the
// display's refresh, or 64 times a second), steadily.
constexpr std::chrono::milliseconds kFrameInterval = 1ms;
constexpr std::chrono::milliseconds kSecond = 1000ms;
constexpr std::chrono::milliseconds kCdPollInterval = 200ms;
// How often a saver drawn into someone else's window checks that the window is still there.
constexpr std::chrono::milliseconds kHostPollInterval = 250ms;

Result<raster::MemorySurface> SolidSurface(std::int32_t width, std::int32_t height,
                                           raster::Colour colour) {
  Result<raster::MemorySurface> surface =
      raster::MemorySurface::Create(raster::PixelFormat::Display32, width, height);
  if (surface) raster::FillRect(*surface, {0, 0, width, height}, colour);
  return surface;
}

}  // namespace

Pellisand_S::Pellisand_S(toolkit::Application& app, media::MediaPort& media, bool cursorHidden,
                         RandomSource* random)
    : Pellisand_S(app, media, cursorHidden, random,
                  toolkit::WindowSpec{
                      std::string(startup::kSaverTitle), toolkit::WindowStyle::FullScreen, {}, 0}) {
}

Pellisand_S::Pellisand_S(toolkit::Application& app, media::MediaPort& media,
                         toolkit::NativeWindowId target)
    : Pellisand_S(
          app, media, false, nullptr,
          toolkit::WindowSpec{
              std::string(startup::kSaverTitle), toolkit::WindowStyle::Foreign, {}, target}) {}

Pellisand_S::Pellisand_S(toolkit::Application& app, media::MediaPort& media, bool cursorHidden,
                         RandomSource* random, toolkit::WindowSpec spec)
    : app_(app),
      media_(media),
      cursorHidden_(cursorHidden),
      random_(random),
      window_(app, std::move(spec)),
      timer1_(app),
      timer2_(app),
      timer3_(app),
      timer4_(app) {
  if (!random_) {
    ownRandom_ = std::make_unique<ClockSeededRandom>();
    random_ = ownRandom_.get();
  }
  // All four are off until the load handler (and later Timer4) switches them on.
  timer1_.set_interval(kSecond);
  timer2_.set_interval(kCdPollInterval);
  timer3_.set_interval(kFrameInterval);
  timer4_.set_interval(kSecond);
  timer1_.on_timer = [this] { Timer1_Timer(); };
  timer2_.on_timer = [this] { Timer2_Timer(); };
  timer3_.on_timer = [this] { Timer3_Timer(); };
  timer4_.on_timer = [this] { Timer4_Timer(); };

  window_.on_load = [this] { Form_Load(); };
  window_.on_key_down = [this](const toolkit::KeyEvent&) { EndSaver(); };
  window_.on_click = [this](const toolkit::MouseEvent&) { EndSaver(); };
  window_.on_close_request = [this] { EndSaver(); };
  window_.on_paint = [this] { PresentDisplay(); };
  window_.on_resize = [this](toolkit::Size) { PresentDisplay(); };
}

Pellisand_S::~Pellisand_S() {
  if (window_.loaded()) ReleaseRun();
}

Status Pellisand_S::Load() {
  // The window's fixed pictures exist before it loads: the mask, the hole picture (black), the
  // scratch square and the empty picture holder.
  Result<picture::Picture> mask = picture::PictureFromBytes(assets::EmbeddedAsset("hole_mask.bmp"));
  if (!mask) return mask.error();
  Result<raster::MemorySurface> b1 = SolidSurface(kHoleSize, kHoleSize, 0xFFFFFF);
  Result<raster::MemorySurface> b0 = SolidSurface(kHoleSize, kHoleSize, 0x000000);
  Result<raster::MemorySurface> master = SolidSurface(kHoleSize, kHoleSize, 0x000000);
  Result<raster::MemorySurface> orgn =
      SolidSurface(kInitialPictureSide, kInitialPictureSide, kPictureBackground);
  if (!b1) return b1.error();
  if (!b0) return b0.error();
  if (!master) return master.error();
  if (!orgn) return orgn.error();
  mask->Render(*b1, 0, 0);
  picB1_ = std::move(b1).value();
  picB0_ = std::move(b0).value();
  master_ = std::move(master).value();
  picOrgn_ = std::move(orgn).value();
  return window_.Load();
}

void Pellisand_S::Form_Load() {
  const startup::SaverSettings& settings = startup::Settings();
  backColour_ = static_cast<raster::Colour>(settings.BackColour) & raster::kColourMask;
  sizeMode_ = settings.SizeMode;
  interval_ = settings.Interval;

  // The surfaces take the window's inner area: the whole primary screen.
  toolkit::Size screen = window_.client_size();
  if (screen.width <= 0 || screen.height <= 0) screen = app_.PrimaryScreenSize();
  if (Result<raster::MemorySurface> d = SolidSurface(screen.width, screen.height, backColour_)) {
    display_ = std::move(d).value();
  }
  if (Result<raster::MemorySurface> b = SolidSurface(screen.width, screen.height, backColour_)) {
    picBase_ = std::move(b).value();
  }
  painter_.Invalidate();

  // The grid, centred, and every hole's window and steps.
  const int across = settings.HolesAcross, down = settings.HolesDown;
  layout_ = LayOutGrid(screen.width, screen.height, across, down);
  cells_ = InitHoleCells(layout_, screen.width, screen.height, across, down, *random_);
  holeSquares_.clear();
  for (const HoleCell& cell : cells_) {
    raster::Rect r{cell.HoleLeft, cell.HoleTop, cell.HoleLeft + kHoleSize,
                   cell.HoleTop + kHoleSize};
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    r.right = std::min(r.right, screen.width);
    r.bottom = std::min(r.bottom, screen.height);
    if (r.left < r.right && r.top < r.bottom) holeSquares_.push_back(r);
  }

  // The music of the settings, with the timers that keep it going.
  music_.emplace(
      media_, music::MusicSettings{settings.MusicSource, settings.RepeatTrack, settings.MusicFile});
  const music::MusicTimers timers = music_->StartMusic();
  timer2_.set_enabled(timers.Timer2);
  timer1_.set_enabled(timers.Timer1);

  // Shown on the background colour alone until the first picture.
  window_.Show();
  PresentDisplay();

  // The first picture comes with Timer4's first tick, a second from now.
  tickCount_ = interval_;
  timer4_.set_enabled(true);
}

void Pellisand_S::PresentDisplay() {
  if (!window_.loaded() || !display_.drawable()) return;
  presentedWhole_ = static_cast<bool>(window_.Present(display_.own_bitmap()));
}

void Pellisand_S::Timer1_Timer() {
  if (music_) music_->KeepMp3Playing();
}

void Pellisand_S::Timer2_Timer() {
  if (!music_) return;
  music_->PollCd();
  timer2_.set_enabled(music_->CdPollingOn());
}

void Pellisand_S::Timer3_Timer() {
  if (display_.drawable() && picBase_.drawable()) {
    HoleSurfaces surfaces{display_, picBase_, master_, picB0_, picB1_};
    painter_.DrawFrame(surfaces, backColour_, cells_);
    // Only the holes' squares change from frame to frame; the whole image goes out once first,
    // and again whenever the window lost what it showed.
    if (!presentedWhole_) {
      PresentDisplay();
    } else if (!holeSquares_.empty()) {
      (void)window_.Present(display_.own_bitmap(), holeSquares_);
    }
  }
  MoveHoleWindows(cells_, display_.width(), display_.height());
}

void Pellisand_S::Timer4_Timer() {
  ++tickCount_;
  if (tickCount_ <= interval_) return;
  timer3_.set_enabled(false);
  toolkit::ProcessPendingEvents();
  // A key or click meanwhile ended the saver: the picture change is abandoned.
  if (ended_ || app_.quitting()) return;
  LoadNextPicture();
  tickCount_ = 0;
  timer3_.set_enabled(true);
}

void Pellisand_S::LoadNextPicture() {
  ++showPosition_;
  const std::int32_t sw = picBase_.width(), sh = picBase_.height();
  if (picBase_.drawable()) raster::FillRect(picBase_, {0, 0, sw, sh}, backColour_);

  // A picture that cannot be loaded leaves the holder as it was: the previous picture (or the
  // empty grey square) is placed again.
  const std::vector<std::int16_t>& order = startup::ShowOrder();
  const std::vector<std::string>& list = startup::ImageList();
  if (showPosition_ >= 0 && static_cast<std::size_t>(showPosition_) < order.size()) {
    const std::int16_t index = order[static_cast<std::size_t>(showPosition_)];
    if (index > 0 && static_cast<std::size_t>(index) < list.size()) {
      if (Result<picture::Picture> loaded =
              picture::LoadPicture(list[static_cast<std::size_t>(index)])) {
        if (Result<raster::MemorySurface> holder =
                SolidSurface(loaded->width(), loaded->height(), kPictureBackground)) {
          loaded->Render(*holder, 0, 0);
          picOrgn_ = std::move(holder).value();
        }
      }
    }
  }

  const std::int32_t w = picOrgn_.width(), h = picOrgn_.height();
  const Placement place = PlacePicture(sizeMode_, w, h, sw, sh);
  if (sizeMode_ == 0) {
    raster::BitBlt(picBase_, place.x, place.y, w, h, picOrgn_, 0, 0, raster::SRCCOPY);
  } else {
    raster::SetStretchBltMode(picBase_, raster::COLORONCOLOR);
    raster::StretchBlt(picBase_, place.x, place.y, place.width, place.height, picOrgn_, 0, 0, w, h,
                       raster::SRCCOPY);
  }

  if (showPosition_ == startup::ImageCount()) {
    if (startup::ImageCount() != 1) startup::BuildShowOrder();
    showPosition_ = 0;
  }
}

void Pellisand_S::ReleaseRun() {
  if (released_) return;
  released_ = true;
  // Every step runs whatever the one before it did.
  const bool cdPollingRunning = timer2_.enabled();
  timer2_.set_enabled(false);
  timer1_.set_enabled(false);
  if (music_) music_->StopMusic(cdPollingRunning);
  if (cursorHidden_) os::ShowCursor(true);
}

void Pellisand_S::EndSaver() {
  if (ended_) return;
  ended_ = true;
  ReleaseRun();
  timer3_.set_enabled(false);
  timer4_.set_enabled(false);
  window_.Unload();
  for (Cover& cover : covers_)
    cover.window->Unload();
  app_.Quit(0);
}

void Pellisand_S::CoverOtherScreens() {
  const std::vector<raster::Rect> screens = app_.ScreenBounds();
  for (std::size_t i = 1; i < screens.size(); ++i) {
    const raster::Rect& b = screens[i];
    Result<raster::MemorySurface> black = SolidSurface(b.right - b.left, b.bottom - b.top, 0);
    if (!black) continue;
    Cover cover;
    cover.image = std::make_unique<raster::MemorySurface>(std::move(black).value());
    cover.window = std::make_unique<toolkit::Window>(
        app_, toolkit::WindowSpec{"Pellisand_Cover", toolkit::WindowStyle::Cover, {}, 0, b});
    toolkit::Window& window = *cover.window;
    const raster::MemorySurface& image = *cover.image;
    // A present that fails leaves that monitor as it was; there is nobody to tell.
    window.on_load = [&window, &image] {
      window.Show();
      (void)window.Present(image);
    };
    window.on_paint = [&window, &image] { (void)window.Present(image); };
    window.on_key_down = [this](const toolkit::KeyEvent&) { EndSaver(); };
    window.on_click = [this](const toolkit::MouseEvent&) { EndSaver(); };
    window.on_close_request = [this] { EndSaver(); };
    if (window.Load()) covers_.push_back(std::move(cover));
  }
}

int RunSaver(toolkit::Application& app, bool cursorHidden) {
  std::unique_ptr<media::MediaPort> media = sdl::audio::CreateSystemMedia();
  Pellisand_S saver(app, *media, cursorHidden);
  if (!saver.Load()) {
    if (cursorHidden && !saver.ended()) os::ShowCursor(true);
    return 1;
  }
  saver.CoverOtherScreens();
  const int code = app.Run();
  return saver.ended() ? 0 : code;
}

int RunHostedSaver(toolkit::Application& app, toolkit::NativeWindowId target) {
  std::unique_ptr<media::MediaPort> media = sdl::audio::CreateSystemMedia();
  Pellisand_S saver(app, *media, target);
  // The daemon ends the hack by destroying its window (or by a signal, which ends Run).
  toolkit::Timer watch(app);
  watch.set_interval(kHostPollInterval);
  watch.on_timer = [&] {
    if (!os::WindowExists(target)) app.Quit(0);
  };
  if (!saver.Load()) return 1;
  watch.set_enabled(true);
  const int code = app.Run();
  return saver.ended() ? 0 : code;
}

}  // namespace nubika::saver
