// nubika-decode IN OUT.bmp [--background 0xBBGGRR]
//
// Loads IN with the picture loader, draws it at its natural size over the background colour
// (default white), writes the result as a 24-bit BMP and prints "W H". On failure prints one
// line with the reason and exits with 1.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/picture/picture.h"
#include "platform/raster/raster.h"

namespace {

using nubika::raster::Bitmap;

void PutU16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  PutU16(out, v & 0xFFFF);
  PutU16(out, v >> 16);
}

// A Dib24 bitmap's memory is already a BMP's pixel array (bottom-up rows padded to 4 bytes).
bool WriteBmp24(const Bitmap& bitmap, const char* path) {
  const std::uint32_t pixel_bytes = static_cast<std::uint32_t>(bitmap.size_bytes());
  std::vector<std::uint8_t> out;
  out.reserve(54);
  out.push_back('B');
  out.push_back('M');
  PutU32(out, 54 + pixel_bytes);
  PutU32(out, 0);
  PutU32(out, 54);
  PutU32(out, 40);
  PutU32(out, static_cast<std::uint32_t>(bitmap.width()));
  PutU32(out, static_cast<std::uint32_t>(bitmap.height()));
  PutU16(out, 1);
  PutU16(out, 24);
  PutU32(out, 0);
  PutU32(out, pixel_bytes);
  PutU32(out, 2835);  // 72 dpi
  PutU32(out, 2835);
  PutU32(out, 0);
  PutU32(out, 0);
  std::FILE* file = std::fopen(path, "wb");
  if (!file) return false;
  bool ok = std::fwrite(out.data(), 1, out.size(), file) == out.size() &&
            std::fwrite(bitmap.pixels(), 1, pixel_bytes, file) == pixel_bytes;
  ok = std::fclose(file) == 0 && ok;
  return ok;
}

int Fail(const char* reason) {
  std::printf("%s\n", reason);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const char* in = nullptr;
  const char* out = nullptr;
  nubika::raster::Colour background = 0xFFFFFF;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--background") == 0) {
      if (i + 1 >= argc) return Fail("--background needs a colour 0xBBGGRR");
      char* end = nullptr;
      errno = 0;
      const unsigned long value = std::strtoul(argv[++i], &end, 16);
      if (errno || end == argv[i] || *end != '\0' || value > 0xFFFFFF)
        return Fail("--background needs a colour 0xBBGGRR");
      background = static_cast<nubika::raster::Colour>(value);
    } else if (!in) {
      in = argv[i];
    } else if (!out) {
      out = argv[i];
    } else {
      return Fail("usage: nubika-decode IN OUT.bmp [--background 0xBBGGRR]");
    }
  }
  if (!in || !out) return Fail("usage: nubika-decode IN OUT.bmp [--background 0xBBGGRR]");

  auto picture = nubika::picture::LoadPicture(in);
  if (!picture) return Fail(picture.error().message);
  auto surface = nubika::raster::MemorySurface::Create(nubika::raster::PixelFormat::Dib24,
                                                       picture->width(), picture->height());
  if (!surface) return Fail(surface.error().message);
  nubika::raster::FillRect(*surface, {0, 0, picture->width(), picture->height()}, background);
  picture->Render(*surface, 0, 0);
  if (!WriteBmp24(surface->own_bitmap(), out)) return Fail("cannot write the output file");
  std::printf("%d %d\n", picture->width(), picture->height());
  return 0;
}
