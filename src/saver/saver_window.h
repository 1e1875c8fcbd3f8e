// Pellisand_S, the full-screen saver window: the grid of round holes over the current picture,
// its four timers and its end on the first key or click.
//
// The window reads the settings record and the picture order (startup/) once, when it loads,
// and runs on the UI thread like every window:
//   Form_Load     surfaces sized to the screen, grid laid out and randomised, music started,
//                 window shown on the background colour, Timer4 started
//   Timer4_Timer  counts seconds; every Interval + 1 of them loads the next picture with Timer3
//                 stopped (the first one at the first tick)
//   Timer3_Timer  one frame: background, every hole, present (only the holes' squares once the
//                 whole image has been shown), then every window moves
//   Timer1/2      the music's keep-alive and CD polling
//   EndSaver      music stopped, cursor shown again when start-up hid it, window closed, the
//                 application told to end with exit code 0
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "music/pellisand_bgm.h"
#include "platform/media/media_port.h"
#include "platform/raster/surface.h"
#include "platform/result.h"
#include "platform/toolkit/event_loop.h"
#include "saver/frame_painter.h"
#include "saver/hole_grid.h"

namespace nubika::saver {

// The light grey that shows through transparent parts of a picture, and the size of the
// picture holder before the first picture has loaded.
inline constexpr raster::Colour kPictureBackground = 0xC0C0C0;
inline constexpr std::int32_t kInitialPictureSide = 57;

class Pellisand_S {
 public:
  // `cursorHidden`: start-up hid the cursor (mode "S"), so ending shows it again. `random`
  // replaces the clock-seeded generator of the holes' windows (tests).
  Pellisand_S(toolkit::Application& app, media::MediaPort& media, bool cursorHidden,
              RandomSource* random = nullptr);
  // The saver drawn into another program's window (a screen-saver daemon's), at that window's
  // size. The daemon owns the screen, its input and the cursor.
  Pellisand_S(toolkit::Application& app, media::MediaPort& media, toolkit::NativeWindowId target);
  ~Pellisand_S();
  Pellisand_S(const Pellisand_S&) = delete;
  Pellisand_S(toolkit::Application& app, media::MediaPort& media, bool cursorHidden,
              RandomSource* random, toolkit::WindowSpec spec);
  Pellisand_S& operator=(const Pellisand_S&) = delete;

  // Creates the window; its load handler sets everything up and shows it.
  Status Load();
  bool ended() const { return ended_; }

  // For tests: the state the timers work on.
  const raster::MemorySurface& Display() const { return display_; }
  const raster::MemorySurface& Pic_Base() const { return picBase_; }
  const raster::MemorySurface& Pic_Orgn() const { return picOrgn_; }
  const std::vector<HoleCell>& HoleCells() const { return cells_; }
  std::int16_t ShowPosition() const { return showPosition_; }
  std::int32_t TickCount() const { return tickCount_; }
  bool FrameTimerEnabled() const { return timer3_.enabled(); }
  toolkit::Window& window() { return window_; }

  // Covers every monitor but the primary one with a black window, on which a key or a click
  // ends the run as on the saver itself. The saver's grid stays on the primary screen.
  void CoverOtherScreens();

 private:
  void Form_Load();
  void Timer1_Timer();
  void Timer2_Timer();
  void Timer3_Timer();
  void Timer4_Timer();
  void EndSaver();
  void LoadNextPicture();
  void PresentDisplay();
  // Stops the music and gives the cursor back; runs once, from EndSaver or when the run ends
  // some other way (the process asked to terminate).
  void ReleaseRun();

  toolkit::Application& app_;
  media::MediaPort& media_;
  bool cursorHidden_;
  RandomSource* random_;
  std::unique_ptr<ClockSeededRandom> ownRandom_;

  toolkit::Window window_;
  toolkit::Timer timer1_;
  toolkit::Timer timer2_;
  toolkit::Timer timer3_;
  toolkit::Timer timer4_;

  raster::MemorySurface display_;
  raster::MemorySurface picBase_;
  raster::MemorySurface picOrgn_;
  raster::MemorySurface master_;
  raster::MemorySurface picB0_;
  raster::MemorySurface picB1_;
  FramePainter painter_;

  struct Cover {
    std::unique_ptr<toolkit::Window> window;
    std::unique_ptr<raster::MemorySurface> image;
  };
  std::vector<Cover> covers_;

  std::optional<music::Pellisand_BGM> music_;
  std::vector<HoleCell> cells_;
  std::vector<raster::Rect> holeSquares_;  // the squares a frame changes, clipped to the screen
  GridLayout layout_;
  raster::Colour backColour_ = 0;
  std::int16_t sizeMode_ = 0;
  std::int16_t interval_ = 0;
  // 32 bits: an interval of 32767 seconds then simply keeps its picture that long.
  std::int32_t tickCount_ = 0;
  std::int16_t showPosition_ = 0;
  bool presentedWhole_ = false;
  bool ended_ = false;
  bool released_ = false;
};

// Runs the saver full screen until it ends; returns the exit code (0 for a normal end, 1 when
// the window cannot be made).
int RunSaver(toolkit::Application& app, bool cursorHidden);

// Runs the saver inside `target`, a window that belongs to someone else, until that window is
// destroyed or the process is asked to end; returns the exit code.
int RunHostedSaver(toolkit::Application& app, toolkit::NativeWindowId target);

}  // namespace nubika::saver
