// Bit-block and stretch transfers between surfaces.
//
// Each destination pixel D becomes f(S, D) for its source pixel S, with f one of the raster
// operations below acting bitwise on the 24-bit colour value. Sources of any format are read as
// colours (an indexed pixel takes the colour of its entry in the source's current table); an
// indexed destination stores the table entry nearest to the result, so a copy between bitmaps
// whose tables are equal keeps every index exactly, and a copy into a 1-bit bitmap whose table is
// black and white turns black into 0 and white into 1.
//
// Clipping: only pixels inside both surfaces are transferred. A destination pixel whose source
// lies outside the source surface keeps its value; so does everything outside the destination
// rectangle. Source and destination may be the same surface, overlapping or not.
//
// Negative extents (StretchBlt only): a rectangle of width -w at x covers columns x, x - 1, ...,
// x - w + 1 in that order, and likewise for heights. When the two rectangles run in opposite
// directions along an axis the copy is mirrored along it.
//
// The functions return false when they draw nothing because of their arguments (no bitmap
// selected, a zero or negative size where none is meaningful, an unknown operation); a transfer
// clipped away entirely still returns true.
#pragma once

#include <cstdint>

#include "platform/raster/surface.h"

namespace nubika::raster {

enum class RasterOp : std::uint32_t {
  SRCCOPY = 0x00CC0020,     // S
  SRCAND = 0x008800C6,      // S AND D
  SRCPAINT = 0x00EE0086,    // S OR D
  SRCINVERT = 0x00660046,   // S XOR D
  MERGEPAINT = 0x00BB0226,  // (NOT S) OR D
};
inline constexpr RasterOp SRCCOPY = RasterOp::SRCCOPY;
inline constexpr RasterOp SRCAND = RasterOp::SRCAND;
inline constexpr RasterOp SRCPAINT = RasterOp::SRCPAINT;
inline constexpr RasterOp SRCINVERT = RasterOp::SRCINVERT;
inline constexpr RasterOp MERGEPAINT = RasterOp::MERGEPAINT;

// f(S, D) on 24-bit values.
constexpr std::uint32_t ApplyRasterOp(RasterOp op, std::uint32_t s, std::uint32_t d) {
  switch (op) {
    case RasterOp::SRCCOPY:
      return s & 0x00FFFFFF;
    case RasterOp::SRCAND:
      return s & d & 0x00FFFFFF;
    case RasterOp::SRCPAINT:
      return (s | d) & 0x00FFFFFF;
    case RasterOp::SRCINVERT:
      return (s ^ d) & 0x00FFFFFF;
    case RasterOp::MERGEPAINT:
      return (~s | d) & 0x00FFFFFF;
  }
  return d & 0x00FFFFFF;
}

// Copies width × height pixels from (src_x, src_y) of the source to (x, y) of the destination.
bool BitBlt(Surface& dst, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
            const Surface& src, std::int32_t src_x, std::int32_t src_y, RasterOp op);

// Scales the source rectangle onto the destination rectangle with the destination's stretch mode.
bool StretchBlt(Surface& dst, std::int32_t x, std::int32_t y, std::int32_t width,
                std::int32_t height, const Surface& src, std::int32_t src_x, std::int32_t src_y,
                std::int32_t src_width, std::int32_t src_height, RasterOp op);

}  // namespace nubika::raster
