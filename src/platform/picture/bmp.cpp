/*
 * Turns a BMP file in memory into a DecodedImage. ReadBmpHeader runs first and settles what the
 * decoders rely on: size, compression, channel masks, the extent of the colour table and the start
 * of the pixel data. DecodeBmp then picks the decoder: one for RLE, one for an embedded JPEG, one
 * for up to 8 bits per pixel and one for the rest. Rows in the file run from the bottom up unless
 * top_down is set, so they are flipped while being written. The decoders need a header that
 * ReadBmpHeader accepted, as they do not repeat its checks.
 */
#include "platform/picture/bmp.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/checked.h"
#include "platform/picture/byte_reader.h"
#include "platform/picture/image_limits.h"
#include "platform/picture/jpeg.h"

namespace nubika::picture {
namespace {

constexpr std::uint32_t kFileHeaderSize = 14;
constexpr std::uint32_t kCoreHeaderSize = 12;
constexpr std::uint32_t kInfoHeaderSize = 40;

// Compression values of the info header.
constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiRle8 = 1;
constexpr std::uint32_t kBiRle4 = 2;
constexpr std::uint32_t kBiBitfields = 3;
constexpr std::uint32_t kBiJpeg = 4;
constexpr std::uint32_t kBiPng = 5;
constexpr std::uint32_t kBiAlphaBitfields = 6;

// A density ratio beyond this between the two axes is a damaged header rather than a picture
// meant for a device with very unequal pixels.
constexpr std::uint32_t kMaxDensityRatio = 1000;

bool KnownHeaderSize(std::uint32_t size) {
  return size == kCoreHeaderSize || size == 16 || size == 24 || size == 40 || size == 52 ||
         size == 56 || size == 64 || size == 108 || size == 124;
}

// These headers give compression values 3 and 4 another meaning, which is why ReadBmpHeader asks
// before it maps the value.
bool IsOs2v2(std::uint32_t size) {
  return size == 16 || size == 24 || size == 64;
}

// A colour mask must be one run of set bits.
bool ContiguousMask(std::uint32_t mask) {
  // An empty mask passes here; ReadBmpHeader rejects it separately for red, green and blue.
  // countr_zero would give 32 for it, and shifting a 32-bit value by 32 is undefined.
  if (mask == 0) return true;
  const std::uint32_t shifted = mask >> std::countr_zero(mask);
  // A single run of ones shares no bit with its successor: 0x7C00 shifts down to 0x1F, and 0x1F &
  // 0x20 is 0. The mask 0x5 has a gap and gives 5 & 6 = 4.
  return (shifted & (shifted + 1)) == 0;
}

}  // namespace

bool LooksLikeBmp(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= kFileHeaderSize + 4 && bytes[0] == 'B' && bytes[1] == 'M';
}

Result<BmpHeader> ReadBmpHeader(std::span<const std::uint8_t> bytes) {
  if (!LooksLikeBmp(bytes)) return Error{ErrorCode::Malformed, "not a BMP file"};
  ByteReader reader(bytes);
  NUBIKA_TRY_STATUS(reader.Skip(2));
  NUBIKA_TRY(const std::uint32_t file_size, reader.U32LE());
  NUBIKA_TRY_STATUS(reader.Skip(4));
  BmpHeader h;
  NUBIKA_TRY(h.pixel_offset, reader.U32LE());
  NUBIKA_TRY(h.header_size, reader.U32LE());
  if (!KnownHeaderSize(h.header_size))
    return Error{ErrorCode::Malformed, "unknown BMP header size"};
  // The header's own claim of the file size. Writers disagree about trailing padding, so only a
  // claim beyond the last row's padding counts as a cut file.
  if (file_size > bytes.size() + 3)
    return Error{ErrorCode::Truncated, "BMP file shorter than its header says"};
  // The 4 bytes of the size field itself are already read. This leaves reader just past the
  // header, where the masks that follow a 40-byte header are read later.
  NUBIKA_TRY(const auto info, reader.Bytes(h.header_size - 4));
  ByteReader in(info);

  std::int64_t width = 0, height = 0;
  std::uint16_t planes = 0, bits = 0;
  std::uint32_t compression = kBiRgb, image_size = 0, colours_used = 0;
  std::uint32_t x_density = 0, y_density = 0;
  // The core header stores unsigned 16-bit sizes, so it cannot be top-down, and it has no
  // compression field; compression stays kBiRgb.
  if (h.header_size == kCoreHeaderSize) {
    NUBIKA_TRY(const std::uint16_t w, in.U16LE());
    NUBIKA_TRY(const std::uint16_t hh, in.U16LE());
    width = w;
    height = hh;
    NUBIKA_TRY(planes, in.U16LE());
    NUBIKA_TRY(bits, in.U16LE());
    h.table_entry_size = 3;
  } else {
    NUBIKA_TRY(const std::int32_t w, in.S32LE());
    NUBIKA_TRY(const std::int32_t hh, in.S32LE());
    width = w;
    height = hh;
    NUBIKA_TRY(planes, in.U16LE());
    NUBIKA_TRY(bits, in.U16LE());
    // Fields of the 40-byte header that a short OS/2 2.x header leaves out read as zero.
    auto field = [&in]() -> std::uint32_t {
      auto v = in.U32LE();
      return v ? *v : 0;
    };
    // The calls must keep the order of the fields in the header. A 16-byte header ends before the
    // first of them, a 24-byte one after image_size.
    compression = field();
    image_size = field();
    x_density = field();
    y_density = field();
    colours_used = field();
    (void)field();  // important colours
    if (IsOs2v2(h.header_size) && (compression == 3 || compression == 4))
      return Error{ErrorCode::Unsupported, "OS/2 Huffman and RLE24 bitmaps are not supported"};
    // The 64-byte OS/2 header is longer than 52 bytes too, but holds no masks at this place.
    if (h.header_size >= 52 && h.header_size != 64) {
      for (int i = 0; i < (h.header_size >= 56 ? 4 : 3); ++i)
        h.masks[i] = field();
    }
  }

  if (planes != 1) return Error{ErrorCode::Malformed, "BMP planes is not 1"};
  if (width < 0) return Error{ErrorCode::Malformed, "BMP width is negative"};
  if (height < 0) {
    h.top_down = true;
    // The 64-bit type holds the negation of even the lowest 32-bit height, -2147483648.
    height = -height;
  }
  // Integer division makes 1000 to 1 the first rejected ratio; 999 to 1 passes. A zero density
  // skips the test, which would otherwise divide by it.
  if (x_density != 0 && y_density != 0 &&
      (x_density / y_density >= kMaxDensityRatio || y_density / x_density >= kMaxDensityRatio))
    return Error{ErrorCode::Malformed, "BMP pixel density is implausible"};
  NUBIKA_TRY_STATUS(CheckPictureSize(width, height));
  h.width = static_cast<std::int32_t>(width);
  h.height = static_cast<std::int32_t>(height);
  h.bits_per_pixel = bits;
  if (image_size > bytes.size())
    return Error{ErrorCode::Truncated, "BMP image size beyond the file"};

  switch (compression) {
    case kBiRgb:
      h.compression = BmpCompression::Rgb;
      break;
    case kBiRle8:
      h.compression = BmpCompression::Rle8;
      break;
    case kBiRle4:
      h.compression = BmpCompression::Rle4;
      break;
    case kBiBitfields:
    case kBiAlphaBitfields:
      h.compression = BmpCompression::Bitfields;
      break;
    case kBiJpeg:
      h.compression = BmpCompression::Jpeg;
      break;
    case kBiPng:
      return Error{ErrorCode::Unsupported, "BMP with an embedded PNG"};
    default:
      return Error{ErrorCode::Malformed, "unknown BMP compression"};
  }

  switch (h.compression) {
    case BmpCompression::Rgb:
      if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16 && bits != 24 &&
          bits != 32)
        return Error{ErrorCode::Malformed, "BMP bit count not 1, 2, 4, 8, 16, 24 or 32"};
      break;
    case BmpCompression::Rle8:
      if (bits != 8) return Error{ErrorCode::Malformed, "RLE8 bitmap is not 8 bits per pixel"};
      break;
    case BmpCompression::Rle4:
      if (bits != 4) return Error{ErrorCode::Malformed, "RLE4 bitmap is not 4 bits per pixel"};
      break;
    case BmpCompression::Bitfields:
      if (bits != 16 && bits != 32)
        return Error{ErrorCode::Malformed, "bit-field bitmap is not 16 or 32 bits per pixel"};
      break;
    case BmpCompression::Jpeg:
      break;
  }
  if ((h.compression == BmpCompression::Rle8 || h.compression == BmpCompression::Rle4) &&
      h.top_down)
    return Error{ErrorCode::Malformed, "RLE bitmap cannot be top-down"};

  // Bit-field masks: inside a header of 52 bytes or more, else right after a 40-byte header.
  std::uint32_t after_header = kFileHeaderSize + h.header_size;
  if (h.compression == BmpCompression::Bitfields) {
    if (h.header_size == kInfoHeaderSize) {
      const int count = compression == kBiAlphaBitfields ? 4 : 3;
      for (int i = 0; i < count; ++i) {
        NUBIKA_TRY(h.masks[i], reader.U32LE());
      }
      after_header += 4 * count;
    }
  } else if (h.compression == BmpCompression::Rgb && (bits == 16 || bits == 32)) {
    // Uncompressed pixels have fixed layouts, 5 bits per channel or 8, and these replace any masks
    // a longer header carried.
    if (bits == 16) {
      h.masks[0] = 0x7C00, h.masks[1] = 0x03E0, h.masks[2] = 0x001F;
    } else {
      h.masks[0] = 0xFF0000, h.masks[1] = 0x00FF00, h.masks[2] = 0x0000FF;
    }
    h.masks[3] = 0;
  }
  if (h.compression == BmpCompression::Bitfields ||
      (h.compression == BmpCompression::Rgb && (bits == 16 || bits == 32))) {
    // A 16-bit pixel has no upper half; dropping those bits first lets a mask lying wholly there
    // be rejected as empty.
    if (bits == 16)
      for (auto& m : h.masks)
        m &= 0xFFFF;
    // Alpha may be absent, so only the first three must be non-zero.
    for (int i = 0; i < 3; ++i)
      if (h.masks[i] == 0) return Error{ErrorCode::Malformed, "BMP colour mask is empty"};
    for (auto m : h.masks)
      if (!ContiguousMask(m)) return Error{ErrorCode::Malformed, "BMP colour mask has gaps"};
  }

  // The colour table: 2^bits entries unless the header names fewer (or more, of which only the
  // first 2^bits can be used), and never more than fit before the pixel data or the file's end.
  h.table_offset = after_header;
  if (bits <= 8 && h.compression != BmpCompression::Jpeg) {
    const std::uint32_t full = 1u << bits;
    // 64 bits keep the product below from wrapping when colours_used is close to 2^32.
    std::uint64_t entries = colours_used == 0 ? full : colours_used;
    const std::uint64_t table_end =
        h.table_offset + entries * static_cast<std::uint64_t>(h.table_entry_size);
    if (table_end > bytes.size())
      return Error{ErrorCode::Truncated, "BMP colour table beyond the file"};
    // An 8-bit core file has its table at 26, and 256 entries would end at 794. Pixel data
    // starting at 74 leaves room for (74 - 26) / 3 = 16 entries.
    if (h.header_size == kCoreHeaderSize && h.pixel_offset > h.table_offset &&
        h.pixel_offset < table_end)
      entries = (h.pixel_offset - h.table_offset) / h.table_entry_size;  // a short core table
    // At most 256 whatever the header claims, which LoadTable's fixed array needs.
    h.table_entries = static_cast<int>(std::min<std::uint64_t>(entries, full));
  }
  // A pixel offset of zero or one that points into the headers means "right after the table".
  const std::uint32_t table_end =
      h.table_offset + static_cast<std::uint32_t>(h.table_entries * h.table_entry_size);
  // For a 40-byte header without masks or table, an offset of 0 becomes 54.
  if (h.pixel_offset < table_end && h.pixel_offset < after_header) h.pixel_offset = table_end;
  // The decoders subtract pixel_offset from the file size or cut a subspan there, so it must not
  // lie beyond the end.
  if (h.pixel_offset > bytes.size())
    return Error{ErrorCode::Truncated, "BMP pixel data beyond the file"};
  return h;
}

namespace {

// Reads the colour table into an 8-bit bitmap.
void LoadTable(std::span<const std::uint8_t> bytes, const BmpHeader& h, raster::Bitmap& bitmap) {
  raster::RgbQuad table[256];
  for (int i = 0; i < h.table_entries; ++i) {
    const std::uint8_t* e = bytes.data() + h.table_offset + std::size_t{1} * i * h.table_entry_size;
    table[i] = {e[0], e[1], e[2], 0};
  }
  bitmap.SetColourTable(0, {table, static_cast<std::size_t>(h.table_entries)});
}

// The row stride of uncompressed pixel data, once the file is known to hold every row.
Result<std::int32_t> UncompressedStride(std::span<const std::uint8_t> bytes, const BmpHeader& h) {
  NUBIKA_TRY(const std::int32_t stride,
             raster::RowStride(static_cast<std::uint8_t>(h.bits_per_pixel), h.width));
  const auto needed = CheckedSize(stride, h.height);
  if (!needed || *needed > bytes.size() - h.pixel_offset)
    return Error{ErrorCode::Truncated, "BMP pixel data cut short"};
  return stride;
}

constexpr Error kBadIndex{ErrorCode::Malformed, "BMP colour index beyond the colour table"};

Result<DecodedImage> DecodeIndexed(std::span<const std::uint8_t> bytes, const BmpHeader& h) {
  NUBIKA_TRY(const std::int32_t stride, UncompressedStride(bytes, h));
  NUBIKA_TRY(raster::Bitmap bitmap,
             raster::Bitmap::Create(raster::PixelFormat::Dib8, h.width, h.height));
  LoadTable(bytes, h, bitmap);
  const int bits = h.bits_per_pixel;
  const int per_byte = 8 / bits;
  const unsigned value_mask = (1u << bits) - 1;
  unsigned highest = 0;
  for (std::int32_t r = 0; r < h.height; ++r) {
    const std::uint8_t* src = bytes.data() + h.pixel_offset + std::size_t{1} * r * stride;
    std::uint8_t* dst = bitmap.Row(h.top_down ? r : h.height - 1 - r);
    if (bits == 8) {
      // Copies the width rather than the stride, so that padding bytes do not count towards
      // highest.
      std::memcpy(dst, src, static_cast<std::size_t>(h.width));
      for (std::int32_t x = 0; x < h.width; ++x)
        highest = std::max<unsigned>(highest, dst[x]);
      continue;
    }
    for (std::int32_t x = 0; x < h.width; ++x) {
      // The leftmost pixel sits in the highest bits: with 4 bits per pixel, x = 0 shifts by 4 and
      // x = 1 by 0; with 1 bit, x = 0 shifts by 7.
      const unsigned shift = 8 - bits * (1 + x % per_byte);
      const unsigned v = (src[x / per_byte] >> shift) & value_mask;
      dst[x] = static_cast<std::uint8_t>(v);
      highest = std::max(highest, v);
    }
  }
  // One check after the loop replaces one per pixel: with 10 table entries, a highest index of 10
  // fails the picture.
  if (static_cast<int>(highest) >= h.table_entries) return kBadIndex;
  DecodedImage image;
  image.colour = std::move(bitmap);
  return image;
}

// The RLE state machine. Pixels start transparent; every pixel a run sets becomes opaque.
Result<DecodedImage> DecodeRle(std::span<const std::uint8_t> bytes, const BmpHeader& h) {
  NUBIKA_TRY(raster::Bitmap bitmap,
             raster::Bitmap::Create(raster::PixelFormat::Dib8, h.width, h.height));
  NUBIKA_TRY(raster::Bitmap mask,
             raster::Bitmap::Create(raster::PixelFormat::Dib1, h.width, h.height));
  LoadTable(bytes, h, bitmap);
  // A set mask bit means transparent. Padding bits are set as well and stay set, which the scan
  // for gaps at the end has to allow for.
  for (std::int32_t y = 0; y < h.height; ++y)
    std::memset(mask.Row(y), 0xFF, mask.stride());

  const bool four = h.compression == BmpCompression::Rle4;
  ByteReader in(bytes.subspan(h.pixel_offset));
  std::int32_t x = 0, row = 0;  // row counts from the bottom
  unsigned highest = 0;
  constexpr Error kOverrun{ErrorCode::Malformed, "BMP run leaves the bitmap"};
  // A run may spill over the end of its row: the pixels past it are dropped, as writers that
  // pad runs expect. A run that starts outside the bitmap is damage.
  auto start_run = [&]() -> Status {
    // x may equal the width after a full row, and row the height after the last end of line; that
    // is an error only if another run follows.
    if (x >= h.width || row >= h.height) return kOverrun;
    return {};
  };
  auto put = [&](std::uint8_t v) {
    if (x < h.width) {
      const std::int32_t y = h.height - 1 - row;
      bitmap.Row(y)[x] = v;
      // Bit 7 is the leftmost pixel: x = 10 clears 0x20 in byte 1.
      mask.Row(y)[x >> 3] &= static_cast<std::uint8_t>(~(0x80 >> (x & 7)));
      highest = std::max<unsigned>(highest, v);
    }
    // Dropped pixels are counted too, so after a spilled run the next run fails unless an end of
    // line has reset x.
    ++x;
  };
  bool ended = false;
  while (!ended) {
    auto count = in.U8();
    auto value = in.U8();
    if (!count || !value) break;  // the data stopped before its end marker: keep what is there
    if (*count > 0) {
      NUBIKA_TRY_STATUS(start_run());
      for (unsigned i = 0; i < *count; ++i) {
        // RLE4 alternates the two halves of the byte, high half first: count 3 with value 0x5A
        // sets 5, 10, 5.
        const std::uint8_t v =
            four ? static_cast<std::uint8_t>(i % 2 == 0 ? *value >> 4 : *value & 15) : *value;
        put(v);
      }
      continue;
    }
    switch (*value) {
      case 0:  // end of line
        x = 0;
        ++row;
        break;
      case 1:  // end of bitmap
        ended = true;
        break;
      case 2: {  // delta
        NUBIKA_TRY(const std::uint8_t dx, in.U8());
        NUBIKA_TRY(const std::uint8_t dy, in.U8());
        // The offsets are unsigned, so a delta moves only right and up. Landing exactly on the
        // width or height is allowed, as no pixel is set yet.
        if (x + dx > h.width || row + dy > h.height) return kOverrun;
        x += dx;
        row += dy;
        break;
      }
      default: {  // absolute run of *value pixels, padded to a 16-bit boundary
        const unsigned n = *value;
        // Five RLE4 pixels take 3 bytes, and one padding byte follows.
        const std::size_t data = four ? (n + 1) / 2 : n;
        NUBIKA_TRY(const auto run, in.Bytes(data));
        NUBIKA_TRY_STATUS(start_run());
        for (unsigned i = 0; i < n; ++i) {
          const std::uint8_t v =
              four ? static_cast<std::uint8_t>(i % 2 == 0 ? run[i / 2] >> 4 : run[i / 2] & 15)
                   : run[i];
          put(v);
        }
        if (data % 2) NUBIKA_TRY_STATUS(in.Skip(1));
        break;
      }
    }
  }
  if (static_cast<int>(highest) >= h.table_entries) return kBadIndex;
  DecodedImage image;
  image.colour = std::move(bitmap);
  // Keep the mask only when some pixel was never set.
  bool any_gap = false;
  for (std::int32_t y = 0; y < h.height && !any_gap; ++y) {
    const std::uint8_t* m = mask.Row(y);
    for (std::int32_t x8 = 0; x8 < h.width / 8 && !any_gap; ++x8)
      any_gap = m[x8] != 0;
    // Looks only at the real pixels of the last, partly used byte: width 10 gives 0xFF00 >> 2 =
    // 0x3FC0, of which 0xC0 remains, the top two bits.
    if (h.width % 8 && (m[h.width / 8] & (0xFF00 >> (h.width % 8)) & 0xFF)) any_gap = true;
  }
  if (any_gap) image.mask = std::move(mask);
  return image;
}

// Scales a channel of `width` bits to 8 bits, rounding to the nearest value.
struct Channel {
  int shift = 0;
  std::uint32_t max = 0;
  std::uint8_t lut_small[256] = {};  // for channels of at most 8 bits
};

Channel MakeChannel(std::uint32_t mask) {
  Channel c;
  // A zero mask makes a channel that is 0 everywhere, and returning here avoids dividing by a max
  // of 0. It can occur for 24-bit pictures, whose masks ReadBmpHeader does not check.
  if (mask == 0) return c;
  c.shift = std::countr_zero(mask);
  c.max = mask >> c.shift;
  // Adding half of max rounds to the nearest value: in a 5-bit channel, 16 becomes (4080 + 15) /
  // 31 = 132.
  if (c.max <= 255)
    for (std::uint32_t v = 0; v <= c.max; ++v)
      c.lut_small[v] = static_cast<std::uint8_t>((v * 255 + c.max / 2) / c.max);
  return c;
}

inline std::uint32_t Scale(const Channel& c, std::uint32_t pixel) {
  const std::uint32_t v = (pixel >> c.shift) & c.max;
  if (c.max <= 255) return c.lut_small[v];
  // Wider channels are computed per pixel, in 64 bits because v can use up to 32. In a 10-bit
  // channel, 512 becomes (130560 + 511) / 1023 = 128.
  return static_cast<std::uint32_t>((std::uint64_t{v} * 255 + c.max / 2) / c.max);
}

Result<DecodedImage> DecodeTrueColour(std::span<const std::uint8_t> bytes, const BmpHeader& h) {
  NUBIKA_TRY(const std::int32_t stride, UncompressedStride(bytes, h));
  NUBIKA_TRY(raster::Bitmap bitmap,
             raster::Bitmap::Create(raster::PixelFormat::Display32, h.width, h.height));
  const Channel red = MakeChannel(h.masks[0]);
  const Channel green = MakeChannel(h.masks[1]);
  const Channel blue = MakeChannel(h.masks[2]);
  // These masks already match the layout of dst on a little-endian machine, so a row can be copied
  // whole and only the top byte of each pixel cleared.
  const bool plain32 = h.bits_per_pixel == 32 && h.masks[0] == 0xFF0000 && h.masks[1] == 0x00FF00 &&
                       h.masks[2] == 0x0000FF;
  for (std::int32_t r = 0; r < h.height; ++r) {
    const std::uint8_t* src = bytes.data() + h.pixel_offset + std::size_t{1} * r * stride;
    auto* dst = reinterpret_cast<std::uint32_t*>(bitmap.Row(h.top_down ? r : h.height - 1 - r));
    switch (h.bits_per_pixel) {
      case 24:
        // The file order is blue, green, red: bytes 0x10 0x20 0x30 give 0x302010. The masks are
        // not used.
        for (std::int32_t x = 0; x < h.width; ++x, src += 3)
          dst[x] = src[0] | (std::uint32_t{src[1]} << 8) | (std::uint32_t{src[2]} << 16);
        break;
      case 32:
        if (plain32) {
          std::memcpy(dst, src, std::size_t{4} * h.width);
          for (std::int32_t x = 0; x < h.width; ++x)
            dst[x] &= 0x00FFFFFF;
          break;
        }
        for (std::int32_t x = 0; x < h.width; ++x, src += 4) {
          const std::uint32_t p = src[0] | (std::uint32_t{src[1]} << 8) |
                                  (std::uint32_t{src[2]} << 16) | (std::uint32_t{src[3]} << 24);
          // The alpha mask is left out, and the top byte of each result stays 0.
          dst[x] = (Scale(red, p) << 16) | (Scale(green, p) << 8) | Scale(blue, p);
        }
        break;
      default:  // 16
        for (std::int32_t x = 0; x < h.width; ++x, src += 2) {
          const std::uint32_t p = src[0] | (std::uint32_t{src[1]} << 8);
          dst[x] = (Scale(red, p) << 16) | (Scale(green, p) << 8) | Scale(blue, p);
        }
        break;
    }
  }
  DecodedImage image;
  image.colour = std::move(bitmap);
  return image;
}

}  // namespace

Result<DecodedImage> DecodeBmp(std::span<const std::uint8_t> bytes) {
  NUBIKA_TRY(const BmpHeader h, ReadBmpHeader(bytes));
  switch (h.compression) {
    case BmpCompression::Rle8:
    case BmpCompression::Rle4:
      return DecodeRle(bytes, h);
    case BmpCompression::Jpeg: {
      NUBIKA_TRY(DecodedImage image, DecodeJpeg(bytes.subspan(h.pixel_offset)));
      // Keeps the size that ReadBmpHeader reports true for the decoded picture.
      if (image.colour.width() != h.width || image.colour.height() != h.height)
        return Error{ErrorCode::Malformed, "embedded JPEG size differs from the BMP header"};
      return image;
    }
    case BmpCompression::Rgb:
    case BmpCompression::Bitfields:
      break;
  }
  if (h.bits_per_pixel <= 8) return DecodeIndexed(bytes, h);
  return DecodeTrueColour(bytes, h);
}

}  // namespace nubika::picture
