#include "platform/picture/wmf/wmf.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "platform/checked.h"
#include "platform/picture/wmf/byte_reader.h"
#include "platform/picture/wmf/header.h"

namespace nubika::picture {

namespace {

constexpr std::uint16_t kSetWindowExt = 0x020C;
constexpr std::size_t kMaxPixels = std::size_t{1} << 27;

struct Size {
  std::int32_t width = 0;
  std::int32_t height = 0;
};

// The window extent the records set last before drawing, for a plain metafile's size.
std::optional<Size> FindWindowExtent(std::span<const std::uint8_t> bytes, std::size_t offset) {
  wmf::ByteReader in(bytes.subspan(offset));
  std::optional<Size> extent;
  while (in.remaining() >= 6) {
    const std::uint32_t words = in.U32();
    const std::uint16_t function = in.U16();
    if (words < 3 || function == 0) break;
    const std::uint64_t params = (std::uint64_t{words} - 3) * 2;
    if (params > in.remaining()) break;
    if (function == kSetWindowExt && params >= 4) {
      wmf::ByteReader p(in.Rest().subspan(0, 4));
      const std::int16_t y = p.I16();
      const std::int16_t x = p.I16();
      extent = Size{std::abs(x), std::abs(y)};
    }
    in.Skip(static_cast<std::size_t>(params));
  }
  return extent;
}

}  // namespace

bool LooksLikeWmf(std::span<const std::uint8_t> bytes) {
  wmf::ByteReader in(bytes);
  if (in.U32() == wmf::kPlaceableKey) return true;
  wmf::ByteReader meta(bytes);
  const std::uint16_t type = meta.U16();
  const std::uint16_t header_words = meta.U16();
  const std::uint16_t version = meta.U16();
  return meta.ok() && (type == 1 || type == 2) && header_words == 9 &&
         (version == 0x0100 || version == 0x0300);
}

Result<DecodedImage> DecodeWmf(std::span<const std::uint8_t> bytes) {
  auto header = wmf::ReadHeader(bytes);
  if (!header) return header.error();
  Size size;
  if (header->placeable) {
    const auto& p = *header->placeable;
    const int inch = p.units_per_inch ? p.units_per_inch : 1440;
    size.width = static_cast<std::int32_t>(std::lround(std::abs(p.right - p.left) * 96.0 / inch));
    size.height = static_cast<std::int32_t>(std::lround(std::abs(p.bottom - p.top) * 96.0 / inch));
  } else {
    auto extent = FindWindowExtent(bytes, header->records_offset);
    if (!extent) return Error{ErrorCode::Unsupported, "metafile without a window extent"};
    size = *extent;
  }
  if (size.width < 1 || size.height < 1) return Error{ErrorCode::Malformed, "empty metafile box"};
  auto pixels = CheckedSize(size.width, size.height);
  if (!pixels || *pixels > kMaxPixels) return Error{ErrorCode::TooLarge, "metafile too large"};
  auto colour = raster::Bitmap::Create(raster::PixelFormat::Display32, size.width, size.height);
  if (!colour) return colour.error();
  auto mask = raster::Bitmap::Create(raster::PixelFormat::Dib1, size.width, size.height);
  if (!mask) return mask.error();
  // Nothing has been played onto the picture yet: every pixel shows the background.
  std::fill_n(mask->pixels(), mask->size_bytes(), std::uint8_t{0xFF});
  return DecodedImage{std::move(colour.value()), std::move(mask.value())};
}

}  // namespace nubika::picture
