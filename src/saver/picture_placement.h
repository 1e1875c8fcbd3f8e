// Where a picture of W × H lands on the screen-sized picture surface: centred at its own size,
// or fitted so that a landscape picture fills the width and any other fills the height.
#pragma once

#include <cstdint>

namespace nubika::saver {

struct Placement {
  std::int32_t x = 0;  // may be negative: the picture is then cut equally on both sides
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  friend constexpr bool operator==(const Placement&, const Placement&) = default;
};

// `sizeMode` 0 keeps the picture's own size; anything else fits it. Every division is a
// whole-number division truncated towards zero; the products are taken in 64 bits, so no
// picture size the loader accepts can overflow them.
constexpr Placement PlacePicture(int sizeMode, std::int32_t w, std::int32_t h, std::int32_t screenW,
                                 std::int32_t screenH) {
  if (sizeMode == 0) return {(screenW - w) / 2, (screenH - h) / 2, w, h};
  std::int64_t nw = 0, nh = 0;
  if (w > h) {
    nw = screenW;
    nh = static_cast<std::int64_t>(h) * screenW / w;
  } else {
    nh = screenH;
    nw = h == 0 ? 0 : static_cast<std::int64_t>(w) * screenH / h;
  }
  return {static_cast<std::int32_t>((screenW - nw) / 2),
          static_cast<std::int32_t>((screenH - nh) / 2), static_cast<std::int32_t>(nw),
          static_cast<std::int32_t>(nh)};
}

}  // namespace nubika::saver
