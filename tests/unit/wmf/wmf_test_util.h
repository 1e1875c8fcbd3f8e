// Decoding helpers shared by the metafile tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/picture/wmf/wmf.h"
#include "wmf_writer.h"

namespace nubika::picture::wmf::testing {

// Colours as records store them (0x00BBGGRR) and as the decoded pixels hold them (0x00RRGGBB).
inline constexpr std::uint32_t kRedRef = 0x0000FF, kRed = 0xFF0000;
inline constexpr std::uint32_t kBlueRef = 0xFF0000, kBlue = 0x0000FF;
inline constexpr std::uint32_t kGreenRef = 0x00FF00, kGreen = 0x00FF00;
inline constexpr std::uint32_t kBlack = 0x000000, kWhite = 0xFFFFFF;

// Stock-like objects every drawing test starts with: pen slot 0, brush slot 1.
inline constexpr std::uint16_t kPenNull = 5, kBrushSolid = 0, kBrushNull = 1, kBrushHatched = 2;

struct Picture {
  DecodedImage image;
  bool Painted(int x, int y) const { return image.mask.empty() || image.mask.RawAt(x, y) == 0; }
  std::uint32_t At(int x, int y) const { return image.colour.PixelValueAt(x, y); }
  // The painted colour, or -1 where nothing was painted.
  std::int64_t Ink(int x, int y) const { return Painted(x, y) ? std::int64_t{At(x, y)} : -1; }
  // A picture of the painted pixels, one character each: '.' unpainted, 'r', 'g', 'b', 'k', 'w'
  // for the pure colours, '?' for others. Failures print it.
  std::string Map() const {
    std::string out;
    for (int y = 0; y < image.colour.height(); ++y) {
      for (int x = 0; x < image.colour.width(); ++x) {
        const std::int64_t c = Ink(x, y);
        out += c < 0         ? '.'
               : c == kRed   ? 'r'
               : c == kGreen ? 'g'
               : c == kBlue  ? 'b'
               : c == kBlack ? 'k'
               : c == kWhite ? 'w'
                             : '?';
      }
      out += '\n';
    }
    return out;
  }
};

inline Picture Decode(const WmfWriter& writer) {
  auto bytes = writer.Bytes();
  auto decoded = DecodeWmf(bytes);
  EXPECT_TRUE(decoded.ok()) << (decoded.ok() ? "" : decoded.error().message);
  if (!decoded.ok()) return {};
  return Picture{std::move(decoded.value())};
}

}  // namespace nubika::picture::wmf::testing
