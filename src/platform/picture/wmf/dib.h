// The device-independent bitmaps that metafile records carry (bit-block transfers, pattern
// brushes): a header, a colour table and the pixel rows, read into plain 0x00RRGGBB pixels.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/result.h"

namespace nubika::picture::wmf {

// How a record's colour table is to be read: as colours, or as indexes into the logical palette
// (which a played metafile does not keep, so they read as grey levels).
enum class ColourUse : std::uint16_t { Rgb = 0, Palette = 1 };

struct DibImage {
  std::int32_t width = 0;
  std::int32_t height = 0;
  bool bottom_up = true;              // how the rows were stored (source y counts from the bottom)
  std::vector<std::uint32_t> pixels;  // width × height, rows from the top
  std::uint32_t At(std::int32_t x, std::int32_t y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x];
  }
};

// Largest bitmap a record may carry (pixels). Smaller than the bound on whole pictures: a
// record's bitmap is decoded in full before it is scaled, next to the picture itself.
inline constexpr std::size_t kMaxDibPixels = std::size_t{1} << 25;

// Reads a bitmap: info header (core, 40-byte or later versions), colour table and rows, for 1, 4,
// 8, 16, 24 and 32 bits per pixel, uncompressed, run-length encoded (8 and 4 bits) or with bit
// fields. Rows missing at the end of the data fail with Truncated.
// Bitmaps of more than max_pixels are refused (TooLarge) before anything is allocated.
Result<DibImage> ReadDib(std::span<const std::uint8_t> bytes, ColourUse use,
                         std::size_t max_pixels = kMaxDibPixels);

// The number of pixels the bitmap's header declares (0 when it cannot be read), so that a
// caller can account for the work before decoding.
std::size_t DibPixelCount(std::span<const std::uint8_t> bytes);

}  // namespace nubika::picture::wmf
