// Shared by the picture fuzz targets.
#pragma once

#include <cstdint>

#include "platform/picture/decoded_image.h"

namespace nubika::picture::fuzz {

// Pictures above this many pixels are skipped after their header: they are valid (up to 2^27
// pixels), but decoding them takes the fuzzer's time without reaching new code.
inline constexpr std::int64_t kMaxFuzzPixels = std::int64_t{1} << 22;

// Reads every pixel and mask byte, so that the sanitizers see any bad memory the decoder left.
inline std::uint32_t Touch(const DecodedImage& image) {
  std::uint32_t sum = 0;
  for (const raster::Bitmap* b : {&image.colour, &image.mask}) {
    if (b->empty()) continue;
    for (std::int32_t y = 0; y < b->height(); ++y) {
      const std::uint8_t* row = b->Row(y);
      for (std::int32_t i = 0; i < b->stride(); ++i)
        sum += row[i];
    }
  }
  return sum;
}

}  // namespace nubika::picture::fuzz
