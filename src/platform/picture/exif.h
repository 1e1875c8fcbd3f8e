// The orientation tag of an Exif block (JPEG APP1), which says how the stored pixels must be
// turned to appear upright.
#pragma once

#include <cstdint>
#include <span>

namespace nubika::picture {

// Values 1..8 of the Exif/TIFF Orientation tag: how row 0 and column 0 of the stored image lie.
enum class Orientation : std::uint8_t {
  Normal = 1,
  MirrorHorizontal = 2,
  Rotate180 = 3,
  MirrorVertical = 4,
  Transpose = 5,  // mirrored along the top-left to bottom-right diagonal
  Rotate90 = 6,   // needs a quarter turn clockwise to be upright
  Transverse = 7,
  Rotate270 = 8,  // needs a quarter turn anticlockwise
};

// True for the orientations whose upright picture swaps width and height.
constexpr bool SwapsAxes(Orientation o) {
  return static_cast<int>(o) >= 5;
}

// The orientation in the payload of an APP1 segment (starting with "Exif\0\0"). Anything missing,
// damaged or out of range reads as Normal; the reads are bounds-checked.
Orientation ExifOrientation(std::span<const std::uint8_t> app1);

}  // namespace nubika::picture
