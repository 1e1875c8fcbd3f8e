// One hole of the saver's grid: its fixed square on the screen and the 170 × 170 window of the
// picture that it shows, which wanders by its steps every frame.
#pragma once

#include <cstdint>

namespace nubika::saver {

inline constexpr int kHoleSize = 170;  // pixels, both ways

struct HoleCell {
  float WindowX = 0;  // left edge of the window in picture pixels; always a whole number
  float WindowY = 0;  // top edge of the window
  float StepX = 0;    // movement per frame: 5, 3, -7 or -4 (only the sign changes later)
  float StepY = 0;
  std::int16_t HoleLeft = 0;  // the hole's square on the screen; fixed
  std::int16_t HoleTop = 0;
};

}  // namespace nubika::saver
