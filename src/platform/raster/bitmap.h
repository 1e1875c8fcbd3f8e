// Bitmaps: the pixel memory behind every drawing surface.
//
// Four formats exist. `Display32` is the format of window images: 32 bits per pixel, the value
// 0x00RRGGBB (bytes blue, green, red, padding), rows stored top-down without padding, so that a
// window's image can be handed to the screen as it is. The padding byte carries no meaning;
// copies may move it along and every reader ignores it. The three device-independent formats
// store their rows bottom-up (the first row in memory is the lowest row of the picture), each row
// padded to a multiple of four bytes (`RowStride`):
//   - `Dib24`: blue, green, red bytes per pixel;
//   - `Dib8`: one byte per pixel, an index into a 256-entry colour table;
//   - `Dib1`: one bit per pixel, most significant bit first, an index into a 2-entry table.
// The colour table can be replaced at any time; pixels keep their indexes.
//
// Direct access to the memory is part of the contract: callers decode into `pixels()` row by row
// (`Row(y)` finds picture row y, counted from the top, whatever the storage order).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "platform/raster/colour.h"
#include "platform/result.h"

namespace nubika::raster {

enum class PixelFormat : std::uint8_t { Display32, Dib24, Dib8, Dib1 };

constexpr int BitsPerPixel(PixelFormat f) {
  switch (f) {
    case PixelFormat::Display32:
      return 32;
    case PixelFormat::Dib24:
      return 24;
    case PixelFormat::Dib8:
      return 8;
    case PixelFormat::Dib1:
      return 1;
  }
  return 0;
}

// Bytes per row of a device-independent bitmap: ((bits × width + 31) with the low five bits
// cleared) / 8. Fails with TooLarge when bits × width + 31 leaves the 32-bit signed range, and with
// InvalidArgument for a negative width.
Result<std::int32_t> RowStride(std::uint8_t bits, std::int32_t width);

// Largest bitmap nubika creates: 2^30 bytes of pixels, and no side longer than 2^24 pixels.
inline constexpr std::size_t kMaxBitmapBytes = std::size_t{1} << 30;
inline constexpr std::int32_t kMaxBitmapSide = std::int32_t{1} << 24;

class Bitmap {
 public:
  // A new bitmap, every pixel 0. The colour table of a Dib8 starts all black, that of a Dib1 is
  // {black, white}. Fails for a width or height below 1 or beyond the limits above.
  static Result<Bitmap> Create(PixelFormat format, std::int32_t width, std::int32_t height);

  Bitmap() = default;  // the empty bitmap: no pixels; transfers to or from it draw nothing
  Bitmap(Bitmap&&) noexcept = default;
  Bitmap& operator=(Bitmap&&) noexcept = default;
  Bitmap(const Bitmap&) = delete;
  Bitmap& operator=(const Bitmap&) = delete;

  Result<Bitmap> Clone() const;

  bool empty() const { return !pixels_; }
  PixelFormat format() const { return format_; }
  int bits_per_pixel() const { return BitsPerPixel(format_); }
  std::int32_t width() const { return width_; }
  std::int32_t height() const { return height_; }
  std::int32_t stride() const { return stride_; }  // bytes from one memory row to the next
  bool bottom_up() const { return format_ != PixelFormat::Display32; }
  std::size_t size_bytes() const { return static_cast<std::size_t>(stride_) * height_; }

  std::uint8_t* pixels() { return pixels_.get(); }
  const std::uint8_t* pixels() const { return pixels_.get(); }

  // Start of picture row y (0 = top row), 0 <= y < height().
  std::uint8_t* Row(std::int32_t y) { return pixels_.get() + RowOffset(y); }
  const std::uint8_t* Row(std::int32_t y) const { return pixels_.get() + RowOffset(y); }

  // The colour table: 256 entries for Dib8, 2 for Dib1, none otherwise.
  std::span<RgbQuad> colour_table() { return {table_.get(), TableSize()}; }
  std::span<const RgbQuad> colour_table() const { return {table_.get(), TableSize()}; }

  // Replaces entries first .. first + entries.size() - 1 (those that exist); returns how many
  // were set.
  int SetColourTable(std::uint32_t first, std::span<const RgbQuad> entries);

  // The colour of pixel (x, y), or kNoPixel outside the bitmap.
  static constexpr std::uint32_t kNoPixel = 0xFFFFFFFF;
  Colour GetPixel(std::int32_t x, std::int32_t y) const;
  // Sets pixel (x, y) to a colour (indexed formats take the nearest table entry). False outside.
  bool SetPixel(std::int32_t x, std::int32_t y, Colour colour);

  // The 0x00RRGGBB value of pixel (x, y), which must lie inside the bitmap.
  PixelValue PixelValueAt(std::int32_t x, std::int32_t y) const;
  // The raw value stored for pixel (x, y): the index for indexed formats, else the PixelValue.
  std::uint32_t RawAt(std::int32_t x, std::int32_t y) const;

 private:
  std::size_t TableSize() const {
    return format_ == PixelFormat::Dib8 ? 256 : format_ == PixelFormat::Dib1 ? 2 : 0;
  }
  std::size_t RowOffset(std::int32_t y) const {
    const std::int32_t memory_row = bottom_up() ? height_ - 1 - y : y;
    return static_cast<std::size_t>(memory_row) * static_cast<std::size_t>(stride_);
  }

  PixelFormat format_ = PixelFormat::Display32;
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  std::int32_t stride_ = 0;
  struct FreePixels {
    void operator()(std::uint8_t* p) const;
  };
  std::unique_ptr<std::uint8_t[], FreePixels> pixels_;
  std::unique_ptr<RgbQuad[]> table_;
};

// Index of the table entry nearest to a pixel value (squared distance over red, green and blue;
// the lowest index wins a tie, so an exactly equal entry is always chosen first).
std::uint8_t NearestIndex(std::span<const RgbQuad> table, PixelValue value);

}  // namespace nubika::raster
