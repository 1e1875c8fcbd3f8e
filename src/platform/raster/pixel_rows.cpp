/*
 * Moves runs of pixels between bitmap rows and plain arrays of 0x00RRGGBB values, so that drawing
 * code need not know the storage format. RowReader unpacks a row into such values, and RowWriter
 * combines values with what a row holds and packs the result, using IndexMatcher to turn colours
 * into indexes. The Combine functions work on raw memory, and RowWriter uses them for 32-bit rows.
 * Nothing here clips: rows, columns and lengths must already lie inside the bitmap.
 */
#include "platform/raster/pixel_rows.h"

#include <cstring>

namespace nubika::raster::detail {

// The table is converted to pixel values once, here. A table changed later is not seen by this
// reader, so build it after the table is final.
RowReader::RowReader(const Bitmap& src) : src_(src) {
  const auto table = src.colour_table();
  for (std::size_t i = 0; i < table.size(); ++i)
    colours_[i] = PixelFromQuad(table[i]);
}

void RowReader::Read(std::int32_t y, std::int32_t x, std::int32_t n, std::uint32_t* out) const {
  const std::uint8_t* row = src_.Row(y);
  switch (src_.format()) {
    case PixelFormat::Display32: {
      const std::uint8_t* p = row + 4 * static_cast<std::size_t>(x);
      for (std::int32_t i = 0; i < n; ++i) {
        std::uint32_t v;
        // The padding byte may hold anything, so the mask below removes it before the value is
        // compared or combined.
        std::memcpy(&v, p + 4 * static_cast<std::size_t>(i), 4);
        out[i] = v & 0x00FFFFFF;
      }
      break;
    }
    case PixelFormat::Dib24: {
      const std::uint8_t* p = row + 3 * static_cast<std::size_t>(x);
      for (std::int32_t i = 0; i < n; ++i, p += 3)
        out[i] = p[0] | (p[1] << 8) | (p[2] << 16);
      break;
    }
    case PixelFormat::Dib8: {
      const std::uint8_t* p = row + x;
      for (std::int32_t i = 0; i < n; ++i)
        out[i] = colours_[p[i]];
      break;
    }
    case PixelFormat::Dib1:
      for (std::int32_t i = 0; i < n; ++i) {
        // Column 13 sits in byte 1, and shifting by 7 - 5 = 2 brings its bit down.
        const std::int32_t c = x + i;
        out[i] = colours_[(row[c >> 3] >> (7 - (c & 7))) & 1];
      }
      break;
  }
}

// Like Read, but each output pixel names its own source column. Columns may repeat, skip or run
// backwards, which lets one call stretch, shrink or mirror a row. Each must lie inside the row.
void RowReader::Gather(std::int32_t y, const std::int32_t* columns, std::int32_t n,
                       std::uint32_t* out) const {
  const std::uint8_t* row = src_.Row(y);
  switch (src_.format()) {
    case PixelFormat::Display32: {
      const std::uint32_t* p = reinterpret_cast<const std::uint32_t*>(row);
      for (std::int32_t i = 0; i < n; ++i)
        out[i] = p[columns[i]] & 0x00FFFFFF;
      break;
    }
    case PixelFormat::Dib24:
      for (std::int32_t i = 0; i < n; ++i) {
        const std::uint8_t* p = row + 3 * static_cast<std::size_t>(columns[i]);
        out[i] = p[0] | (p[1] << 8) | (p[2] << 16);
      }
      break;
    case PixelFormat::Dib8:
      for (std::int32_t i = 0; i < n; ++i)
        out[i] = colours_[row[columns[i]]];
      break;
    case PixelFormat::Dib1:
      for (std::int32_t i = 0; i < n; ++i) {
        const std::int32_t c = columns[i];
        out[i] = colours_[(row[c >> 3] >> (7 - (c & 7))) & 1];
      }
      break;
  }
}

IndexMatcher::IndexMatcher(std::span<const RgbQuad> table) : table_(table) {
  // Lookups are masked to 24 bits, so this key matches no real value and an unused slot always
  // misses.
  keys_.fill(0xFFFFFFFF);
}

// A small cache in front of NearestIndex, which may walk 256 entries for one pixel. Each value has
// one slot, and a value that lands on an occupied slot replaces what was there, so a collision
// costs time but never gives a wrong index. Remembered answers hold only while the table stays the
// same.
std::uint8_t IndexMatcher::operator()(PixelValue v) {
  v &= 0x00FFFFFF;
  // The product wraps at 32 bits and its top ten bits pick the slot: value 1 goes to slot 632,
  // value 2 to slot 241.
  const std::uint32_t slot = ((v * 2654435761u) >> 22) & 1023;
  if (keys_[slot] != v) {
    keys_[slot] = v;
    values_[slot] = NearestIndex(table_, v);
  }
  return values_[slot];
}

namespace {

// The operation is a template argument, so the choice is made at compile time and not once per
// pixel. MERGEPAINT inverts the source and so sets bits above the pixel or byte, which the caller
// has to drop.
template <RasterOp Op>
inline std::uint32_t Apply(std::uint32_t s, std::uint32_t d) {
  if constexpr (Op == RasterOp::SRCCOPY) return s;
  if constexpr (Op == RasterOp::SRCAND) return s & d;
  if constexpr (Op == RasterOp::SRCPAINT) return s | d;
  if constexpr (Op == RasterOp::SRCINVERT) return s ^ d;
  if constexpr (Op == RasterOp::MERGEPAINT) return ~s | d;
  return d;
}

// The row loops below are the saver's per-frame work. Each is compiled twice, for AVX2 and for the
// baseline instruction set, and the loader picks the version the processor can run.
#if defined(__x86_64__) && defined(__linux__)
#define NUBIKA_ROW_LOOP __attribute__((target_clones("avx2", "default")))
#else
#define NUBIKA_ROW_LOOP
#endif

// Makes one loop per operation, with expr written in terms of s, d and i. Strides count bytes, so
// they are added before the cast to 32-bit pixels. The mask clears the padding byte, which the
// inverted source of MergePaint32 would otherwise fill with ones.
#define NUBIKA_COMBINE32(name, expr)                                                           \
  NUBIKA_ROW_LOOP void name(std::uint8_t* d_row, std::ptrdiff_t d_stride,                      \
                            const std::uint8_t* s_row, std::ptrdiff_t s_stride, std::size_t n, \
                            std::int32_t rows) {                                               \
    for (std::int32_t r = 0; r < rows; ++r, d_row += d_stride, s_row += s_stride) {            \
      auto* d = reinterpret_cast<std::uint32_t*>(d_row);                                       \
      auto* s = reinterpret_cast<const std::uint32_t*>(s_row);                                 \
      for (std::size_t i = 0; i < n; ++i)                                                      \
        d[i] = (expr)&0x00FFFFFFu;                                                             \
    }                                                                                          \
  }
NUBIKA_COMBINE32(And32, s[i] & d[i])
NUBIKA_COMBINE32(Or32, s[i] | d[i])
NUBIKA_COMBINE32(Xor32, s[i] ^ d[i])
NUBIKA_COMBINE32(MergePaint32, ~s[i] | d[i])
#undef NUBIKA_COMBINE32

template <RasterOp Op>
void CombineBytesT(std::uint8_t* d, const std::uint8_t* s, std::size_t n) {
  // Bitwise operations carry nothing from one byte to the next, so bytes can be handled singly.
  // For MERGEPAINT, source 0x0F and destination 0x01 give 0xFFFFFFF1, and the cast keeps 0xF1.
  for (std::size_t i = 0; i < n; ++i)
    d[i] = static_cast<std::uint8_t>(Apply<Op>(s[i], d[i]));
}

}  // namespace

void CombineRows32(std::uint8_t* d, std::ptrdiff_t d_stride, const std::uint8_t* s,
                   std::ptrdiff_t s_stride, std::size_t n, std::int32_t rows, RasterOp op) {
  switch (op) {
    case RasterOp::SRCCOPY:
      // memmove allows source and destination to overlap within a row. Between rows the order is
      // first to last, so a caller moving a block downwards inside one bitmap must start at the
      // last row and pass negative strides. Unlike the other operations, a copy carries the
      // padding byte along.
      for (std::int32_t r = 0; r < rows; ++r, d += d_stride, s += s_stride)
        std::memmove(d, s, 4 * n);
      break;
    case RasterOp::SRCAND:
      And32(d, d_stride, s, s_stride, n, rows);
      break;
    case RasterOp::SRCPAINT:
      Or32(d, d_stride, s, s_stride, n, rows);
      break;
    case RasterOp::SRCINVERT:
      Xor32(d, d_stride, s, s_stride, n, rows);
      break;
    case RasterOp::MERGEPAINT:
      MergePaint32(d, d_stride, s, s_stride, n, rows);
      break;
  }
}

// With a single row the strides are never used to reach another pixel, so zero will do.
void CombineRow32(std::uint32_t* d, const std::uint32_t* s, std::size_t n, RasterOp op) {
  CombineRows32(reinterpret_cast<std::uint8_t*>(d), 0, reinterpret_cast<const std::uint8_t*>(s), 0,
                n, 1, op);
}

// Sees bytes and not pixels: on an indexed row it would combine the indexes themselves, not the
// colours they stand for.
void CombineBytes(std::uint8_t* d, const std::uint8_t* s, std::size_t n, RasterOp op) {
  switch (op) {
    case RasterOp::SRCCOPY:
      std::memmove(d, s, n);
      break;
    case RasterOp::SRCAND:
      CombineBytesT<RasterOp::SRCAND>(d, s, n);
      break;
    case RasterOp::SRCPAINT:
      CombineBytesT<RasterOp::SRCPAINT>(d, s, n);
      break;
    case RasterOp::SRCINVERT:
      CombineBytesT<RasterOp::SRCINVERT>(d, s, n);
      break;
    case RasterOp::MERGEPAINT:
      CombineBytesT<RasterOp::MERGEPAINT>(d, s, n);
      break;
  }
}

// The matcher works from the bitmap's table, so a writer must not outlive a change to that table.
// Formats without a table give it an empty one and never call it.
RowWriter::RowWriter(Bitmap& dst, RasterOp op) : dst_(dst), op_(op), matcher_(dst.colour_table()) {}

void RowWriter::Write(std::int32_t y, std::int32_t x, std::int32_t n, const std::uint32_t* values) {
  std::uint8_t* row = dst_.Row(y);
  switch (dst_.format()) {
    case PixelFormat::Display32:
      // The source has no padding bits to worry about except in a plain copy, which stores each
      // value as given.
      CombineRow32(reinterpret_cast<std::uint32_t*>(row) + x, values, static_cast<std::size_t>(n),
                   op_);
      break;
    case PixelFormat::Dib24: {
      std::uint8_t* p = row + 3 * static_cast<std::size_t>(x);
      for (std::int32_t i = 0; i < n; ++i, p += 3) {
        const std::uint32_t d = p[0] | (p[1] << 8) | (p[2] << 16);
        const std::uint32_t r = ApplyRasterOp(op_, values[i], d);
        p[0] = static_cast<std::uint8_t>(r);
        p[1] = static_cast<std::uint8_t>(r >> 8);
        p[2] = static_cast<std::uint8_t>(r >> 16);
      }
      break;
    }
    case PixelFormat::Dib8: {
      const auto table = dst_.colour_table();
      std::uint8_t* p = row + x;
      if (op_ == RasterOp::SRCCOPY) {
        for (std::int32_t i = 0; i < n; ++i)
          p[i] = matcher_(values[i]);
      } else {
        // The operation acts on colours, not on indexes. White in the table and a source of
        // 0x0000FF under SRCINVERT give 0xFFFF00, which then takes the nearest entry.
        for (std::int32_t i = 0; i < n; ++i)
          p[i] = matcher_(ApplyRasterOp(op_, values[i], PixelFromQuad(table[p[i]])));
      }
      break;
    }
    case PixelFormat::Dib1: {
      const auto table = dst_.colour_table();
      const std::uint32_t c[2] = {PixelFromQuad(table[0]), PixelFromQuad(table[1])};
      for (std::int32_t i = 0; i < n; ++i) {
        const std::int32_t col = x + i;
        std::uint8_t& byte = row[col >> 3];
        const std::uint8_t bit = static_cast<std::uint8_t>(0x80 >> (col & 7));
        const std::uint32_t d = c[(byte & bit) ? 1 : 0];
        // The matcher drops any bits above the low 24 and returns 0 or 1 for a table of two.
        if (matcher_(ApplyRasterOp(op_, values[i], d)))
          byte |= bit;
        else
          byte &= static_cast<std::uint8_t>(~bit);
      }
      break;
    }
  }
}

// The length n must not be negative, because some branches hand it to memset as an unsigned size.
void RowWriter::Fill(std::int32_t y, std::int32_t x, std::int32_t n, PixelValue value) {
  std::uint8_t* row = dst_.Row(y);
  value &= 0x00FFFFFF;
  // Other operations depend on what each pixel already holds, so the value is repeated in a buffer
  // and sent through Write. A run of 600 goes out as 256, 256 and 88.
  if (op_ != RasterOp::SRCCOPY) {
    std::uint32_t chunk[256];
    for (auto& v : chunk)
      v = value;
    for (std::int32_t done = 0; done < n; done += 256)
      Write(y, x + done, std::min(256, n - done), chunk);
    return;
  }
  switch (dst_.format()) {
    case PixelFormat::Display32: {
      std::uint32_t* p = reinterpret_cast<std::uint32_t*>(row) + x;
      for (std::int32_t i = 0; i < n; ++i)
        p[i] = value;
      break;
    }
    case PixelFormat::Dib24: {
      std::uint8_t* p = row + 3 * static_cast<std::size_t>(x);
      const std::uint8_t b = static_cast<std::uint8_t>(value),
                         g = static_cast<std::uint8_t>(value >> 8),
                         r = static_cast<std::uint8_t>(value >> 16);
      for (std::int32_t i = 0; i < n; ++i, p += 3) {
        p[0] = b;
        p[1] = g;
        p[2] = r;
      }
      break;
    }
    case PixelFormat::Dib8:
      // One lookup serves the whole run, since every pixel gets the same index.
      std::memset(row + x, matcher_(value), static_cast<std::size_t>(n));
      break;
    case PixelFormat::Dib1: {
      const bool set = matcher_(value) != 0;
      std::int32_t col = x;
      const std::int32_t end = x + n;
      // Sets single bits up to the next byte boundary, then whole bytes, then the bits left over.
      // For x = 5 and n = 20 that is columns 5 to 7, bytes 1 and 2, and column 24. A run that ends
      // inside its first byte finishes here.
      for (; col < end && (col & 7); ++col) {
        const std::uint8_t bit = static_cast<std::uint8_t>(0x80 >> (col & 7));
        row[col >> 3] = set ? (row[col >> 3] | bit) : (row[col >> 3] & ~bit);
      }
      const std::int32_t whole = (end - col) >> 3;
      if (whole > 0) {
        std::memset(row + (col >> 3), set ? 0xFF : 0x00, static_cast<std::size_t>(whole));
        col += whole * 8;
      }
      // Neighbouring pixels share this last byte, so only the run's own bits may change.
      for (; col < end; ++col) {
        const std::uint8_t bit = static_cast<std::uint8_t>(0x80 >> (col & 7));
        row[col >> 3] = set ? (row[col >> 3] | bit) : (row[col >> 3] & ~bit);
      }
      break;
    }
  }
}

}  // namespace nubika::raster::detail
