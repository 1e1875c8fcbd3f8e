/*
 * Decodes the first image of a GIF stream onto a bitmap of the logical screen's size and builds a
 * mask if some pixels may be transparent. DecodeGif checks the header, walks the blocks up to the
 * image, loads one colour table, and expands the joined sub-blocks into a buffer in data order.
 * Rows are then clipped and copied to the screen. The count of decoded pixels per row, recorded
 * during that copy, later tells the mask loop what was really drawn. The stream is read strictly
 * in order, so each optional part must be consumed before the next.
 */
#include "platform/picture/gif.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/checked.h"
#include "platform/picture/byte_reader.h"
#include "platform/picture/image_limits.h"
#include "platform/picture/lzw.h"

namespace nubika::picture {
namespace {

constexpr std::uint8_t kExtensionIntroducer = 0x21;
constexpr std::uint8_t kImageSeparator = 0x2C;
constexpr std::uint8_t kTrailer = 0x3B;
constexpr std::uint8_t kGraphicControlLabel = 0xF9;

// Table entries from the GIF's red, green, blue triples; entries beyond stay black.
Status ReadColourTable(ByteReader& reader, int entries, raster::Bitmap& bitmap) {
  // A table cut short fails here, before the bitmap is touched. Callers pass 2 << (0..7) entries,
  // so at most 256, which just fits the array below.
  NUBIKA_TRY(const auto bytes, reader.Bytes(static_cast<std::size_t>(entries) * 3));
  raster::RgbQuad table[256];
  for (int i = 0; i < entries; ++i)
    table[i] = {bytes[3 * i + 2], bytes[3 * i + 1], bytes[3 * i], 0};
  bitmap.SetColourTable(0, {table, static_cast<std::size_t>(entries)});
  return {};
}

// Leaves the cursor behind the zero terminator. A chain that ends early is an error here, whereas
// JoinGifSubBlocks keeps what it found.
Status SkipSubBlocks(ByteReader& reader) {
  for (;;) {
    NUBIKA_TRY(const std::uint8_t length, reader.U8());
    if (length == 0) return {};
    NUBIKA_TRY_STATUS(reader.Skip(length));
  }
}

// Picture row of the n-th row in an interlaced image's data: rows 0, 8, 16, ...; then 4, 12, ...;
// then 2, 6, ...; then 1, 3, ....
std::int32_t InterlacedRow(std::int32_t n, std::int32_t height) {
  // Each pass length is a rounded-up division. With height 10 the passes hold 2, 1 and 2 rows (0,
  // 8; 4; 2, 6), and the last takes the odd rows. So n = 3 leaves 0 after the first two passes and
  // gives row 2, while n = 5 gives row 1.
  const std::int32_t pass1 = (height + 7) / 8;
  if (n < pass1) return n * 8;
  n -= pass1;
  const std::int32_t pass2 = (height + 3) / 8;
  if (n < pass2) return 4 + n * 8;
  n -= pass2;
  const std::int32_t pass3 = (height + 1) / 4;
  if (n < pass3) return 2 + n * 4;
  n -= pass3;
  return 1 + n * 2;
}

// The leftmost pixel is the high bit of its byte: x = 10 sets 0x20 in byte 1.
void SetMaskBit(raster::Bitmap& mask, std::int32_t x, std::int32_t y) {
  mask.Row(y)[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
}

// The logical screen with nothing drawn on it: every pixel transparent.
Result<DecodedImage> TransparentScreen(const GifHeader& header) {
  DecodedImage empty;
  NUBIKA_TRY(empty.colour,
             raster::Bitmap::Create(raster::PixelFormat::Dib8, header.width, header.height));
  NUBIKA_TRY(empty.mask,
             raster::Bitmap::Create(raster::PixelFormat::Dib1, header.width, header.height));
  for (std::int32_t y = 0; y < header.height; ++y)
    std::memset(empty.mask.Row(y), 0xFF, static_cast<std::size_t>(empty.mask.stride()));
  return empty;
}

}  // namespace

GifSubBlocks JoinGifSubBlocks(std::span<const std::uint8_t> bytes) {
  GifSubBlocks chain;
  // The payload is never longer than the chain, so one reservation is enough.
  chain.payload.reserve(bytes.size());
  ByteReader reader(bytes);
  for (;;) {
    auto length = reader.U8();
    if (!length) break;  // cut off before the terminator
    if (*length == 0) {
      chain.terminated = true;
      break;
    }
    // A length byte may promise more than is left: 200 with 50 bytes remaining takes those 50 and
    // ends the chain unterminated. The clamp also means Bytes cannot fail, so its result is used
    // unchecked.
    const std::size_t take = std::min<std::size_t>(*length, reader.remaining());
    auto data = reader.Bytes(take);
    chain.payload.insert(chain.payload.end(), data->begin(), data->end());
    if (take < *length) break;
  }
  chain.consumed = reader.position();
  return chain;
}

bool LooksLikeGif(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 6 && std::memcmp(bytes.data(), "GIF8", 4) == 0 &&
         (bytes[4] == '7' || bytes[4] == '9') && bytes[5] == 'a';
}

Result<GifHeader> ReadGifHeader(std::span<const std::uint8_t> bytes) {
  if (!LooksLikeGif(bytes)) return Error{ErrorCode::Malformed, "not a GIF file"};
  ByteReader reader(bytes);
  NUBIKA_TRY_STATUS(reader.Skip(6));
  GifHeader header;
  NUBIKA_TRY(header.width, reader.U16LE());
  NUBIKA_TRY(header.height, reader.U16LE());
  NUBIKA_TRY(const std::uint8_t packed, reader.U8());
  // The low three bits give the table size as a power of two: 0 means 2 entries, 7 means 256.
  if (packed & 0x80) header.global_table_entries = 2 << (packed & 7);
  NUBIKA_TRY_STATUS(CheckPictureSize(header.width, header.height));
  return header;
}

Result<DecodedImage> DecodeGif(std::span<const std::uint8_t> bytes) {
  NUBIKA_TRY(const GifHeader header, ReadGifHeader(bytes));
  ByteReader reader(bytes);
  // 6 signature bytes and the 7-byte screen descriptor. ReadGifHeader used a cursor of its own, so
  // this one starts again from the front.
  NUBIKA_TRY_STATUS(reader.Skip(13));
  std::span<const std::uint8_t> global_table;
  if (header.global_table_entries > 0) {
    NUBIKA_TRY(global_table,
               reader.Bytes(static_cast<std::size_t>(header.global_table_entries) * 3));
  }

  // Walk to the first image, remembering the graphic control extension in front of it.
  bool has_transparency = false;
  std::uint8_t transparent_index = 0;
  for (;;) {
    // Data that ends without a trailer or an image fails here as Truncated; only an explicit
    // trailer gives the empty screen.
    NUBIKA_TRY(const std::uint8_t introducer, reader.U8());
    if (introducer == kImageSeparator) break;
    // A stream that ends without an image is an empty screen.
    if (introducer == kTrailer) return TransparentScreen(header);
    if (introducer != kExtensionIntroducer)
      return Error{ErrorCode::Malformed, "unknown GIF block before the first image"};
    NUBIKA_TRY(const std::uint8_t label, reader.U8());
    if (label == kGraphicControlLabel) {
      NUBIKA_TRY(const std::uint8_t size, reader.U8());
      if (size >= 4) {
        NUBIKA_TRY(const auto gce, reader.Bytes(size));
        // A later graphic control extension overwrites an earlier one, so the last before the
        // image counts.
        has_transparency = (gce[0] & 1) != 0;
        transparent_index = gce[3];
      } else {
        NUBIKA_TRY_STATUS(reader.Skip(size));
      }
    }
    NUBIKA_TRY_STATUS(SkipSubBlocks(reader));
  }

  NUBIKA_TRY(const std::uint16_t left, reader.U16LE());
  NUBIKA_TRY(const std::uint16_t top, reader.U16LE());
  NUBIKA_TRY(const std::uint16_t image_width, reader.U16LE());
  NUBIKA_TRY(const std::uint16_t image_height, reader.U16LE());
  NUBIKA_TRY(const std::uint8_t packed, reader.U8());
  const bool interlaced = (packed & 0x40) != 0;
  // An image without pixels draws nothing, whatever follows its descriptor.
  if (image_width == 0 || image_height == 0) return TransparentScreen(header);

  NUBIKA_TRY(raster::Bitmap colour,
             raster::Bitmap::Create(raster::PixelFormat::Dib8, header.width, header.height));
  // A local table lies between the descriptor and the code size, so it must be read through the
  // main cursor. The global table was already passed and gets a reader of its own.
  if (packed & 0x80) {
    NUBIKA_TRY_STATUS(ReadColourTable(reader, 2 << (packed & 7), colour));
  } else if (!global_table.empty()) {
    ByteReader table_reader(global_table);
    NUBIKA_TRY_STATUS(ReadColourTable(table_reader, header.global_table_entries, colour));
  } else {
    raster::RgbQuad ramp[256];
    for (int i = 0; i < 256; ++i) {
      const auto v = static_cast<std::uint8_t>(i);
      ramp[i] = {v, v, v, 0};
    }
    colour.SetColourTable(0, ramp);
  }

  // The image's own pixels, in data order.
  const std::size_t image_pixels = std::size_t{image_width} * image_height;
  NUBIKA_TRY(const std::uint8_t min_code_size, reader.U8());
  const std::vector<std::uint8_t> data = JoinGifSubBlocks(reader.rest()).payload;
  // The header check covered only the logical screen. The image states its own size, up to 65535 ×
  // 65535, so it is checked before the index buffer is allocated.
  if (static_cast<std::int64_t>(image_pixels) > kMaxPicturePixels)
    return Error{ErrorCode::TooLarge, "GIF image has more than 2^27 pixels"};
  // Rows below the screen are never shown; a sequential image needs only the rows above its
  // bottom edge (an interlaced one delivers rows out of order and needs them all).
  std::size_t wanted = image_pixels;
  if (!interlaced) {
    // With a screen height of 100, top 90 and an image height of 30, only 10 rows are wanted. An
    // image that starts below the screen clamps to 0 and skips decoding.
    const std::int64_t rows_on_screen =
        std::clamp<std::int64_t>(std::int64_t{header.height} - top, 0, image_height);
    wanted = static_cast<std::size_t>(rows_on_screen) * image_width;
  }
  // The buffer is not initialised: only its first decoded entries are pixels, and the copy below
  // must not read past them.
  std::unique_ptr<std::uint8_t[]> indexes(new std::uint8_t[wanted ? wanted : 1]);
  std::size_t decoded = 0;
  if (wanted > 0) {
    NUBIKA_TRY(const LzwResult lzw, DecodeLzw(min_code_size, data, {indexes.get(), wanted}));
    // An invalid code after some pixels keeps those pixels; it is an error only when nothing was
    // written.
    if (lzw.stop == LzwStop::InvalidCode && lzw.written == 0)
      return Error{ErrorCode::Malformed, "GIF image data starts with an invalid code"};
    decoded = lzw.written;
  }

  // Place the image on the screen, clipped to it. decoded_in_row[r] is how many pixels of image
  // row r the data reached.
  const std::int32_t x0 = left;
  const std::int32_t y0 = top;
  // For an image that starts right of the screen, x1 is less than x0. The visible width then
  // becomes negative and the copy is skipped.
  const std::int32_t x1 = std::min<std::int32_t>(header.width, x0 + image_width);
  const std::int32_t y1 = std::min<std::int32_t>(header.height, y0 + image_height);
  // With 25 pixels decoded at width 10, data rows 0 and 1 are full, row 2 has 5 pixels and later
  // rows have none.
  const std::size_t full_rows = image_width ? decoded / image_width : 0;
  const std::size_t partial = image_width ? decoded % image_width : 0;
  std::vector<std::int32_t> decoded_in_row(image_height, 0);
  for (std::int32_t n = 0; n < image_height; ++n) {
    const std::int32_t r = interlaced ? InterlacedRow(n, image_height) : n;
    const std::size_t count = static_cast<std::size_t>(n) < full_rows    ? image_width
                              : static_cast<std::size_t>(n) == full_rows ? partial
                                                                         : 0;
    // Stored by picture row r, although the buffer is in data order n, so the mask loop needs no
    // interlace mapping.
    decoded_in_row[r] = static_cast<std::int32_t>(count);
    const std::int32_t y = y0 + r;
    const std::int32_t visible = std::min<std::int32_t>(x1 - x0, decoded_in_row[r]);
    // The test against y1 comes before Row, as image rows may lie below the screen.
    if (y < y1 && visible > 0)
      std::memcpy(colour.Row(y) + x0, indexes.get() + std::size_t{image_width} * n, visible);
  }

  const bool covers_screen =
      x0 == 0 && y0 == 0 && x1 == header.width && y1 == header.height && decoded == wanted;
  DecodedImage image;
  bool any_transparent = !covers_screen;
  // A fully covered screen gets a mask only if the transparent index really occurs in it, so an
  // opaque picture keeps an empty mask.
  if (!any_transparent && has_transparency) {
    for (std::int32_t y = 0; y < header.height && !any_transparent; ++y)
      any_transparent = std::memchr(colour.Row(y), transparent_index, header.width) != nullptr;
  }
  if (any_transparent) {
    NUBIKA_TRY(image.mask,
               raster::Bitmap::Create(raster::PixelFormat::Dib1, header.width, header.height));
    for (std::int32_t y = 0; y < header.height; ++y) {
      // Screen columns [x0, drawn_end) of this row hold decoded pixels.
      const std::int32_t drawn_end =
          y >= y0 && y < y1 ? x0 + std::min<std::int32_t>(x1 - x0, decoded_in_row[y - y0]) : x0;
      const std::uint8_t* row = colour.Row(y);
      // With x0 = 5 and 3 decoded pixels, columns 5 to 7 count as drawn. On rows outside the image
      // drawn_end equals x0, so every column is marked.
      for (std::int32_t x = 0; x < header.width; ++x)
        if (x < x0 || x >= drawn_end || (has_transparency && row[x] == transparent_index))
          SetMaskBit(image.mask, x, y);
    }
  }
  // The move has to wait until here, since the mask loop still reads the colour rows.
  image.colour = std::move(colour);
  return image;
}

}  // namespace nubika::picture
