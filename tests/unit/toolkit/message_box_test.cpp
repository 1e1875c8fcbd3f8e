// The message box on the null backend: what it shows and every way to dismiss it.
#include <gtest/gtest.h>

#include "platform/toolkit/message_box.h"
#include "platform/toolkit/null_backend.h"

namespace nubika::toolkit {
namespace {

using std::chrono::milliseconds;
using Type = BackendEvent::Type;

constexpr const char* kText = "設定画面で画像を指定して下さい！！";

struct Dismissal {
  const char* name;
  std::vector<BackendEvent> events;  // window 0 stands for the message box; mouse at (x, y)
  bool closes;
};

BackendEvent KeyPress(Key key) {
  BackendEvent e{Type::KeyDown};
  e.key.key = key;
  return e;
}

// Mouse events at a point given relative to the OK button's centre.
BackendEvent Mouse(Type type, std::int32_t dx, std::int32_t dy) {
  BackendEvent e{type};
  e.mouse = {dx, dy, MouseButton::Left};
  return e;
}

class MessageBoxTest : public ::testing::TestWithParam<Dismissal> {};

TEST_P(MessageBoxTest, ShowsTheTextAndReturnsOnceDismissed) {
  NullBackend backend;
  Application app(backend);
  const Dismissal& d = GetParam();
  // The box is the first window; its size is known only once it exists, so events are posted
  // by a timer that fires inside the modal loop, in window coordinates.
  Timer script(app);
  script.set_interval(milliseconds(100));
  int rounds = 0;
  script.on_timer = [&] {
    const BackendWindow box = 1;
    const NullBackend::WindowRecord* record = backend.Record(box);
    ASSERT_NE(record, nullptr);
    ++rounds;
    if (rounds > 1) {
      app.Quit(9);  // the box stayed open after the events: end the test's run
      return;
    }
    const Size size = record->spec.size;
    for (BackendEvent e : d.events) {
      e.window = box;
      // OK button: centred, its centre 30 pixels above the bottom edge.
      e.mouse.x += size.width / 2;
      e.mouse.y += size.height - 30;
      backend.Post(e);
    }
  };
  script.set_enabled(true);
  ASSERT_TRUE(ShowMessageBox(app, kText, "ヌビカ"));

  const NullBackend::WindowRecord* record = backend.Record(1);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->spec.title, "ヌビカ");
  EXPECT_EQ(record->spec.style, WindowStyle::Dialog);
  EXPECT_GE(record->spec.size.width, 280);
  EXPECT_TRUE(record->destroyed);
  ASSERT_GE(record->presents, 1);
  // The text was drawn: dark pixels on the light background, in the upper half of the box.
  int dark = 0;
  const Size size = record->last_image_size;
  for (std::int32_t y = 0; y < size.height / 2; ++y) {
    for (std::int32_t x = 0; x < size.width; ++x) {
      if ((record->last_image[static_cast<std::size_t>(y) * size.width + x] & 0xFF) < 0x60) ++dark;
    }
  }
  EXPECT_GT(dark, 200) << "no text in the box";
  EXPECT_EQ(app.quitting(), !d.closes) << d.name;
}

INSTANTIATE_TEST_SUITE_P(
    Dismissals, MessageBoxTest,
    ::testing::Values(
        Dismissal{"Return", {KeyPress(Key::Return)}, true},
        Dismissal{"Escape", {KeyPress(Key::Escape)}, true},
        Dismissal{"Space", {KeyPress(Key::Space)}, true},
        Dismissal{"CloseButton", {BackendEvent{Type::CloseRequested}}, true},
        Dismissal{"ClickOnOk", {Mouse(Type::MouseDown, 0, 0), Mouse(Type::MouseUp, 0, 0)}, true},
        Dismissal{"OtherKey", {KeyPress(Key::Character)}, false},
        Dismissal{
            "ClickBesideOk", {Mouse(Type::MouseDown, 0, -40), Mouse(Type::MouseUp, 0, -40)}, false},
        Dismissal{"PressOnOkReleaseOutside",
                  {Mouse(Type::MouseDown, 0, 0), Mouse(Type::MouseUp, 100, -40)},
                  false}),
    [](const ::testing::TestParamInfo<Dismissal>& info) { return info.param.name; });

}  // namespace
}  // namespace nubika::toolkit
