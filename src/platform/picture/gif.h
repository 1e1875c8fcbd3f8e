// GIF87a / GIF89a: the first image of the stream, as an 8-bit picture with the image's colour
// table (local, else global).
//
// The picture has the logical screen's size. The first image is placed at its offset on that
// screen; screen pixels it does not cover, pixels its data never reached (truncated data) and
// pixels of the transparent index of its graphic control extension are transparent (mask bits
// set, index 0 where nothing was decoded). A missing colour table gives a grey ramp, so that the
// picture still shows its shapes.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/picture/decoded_image.h"
#include "platform/result.h"

namespace nubika::picture {

// True when the bytes start with a GIF signature ("GIF87a" or "GIF89a").
bool LooksLikeGif(std::span<const std::uint8_t> bytes);

struct GifHeader {
  std::int32_t width = 0;  // logical screen
  std::int32_t height = 0;
  int global_table_entries = 0;  // 0 when there is no global table
};

// Reads the signature and the logical screen descriptor, and checks the size limits.
Result<GifHeader> ReadGifHeader(std::span<const std::uint8_t> bytes);

Result<DecodedImage> DecodeGif(std::span<const std::uint8_t> bytes);

// The payload of a chain of GIF data sub-blocks (each a length byte and that many bytes, ended
// by a zero length) starting at the first byte: what DecodeLzw takes for an image's data.
struct GifSubBlocks {
  std::vector<std::uint8_t> payload;
  std::size_t consumed = 0;  // bytes of the chain read, the terminator included
  bool terminated = false;   // false when the bytes ended first (the payload keeps what was there)
};
GifSubBlocks JoinGifSubBlocks(std::span<const std::uint8_t> bytes);

}  // namespace nubika::picture
