// Helpers shared by the raster tests: bitmaps of every format filled with known or random content,
// and a straightforward per-pixel model of the transfers to compare the engine against.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "platform/raster/raster.h"

namespace nubika::raster::testing {

inline const char* FormatName(PixelFormat f) {
  switch (f) {
    case PixelFormat::Display32:
      return "Display32";
    case PixelFormat::Dib24:
      return "Dib24";
    case PixelFormat::Dib8:
      return "Dib8";
    case PixelFormat::Dib1:
      return "Dib1";
  }
  return "?";
}

inline MemorySurface MakeSurface(PixelFormat f, int w, int h) {
  Result<MemorySurface> s = MemorySurface::Create(f, w, h);
  EXPECT_TRUE(s.ok()) << FormatName(f) << " " << w << "x" << h;
  return std::move(s).value();
}

// Gives an 8-bit bitmap the table {black, white, black, ...} so that black and white fills and
// pixels mean the same in every format.
inline void GiveBlackAndWhite(Bitmap& b) {
  if (b.format() != PixelFormat::Dib8) return;
  const RgbQuad white = QuadFromColour(Rgb(255, 255, 255));
  b.SetColourTable(1, std::span(&white, 1));
}

// A table of distinct colours for indexed bitmaps (entry i differs from every other entry).
inline void GiveDistinctTable(Bitmap& b, std::mt19937& rng) {
  auto table = b.colour_table();
  if (table.size() == 2) {
    table[0] = QuadFromColour(Rgb(0, 0, 0));
    table[1] = QuadFromColour(Rgb(255, 255, 255));
    return;
  }
  for (std::size_t i = 0; i < table.size(); ++i) {
    const std::uint32_t v = (static_cast<std::uint32_t>(i) * 0x010101u) ^ (rng() & 0x0F0F00u);
    table[i] = QuadFromColour(v & 0xFFFFFF);
  }
}

// Fills every pixel with random content valid for the format.
inline void FillRandom(Bitmap& b, std::mt19937& rng) {
  GiveDistinctTable(b, rng);
  for (int y = 0; y < b.height(); ++y)
    for (int x = 0; x < b.width(); ++x) {
      const auto table = b.colour_table();
      if (table.empty())
        b.SetPixel(x, y, rng() & 0xFFFFFF);
      else
        b.SetPixel(x, y, ColourFromQuad(table[rng() % table.size()]));
    }
}

// The colour an indexed destination stores for a wanted colour: its nearest table entry.
inline Colour StoredColour(const Bitmap& dst, Colour wanted) {
  const auto table = dst.colour_table();
  if (table.empty()) return wanted & 0xFFFFFF;
  return ColourFromQuad(table[NearestIndex(table, ToPixel(wanted))]);
}

// f(S, D) written out from the operation table, independent of the engine.
inline Colour Expected(RasterOp op, Colour s, Colour d) {
  switch (op) {
    case RasterOp::SRCCOPY:
      return s;
    case RasterOp::SRCAND:
      return s & d;
    case RasterOp::SRCPAINT:
      return s | d;
    case RasterOp::SRCINVERT:
      return (s ^ d) & 0xFFFFFF;
    case RasterOp::MERGEPAINT:
      return (~s | d) & 0xFFFFFF;
  }
  return d;
}

inline constexpr RasterOp kAllOps[] = {SRCCOPY, SRCAND, SRCPAINT, SRCINVERT, MERGEPAINT};
inline constexpr PixelFormat kAllFormats[] = {PixelFormat::Display32, PixelFormat::Dib24,
                                              PixelFormat::Dib8, PixelFormat::Dib1};

inline const char* OpName(RasterOp op) {
  switch (op) {
    case RasterOp::SRCCOPY:
      return "SRCCOPY";
    case RasterOp::SRCAND:
      return "SRCAND";
    case RasterOp::SRCPAINT:
      return "SRCPAINT";
    case RasterOp::SRCINVERT:
      return "SRCINVERT";
    case RasterOp::MERGEPAINT:
      return "MERGEPAINT";
  }
  return "?";
}

// Compares two bitmaps colour by colour; reports the first few differences.
inline ::testing::AssertionResult SameColours(const Bitmap& got, const Bitmap& want) {
  if (got.width() != want.width() || got.height() != want.height())
    return ::testing::AssertionFailure() << "sizes differ";
  int bad = 0;
  std::string report;
  for (int y = 0; y < got.height(); ++y)
    for (int x = 0; x < got.width(); ++x)
      if (got.GetPixel(x, y) != want.GetPixel(x, y) && ++bad <= 5) {
        char line[96];
        std::snprintf(line, sizeof line, "\n  (%d,%d) got %06X want %06X", x, y, got.GetPixel(x, y),
                      want.GetPixel(x, y));
        report += line;
      }
  if (bad == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << bad << " pixels differ:" << report;
}

}  // namespace nubika::raster::testing
