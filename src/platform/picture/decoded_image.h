// What every picture decoder hands back: the picture at its natural size, and which of its pixels
// are transparent.
#pragma once

#include "platform/raster/bitmap.h"

namespace nubika::picture {

struct DecodedImage {
  // The pixels at the picture's natural size: Display32 or Dib24 for true-colour pictures, Dib8
  // for indexed ones (which keep their own colour table, so that an 8-bit destination with an
  // equal table receives every index exactly).
  raster::Bitmap colour;
  // Empty when every pixel is drawn. Otherwise a Dib1 bitmap of the same size whose 1 bits mark
  // the transparent pixels, which drawing leaves untouched.
  raster::Bitmap mask;
};

}  // namespace nubika::picture
