// Format sniffing, PictureFromBytes and rendering: whatever the bytes are, the loader picks a
// decoder by content, and a picture it returns draws into surfaces of every kind, 1:1 and
// stretched, partly outside.
#include <cstddef>
#include <cstdint>

#include "fuzz_common.h"
#include "platform/picture/bmp.h"
#include "platform/picture/gif.h"
#include "platform/picture/jpeg.h"
#include "platform/picture/picture.h"
#include "platform/raster/raster.h"

namespace {

using namespace nubika;

bool TooLargeForFuzzing(std::span<const std::uint8_t> bytes) {
  auto too_big = [](std::int64_t w, std::int64_t h) {
    return w * h > picture::fuzz::kMaxFuzzPixels;
  };
  if (auto h = picture::ReadBmpHeader(bytes)) return too_big(h->width, h->height);
  if (auto h = picture::ReadGifHeader(bytes)) return too_big(h->width, h->height);
  if (auto h = picture::ReadJpegHeader(bytes)) return too_big(h->width, h->height);
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  if (TooLargeForFuzzing(bytes)) return 0;
  auto result = picture::PictureFromBytes(bytes);
  if (!result) return 0;
  const picture::Picture& pic = *result;
  picture::fuzz::Touch(pic.image());
  for (auto format :
       {raster::PixelFormat::Display32, raster::PixelFormat::Dib8, raster::PixelFormat::Dib1}) {
    auto surface = raster::MemorySurface::Create(format, 37, 23);
    if (!surface) continue;
    pic.Render(*surface, -3, -2);
    surface->set_stretch_mode(raster::HALFTONE);
    pic.Render(*surface, raster::SetRect(5, 4, 45, 19));
  }
  return 0;
}
