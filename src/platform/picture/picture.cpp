/*
 * Recognises a picture by its leading bytes, decodes it once and draws it onto surfaces.
 * LoadPicture checks and reads a file, then hands the bytes to PictureFromBytes, which pairs the
 * sniffed format with the image from DecodePicture. Render tries three routes in turn: a raw index
 * copy, a direct transfer when there is no mask, and scratch bitmaps when there is one.
 * Throughout, a set mask bit means a transparent pixel, which must leave the target untouched.
 */
#include "platform/picture/picture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/picture/bmp.h"
#include "platform/picture/gif.h"
#include "platform/picture/jpeg.h"
#include "platform/raster/transfer.h"
#if defined(NUBIKA_HAVE_WMF)
#include "platform/picture/wmf/wmf.h"
#endif

namespace nubika::picture {
namespace {

#if !defined(NUBIKA_HAVE_WMF)
// The placeable metafile key, little-endian; a plain metafile starts with type 1 or 2 and a
// header size of 9 words. Used only to name the format when no WMF player is built in.
bool LooksLikeMetafileHeader(std::span<const std::uint8_t> b) {
  if (b.size() >= 4 && b[0] == 0xD7 && b[1] == 0xCD && b[2] == 0xC6 && b[3] == 0x9A) return true;
  return b.size() >= 4 && (b[0] == 1 || b[0] == 2) && b[1] == 0 && b[2] == 9 && b[3] == 0;
}
#endif

// With a player built in, the player's own test decides; otherwise the header check above does, so
// that a metafile is still recognised and gets its own error message.
bool LooksLikeWmfFile(std::span<const std::uint8_t> bytes) {
#if defined(NUBIKA_HAVE_WMF)
  return LooksLikeWmf(bytes);
#else
  return LooksLikeMetafileHeader(bytes);
#endif
}

// The leftmost pixel of a byte is its highest bit: x = 10 reads byte 1 and shifts right by 7 - 2 =
// 5. There is no bounds check here, so callers clip x and y first.
bool MaskBit(const raster::Bitmap& mask, std::int32_t x, std::int32_t y) {
  return (mask.Row(y)[x >> 3] >> (7 - (x & 7))) & 1;
}

// Copies the raw value of pixel (x, y) of `from` into (dx, dy) of `to`; both have one format.
void CopyRawPixel(const raster::Bitmap& from, std::int32_t x, std::int32_t y, raster::Bitmap& to,
                  std::int32_t dx, std::int32_t dy) {
  // Pixels are moved as stored bytes, with no colour conversion, which is why both bitmaps need
  // the same format and, when indexed, the same table.
  switch (from.format()) {
    case raster::PixelFormat::Display32:
      std::memcpy(to.Row(dy) + 4 * dx, from.Row(y) + 4 * x, 4);
      break;
    case raster::PixelFormat::Dib24:
      std::memcpy(to.Row(dy) + 3 * dx, from.Row(y) + 3 * x, 3);
      break;
    case raster::PixelFormat::Dib8:
      to.Row(dy)[dx] = from.Row(y)[x];
      break;
    case raster::PixelFormat::Dib1: {
      // Eight pixels share this byte, so only the bit for dx may change; the other seven are
      // written back as they were.
      const auto bit = static_cast<std::uint8_t>(0x80 >> (dx & 7));
      std::uint8_t& byte = to.Row(dy)[dx >> 3];
      byte = MaskBit(from, x, y) ? (byte | bit) : (byte & ~bit);
      break;
    }
  }
}

}  // namespace

// The first test that matches wins, and no match gives an empty result.
std::optional<PictureFormat> SniffPictureFormat(std::span<const std::uint8_t> bytes) {
  if (LooksLikeBmp(bytes)) return PictureFormat::Bmp;
  if (LooksLikeGif(bytes)) return PictureFormat::Gif;
  if (LooksLikeJpeg(bytes)) return PictureFormat::Jpeg;
  if (LooksLikeWmfFile(bytes)) return PictureFormat::Wmf;
  return std::nullopt;
}

Result<DecodedImage> DecodePicture(std::span<const std::uint8_t> bytes) {
  const auto format = SniffPictureFormat(bytes);
  if (!format) return Error{ErrorCode::Unsupported, "not a BMP, GIF, JPEG or WMF picture"};
  switch (*format) {
    case PictureFormat::Bmp:
      return DecodeBmp(bytes);
    case PictureFormat::Gif:
      return DecodeGif(bytes);
    case PictureFormat::Jpeg:
      return DecodeJpeg(bytes);
    case PictureFormat::Wmf:
#if defined(NUBIKA_HAVE_WMF)
      return DecodeWmf(bytes);
#else
      // The format was recognised, so the message differs from the one for unknown content.
      return Error{ErrorCode::Unsupported, "WMF pictures are not supported in this build"};
#endif
  }
  // Each listed format returns inside the switch; this covers only a value outside the
  // enumeration.
  return Error{ErrorCode::Unsupported, "not a BMP, GIF, JPEG or WMF picture"};
}

// Scans an 8-bit picture once for its largest index, so that CopyIndexes compares only the table
// entries that can matter. Masked pixels count too, which can only make that comparison stricter.
// Other formats keep the default of 255, which CopyIndexes never reaches.
Picture::Picture(PictureFormat format, DecodedImage image)
    : format_(format), image_(std::move(image)) {
  if (image_.colour.format() != raster::PixelFormat::Dib8) return;
  std::uint8_t highest = 0;
  for (std::int32_t y = 0; y < height(); ++y) {
    const std::uint8_t* row = image_.colour.Row(y);
    for (std::int32_t x = 0; x < width(); ++x)
      highest = std::max(highest, row[x]);
  }
  highest_index_ = highest;
}

// Returns false before writing anything, so Render can fall back to a colour-matching transfer. A
// copy clipped down to nothing still returns true.
bool Picture::CopyIndexes(raster::Bitmap& target, std::int32_t x, std::int32_t y) const {
  if (image_.colour.format() != raster::PixelFormat::Dib8 ||
      target.format() != raster::PixelFormat::Dib8)
    return false;
  const auto mine = image_.colour.colour_table();
  const auto theirs = target.colour_table();
  // Compares entries 0 to highest_index_ inclusive: with a highest index of 15, the first 16
  // entries must agree and later ones may differ.
  if (!std::equal(mine.begin(), mine.begin() + highest_index_ + 1, theirs.begin())) return false;
  // Clips in target coordinates; subtracting x or y gives the source position. With x = -3, a
  // width of 10 and a target 5 wide, columns 0 to 4 receive source columns 3 to 7.
  const std::int32_t left = std::max(x, 0);
  const std::int32_t top = std::max(y, 0);
  const std::int32_t right = std::min(x + width(), target.width());
  const std::int32_t bottom = std::min(y + height(), target.height());
  for (std::int32_t ty = top; ty < bottom; ++ty) {
    const std::uint8_t* src = image_.colour.Row(ty - y);
    std::uint8_t* dst = target.Row(ty);
    if (image_.mask.empty()) {
      // Without this test a picture wholly to one side would give a negative length, which becomes
      // a huge size_t.
      if (right > left) std::memcpy(dst + left, src + (left - x), std::size_t(right - left));
      continue;
    }
    for (std::int32_t tx = left; tx < right; ++tx)
      if (!MaskBit(image_.mask, tx - x, ty - y)) dst[tx] = src[tx - x];
  }
  return true;
}

// Failures are found before the target is touched: the scratch bitmaps are created first, and the
// target is written only in the last loop of the masked route.
bool Picture::Render(raster::Surface& surface, raster::Rect dest) const {
  const std::int32_t w = dest.right - dest.left;
  const std::int32_t h = dest.bottom - dest.top;
  if (!surface.drawable() || image_.colour.empty() || w <= 0 || h <= 0) return false;
  // The transfers read the source through a surface; they never write to it.
  raster::Surface source(const_cast<raster::Bitmap*>(&image_.colour));
  const bool natural = w == width() && h == height();
  // Indexes go across as they are when the tables agree, even where the surface's table repeats
  // a colour (matching by colour would pick the first of the repeats).
  if (natural && CopyIndexes(*surface.bitmap(), dest.left, dest.top)) return true;

  if (image_.mask.empty()) {
    if (natural)
      return raster::BitBlt(surface, dest.left, dest.top, w, h, source, 0, 0, raster::SRCCOPY);
    return raster::StretchBlt(surface, dest.left, dest.top, w, h, source, 0, 0, width(), height(),
                              raster::SRCCOPY);
  }

  // With transparency: draw the picture and its mask, each into a scratch bitmap covering the
  // visible part of the rectangle (the colour one in the surface's own format and table, so
  // that the transfers convert and stretch exactly as a direct copy would), then copy only the
  // opaque pixels across.
  raster::Bitmap& target = *surface.bitmap();
  const std::int32_t left = std::max(dest.left, 0);
  const std::int32_t top = std::max(dest.top, 0);
  const std::int32_t right = std::min(dest.right, target.width());
  const std::int32_t bottom = std::min(dest.bottom, target.height());
  // Nothing is visible, which counts as success; it also keeps the scratch sizes below positive.
  if (left >= right || top >= bottom) return true;
  const std::int32_t vw = right - left;
  const std::int32_t vh = bottom - top;

  auto colour = raster::Bitmap::Create(target.format(), vw, vh);
  auto mask = raster::Bitmap::Create(raster::PixelFormat::Dib1, vw, vh);
  if (!colour || !mask) return false;
  // The table must be in place before the transfer, as colours are matched to its entries when the
  // picture is drawn into an indexed scratch bitmap.
  colour->SetColourTable(0, target.colour_table());
  raster::Surface colour_surface(&*colour);
  raster::Surface mask_surface(&*mask);
  colour_surface.set_stretch_mode(surface.stretch_mode());
  colour_surface.set_brush_origin(surface.brush_origin());
  mask_surface.set_stretch_mode(raster::COLORONCOLOR);  // a mask is never averaged
  raster::Surface mask_source(const_cast<raster::Bitmap*>(&image_.mask));
  // Position of the full rectangle relative to the visible part, zero or negative. With dest.left
  // = -20, left is 0 and ox is -20. The transfers still get the full w and h, so clipping does not
  // change the scale.
  const std::int32_t ox = dest.left - left;
  const std::int32_t oy = dest.top - top;
  if (natural) {
    raster::BitBlt(colour_surface, ox, oy, w, h, source, 0, 0, raster::SRCCOPY);
    raster::BitBlt(mask_surface, ox, oy, w, h, mask_source, 0, 0, raster::SRCCOPY);
  } else {
    raster::StretchBlt(colour_surface, ox, oy, w, h, source, 0, 0, width(), height(),
                       raster::SRCCOPY);
    raster::StretchBlt(mask_surface, ox, oy, w, h, mask_source, 0, 0, width(), height(),
                       raster::SRCCOPY);
  }
  // Scratch pixel (x, y) lies at (left + x, top + y) in the target; pixels with a set mask bit are
  // skipped.
  for (std::int32_t y = 0; y < vh; ++y)
    for (std::int32_t x = 0; x < vw; ++x)
      if (!MaskBit(*mask, x, y)) CopyRawPixel(*colour, x, y, target, left + x, top + y);
  return true;
}

Result<Picture> PictureFromBytes(std::span<const std::uint8_t> bytes) {
  const auto format = SniffPictureFormat(bytes);
  auto image = DecodePicture(bytes);
  // This check must come before *format is read: DecodePicture fails whenever no format was
  // recognised, so past this point the optional holds a value.
  if (!image) return image.error();
  return Picture(*format, std::move(*image));
}

Result<Picture> LoadPicture(const std::filesystem::path& path) {
  // The error_code overloads report failures through ec instead of throwing, so they can be turned
  // into a Result.
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (ec || !std::filesystem::exists(status))
    return Error{ErrorCode::NotFound, "picture file not found"};
  // Directories, devices and pipes stop here, before a size is asked for or the path is opened.
  if (!std::filesystem::is_regular_file(status))
    return Error{ErrorCode::IoError, "picture path is not a file"};
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec) return Error{ErrorCode::IoError, "cannot read the picture file"};
  // Checked before the buffer is allocated, so the size of the file cannot force an allocation
  // above 2^29 bytes.
  if (size > kMaxPictureFileBytes) return Error{ErrorCode::TooLarge, "picture file too large"};

  // The deleter closes the file on every return path below.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                       &std::fclose);
  if (!file) return Error{ErrorCode::IoError, "cannot open the picture file"};
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), file.get());
  // A file that shrank after its size was taken gives a short read and fails here, rather than
  // being decoded with zeros at its end.
  if (got != bytes.size() || std::ferror(file.get()))
    return Error{ErrorCode::IoError, "cannot read the picture file"};
  return PictureFromBytes(bytes);
}

}  // namespace nubika::picture
