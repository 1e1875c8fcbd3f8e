/*
 * Draws a dialog into a memory surface and runs it as a modal window until it is dismissed. The
 * text is measured first, because its width decides the size of the window and the surface and the
 * place of the button. From then on the handlers redraw that one surface and present it again.
 * They capture the locals by reference, so the font, the image and the pressed flag are declared
 * before the window and outlive it.
 */
#include "platform/toolkit/message_box.h"

#include <algorithm>
#include <optional>
#include <string>

#include "platform/raster/fill.h"
#include "platform/raster/surface.h"
#include "platform/text/font.h"

namespace nubika::toolkit {

namespace {

using raster::Rect;
using raster::Rgb;

constexpr int kFontPixels = 16;
constexpr int kMargin = 24;
constexpr int kMinWidth = 280;
constexpr int kButtonWidth = 88;
constexpr int kButtonHeight = 28;
constexpr int kButtonGap = 20;  // between the text and the button

constexpr raster::Colour kBackground = Rgb(0xF0, 0xF0, 0xF0);
constexpr raster::Colour kText = Rgb(0x10, 0x10, 0x10);
constexpr raster::Colour kButtonFace = Rgb(0xE1, 0xE1, 0xE1);
constexpr raster::Colour kButtonPressed = Rgb(0xCC, 0xE4, 0xF7);
constexpr raster::Colour kButtonBorder = Rgb(0x00, 0x78, 0xD7);

// Right and bottom edges are exclusive: for a button spanning 96 to 184, x = 183 hits and x = 184
// misses.
bool Inside(const Rect& r, std::int32_t x, std::int32_t y) {
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// The strips lie inside the rectangle, so the border has to be drawn after the face or the fill
// would cover it.
void Frame(raster::Surface& s, const Rect& r, raster::Colour colour, int thickness) {
  raster::FillRect(s, {r.left, r.top, r.right, r.top + thickness}, colour);
  raster::FillRect(s, {r.left, r.bottom - thickness, r.right, r.bottom}, colour);
  raster::FillRect(s, {r.left, r.top, r.left + thickness, r.bottom}, colour);
  raster::FillRect(s, {r.right - thickness, r.top, r.right, r.bottom}, colour);
}

}  // namespace

Status ShowMessageBox(Application& app, std::string_view text, std::string_view caption) {
  text::FontRequest request;
  request.family = "IPAPGothic";
  request.height = -kFontPixels;
  request.charset = 128;  // Japanese
  request.generic = text::GenericFamily::Sans;
  std::optional<text::Font> font;
  if (Result<text::Font> opened = text::Font::Open(request))
    font.emplace(std::move(opened).value());
  // Without a font the box still appears and can be dismissed; it is the user's only way out.
  const int line = font ? font->metrics().ascent + font->metrics().descent : kFontPixels + 4;
  // Without a font the width counts as 0 and the minimum applies; a 300 pixel text gives 300 + 2 *
  // 24 = 348.
  const int text_width = font ? font->Measure(text).width : 0;
  const int width = std::max(kMinWidth, text_width + 2 * kMargin);
  // With the fallback line of 20 this is 108, so the button runs from 64 to 92: 20 pixels below
  // the text and 16 above the lower edge.
  const int height = kMargin + line + kButtonGap + kButtonHeight + kMargin - 8;
  const Rect button{(width - kButtonWidth) / 2, height - kMargin + 8 - kButtonHeight,
                    (width + kButtonWidth) / 2, height - kMargin + 8};

  Result<raster::MemorySurface> created =
      raster::MemorySurface::Create(raster::PixelFormat::Display32, width, height);
  if (!created) return created.error();
  raster::MemorySurface image = std::move(created).value();

  bool pressed = false;
  const auto paint = [&] {
    raster::FillRect(image, {0, 0, width, height}, kBackground);
    if (font) font->Draw(image, (width - text_width) / 2, kMargin, text, kText);
    raster::FillRect(image, button, pressed ? kButtonPressed : kButtonFace);
    Frame(image, button, kButtonBorder, 2);
    if (font) {
      const int ok_width = font->Measure("OK").width;
      font->Draw(image, button.left + (kButtonWidth - ok_width) / 2,
                 button.top + (kButtonHeight - line) / 2, "OK", kText);
    }
  };

  Window box(app, WindowSpec{std::string(caption), WindowStyle::Dialog, {width, height}, 0});
  const auto present = [&] { (void)box.Present(image.own_bitmap()); };
  box.on_load = [&] {
    paint();
    box.Show();
    present();
  };
  box.on_paint = present;
  box.on_key_down = [&](const KeyEvent& key) {
    if (key.key == Key::Return || key.key == Key::Escape || key.key == Key::Space) box.Unload();
  };
  box.on_mouse_down = [&](const MouseEvent& m) {
    if (m.button != MouseButton::Left || !Inside(button, m.x, m.y)) return;
    pressed = true;
    paint();
    present();
  };
  // A click needs both halves over the button: releasing elsewhere redraws it unpressed and leaves
  // the box open.
  box.on_mouse_up = [&](const MouseEvent& m) {
    if (!pressed) return;
    pressed = false;
    if (m.button == MouseButton::Left && Inside(button, m.x, m.y)) {
      box.Unload();
      return;
    }
    paint();
    present();
  };

  if (Status loaded = box.Load(); !loaded) return loaded;
  app.RunModal(box);
  // The key and mouse handlers may have unloaded the box already, so this can be a repeated call.
  box.Unload();
  return {};
}

}  // namespace nubika::toolkit
