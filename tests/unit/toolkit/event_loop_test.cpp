// Timers, dispatch and re-entrancy of the event loop, on the null backend's virtual clock.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/raster/fill.h"
#include "platform/raster/surface.h"
#include "platform/toolkit/event_loop.h"
#include "platform/toolkit/null_backend.h"

namespace nubika::toolkit {
namespace {

using std::chrono::milliseconds;
using Type = BackendEvent::Type;

// Each test gets its own backend and application. The clock moves only when the loop waits or a
// test calls Advance, so tick times can be compared exactly and a run of seconds takes no real
// waiting.
class EventLoopTest : public ::testing::Test {
 protected:
  // Milliseconds of virtual time since the test began.
  long long Elapsed() {
    return std::chrono::duration_cast<milliseconds>(backend.Now() - backend.start()).count();
  }
  // Ends the run at a point of virtual time.
  void QuitAt(milliseconds when) {
    // The delay counts from this call, not from the start of the test: after Advance(300),
    // QuitAt(3400) ends the run at 3700. The 7 comes back as the result of Run, which tells this
    // ending from a quit for another reason.
    stopper.set_interval(when);
    stopper.on_timer = [this] { app.Quit(7); };
    stopper.set_enabled(true);
  }
  // The event is addressed to the window the backend created last, so the window must be loaded
  // before this is called. Tests with several windows keep their ids themselves.
  BackendEvent EventFor(Window& window, Type type) {
    BackendEvent e;
    e.type = type;
    e.window = backend.LastCreated();
    (void)window;
    return e;
  }

  // The order of these members matters: the application is built on the backend and the stopper on
  // the application, and destruction runs the other way, so neither outlives what it refers to.
  NullBackend backend;
  Application app{backend};
  Timer stopper{app};
};

TEST_F(EventLoopTest, TimerTicksAtItsIntervalFromEnablingWithoutDrift) {
  Timer timer(app);
  std::vector<long long> ticks;
  timer.set_interval(milliseconds(1000));
  timer.on_timer = [&] { ticks.push_back(Elapsed()); };
  backend.Advance(milliseconds(300));
  // Enabling starts the count. The clock stands at 300 here, so the first tick is due at 1300
  // although the interval was set at 0. The fourth would be due at 4300, after the run has ended
  // at 3700.
  timer.set_enabled(true);
  QuitAt(milliseconds(3400));
  EXPECT_EQ(app.Run(), 7);
  EXPECT_EQ(ticks, (std::vector<long long>{1300, 2300, 3300}));
}

TEST_F(EventLoopTest, DisabledOrZeroIntervalTimerNeverTicks) {
  Timer disabled(app), zero(app);
  int count = 0;
  disabled.set_interval(milliseconds(10));
  disabled.on_timer = [&] { ++count; };
  // This timer is enabled without being given an interval, while the other has an interval but is
  // not enabled. Either lack alone must keep a timer silent, even over 500 ms.
  zero.set_enabled(true);
  zero.on_timer = [&] { ++count; };
  QuitAt(milliseconds(500));
  app.Run();
  EXPECT_EQ(count, 0);
}

TEST_F(EventLoopTest, ShortIntervalsTickOncePerFramePeriod) {
  backend.set_frame_period(milliseconds(16));
  Timer frame(app);
  std::vector<long long> ticks;
  // The interval is far shorter than the 16 ms frame period, so the period sets the pace. The run
  // stops at 70, before the fifth frame at 80.
  frame.set_interval(milliseconds(1));
  frame.on_timer = [&] { ticks.push_back(Elapsed()); };
  frame.set_enabled(true);
  QuitAt(milliseconds(70));
  app.Run();
  EXPECT_EQ(ticks, (std::vector<long long>{16, 32, 48, 64}));
}

TEST_F(EventLoopTest, LateTickIsNotMadeUpInABurst) {
  Timer timer(app);
  std::vector<long long> ticks;
  timer.set_interval(milliseconds(100));
  // The stall moves the clock from 100 to 450, past the deadlines at 200, 300 and 400. Those three
  // give one tick at 450, and the next comes a full interval later, at 550, not at 500 as the old
  // schedule would have it.
  timer.on_timer = [&] {
    ticks.push_back(Elapsed());
    // The first tick stalls the loop for three and a half intervals.
    if (ticks.size() == 1) backend.Advance(milliseconds(350));
  };
  timer.set_enabled(true);
  QuitAt(milliseconds(700));
  app.Run();
  // The overdue tick comes once, as soon as the loop is back, and the count starts anew from it.
  EXPECT_EQ(ticks, (std::vector<long long>{100, 450, 550, 650}));
}

TEST_F(EventLoopTest, HandlerChangesToItsOwnTimerWin) {
  Timer timer(app);
  std::vector<long long> ticks;
  timer.set_interval(milliseconds(100));
  timer.on_timer = [&] {
    ticks.push_back(Elapsed());
    // This happens at 200, so the next tick is due at 200 + 250 = 450. If the loop re-armed the
    // timer with the old interval after the handler returned, it would come at 300.
    if (ticks.size() == 2) timer.set_interval(milliseconds(250));  // re-armed from now
    if (ticks.size() == 3) timer.set_enabled(false);
  };
  timer.set_enabled(true);
  // The run goes on long after the third tick at 450, so a timer that the loop switched back on
  // after its handler disabled it would show up as extra ticks.
  QuitAt(milliseconds(2000));
  app.Run();
  EXPECT_EQ(ticks, (std::vector<long long>{100, 200, 450}));
  EXPECT_FALSE(timer.enabled());
}

TEST_F(EventLoopTest, DisabledThenEnabledInsideHandlerCountsFromNow) {
  Timer timer(app);
  std::vector<long long> ticks;
  timer.set_interval(milliseconds(100));
  timer.on_timer = [&] {
    ticks.push_back(Elapsed());
    // Off and on again restarts the count where the handler enables the timer: the tick at 100
    // plus 30 ms of work gives 130, and the next tick comes at 230. The loop must not put back the
    // deadline of 200.
    timer.set_enabled(false);
    backend.Advance(milliseconds(30));  // the handler's own work
    timer.set_enabled(true);
  };
  timer.set_enabled(true);
  QuitAt(milliseconds(300));
  app.Run();
  EXPECT_EQ(ticks, (std::vector<long long>{100, 230}));
}

TEST_F(EventLoopTest, TimerIsNotReenteredWhileItsHandlerProcessesEvents) {
  Timer slow(app), other(app);
  int depth = 0, max_depth = 0, slow_ticks = 0, other_ticks = 0;
  slow.set_interval(milliseconds(20));
  other.set_interval(milliseconds(20));
  other.on_timer = [&] { ++other_ticks; };
  // One call lasts 10 × 20 = 200 ms of virtual time, so this timer is overdue again at almost
  // every pump inside it. A depth above 1 would mean that the pump had called the handler while it
  // was still running.
  slow.on_timer = [&] {
    ++slow_ticks;
    ++depth;
    max_depth = std::max(max_depth, depth);
    // Work that takes several intervals and keeps the window responsive meanwhile.
    for (int i = 0; i < 10; ++i) {
      backend.Advance(milliseconds(20));
      app.ProcessPendingEvents();
    }
    --depth;
  };
  slow.set_enabled(true);
  other.set_enabled(true);
  QuitAt(milliseconds(1000));
  app.Run();
  EXPECT_EQ(max_depth, 1);
  EXPECT_GE(slow_ticks, 2);
  // The other timer kept ticking inside the slow handler's event processing.
  EXPECT_GT(other_ticks, slow_ticks * 5);
}

TEST_F(EventLoopTest, TimerDestroyedInsideItsOwnHandlerIsNotTouchedAgain) {
  // The timer is held by pointer so that its handler can destroy it. After the reset the handler's
  // own captures may be gone too, so nothing may follow it there, and the loop must not read the
  // timer to re-arm it.
  auto timer = std::make_unique<Timer>(app);
  Timer second(app);
  int first_ticks = 0, second_ticks = 0;
  timer->set_interval(milliseconds(50));
  timer->on_timer = [&] {
    ++first_ticks;
    timer.reset();  // destroys the timer and this very handler's owner
  };
  timer->set_enabled(true);
  second.set_interval(milliseconds(50));
  second.on_timer = [&] { ++second_ticks; };
  second.set_enabled(true);
  // The second timer ticks at 50, 100, 150, 200 and 250, which shows that the loop carries on
  // undisturbed after the first one has gone.
  QuitAt(milliseconds(275));
  app.Run();
  EXPECT_EQ(first_ticks, 1);
  EXPECT_EQ(second_ticks, 5);
}

TEST_F(EventLoopTest, TimerDestroyedByAnotherHandlerInTheSameRoundDoesNotFire) {
  Timer killer(app);
  auto victim = std::make_unique<Timer>(app);
  int victim_ticks = 0;
  killer.set_interval(milliseconds(100));
  victim->set_interval(milliseconds(100));
  // Both timers fall due at 100, and the killer, created and enabled first, has its turn first. A
  // loop that gathers the due timers before calling them must therefore check that each still
  // exists. On later ticks the pointer is already empty and the reset does nothing.
  killer.on_timer = [&] { victim.reset(); };
  victim->on_timer = [&] { ++victim_ticks; };
  killer.set_enabled(true);
  victim->set_enabled(true);
  QuitAt(milliseconds(450));
  app.Run();
  EXPECT_EQ(victim_ticks, 0);
}

TEST_F(EventLoopTest, NothingRunsAfterQuit) {
  Timer a(app), b(app);
  Window window(app, WindowSpec{"w", WindowStyle::Dialog, {10, 10}, 0});
  // Loading creates the backend window, and EventFor needs that window's id.
  ASSERT_TRUE(window.Load());
  int b_ticks = 0, keys = 0, after_pump = 0;
  a.set_interval(milliseconds(100));
  b.set_interval(milliseconds(100));
  window.on_key_down = [&](const KeyEvent&) {
    ++keys;
    app.Quit(3);
  };
  a.on_timer = [&] {
    backend.Post(EventFor(window, Type::KeyDown));
    backend.Post(EventFor(window, Type::KeyDown));
    app.ProcessPendingEvents();  // the first key quits; the second is never delivered
    // Quit only marks the application as ending; control still returns here from the pump. A
    // handler that processes events must check this before it goes on with its work.
    if (app.quitting()) return;
    ++after_pump;
  };
  b.on_timer = [&] { ++b_ticks; };
  a.set_enabled(true);
  // The second timer is due at the same moment as the first, so its count stays at 0 only if the
  // loop also checks for quitting between two timers of one round.
  b.set_enabled(true);
  EXPECT_EQ(app.Run(), 3);
  EXPECT_EQ(keys, 1);
  EXPECT_EQ(after_pump, 0);
  EXPECT_EQ(b_ticks, 0);
}

TEST_F(EventLoopTest, ClickNeedsPressAndReleaseOfTheSameButtonInTheWindow) {
  Window window(app, WindowSpec{"w", WindowStyle::FullScreen, {}, 0});
  ASSERT_TRUE(window.Load());
  std::vector<MouseButton> clicks;
  int moves = 0;
  window.on_click = [&](const MouseEvent& m) { clicks.push_back(m.button); };
  window.on_mouse_move = [&](const MouseEvent&) { ++moves; };
  // The events wait in the backend's queue until the next pump, which lets the test look at the
  // state between a press and its release.
  const auto mouse = [&](Type type, MouseButton button) {
    BackendEvent e = EventFor(window, type);
    e.mouse.button = button;
    backend.Post(e);
  };
  mouse(Type::MouseMove, MouseButton::None);
  mouse(Type::MouseDown, MouseButton::Left);  // held down: no click yet
  app.ProcessPendingEvents();
  EXPECT_TRUE(clicks.empty());
  mouse(Type::MouseUp, MouseButton::Left);
  mouse(Type::MouseUp, MouseButton::Right);  // released without a press in the window
  mouse(Type::MouseDown, MouseButton::Right);
  mouse(Type::MouseUp, MouseButton::Left);  // another button: no click
  app.ProcessPendingEvents();
  EXPECT_EQ(clicks, (std::vector<MouseButton>{MouseButton::Left}));
  EXPECT_EQ(moves, 1);
}

TEST_F(EventLoopTest, WindowUnloadedOrDestroyedByItsHandlerGetsNoMoreEvents) {
  auto window = std::make_unique<Window>(app, WindowSpec{"w", WindowStyle::Dialog, {10, 10}, 0});
  ASSERT_TRUE(window->Load());
  // The id is kept because the backend's record can still be read by it after the window is
  // destroyed.
  const BackendWindow id = backend.LastCreated();
  int keys = 0, unloads = 0;
  window->on_unload = [&] {
    // Without a guard in Unload, this handler and the call inside it would go on calling each
    // other.
    ++unloads;
    window->Unload();  // a second request from inside the unload handler changes nothing
  };
  window->on_key_down = [&](const KeyEvent&) {
    ++keys;
    window->Unload();
  };
  BackendEvent key{Type::KeyDown, id};
  backend.Post(key);
  // The second key is already queued when the first one unloads the window, so it must be dropped
  // at delivery, not at posting.
  backend.Post(key);
  app.ProcessPendingEvents();
  EXPECT_EQ(keys, 1);
  EXPECT_EQ(unloads, 1);
  EXPECT_TRUE(backend.Record(id)->destroyed);

  // Loading the same object again creates a new backend window with a new id, so the events below
  // must use that one. This time the handler destroys the whole object, and the loop may not touch
  // it after the call.
  ASSERT_TRUE(window->Load());
  const BackendWindow second = backend.LastCreated();
  window->on_key_down = [&](const KeyEvent&) {
    ++keys;
    window.reset();
  };
  backend.Post(BackendEvent{Type::KeyDown, second});
  backend.Post(BackendEvent{Type::KeyDown, second});
  app.ProcessPendingEvents();
  EXPECT_EQ(keys, 2);
  EXPECT_TRUE(backend.Record(second)->destroyed);
}

TEST_F(EventLoopTest, ModalLoopDropsInputForOtherWindowsButKeepsTimers) {
  Window main_window(app, WindowSpec{"main", WindowStyle::FullScreen, {}, 0});
  ASSERT_TRUE(main_window.Load());
  const BackendWindow main_id = backend.LastCreated();
  Window box(app, WindowSpec{"box", WindowStyle::Dialog, {50, 20}, 0});
  ASSERT_TRUE(box.Load());
  const BackendWindow box_id = backend.LastCreated();
  // This counter adds up two things: one paint of the main window at 60, and the timer's ticks at
  // 100, 200, 300 and 400. The key at 450 then unloads the box, which ends the modal loop before
  // the tick at 500.
  int main_keys = 0, ticks = 0;
  main_window.on_key_down = [&](const KeyEvent&) { ++main_keys; };
  main_window.on_paint = [&] { ++ticks; };  // painting still reaches it
  box.on_key_down = [&](const KeyEvent&) { box.Unload(); };
  Timer timer(app);
  timer.set_interval(milliseconds(100));
  timer.on_timer = [&] { ++ticks; };
  timer.set_enabled(true);
  const TimePoint t0 = backend.Now();
  backend.PostAt(t0 + milliseconds(50), BackendEvent{Type::KeyDown, main_id});
  backend.PostAt(t0 + milliseconds(60), BackendEvent{Type::Exposed, main_id});
  backend.PostAt(t0 + milliseconds(450), BackendEvent{Type::KeyDown, box_id});
  app.RunModal(box);
  EXPECT_FALSE(box.loaded());
  EXPECT_EQ(main_keys, 0);
  EXPECT_EQ(ticks, 1 + 4);
  // Closing the box ends only the modal loop; the application itself keeps running.
  EXPECT_FALSE(app.quitting());
}

TEST_F(EventLoopTest, CloseButtonUnloadsUnlessTheWindowHandlesIt) {
  Window plain(app, WindowSpec{"a", WindowStyle::Dialog, {10, 10}, 0});
  Window handled(app, WindowSpec{"b", WindowStyle::Dialog, {10, 10}, 0});
  ASSERT_TRUE(plain.Load());
  const BackendWindow plain_id = backend.LastCreated();
  ASSERT_TRUE(handled.Load());
  const BackendWindow handled_id = backend.LastCreated();
  int requests = 0;
  // Setting this handler replaces the default of unloading. It only counts here, so the window
  // stays loaded: a handler that wants the window closed has to unload it itself.
  handled.on_close_request = [&] { ++requests; };
  backend.Post(BackendEvent{Type::CloseRequested, plain_id});
  backend.Post(BackendEvent{Type::CloseRequested, handled_id});
  app.ProcessPendingEvents();
  EXPECT_FALSE(plain.loaded());
  EXPECT_TRUE(handled.loaded());
  EXPECT_EQ(requests, 1);
}

TEST_F(EventLoopTest, QuitRequestFromTheSystemEndsTheRun) {
  // This event names no window; it is meant for the application. The idle timer's first tick is
  // due at 1000, so ending at 30 shows that the wait is cut short by the event.
  backend.PostAt(backend.Now() + milliseconds(30), BackendEvent{Type::Quit});
  Timer idle(app);
  idle.set_interval(milliseconds(1000));
  idle.set_enabled(true);
  EXPECT_EQ(app.Run(), 0);
  EXPECT_EQ(Elapsed(), 30);
}

TEST_F(EventLoopTest, PresentAcceptsOnlyDisplay32Images) {
  Window window(app, WindowSpec{"w", WindowStyle::Dialog, {4, 2}, 0});
  Result<raster::Bitmap> image = raster::Bitmap::Create(raster::PixelFormat::Display32, 4, 2);
  ASSERT_TRUE(image);
  EXPECT_FALSE(window.Present(*image));  // not loaded
  ASSERT_TRUE(window.Load());
  image->SetPixel(3, 1, raster::Rgb(0x12, 0x34, 0x56));
  ASSERT_TRUE(window.Present(*image));
  const NullBackend::WindowRecord* record = backend.Record(backend.LastCreated());
  ASSERT_EQ(record->last_image.size(), 8u);
  // Pixel (3, 1) of an image 4 wide is at index 1 × 4 + 3 = 7.
  EXPECT_EQ(record->last_image[7], 0x123456u);  // 0x00RRGGBB, top-down
  Result<raster::Bitmap> dib = raster::Bitmap::Create(raster::PixelFormat::Dib24, 4, 2);
  ASSERT_TRUE(dib);
  EXPECT_FALSE(window.Present(*dib));
  EXPECT_EQ(record->presents, 1);
  // A picture box's surface presents the bitmap selected into it.
  Result<raster::MemorySurface> box =
      raster::MemorySurface::Create(raster::PixelFormat::Display32, 3, 1);
  ASSERT_TRUE(box);
  ASSERT_TRUE(window.Present(*box));
  // The image may be smaller than the window: the record takes the size of what was presented, 3
  // by 1, not the window's 4 by 2.
  EXPECT_EQ(record->last_image_size, (Size{3, 1}));
  EXPECT_FALSE(window.Present(raster::Surface{}));
}

TEST_F(EventLoopTest, PresentOfChangedPartsKeepsTheRestAndClipsToTheImage) {
  Window window(app, WindowSpec{"w", WindowStyle::Dialog, {4, 3}, 0});
  ASSERT_TRUE(window.Load());
  Result<raster::MemorySurface> image =
      raster::MemorySurface::Create(raster::PixelFormat::Display32, 4, 3);
  ASSERT_TRUE(image);
  // The first full present gives the window a known content. The second fill then changes every
  // pixel of the image, so any pixel that still shows 0x11 afterwards was left alone by the
  // partial present.
  raster::FillRect(*image, {0, 0, 4, 3}, raster::Rgb(0, 0, 0x11));
  ASSERT_TRUE(window.Present(*image));
  raster::FillRect(*image, {0, 0, 4, 3}, raster::Rgb(0, 0, 0x22));
  // Right and bottom edges are exclusive. Clipped to the 4 by 3 image, the first part becomes the
  // top left pixel and the second the bottom right one; the third has equal left and right edges
  // and is left out.
  const raster::Rect changed[] = {{-5, -5, 1, 1}, {3, 2, 9, 9}, {2, 0, 2, 3}};  // last is empty
  ASSERT_TRUE(window.Present(image->own_bitmap(), changed));
  const NullBackend::WindowRecord* record = backend.Record(backend.LastCreated());
  EXPECT_EQ(record->last_changed, (std::vector<raster::Rect>{{0, 0, 1, 1}, {3, 2, 4, 3}}));
  std::vector<std::uint32_t> expected(12, 0x11);
  // The two changed pixels are at index 0 and at 2 × 4 + 3 = 11.
  expected[0] = expected[11] = 0x22;
  EXPECT_EQ(record->last_image, expected);
  const int presents = record->presents;
  const raster::Rect outside[] = {{10, 10, 20, 20}};
  // Parts wholly outside the image count as success, so a caller need not filter them first.
  ASSERT_TRUE(window.Present(image->own_bitmap(), outside));  // nothing to show: no present
  EXPECT_EQ(record->presents, presents);
}

TEST_F(EventLoopTest, CoverWindowTakesTheSizeOfItsMonitor) {
  backend.set_other_screens({{1024, 0, 2944, 1080}});
  const std::vector<raster::Rect> screens = app.ScreenBounds();
  ASSERT_EQ(screens.size(), 2u);
  EXPECT_EQ(screens[0], (raster::Rect{0, 0, 1024, 768}));  // the primary one first
  WindowSpec spec{"cover", WindowStyle::Cover, {}, 0};
  // The specification's own size is empty, so the client size comes from these bounds: 2944 - 1024
  // = 1920 wide and 1080 high.
  spec.bounds = screens[1];
  Window cover(app, spec);
  ASSERT_TRUE(cover.Load());
  EXPECT_EQ(cover.client_size(), (Size{1920, 1080}));
}

TEST_F(EventLoopTest, NestedApplicationBecomesCurrentAndGivesWay) {
  {
    // Another application nested in this one becomes current, and gives way when it ends.
    NullBackend inner_backend;
    // Construction makes this application the current one, and leaving the block ends it before
    // its backend.
    Application inner(inner_backend);
    EXPECT_EQ(Application::Current(), &inner);
  }
  EXPECT_EQ(Application::Current(), &app);
  // The free function works on whichever application is current, so it relies on the outer one
  // having been restored when the inner one ended.
  ProcessPendingEvents();  // runs this application's round: nothing is pending
  EXPECT_FALSE(app.quitting());
}

}  // namespace
}  // namespace nubika::toolkit
