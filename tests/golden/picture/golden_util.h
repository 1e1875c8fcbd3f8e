// Helpers of the picture golden tests: files, reference PNGs and decoded pictures as RGBA.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/picture/decoded_image.h"

namespace nubika::picture::golden {

// A picture as 8-bit red, green, blue, alpha, rows from the top.
struct Rgba {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // width × height × 4

  const std::uint8_t* At(int x, int y) const { return &pixels[(std::size_t(y) * width + x) * 4]; }
};

std::optional<std::vector<std::uint8_t>> ReadFile(const std::string& path);
std::optional<Rgba> ReadPng(const std::string& path);
// Raw 8-bit RGBA rows as pygif's .rgba files hold them.
std::optional<Rgba> ReadRawRgba(const std::string& path, int width, int height);
// The decoded colour over a transparent canvas: masked pixels are (0, 0, 0, 0), the rest opaque.
Rgba ToRgba(const DecodedImage& image);

// Largest per-channel difference over red, green and blue; pixels transparent in both pictures
// are skipped, and a pixel transparent in only one counts as 255. -1 when the sizes differ.
int MaxDifference(const Rgba& a, const Rgba& b);
// Where two pictures of one size first differ, for failure messages.
std::string FirstDifference(const Rgba& a, const Rgba& b);
// Mean absolute difference per channel (red, green, blue) over all pixels; -1 for other sizes.
double MeanDifference(const Rgba& a, const Rgba& b);

// FNV-1a over the RGBA bytes, as 16 hex digits.
std::string Hash(const Rgba& image);

}  // namespace nubika::picture::golden
