// The picture loader: a BMP, GIF, JPEG or WMF file, recognised by its content (not its name),
// decoded once at its natural size into a picture that can be drawn into any surface.
//
// What callers rely on:
// - `width()` and `height()` are the picture's own size in pixels: for a GIF the logical screen
//   with its first image, for a JPEG the upright size after its Exif orientation, for a WMF its
//   box at 96 dpi.
// - `Render` draws the whole picture into a rectangle of a surface, stretched with the surface's
//   stretch mode when the rectangle differs from the natural size. Transparent pixels (a GIF's
//   transparent index, RLE gaps, what a metafile never paints, what a truncated file never
//   reached) are left undrawn, so the receiving box's background shows.
// - An indexed picture (GIF, BMP of 8 bits or fewer) keeps its colour indexes and its own table:
//   rendered 1:1 into an 8-bit surface whose colour table equals the picture's, every pixel
//   receives exactly its index.
// - A picture owns its pixels: `PictureFromBytes` decodes the bytes before it returns, so the
//   caller may release them at once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

#include "platform/picture/decoded_image.h"
#include "platform/raster/surface.h"
#include "platform/result.h"

namespace nubika::picture {

enum class PictureFormat : std::uint8_t { Bmp, Gif, Jpeg, Wmf };

// The format the first bytes announce, if any.
std::optional<PictureFormat> SniffPictureFormat(std::span<const std::uint8_t> bytes);

// Decodes a complete picture file held in memory with the decoder its content names.
Result<DecodedImage> DecodePicture(std::span<const std::uint8_t> bytes);

class Picture {
 public:
  Picture(PictureFormat format, DecodedImage image);
  Picture(Picture&&) noexcept = default;
  Picture& operator=(Picture&&) noexcept = default;

  PictureFormat format() const { return format_; }
  std::int32_t width() const { return image_.colour.width(); }
  std::int32_t height() const { return image_.colour.height(); }
  bool has_transparency() const { return !image_.mask.empty(); }
  // The decoded pixels and mask (see DecodedImage).
  const DecodedImage& image() const { return image_; }

  // Draws the picture into `dest` on the surface (see above). A rectangle of the natural size is
  // a plain copy. Returns false when nothing can be drawn (no bitmap selected, an empty or
  // inverted rectangle); a rectangle wholly outside the surface returns true.
  bool Render(raster::Surface& surface, raster::Rect dest) const;
  // The same at natural size with the top-left corner at (x, y).
  bool Render(raster::Surface& surface, std::int32_t x, std::int32_t y) const {
    return Render(surface, raster::SetRect(x, y, x + width(), y + height()));
  }

 private:
  // Copies the indexes of an 8-bit picture 1:1 into an 8-bit surface whose table agrees on
  // every entry the picture uses; false when that does not apply.
  bool CopyIndexes(raster::Bitmap& target, std::int32_t x, std::int32_t y) const;

  PictureFormat format_;
  DecodedImage image_;
  int highest_index_ = 255;  // the largest index an 8-bit picture uses
};

// Files larger than this are not read (no picture the decoders accept needs more).
inline constexpr std::uintmax_t kMaxPictureFileBytes = std::uintmax_t{1} << 29;

// Reads and decodes a picture file. NotFound or IoError when the file cannot be read; the
// decoder's error when its content is no picture nubika reads.
Result<Picture> LoadPicture(const std::filesystem::path& path);

// Decodes the bytes of a complete picture file.
Result<Picture> PictureFromBytes(std::span<const std::uint8_t> bytes);

}  // namespace nubika::picture
