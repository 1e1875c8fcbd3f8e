// The saver window on the null backend: what the screen shows before and after the first
// picture, the picture changes and their order, placement at own size and fitted, a picture
// that fails to load, the music calls and the end of a run on input.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "canvas.h"
#include "platform/media/media_port.h"
#include "platform/os/cursor.h"
#include "platform/toolkit/event_loop.h"
#include "platform/toolkit/null_backend.h"
#include "saver/picture_placement.h"
#include "saver/saver_window.h"
#include "startup/image_list.h"
#include "startup/settings.h"
#include "writers.h"

namespace nubika::saver {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using toolkit::BackendEvent;

TEST(PlacePicture, OwnSizeAndFit) {
  struct Case {
    int sizeMode, w, h;
    Placement expected;
  };
  const Case cases[] = {
      {1, 800, 600, {0, 0, 1024, 768}},
      {1, 1000, 900, {0, -76, 1024, 921}},  // landscape: as wide as the screen, cut top and bottom
      {1, 600, 800, {224, 0, 576, 768}},
      {1, 500, 500, {128, 0, 768, 768}},  // square: as tall as the screen
      {1, 40, 30, {0, 0, 1024, 768}},     // small pictures are enlarged
      {1, 3000, 1, {0, 384, 1024, 0}},
      {0, 2000, 1000, {-488, -116, 2000, 1000}},
      {0, 57, 57, {483, 355, 57, 57}},
      {0, 1023, 767, {0, 0, 1023, 767}},          // truncated halves
      {2, 100000, 99999, {0, -127, 1024, 1023}},  // products beyond 32 bits
  };
  for (const Case& c : cases)
    EXPECT_EQ(PlacePicture(c.sizeMode, c.w, c.h, 1024, 768), c.expected)
        << c.sizeMode << " " << c.w << "x" << c.h;
}

// Records every command; every answer is empty and every command succeeds.
class RecordingMedia final : public media::MediaPort {
 public:
  std::uint32_t SendString(std::string_view command, std::span<char> answer) override {
    commands.emplace_back(command);
    if (!answer.empty()) answer[0] = '\0';
    return 0;
  }
  bool GetErrorString(std::uint32_t, std::span<char> text) override {
    if (!text.empty()) text[0] = '\0';
    return false;
  }
  bool PlaySound(const char* name, std::uint32_t) override {
    sounds.emplace_back(name ? name : "(stop)");
    return true;
  }
  std::uint32_t WaveOutDeviceCount() override { return 1; }
  std::vector<std::string> commands;
  std::vector<std::string> sounds;
};

class FixedRandom final : public RandomSource {
 public:
  float Next() override { return 0.5f; }
};

constexpr raster::Colour kBack = 0x00402010;      // 0x00BBGGRR
constexpr std::uint32_t kBackShown = 0x00102040;  // as the backend shows it, 0x00RRGGBB

// Writes a 24-bit BMP painted by `paint(x, y)`.
void WritePicture(const fs::path& path, int w, int h,
                  const std::function<assets::Rgb(int, int)>& paint) {
  assets::Canvas canvas(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      canvas.at(x, y) = paint(x, y);
  const assets::Bytes bytes = assets::WriteBmp24(canvas);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

class SaverWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::path(testing::TempDir()) / ("nubika-saver-" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    startup::SaverSettings& s = startup::Settings();
    s = startup::SaverSettings{};
    s.ChangeMode = 0;
    s.SizeMode = 0;
    s.Interval = 0;
    s.BackColour = static_cast<std::int32_t>(kBack);
    s.KindFlags = {1, 1, 1, 1};
    s.HolesAcross = 5;
    s.HolesDown = 3;
    backend_.set_screen_size({1024, 768});
  }
  void TearDown() override {
    startup::ClearImageList();
    fs::remove_all(folder_);
  }

  // Screen-sized solid pictures "a.bmp", "b.bmp", ... in the given colours.
  void SolidPictures(std::initializer_list<assets::Rgb> colours) {
    char name = 'a';
    for (const assets::Rgb& c : colours) {
      WritePicture(folder_ / (std::string(1, name++) + ".bmp"), 1024, 768,
                   [c](int, int) { return c; });
    }
  }
  void BuildList() {
    startup::BuildImageList(folder_.string() + "/");
    startup::BuildShowOrder();
  }

  // Advances the virtual clock and runs what became due.
  void Wait(toolkit::Duration d) {
    const toolkit::Duration step = backend_.FramePeriod();
    for (toolkit::Duration done{}; done < d; done += step) {
      backend_.Advance(std::min(step, d - done));
      app_.ProcessPendingEvents();
    }
  }
  const toolkit::NullBackend::WindowRecord& Shown() {
    return *backend_.Record(backend_.LastCreated());
  }
  std::uint32_t ShownAt(int x, int y) { return Shown().last_image.at(std::size_t(y) * 1024 + x); }
  static std::uint32_t Shown(assets::Rgb c) {
    return (std::uint32_t(c.r) << 16) | (std::uint32_t(c.g) << 8) | c.b;
  }

  fs::path folder_;
  toolkit::NullBackend backend_;
  toolkit::Application app_{backend_};
  RecordingMedia media_;
  FixedRandom random_;
};

TEST_F(SaverWindow, BackgroundFirstThenThePictureThroughEveryHole) {
  const assets::Rgb red{200, 30, 40};
  SolidPictures({red});
  BuildList();
  Pellisand_S saver(app_, media_, false, &random_);
  ASSERT_TRUE(saver.Load());
  EXPECT_EQ(Shown().spec.title, "Pellisand_Main");
  EXPECT_EQ(Shown().spec.style, toolkit::WindowStyle::FullScreen);
  EXPECT_TRUE(Shown().visible);
  ASSERT_EQ(Shown().presents, 1);
  EXPECT_EQ(ShownAt(512, 384), kBackShown);
  EXPECT_FALSE(saver.FrameTimerEnabled());
  EXPECT_EQ(saver.Pic_Orgn().width(), 57);

  Wait(900ms);
  EXPECT_EQ(saver.ShowPosition(), 0);  // nothing before the first second
  EXPECT_EQ(ShownAt(87 + 85, 129 + 85), kBackShown);
  Wait(150ms);
  EXPECT_TRUE(saver.FrameTimerEnabled());
  Wait(50ms);
  ASSERT_GE(Shown().presents, 2);
  // The holes of the default grid, (87, 129) to (767, 469): the disc shows the picture, the
  // square's corners and everything outside the grid the background.
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 5; ++col) {
      const int left = 87 + 170 * col, top = 129 + 170 * row;
      EXPECT_EQ(ShownAt(left + 85, top + 85), Shown(red)) << col << "," << row;
      EXPECT_EQ(ShownAt(left + 85, top + 3), Shown(red));
      EXPECT_EQ(ShownAt(left + 1, top + 1), kBackShown);
      EXPECT_EQ(ShownAt(left + 168, top + 168), kBackShown);
    }
  }
  EXPECT_EQ(ShownAt(86, 300), kBackShown);
  EXPECT_EQ(ShownAt(937, 300), kBackShown);
  EXPECT_EQ(ShownAt(500, 128), kBackShown);
  // After the first whole image, only the fifteen squares go out.
  EXPECT_EQ(Shown().last_changed.size(), 15u);
  EXPECT_EQ(Shown().last_changed[14], (raster::Rect{767, 469, 937, 639}));

  // The windows move by their steps every frame.
  const float x = saver.HoleCells()[0].WindowX;
  Wait(backend_.FramePeriod());
  EXPECT_EQ(saver.HoleCells()[0].WindowX - x, -7.0f);  // r = 0.5 draws the step -7
}

TEST_F(SaverWindow, IntervalZeroChangesEverySecondInOrderAndAFailedLoadKeepsThePicture) {
  const assets::Rgb colours[] = {{250, 0, 0}, {0, 250, 0}, {0, 0, 250}};
  SolidPictures({colours[0], colours[1], colours[2]});
  BuildList();
  fs::remove(folder_ / "b.bmp");  // gone since the scan
  Pellisand_S saver(app_, media_, false, &random_);
  ASSERT_TRUE(saver.Load());
  // Shown picture per second: a, (b missing: a again), c, then the next cycle.
  const int expected[] = {0, 0, 2, 0, 0, 2};
  const int positions[] = {1, 2, 0, 1, 2, 0};
  for (int second = 0; second < 6; ++second) {
    Wait(1000ms);
    EXPECT_EQ(saver.ShowPosition(), positions[second]) << second;
    EXPECT_EQ(saver.Pic_Base().own_bitmap().GetPixel(512, 384),
              raster::Rgb(colours[expected[second]].r, colours[expected[second]].g,
                          colours[expected[second]].b))
        << "second " << second + 1;
  }
}

TEST_F(SaverWindow, BeforeAnyPictureLoadsTheGreyHolderIsPlaced) {
  std::ofstream(folder_ / "broken.bmp") << "BM not really";
  BuildList();
  Pellisand_S saver(app_, media_, false, &random_);
  ASSERT_TRUE(saver.Load());
  Wait(1100ms);
  const raster::Bitmap& base = saver.Pic_Base().own_bitmap();
  EXPECT_EQ(base.GetPixel(483, 355), kPictureBackground);  // 57 x 57, centred
  EXPECT_EQ(base.GetPixel(539, 411), kPictureBackground);
  EXPECT_EQ(base.GetPixel(482, 355), kBack);
  EXPECT_EQ(base.GetPixel(540, 411), kBack);
}

TEST_F(SaverWindow, FittedAndOwnSizePlacement) {
  // Left half red, right half blue, so the picture's edges can be found on Pic_Base.
  WritePicture(folder_ / "portrait.bmp", 600, 800, [](int x, int) {
    return x < 300 ? assets::Rgb{255, 0, 0} : assets::Rgb{0, 0, 255};
  });
  BuildList();
  for (int sizeMode : {1, 0}) {
    startup::Settings().SizeMode = static_cast<std::int16_t>(sizeMode);
    toolkit::NullBackend backend;
    toolkit::Application app(backend);
    Pellisand_S saver(app, media_, false, &random_);
    ASSERT_TRUE(saver.Load());
    backend.Advance(1000ms);
    app.ProcessPendingEvents();
    const raster::Bitmap& base = saver.Pic_Base().own_bitmap();
    if (sizeMode == 1) {  // NW 576, NH 768 at (224, 0)
      EXPECT_EQ(base.GetPixel(223, 384), kBack);
      EXPECT_EQ(base.GetPixel(224, 384), raster::Rgb(255, 0, 0));
      EXPECT_EQ(base.GetPixel(799, 0), raster::Rgb(0, 0, 255));
      EXPECT_EQ(base.GetPixel(800, 384), kBack);
      EXPECT_EQ(base.GetPixel(511, 767), raster::Rgb(255, 0, 0));
      EXPECT_EQ(base.GetPixel(512, 767), raster::Rgb(0, 0, 255));
    } else {  // at (212, -16): cut at top and bottom
      EXPECT_EQ(base.GetPixel(211, 384), kBack);
      EXPECT_EQ(base.GetPixel(212, 0), raster::Rgb(255, 0, 0));
      EXPECT_EQ(base.GetPixel(511, 767), raster::Rgb(255, 0, 0));
      EXPECT_EQ(base.GetPixel(512, 767), raster::Rgb(0, 0, 255));
      EXPECT_EQ(base.GetPixel(811, 384), raster::Rgb(0, 0, 255));
      EXPECT_EQ(base.GetPixel(812, 384), kBack);
    }
  }
}

TEST_F(SaverWindow, NoHolesShowOnlyTheBackground) {
  SolidPictures({{255, 255, 255}});
  BuildList();
  startup::Settings().HolesAcross = 0;
  Pellisand_S saver(app_, media_, false, &random_);
  ASSERT_TRUE(saver.Load());
  Wait(1500ms);
  EXPECT_TRUE(saver.HoleCells().empty());
  for (std::uint32_t pixel : Shown().last_image)
    ASSERT_EQ(pixel, kBackShown);
}

BackendEvent Input(BackendEvent::Type type, toolkit::BackendWindow window) {
  BackendEvent e;
  e.type = type;
  e.window = window;
  e.mouse = {500, 400, toolkit::MouseButton::Left};
  e.key.key = toolkit::Key::Shift;
  e.wheel = 1;
  return e;
}

TEST_F(SaverWindow, EndsOnAKeyOrAClickButNotOnMovementWheelOrAHeldButton) {
  SolidPictures({{255, 255, 255}});
  BuildList();
  for (const bool click : {false, true}) {
    toolkit::NullBackend backend;
    toolkit::Application app(backend);
    const int cursorBefore = os::CursorCount();
    os::ShowCursor(false);  // as start-up does for "/s"
    Pellisand_S saver(app, media_, true, &random_);
    ASSERT_TRUE(saver.Load());
    const toolkit::BackendWindow id = backend.LastCreated();
    for (BackendEvent::Type type :
         {BackendEvent::Type::MouseMove, BackendEvent::Type::Wheel, BackendEvent::Type::MouseDown})
      backend.Post(Input(type, id));
    backend.Advance(1500ms);
    app.ProcessPendingEvents();
    ASSERT_FALSE(saver.ended());
    EXPECT_FALSE(app.quitting());
    EXPECT_TRUE(saver.FrameTimerEnabled());  // the first picture is in place
    backend.Post(Input(click ? BackendEvent::Type::MouseUp : BackendEvent::Type::KeyDown, id));
    EXPECT_EQ(app.Run(), 0);
    EXPECT_TRUE(saver.ended());
    EXPECT_TRUE(backend.Record(id)->destroyed);
    EXPECT_EQ(os::CursorCount(), cursorBefore);  // shown again
  }
}

// Timer4 lets pending events run before it loads the picture: a key waiting there ends the
// saver, and the picture is never loaded.
TEST_F(SaverWindow, AKeyDuringThePictureChangeEndsTheSaverBeforeTheLoad) {
  SolidPictures({{255, 255, 255}});
  BuildList();
  // Made before the saver's timers and due at the same moment as Timer4's first tick, so it
  // fires just before it and leaves the key pending for the tick's own event processing.
  toolkit::Timer typist(app_);
  typist.set_interval(1000ms);
  Pellisand_S saver(app_, media_, false, &random_);
  typist.on_timer = [&] {
    backend_.Post(Input(BackendEvent::Type::KeyDown, backend_.LastCreated()));
    typist.set_enabled(false);
  };
  ASSERT_TRUE(saver.Load());
  typist.set_enabled(true);
  EXPECT_EQ(app_.Run(), 0);
  EXPECT_TRUE(saver.ended());
  EXPECT_EQ(saver.ShowPosition(), 0);
  EXPECT_EQ(saver.Pic_Base().own_bitmap().GetPixel(512, 384), kBack);
  EXPECT_FALSE(saver.FrameTimerEnabled());
}

TEST_F(SaverWindow, OtherMonitorsAreCoveredBlackAndEndTheRunOnInput) {
  SolidPictures({{255, 255, 255}});
  BuildList();
  const raster::Rect second{1024, 0, 1024 + 800, 600};
  backend_.set_other_screens({second});
  Pellisand_S saver(app_, media_, false, &random_);
  ASSERT_TRUE(saver.Load());
  const toolkit::BackendWindow main = backend_.LastCreated();
  saver.CoverOtherScreens();
  const toolkit::BackendWindow cover = backend_.LastCreated();
  ASSERT_NE(cover, main);
  const toolkit::NullBackend::WindowRecord& shown = *backend_.Record(cover);
  EXPECT_EQ(shown.spec.style, toolkit::WindowStyle::Cover);
  EXPECT_EQ(shown.spec.bounds, second);
  EXPECT_TRUE(shown.visible);
  EXPECT_EQ(shown.last_image_size.width, 800);
  EXPECT_EQ(shown.last_image_size.height, 600);
  for (std::uint32_t pixel : shown.last_image)
    ASSERT_EQ(pixel, 0u);
  // The grid stays on the primary screen, whose size the saver's surfaces take.
  EXPECT_EQ(saver.Pic_Base().own_bitmap().width(), 1024);

  backend_.Post(Input(BackendEvent::Type::KeyDown, cover));
  EXPECT_EQ(app_.Run(), 0);
  EXPECT_TRUE(saver.ended());
  EXPECT_TRUE(backend_.Record(main)->destroyed);
  EXPECT_TRUE(backend_.Record(cover)->destroyed);
}

TEST_F(SaverWindow, AnEmptyCommandLineLeavesTheCursorAlone) {
  SolidPictures({{255, 255, 255}});
  BuildList();
  const int before = os::CursorCount();
  Pellisand_S saver(app_, media_, false, &random_);
  ASSERT_TRUE(saver.Load());
  backend_.Post(Input(BackendEvent::Type::KeyDown, backend_.LastCreated()));
  EXPECT_EQ(app_.Run(), 0);
  EXPECT_EQ(os::CursorCount(), before);
}

TEST_F(SaverWindow, AnMp3PlaysFromTheStartAndIsClosedAtTheEnd) {
  SolidPictures({{255, 255, 255}});
  BuildList();
  startup::Settings().MusicSource = 2;
  startup::Settings().MusicFile = (folder_ / "tune.Mp3").string();
  Pellisand_S saver(app_, media_, false, &random_);
  ASSERT_TRUE(saver.Load());
  ASSERT_FALSE(media_.commands.empty());
  EXPECT_EQ(media_.commands.front().rfind("open ", 0), 0u) << media_.commands.front();
  EXPECT_NE(media_.commands.front().find("Alias MP3Play"), std::string::npos);
  EXPECT_EQ(media_.commands.at(1), "play MP3Play");
  Wait(2100ms);  // Timer1 asks after the file every second
  const std::size_t beforeEnd = media_.commands.size();
  EXPECT_GE(beforeEnd, 3u);
  backend_.Post(Input(BackendEvent::Type::KeyDown, backend_.LastCreated()));
  EXPECT_EQ(app_.Run(), 0);
  ASSERT_GE(media_.commands.size(), beforeEnd + 2);
  EXPECT_EQ(media_.commands[media_.commands.size() - 2], "stop MP3Play");
  EXPECT_EQ(media_.commands.back(), "close MP3Play");
}

}  // namespace
}  // namespace nubika::saver
