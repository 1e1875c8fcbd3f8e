/*
 * Brings reference files and decoded pictures into one form, RGBA bytes without row padding, and
 * measures how far two of them differ. The readers return nullopt when a file can't be used. The
 * two measuring functions return -1 for different sizes, so callers must check for a negative
 * result before comparing with an upper limit. No state is kept between calls.
 */
#include "golden_util.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace nubika::picture::golden {

// An empty file gives an empty vector; nullopt means that it couldn't be opened.
std::optional<std::vector<std::uint8_t>> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
}

std::optional<Rgba> ReadPng(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return std::nullopt;
  // The format must be set before PNG_IMAGE_SIZE, which works out the buffer size from it; libpng
  // then converts whatever the file holds to four bytes per pixel.
  image.format = PNG_FORMAT_RGBA;
  Rgba out;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.pixels.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    return std::nullopt;
  }
  return out;
}

std::optional<Rgba> ReadRawRgba(const std::string& path, int width, int height) {
  auto bytes = ReadFile(path);
  // The size must fit exactly, for example 24 bytes for 2 × 3 pixels. The cast makes the product a
  // std::size_t, so it doesn't overflow int.
  if (!bytes || bytes->size() != std::size_t(width) * height * 4) return std::nullopt;
  return Rgba{width, height, std::move(*bytes)};
}

Rgba ToRgba(const DecodedImage& image) {
  Rgba out;
  out.width = image.colour.width();
  out.height = image.colour.height();
  out.pixels.resize(std::size_t(out.width) * out.height * 4);
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x) {
      std::uint8_t* p = &out.pixels[(std::size_t(y) * out.width + x) * 4];
      // The mask has one bit per pixel, highest bit first: x = 10 is in byte 1, shifted down by 7
      // - 2 = 5.
      const bool transparent =
          !image.mask.empty() && ((image.mask.Row(y)[x >> 3] >> (7 - (x & 7))) & 1);
      if (transparent) {
        p[0] = p[1] = p[2] = p[3] = 0;
        continue;
      }
      const std::uint32_t v = image.colour.PixelValueAt(x, y);
      // The value holds red in bits 16 to 23: 0x3366CC gives 0x33, 0x66, 0xCC.
      p[0] = static_cast<std::uint8_t>(v >> 16);
      p[1] = static_cast<std::uint8_t>(v >> 8);
      p[2] = static_cast<std::uint8_t>(v);
      p[3] = 255;
    }
  return out;
}

int MaxDifference(const Rgba& a, const Rgba& b) {
  if (a.width != b.width || a.height != b.height) return -1;
  int worst = 0;
  for (std::size_t i = 0; i < a.pixels.size(); i += 4) {
    const bool ta = a.pixels[i + 3] == 0, tb = b.pixels[i + 3] == 0;
    if (ta && tb) continue;
    if (ta != tb) return 255;
    for (int c = 0; c < 3; ++c)
      worst = std::max(worst, std::abs(int(a.pixels[i + c]) - int(b.pixels[i + c])));
  }
  return worst;
}

std::string FirstDifference(const Rgba& a, const Rgba& b) {
  if (a.width != b.width || a.height != b.height)
    return "sizes " + std::to_string(a.width) + "x" + std::to_string(a.height) + " and " +
           std::to_string(b.width) + "x" + std::to_string(b.height);
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      const std::uint8_t* p = a.At(x, y);
      const std::uint8_t* q = b.At(x, y);
      if ((p[3] == 0 && q[3] == 0) || std::equal(p, p + 4, q)) continue;
      char text[120];
      std::snprintf(text, sizeof text, "(%d, %d): %d %d %d %d against %d %d %d %d", x, y, p[0],
                    p[1], p[2], p[3], q[0], q[1], q[2], q[3]);
      return text;
    }
  return "none";
}

// Transparent pixels count too, with the colour bytes they hold. The divisor is the number of
// colour channels: 2 × 2 pixels are 16 bytes, so 12.
double MeanDifference(const Rgba& a, const Rgba& b) {
  if (a.width != b.width || a.height != b.height) return -1;
  double sum = 0;
  for (std::size_t i = 0; i < a.pixels.size(); i += 4)
    for (int c = 0; c < 3; ++c)
      sum += std::abs(int(a.pixels[i + c]) - int(b.pixels[i + c]));
  return a.pixels.empty() ? 0 : sum / (a.pixels.size() / 4 * 3);
}

std::string Hash(const Rgba& image) {
  // The size isn't hashed, so pictures of different shape with equal bytes share a hash; the
  // manifest line has the size beside it.
  std::uint64_t h = 1469598103934665603ull;
  for (std::uint8_t byte : image.pixels) {
    h ^= byte;
    h *= 1099511628211ull;
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
  return text;
}

}  // namespace nubika::picture::golden
