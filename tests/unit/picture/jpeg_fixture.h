// JPEG fixtures made in the test with libjpeg's compressor.
#pragma once

#include <cstdint>
#include <vector>

namespace nubika::picture::testing {

// A baseline JPEG of width × height whose four quadrants are red (top left), green (top right),
// blue (bottom left) and white (bottom right), at quality 95. With orientation 1..8, an Exif APP1
// segment with that orientation follows the start of image (big-endian when `motorola`).
std::vector<std::uint8_t> QuadrantJpeg(int width, int height, int orientation = 0,
                                       bool motorola = false, bool progressive = false);

}  // namespace nubika::picture::testing
