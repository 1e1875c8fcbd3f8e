// JPEG through libjpeg-turbo: baseline, extended and progressive; greyscale, YCbCr, RGB, CMYK
// and YCCK (including the inverted values Adobe applications write); restart markers; the Exif
// orientation applied, so that the picture is upright and its natural size is the upright size.
//
// Corrupt data that libjpeg-turbo can read past (a premature end, a bad Huffman code) gives the
// picture as libjpeg-turbo reconstructs it. A fatal error before the first row fails; one after
// some rows gives those rows, the rest transparent.
#pragma once

#include <cstdint>
#include <span>

#include "platform/picture/decoded_image.h"
#include "platform/picture/exif.h"
#include "platform/result.h"

namespace nubika::picture {

// True when the bytes start with a JPEG start-of-image marker followed by another marker.
bool LooksLikeJpeg(std::span<const std::uint8_t> bytes);

struct JpegHeader {
  std::int32_t width = 0;  // upright, after the orientation
  std::int32_t height = 0;
  int components = 0;
  Orientation orientation = Orientation::Normal;
};

// Reads the markers up to the first scan and checks the size limits.
Result<JpegHeader> ReadJpegHeader(std::span<const std::uint8_t> bytes);

Result<DecodedImage> DecodeJpeg(std::span<const std::uint8_t> bytes);

}  // namespace nubika::picture
