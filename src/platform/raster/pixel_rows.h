// Row-level pixel access shared by the transfers and fills: reading any format as PixelValues and
// writing PixelValues into any format through a raster operation. Internal to the raster engine.
#pragma once

#include <array>
#include <cstdint>

#include "platform/raster/bitmap.h"
#include "platform/raster/transfer.h"

namespace nubika::raster::detail {

// Reads rows of one bitmap as PixelValues (0x00RRGGBB). An indexed bitmap's colour table is
// turned into PixelValues once, when the reader is made, so the reader belongs to one transfer:
// a table replaced afterwards is not seen.
class RowReader {
 public:
  explicit RowReader(const Bitmap& src);
  // n pixels of picture row y from column x on.
  void Read(std::int32_t y, std::int32_t x, std::int32_t n, std::uint32_t* out) const;
  // The pixels of picture row y at the given columns.
  void Gather(std::int32_t y, const std::int32_t* columns, std::int32_t n,
              std::uint32_t* out) const;

 private:
  const Bitmap& src_;
  std::array<std::uint32_t, 256> colours_{};
};

// Maps PixelValues to table indexes, exact matches first, remembering recent answers.
class IndexMatcher {
 public:
  explicit IndexMatcher(std::span<const RgbQuad> table);
  std::uint8_t operator()(PixelValue v);

 private:
  std::span<const RgbQuad> table_;
  std::array<std::uint32_t, 1024> keys_;
  std::array<std::uint8_t, 1024> values_{};
};

// Combines n PixelValues into row y of the destination from column x on: D = f(S, D).
class RowWriter {
 public:
  RowWriter(Bitmap& dst, RasterOp op);
  void Write(std::int32_t y, std::int32_t x, std::int32_t n, const std::uint32_t* values);
  // The same value for every pixel of the span (a fill).
  void Fill(std::int32_t y, std::int32_t x, std::int32_t n, PixelValue value);

 private:
  Bitmap& dst_;
  RasterOp op_;
  IndexMatcher matcher_;
};

// D = f(S, D) over n 32-bit pixels.
void CombineRow32(std::uint32_t* d, const std::uint32_t* s, std::size_t n, RasterOp op);
// The same over `rows` rows of n pixels, each row `stride` bytes after the one before.
void CombineRows32(std::uint8_t* d, std::ptrdiff_t d_stride, const std::uint8_t* s,
                   std::ptrdiff_t s_stride, std::size_t n, std::int32_t rows, RasterOp op);
// The same bitwise operation over raw bytes (exact for formats without padding inside a pixel).
void CombineBytes(std::uint8_t* d, const std::uint8_t* s, std::size_t n, RasterOp op);

}  // namespace nubika::raster::detail
