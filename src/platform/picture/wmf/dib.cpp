/*
 * Decodes the bitmaps inside metafile records to 0x00RRGGBB pixels with the top row first. ReadDib
 * checks the header, depth, compression and size before it allocates the pixels, then reads masks
 * and colour table in file order, and finally takes either the run-length path or the plain row
 * path. DibPixelCount reads only the size fields, so that a caller can charge for the pixels
 * before it decodes them.
 */
#include "platform/picture/wmf/dib.h"

#include <algorithm>
#include <bit>
#include <limits>

#include "platform/checked.h"
#include "platform/picture/wmf/byte_reader.h"

namespace nubika::picture::wmf {

namespace {

constexpr std::uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3;

// Expands a masked channel to eight bits, full scale staying 255.
std::uint32_t Channel(std::uint32_t value, std::uint32_t mask) {
  if (mask == 0) return 0;
  // For mask 0x7C00 and value 0x4000, shift is 10, max is 31 and v is 16, giving (16 × 255 + 15) /
  // 31 = 132. The 64-bit types hold the product even for a mask of 32 bits.
  const int shift = std::countr_zero(mask);
  const std::uint64_t max = mask >> shift;
  const std::uint64_t v = (value & mask) >> shift;
  return static_cast<std::uint32_t>((v * 255 + max / 2) / max);
}

}  // namespace

// Header sizes are not checked here: anything but 12 is read with 32-bit fields, and ReadDib does
// the refusing. A product that CheckedSize refuses comes back as the largest size_t, so the charge
// for it cannot look small.
std::size_t DibPixelCount(std::span<const std::uint8_t> bytes) {
  ByteReader in(bytes);
  const std::uint32_t header_size = in.U32();
  std::int64_t width = 0, height = 0;
  if (header_size == 12) {
    width = in.U16();
    height = in.U16();
  } else {
    width = in.I32();
    height = in.I32();
  }
  if (!in.ok() || width <= 0) return 0;
  // Held in 64 bits, so even the lowest 32-bit height can be negated.
  height = height < 0 ? -height : height;
  auto n = CheckedSize(width, height);
  return n ? *n : std::numeric_limits<std::size_t>::max();
}

Result<DibImage> ReadDib(std::span<const std::uint8_t> bytes, ColourUse use,
                         std::size_t max_pixels) {
  ByteReader in(bytes);
  const std::uint32_t header_size = in.U32();
  std::int32_t width = 0, height = 0;
  std::uint16_t bits = 0;
  std::uint32_t compression = kRgb, colours_used = 0;
  std::size_t entry_bytes = 4;
  if (header_size == 12) {
    width = in.U16();
    height = in.U16();
    in.U16();  // planes
    bits = in.U16();
    entry_bytes = 3;
  } else if (header_size >= 40 && header_size <= 124) {
    width = in.I32();
    height = in.I32();
    in.U16();  // planes
    bits = in.U16();
    compression = in.U32();
    in.U32();  // image size
    in.U32();  // pixels per metre, x and y
    in.U32();
    colours_used = in.U32();
    in.U32();  // important colours
    in.Skip(header_size - 40);
  } else {
    return Error{ErrorCode::Malformed, "unknown bitmap header"};
  }
  if (!in.ok()) return Error{ErrorCode::Truncated, "bitmap header cut short"};
  // Taken before the sign is dropped below; a negative height means rows stored from the top.
  const bool bottom_up = height > 0;
  // The lowest 32-bit value has no positive counterpart, so it has to be refused before the
  // negation.
  if (height == std::numeric_limits<std::int32_t>::min())
    return Error{ErrorCode::Malformed, "bitmap height"};
  if (height < 0) height = -height;
  if (width <= 0 || height <= 0) return Error{ErrorCode::Malformed, "empty bitmap"};
  auto pixel_count = CheckedSize(width, height);
  // A caller's max_pixels can lower the fixed limit but not raise it.
  if (!pixel_count || *pixel_count > std::min(max_pixels, kMaxDibPixels))
    return Error{ErrorCode::TooLarge, "bitmap too large"};
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
    return Error{ErrorCode::Unsupported, "bitmap depth"};
  if ((compression == kRle8 && bits != 8) || (compression == kRle4 && bits != 4) ||
      (compression == kBitFields && bits != 16 && bits != 32) || compression > kBitFields)
    return Error{ErrorCode::Unsupported, "bitmap compression"};
  if ((compression == kRle8 || compression == kRle4) && !bottom_up)
    return Error{ErrorCode::Malformed, "top-down run-length bitmap"};

  std::uint32_t masks[3] = {0x00FF0000, 0x0000FF00, 0x000000FF};
  // Without bit fields, 16-bit pixels hold five bits per channel and the top bit is ignored.
  if (bits == 16) masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
  if (compression == kBitFields) {
    // The masks follow a 40-byte header; later headers hold them inside.
    if (header_size == 40) {
      for (auto& m : masks)
        m = in.U32();
    } else {
      // Reads from offset 40 of the whole bitmap, because the main reader has already skipped past
      // the longer header.
      ByteReader h(bytes.subspan(40));
      for (auto& m : masks)
        m = h.U32();
    }
  }

  std::vector<std::uint32_t> table;
  if (bits <= 8) {
    // The table may be shorter than the depth allows (the rest reads black) or, in a damaged
    // file, longer: entries past what the pixels can index are skipped.
    table.resize(std::size_t{1} << bits, 0);
    // A count of 0 means a full table. With 4 bits and 20 declared colours, 16 are kept and the
    // other 4 are skipped below, so that the pixel rows still begin at the right byte.
    const std::size_t declared = colours_used ? colours_used : table.size();
    const std::size_t kept = std::min(declared, table.size());
    for (std::size_t i = 0; i < kept; ++i) {
      if (use == ColourUse::Palette) {
        const std::uint16_t index = in.U16();
        const std::uint32_t grey = index & 0xFF;
        table[i] = grey * 0x010101;
      } else {
        const std::uint8_t b = in.U8(), g = in.U8(), r = in.U8();
        if (entry_bytes == 4) in.U8();
        table[i] = (std::uint32_t{r} << 16) | (std::uint32_t{g} << 8) | b;
      }
    }
    const std::size_t size = use == ColourUse::Palette ? 2 : entry_bytes;
    if (declared > kept && !in.Skip((declared - kept) * size))
      return Error{ErrorCode::Truncated, "bitmap colour table cut short"};
  }
  if (!in.ok()) return Error{ErrorCode::Truncated, "bitmap colour table cut short"};

  DibImage image;
  image.width = width;
  image.height = height;
  image.bottom_up = bottom_up;
  image.pixels.assign(*pixel_count, 0);
  const auto row_of = [&](std::int32_t stored) { return bottom_up ? height - 1 - stored : stored; };
  const auto put = [&](std::int32_t x, std::int32_t stored_row, std::uint32_t v) {
    // Runs and jumps can lead outside the picture, and those pixels are dropped.
    if (x < 0 || x >= width || stored_row < 0 || stored_row >= height) return;
    image.pixels[static_cast<std::size_t>(row_of(stored_row)) * width + x] = v;
  };

  if (compression == kRle8 || compression == kRle4) {
    std::int32_t x = 0, row = 0;
    const bool four = compression == kRle4;
    // A pair with a nonzero count is a run; a zero count makes the second byte an end of row, an
    // end of bitmap, a jump or the length of a literal run. Pixels that no run reaches stay 0.
    while (row < height) {
      const std::uint8_t count = in.U8();
      const std::uint8_t value = in.U8();
      if (!in.ok()) return Error{ErrorCode::Truncated, "bitmap data cut short"};
      if (count > 0) {
        for (int i = 0; i < count; ++i) {
          // Four-bit runs alternate the two halves, high first: count 5 with value 0x12 gives 1,
          // 2, 1, 2, 1.
          const std::uint8_t index = four ? ((i & 1) ? value & 0x0F : value >> 4) : value;
          put(x++, row, table[index]);
        }
      } else if (value == 0) {
        x = 0;
        ++row;
      } else if (value == 1) {
        break;
      } else if (value == 2) {
        x += in.U8();
        row += in.U8();
      } else {
        const std::size_t n = value;
        const std::size_t data = four ? (n + 1) / 2 : n;
        auto run = in.Bytes(data);
        if (!run) return Error{ErrorCode::Truncated, "bitmap data cut short"};
        for (std::size_t i = 0; i < n; ++i) {
          const std::uint8_t byte = (*run)[four ? i / 2 : i];
          const std::uint8_t index = four ? ((i & 1) ? byte & 0x0F : byte >> 4) : byte;
          put(x++, row, table[index]);
        }
        // Literal runs are padded to an even number of bytes: five 4-bit pixels take 3 bytes and
        // one more of padding.
        if (data & 1) in.U8();
      }
    }
    return image;
  }

  auto stride_bits = CheckedMul<std::int64_t>(width, bits);
  if (!stride_bits) return Error{ErrorCode::TooLarge, "bitmap too large"};
  // Rows are padded to 32 bits: 5 pixels of 24 bits are 120 bits, so (120 + 31) / 32 × 4 = 16
  // bytes.
  const std::size_t stride = static_cast<std::size_t>(((*stride_bits + 31) / 32) * 4);
  for (std::int32_t stored = 0; stored < height; ++stored) {
    auto line = in.Bytes(stride);
    if (!line) return Error{ErrorCode::Truncated, "bitmap data cut short"};
    const std::uint8_t* p = line->data();
    std::uint32_t* out = &image.pixels[static_cast<std::size_t>(row_of(stored)) * width];
    for (std::int32_t x = 0; x < width; ++x) {
      std::uint32_t v = 0;
      switch (bits) {
        case 1:
          // The leftmost pixel is in the highest bit.
          v = table[(p[x >> 3] >> (7 - (x & 7))) & 1];
          break;
        case 4:
          v = table[(p[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F];
          break;
        case 8:
          v = table[p[x]];
          break;
        case 16: {
          const std::uint32_t raw = p[2 * x] | (p[2 * x + 1] << 8);
          v = (Channel(raw, masks[0]) << 16) | (Channel(raw, masks[1]) << 8) |
              Channel(raw, masks[2]);
          break;
        }
        case 24:
          v = (std::uint32_t{p[3 * x + 2]} << 16) | (std::uint32_t{p[3 * x + 1]} << 8) | p[3 * x];
          break;
        case 32: {
          const std::uint32_t raw = p[4 * x] | (p[4 * x + 1] << 8) | (p[4 * x + 2] << 16) |
                                    (static_cast<std::uint32_t>(p[4 * x + 3]) << 24);
          v = compression == kBitFields ? (Channel(raw, masks[0]) << 16) |
                                              (Channel(raw, masks[1]) << 8) | Channel(raw, masks[2])
                                        : raw & 0x00FFFFFF;
          break;
        }
      }
      out[x] = v;
    }
  }
  return image;
}

}  // namespace nubika::picture::wmf
