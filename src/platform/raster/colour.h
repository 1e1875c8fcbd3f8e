// Colours and pixel values.
//
// A `Colour` is the program-wide colour number 0x00BBGGRR (red in the low byte), as the settings
// file stores it and every caller passes it. Pixels inside bitmaps and colour-table entries use the
// device-independent order instead: blue, green, red bytes in memory, which read as the 32-bit
// value 0x00RRGGBB (a `PixelValue`). Raster operations are bitwise, so they act the same in either
// order; only the conversions below move bytes.
#pragma once

#include <cstdint>

namespace nubika::raster {

using Colour = std::uint32_t;      // 0x00BBGGRR
using PixelValue = std::uint32_t;  // 0x00RRGGBB, the low 24 bits of a 32-bit pixel

inline constexpr Colour kColourMask = 0x00FFFFFF;

constexpr Colour Rgb(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  return static_cast<Colour>(red) | (static_cast<Colour>(green) << 8) |
         (static_cast<Colour>(blue) << 16);
}
constexpr std::uint8_t RedOf(Colour c) {
  return static_cast<std::uint8_t>(c);
}
constexpr std::uint8_t GreenOf(Colour c) {
  return static_cast<std::uint8_t>(c >> 8);
}
constexpr std::uint8_t BlueOf(Colour c) {
  return static_cast<std::uint8_t>(c >> 16);
}

// Swaps red and blue: Colour <-> PixelValue (the conversion is its own inverse).
constexpr std::uint32_t SwapRedBlue(std::uint32_t v) {
  return ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF);
}
constexpr PixelValue ToPixel(Colour c) {
  return SwapRedBlue(c & kColourMask);
}
constexpr Colour ToColour(PixelValue p) {
  return SwapRedBlue(p & kColourMask);
}

// One colour-table entry as a device-independent bitmap stores it: blue, green, red, reserved.
struct RgbQuad {
  std::uint8_t blue = 0;
  std::uint8_t green = 0;
  std::uint8_t red = 0;
  std::uint8_t reserved = 0;

  friend constexpr bool operator==(const RgbQuad&, const RgbQuad&) = default;
};
static_assert(sizeof(RgbQuad) == 4, "RgbQuad mirrors a 4-byte table entry");

constexpr RgbQuad QuadFromColour(Colour c) {
  return {BlueOf(c), GreenOf(c), RedOf(c), 0};
}
constexpr Colour ColourFromQuad(RgbQuad q) {
  return Rgb(q.red, q.green, q.blue);
}
constexpr PixelValue PixelFromQuad(RgbQuad q) {
  return (static_cast<PixelValue>(q.red) << 16) | (static_cast<PixelValue>(q.green) << 8) | q.blue;
}

}  // namespace nubika::raster
