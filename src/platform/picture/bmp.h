// Windows and OS/2 bitmap files (BMP).
//
// Every header version is read: the OS/2 core header (12 bytes), OS/2 2.x headers (16 to 64
// bytes), BITMAPINFOHEADER (40) and its extensions with colour masks (52, 56), V4 (108) and V5
// (124). Pixels of 1, 2, 4 and 8 bits become an 8-bit picture with the file's colour table;
// 16, 24 and 32 bits become a Display32 picture (an alpha channel is ignored, as the screen has no
// use for it). BI_RLE4 and BI_RLE8 runs are expanded, and the pixels they skip (deltas, early
// ends of lines or of the bitmap) are transparent. An embedded JPEG is decoded as one.
//
// Refused with a reason: sizes beyond the limits or the file, headers that contradict
// themselves (planes other than 1, a negative width, an unknown bit count or header size, empty
// colour masks, implausible densities, top-down RLE), colour indexes beyond the colour table,
// runs that leave the bitmap, and uncompressed pixel data cut short.
#pragma once

#include <cstdint>
#include <span>

#include "platform/picture/decoded_image.h"
#include "platform/result.h"

namespace nubika::picture {

// True when the bytes start with the "BM" file signature and are long enough for a file header.
bool LooksLikeBmp(std::span<const std::uint8_t> bytes);

enum class BmpCompression : std::uint8_t { Rgb, Rle8, Rle4, Bitfields, Jpeg };

struct BmpHeader {
  std::int32_t width = 0;
  std::int32_t height = 0;  // always positive; top_down tells the row order
  bool top_down = false;
  int bits_per_pixel = 0;
  BmpCompression compression = BmpCompression::Rgb;
  std::uint32_t header_size = 0;
  std::uint32_t pixel_offset = 0;         // where the pixel data starts, from the start of the file
  std::uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha (bit fields)
  int table_entries = 0;                  // colour table entries present in the file
  std::uint32_t table_offset = 0;
  int table_entry_size = 4;  // 3 for the OS/2 core header
};

// Reads the file and info headers, works out the colour table and the masks, and checks the size
// limits and the declared sizes against the file, all before any pixel is touched.
Result<BmpHeader> ReadBmpHeader(std::span<const std::uint8_t> bytes);

Result<DecodedImage> DecodeBmp(std::span<const std::uint8_t> bytes);

}  // namespace nubika::picture
