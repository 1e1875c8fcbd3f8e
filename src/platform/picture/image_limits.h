// Limits every decoder checks right after its header, before it allocates anything.
#pragma once

#include <cstdint>

#include "platform/raster/bitmap.h"
#include "platform/result.h"

namespace nubika::picture {

// The largest picture nubika decodes: 2^27 pixels (a 128-megapixel photo; half a gigabyte as
// 32-bit pixels). Anything larger is refused as TooLarge.
inline constexpr std::int64_t kMaxPicturePixels = std::int64_t{1} << 27;

// Accepts a picture size of at least 1 × 1 and at most kMaxPicturePixels pixels.
inline Status CheckPictureSize(std::int64_t width, std::int64_t height) {
  if (width < 1 || height < 1) return Error{ErrorCode::Malformed, "picture has no pixels"};
  if (width > kMaxPicturePixels || height > kMaxPicturePixels ||
      width * height > kMaxPicturePixels || width > raster::kMaxBitmapSide ||
      height > raster::kMaxBitmapSide)
    return Error{ErrorCode::TooLarge, "picture has more than 2^27 pixels"};
  return {};
}

}  // namespace nubika::picture
