// The variable-length-code LZW decompressor of the GIF format.
//
// GIF image data is a stream of codes, least significant bit first, starting `min_code_size` + 1
// bits wide and growing by one bit whenever the next free table entry needs it, up to 12 bits.
// Code 2^min_code_size clears the table, the code after it ends the data. When the table is full
// (4096 entries) the encoder may go on sending codes of 12 bits without a clear ("deferred
// clear"); the table then stays as it is until a clear comes.
//
// The decoder takes the image data with the sub-block length bytes already removed (one
// contiguous span, as JoinGifSubBlocks in gif.h makes it) and writes at most `out.size()` pixel
// indexes into `out`, in stream order. It is reusable: the picture loader decodes a GIF's first
// image with it, and the animated GIF control can decode every frame with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/result.h"

namespace nubika::picture {

// Why decoding stopped.
enum class LzwStop : std::uint8_t {
  EndCode,      // the end code was read
  OutputFull,   // out was filled before an end code (extra data, if any, is ignored)
  DataEnded,    // the data ran out before the end code (truncated image)
  InvalidCode,  // a code beyond the next free table entry (or a string before the first code)
};

struct LzwResult {
  std::size_t written = 0;  // pixels written to out, from its start
  LzwStop stop = LzwStop::EndCode;
};

// Smallest and largest minimum code size a GIF image may declare. The format asks for 2..8;
// 1 appears in the wild for two-colour images, and up to 11 is decodable within 12-bit codes.
inline constexpr int kLzwMinCodeSizeLow = 1;
inline constexpr int kLzwMinCodeSizeHigh = 11;

// Decodes a whole image's data. Fails (InvalidArgument) only for a minimum code size outside
// kLzwMinCodeSizeLow..kLzwMinCodeSizeHigh; every other outcome is described by the LzwResult.
Result<LzwResult> DecodeLzw(int min_code_size, std::span<const std::uint8_t> data,
                            std::span<std::uint8_t> out);

}  // namespace nubika::picture
