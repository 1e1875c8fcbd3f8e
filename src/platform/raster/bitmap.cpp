/*
 * Allocates pixel memory and gives access to single pixels in four storage formats. Create settles
 * stride, byte count and limits before it allocates, and the other methods rely on the sizes it
 * stored. Reads pass through RawAt, which finds the stored bits, then through the colour table if
 * the format has one. SetPixel goes the other way and asks NearestIndex for an index. RawAt and
 * PixelValueAt check no coordinates, while GetPixel and SetPixel do.
 */
#include "platform/raster/bitmap.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/checked.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace nubika::raster {
namespace {

// Pixel memory is zeroed and aligned for vector loads. Screen-sized bitmaps are read and written a
// short row at a time all over their area (a hole's window, a hole on the screen), which touches a
// new page every row; on Linux they get large pages where the system offers them, so that those
// rows do not miss the address-translation cache.
constexpr std::size_t kLargePage = std::size_t{2} << 20;

std::uint8_t* AllocatePixels(std::size_t bytes) {
  const std::size_t alignment = bytes >= kLargePage ? kLargePage : 64;
  // aligned_alloc wants a size that is a multiple of the alignment, so 100 bytes become 128.
  const std::size_t rounded = (bytes + alignment - 1) / alignment * alignment;
  void* p = std::aligned_alloc(alignment, rounded);
  if (!p) return nullptr;
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  // The advice must come before the memset below, whose writes are the first touch that makes the
  // system back these pages. It is only a hint, so its result is ignored.
  if (alignment == kLargePage) madvise(p, rounded, MADV_HUGEPAGE);
#endif
  std::memset(p, 0, bytes);
  return static_cast<std::uint8_t*>(p);
}

}  // namespace

void Bitmap::FreePixels::operator()(std::uint8_t* p) const {
  std::free(p);
}

Result<std::int32_t> RowStride(std::uint8_t bits, std::int32_t width) {
  if (width < 0) return Error{ErrorCode::InvalidArgument, "negative bitmap width"};
  // The sum is made in 64 bits so that the range check sees the true value. Three pixels of 24
  // bits give 72 + 31 = 103, which is cut to 96 bits, or 12 bytes.
  const std::int64_t bits_wide = static_cast<std::int64_t>(bits) * width + 31;
  if (bits_wide > std::numeric_limits<std::int32_t>::max())
    return Error{ErrorCode::TooLarge, "bitmap row too wide"};
  return static_cast<std::int32_t>((bits_wide & ~std::int64_t{31}) / 8);
}

Result<Bitmap> Bitmap::Create(PixelFormat format, std::int32_t width, std::int32_t height) {
  if (width < 1 || height < 1) return Error{ErrorCode::InvalidArgument, "empty bitmap size"};
  if (width > kMaxBitmapSide || height > kMaxBitmapSide)
    return Error{ErrorCode::TooLarge, "bitmap side too long"};

  std::int32_t stride = 0;
  if (format == PixelFormat::Display32) {
    stride = width * 4;  // cannot overflow: width <= 2^24
  } else {
    Result<std::int32_t> row = RowStride(static_cast<std::uint8_t>(BitsPerPixel(format)), width);
    if (!row) return row.error();
    stride = *row;
  }
  // Sides within their limits can still multiply to far too much, so the product is checked before
  // any memory is requested.
  const std::optional<std::size_t> bytes = CheckedSize(stride, height);
  if (!bytes || *bytes > kMaxBitmapBytes) return Error{ErrorCode::TooLarge, "bitmap too large"};

  Bitmap b;
  b.format_ = format;
  b.width_ = width;
  b.height_ = height;
  b.stride_ = stride;
  b.pixels_.reset(AllocatePixels(*bytes));
  if (!b.pixels_) return Error{ErrorCode::OutOfMemory, "no memory for bitmap"};
  if (const std::size_t entries = b.TableSize()) {
    b.table_.reset(new RgbQuad[entries]());
    if (format == PixelFormat::Dib1) b.table_[1] = {255, 255, 255, 0};
  }
  return b;
}

Result<Bitmap> Bitmap::Clone() const {
  // Create refuses a zero size, so an empty bitmap has to be answered here.
  if (empty()) return Bitmap{};
  Result<Bitmap> copy = Create(format_, width_, height_);
  if (!copy) return copy;
  std::memcpy(copy->pixels_.get(), pixels_.get(), size_bytes());
  if (TableSize()) std::copy_n(table_.get(), TableSize(), copy->table_.get());
  return copy;
}

int Bitmap::SetColourTable(std::uint32_t first, std::span<const RgbQuad> entries) {
  const std::size_t size = TableSize();
  // This also covers formats without a table, and it keeps size - first from wrapping below zero.
  // Ten entries from index 250 of a Dib8 set only six.
  if (first >= size) return 0;
  const std::size_t count = std::min<std::size_t>(entries.size(), size - first);
  std::copy_n(entries.begin(), count, table_.get() + first);
  return static_cast<int>(count);
}

std::uint32_t Bitmap::RawAt(std::int32_t x, std::int32_t y) const {
  const std::uint8_t* row = Row(y);
  switch (format_) {
    case PixelFormat::Display32: {
      std::uint32_t v;
      std::memcpy(&v, row + 4 * static_cast<std::size_t>(x), 4);
      return v & 0x00FFFFFF;
    }
    case PixelFormat::Dib24: {
      const std::uint8_t* p = row + 3 * static_cast<std::size_t>(x);
      return p[0] | (p[1] << 8) | (p[2] << 16);
    }
    case PixelFormat::Dib8:
      return row[x];
    case PixelFormat::Dib1:
      // Column 10 lies in byte 1, and a shift by 7 - 2 = 5 brings its bit to the bottom.
      return (row[x >> 3] >> (7 - (x & 7))) & 1;
  }
  return 0;
}

PixelValue Bitmap::PixelValueAt(std::int32_t x, std::int32_t y) const {
  const std::uint32_t raw = RawAt(x, y);
  // The raw value needs no range check, as a byte stays below 256 entries and a bit below 2.
  if (TableSize()) return PixelFromQuad(table_[raw]);
  return raw;
}

Colour Bitmap::GetPixel(std::int32_t x, std::int32_t y) const {
  if (empty() || x < 0 || y < 0 || x >= width_ || y >= height_) return kNoPixel;
  return ToColour(PixelValueAt(x, y));
}

bool Bitmap::SetPixel(std::int32_t x, std::int32_t y, Colour colour) {
  if (empty() || x < 0 || y < 0 || x >= width_ || y >= height_) return false;
  const PixelValue v = ToPixel(colour);
  std::uint8_t* row = Row(y);
  switch (format_) {
    case PixelFormat::Display32:
      std::memcpy(row + 4 * static_cast<std::size_t>(x), &v, 4);
      break;
    case PixelFormat::Dib24: {
      std::uint8_t* p = row + 3 * static_cast<std::size_t>(x);
      p[0] = static_cast<std::uint8_t>(v);
      p[1] = static_cast<std::uint8_t>(v >> 8);
      p[2] = static_cast<std::uint8_t>(v >> 16);
      break;
    }
    case PixelFormat::Dib8:
      row[x] = NearestIndex(colour_table(), v);
      break;
    case PixelFormat::Dib1: {
      const std::uint8_t bit = static_cast<std::uint8_t>(0x80 >> (x & 7));
      // The table has two entries, so a nonzero index means the bit is set.
      if (NearestIndex(colour_table(), v))
        row[x >> 3] |= bit;
      else
        row[x >> 3] &= static_cast<std::uint8_t>(~bit);
      break;
    }
  }
  return true;
}

std::uint8_t NearestIndex(std::span<const RgbQuad> table, PixelValue value) {
  const int r = (value >> 16) & 0xFF, g = (value >> 8) & 0xFF, b = value & 0xFF;
  std::uint32_t best = std::numeric_limits<std::uint32_t>::max();
  std::uint8_t best_index = 0;
  // An empty table gives index 0. The bound of 256 keeps the index within the returned byte.
  for (std::size_t i = 0; i < table.size() && i < 256; ++i) {
    const int dr = r - table[i].red, dg = g - table[i].green, db = b - table[i].blue;
    // The largest sum is 3 × 255 × 255 = 195075, so the first entry always beats the starting
    // maximum.
    const std::uint32_t d = static_cast<std::uint32_t>(dr * dr + dg * dg + db * db);
    if (d < best) {
      best = d;
      best_index = static_cast<std::uint8_t>(i);
      if (d == 0) break;
    }
  }
  return best_index;
}

}  // namespace nubika::raster
