// Windows metafiles (WMF): recognising them and playing them onto a bitmap at their natural size.
//
// A metafile is a list of drawing records in logical units. A placeable metafile starts with a
// 22-byte header that gives the picture's box and how many logical units make an inch; the
// natural size is that box shown at 96 dots per inch. A plain metafile has no such box, and its
// natural size is its window extent in pixels (or, when it sets none, the extent of what it
// draws).
//
// The picture comes back as a Display32 bitmap with a Dib1 mask whose 1 bits mark the pixels the
// metafile never painted, so that the box receiving it shows its own background there (no mask
// when it painted every pixel). Unpainted pixels of the bitmap itself are white.
#pragma once

#include <cstdint>
#include <span>

#include "platform/picture/decoded_image.h"
#include "platform/result.h"

namespace nubika::picture {

// True when the bytes start like a placeable or a plain metafile header.
bool LooksLikeWmf(std::span<const std::uint8_t> bytes);

// Plays the metafile at its natural size. A damaged file yields an error when nothing could be
// played, else the part played before the damage.
Result<DecodedImage> DecodeWmf(std::span<const std::uint8_t> bytes);

}  // namespace nubika::picture
