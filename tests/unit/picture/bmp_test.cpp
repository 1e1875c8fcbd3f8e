#include "platform/picture/bmp.h"

#include <gtest/gtest.h>

#include <vector>

// The fixtures below name only the fields that differ from BmpSpec's defaults; g++ 12 warns
// about the others even though they have default member initializers.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace nubika::picture {
namespace {

void U16(std::vector<std::uint8_t>& b, std::uint32_t v) {
  b.push_back(std::uint8_t(v));
  b.push_back(std::uint8_t(v >> 8));
}
void U32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  U16(b, v & 0xFFFF);
  U16(b, v >> 16);
}

// A BMP file with a 40-byte info header, its colour table (blue, green, red, 0 per entry) and the
// given pixel bytes.
struct BmpSpec {
  std::int32_t width = 2;
  std::int32_t height = 2;  // negative: top-down
  std::uint16_t planes = 1;
  std::uint16_t bits = 8;
  std::uint32_t compression = 0;
  std::uint32_t colours_used = 0;
  std::vector<std::uint8_t> table;  // 4 bytes per entry
  std::vector<std::uint8_t> masks;  // bit fields after the header
  std::vector<std::uint8_t> pixels;
};

std::vector<std::uint8_t> MakeBmp(const BmpSpec& s) {
  const std::uint32_t offset = 14 + 40 + std::uint32_t(s.masks.size() + s.table.size());
  std::vector<std::uint8_t> b = {'B', 'M'};
  U32(b, offset + std::uint32_t(s.pixels.size()));  // file size
  U32(b, 0);                                        // reserved
  U32(b, offset);                                   // pixel data offset
  U32(b, 40);                                       // info header size
  U32(b, std::uint32_t(s.width));
  U32(b, std::uint32_t(s.height));
  U16(b, s.planes);
  U16(b, s.bits);
  U32(b, s.compression);
  U32(b, std::uint32_t(s.pixels.size()));  // image size
  U32(b, 2835);                            // pixels per metre, x and y
  U32(b, 2835);
  U32(b, s.colours_used);
  U32(b, 0);  // important colours
  b.insert(b.end(), s.masks.begin(), s.masks.end());
  b.insert(b.end(), s.table.begin(), s.table.end());
  b.insert(b.end(), s.pixels.begin(), s.pixels.end());
  return b;
}

// Four entries: black, red, green, blue.
const std::vector<std::uint8_t> kTable4 = {0, 0, 0, 0, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0};

bool Transparent(const DecodedImage& image, int x, int y) {
  return !image.mask.empty() && ((image.mask.Row(y)[x >> 3] >> (7 - (x & 7))) & 1);
}

TEST(Bmp, IndexedRowsBottomUpAndTopDown) {
  // Rows of 2 pixels padded to 4 bytes; bottom-up, so the first row is the picture's lowest.
  const std::vector<std::uint8_t> pixels = {1, 2, 0, 0,   // lowest row: red, green
                                            3, 0, 0, 0};  // top row: blue, black
  for (bool top_down : {false, true}) {
    SCOPED_TRACE(top_down ? "top-down" : "bottom-up");
    auto image = DecodeBmp(MakeBmp(
        {.height = top_down ? -2 : 2, .colours_used = 4, .table = kTable4, .pixels = pixels}));
    ASSERT_TRUE(image.ok()) << image.error().message;
    EXPECT_EQ(image->colour.format(), raster::PixelFormat::Dib8);
    const int lowest = top_down ? 0 : 1;
    EXPECT_EQ(image->colour.RawAt(0, lowest), 1u);
    EXPECT_EQ(image->colour.RawAt(1, lowest), 2u);
    EXPECT_EQ(image->colour.RawAt(0, 1 - lowest), 3u);
    EXPECT_EQ(image->colour.PixelValueAt(0, 1 - lowest), 0x0000FFu);
  }
}

TEST(Bmp, FourBitAndOneBitPixelsUnpackMostSignificantFirst) {
  auto four = DecodeBmp(MakeBmp({.width = 3,
                                 .height = 1,
                                 .bits = 4,
                                 .colours_used = 4,
                                 .table = kTable4,
                                 .pixels = {0x12, 0x30, 0, 0}}));
  ASSERT_TRUE(four.ok());
  EXPECT_EQ(four->colour.RawAt(0, 0), 1u);
  EXPECT_EQ(four->colour.RawAt(1, 0), 2u);
  EXPECT_EQ(four->colour.RawAt(2, 0), 3u);
  auto one = DecodeBmp(MakeBmp({.width = 9,
                                .height = 1,
                                .bits = 1,
                                .colours_used = 2,
                                .table = {0, 0, 0, 0, 255, 255, 255, 0},
                                .pixels = {0b10100000, 0b10000000, 0, 0}}));
  ASSERT_TRUE(one.ok());
  EXPECT_EQ(one->colour.RawAt(0, 0), 1u);
  EXPECT_EQ(one->colour.RawAt(1, 0), 0u);
  EXPECT_EQ(one->colour.RawAt(2, 0), 1u);
  EXPECT_EQ(one->colour.RawAt(8, 0), 1u);
}

TEST(Bmp, TrueColourAndBitFields) {
  // 24 bits: blue, green, red bytes.
  auto rgb = DecodeBmp(MakeBmp({.width = 1, .height = 1, .bits = 24, .pixels = {1, 2, 3, 0}}));
  ASSERT_TRUE(rgb.ok());
  EXPECT_EQ(rgb->colour.format(), raster::PixelFormat::Display32);
  EXPECT_EQ(rgb->colour.PixelValueAt(0, 0), 0x030201u);
  // 16 bits with 5-6-5 masks: pure red 0xF800 and a mid green 0x0400 (32 of 63).
  std::vector<std::uint8_t> masks;
  for (std::uint32_t m : {0xF800u, 0x07E0u, 0x001Fu})
    U32(masks, m);
  auto b565 = DecodeBmp(MakeBmp({.width = 2,
                                 .height = 1,
                                 .bits = 16,
                                 .compression = 3,
                                 .masks = masks,
                                 .pixels = {0x00, 0xF8, 0x00, 0x04}}));
  ASSERT_TRUE(b565.ok()) << b565.error().message;
  EXPECT_EQ(b565->colour.PixelValueAt(0, 0), 0xFF0000u);
  EXPECT_EQ(b565->colour.PixelValueAt(1, 0), 0x008200u);  // 32 × 255 / 63, rounded
  // 16 bits without masks means 5-5-5.
  auto b555 = DecodeBmp(MakeBmp({.width = 1, .height = 1, .bits = 16, .pixels = {0x1F, 0, 0, 0}}));
  ASSERT_TRUE(b555.ok());
  EXPECT_EQ(b555->colour.PixelValueAt(0, 0), 0x0000FFu);
}

TEST(Bmp, RleRunsAbsoluteRunsAndDeltasWithGapsTransparent) {
  // 4 × 3 RLE8, rows from the bottom:
  //   03 01        three pixels of index 1
  //   00 00        end of line (pixel 3 of the lowest row stays unset)
  //   00 02 01 00  delta: one to the right (pixel 0 of the middle row stays unset)
  //   00 03 02 03 01 00   absolute run of 3: indexes 2, 3, 1, padded to a word
  //   00 01        end of bitmap (the top row stays unset)
  const std::vector<std::uint8_t> rle = {3, 1, 0, 0, 0, 2, 1, 0, 0, 3, 2, 3, 1, 0, 0, 1};
  auto image = DecodeBmp(MakeBmp({.width = 4,
                                  .height = 3,
                                  .compression = 1,
                                  .colours_used = 4,
                                  .table = kTable4,
                                  .pixels = rle}));
  ASSERT_TRUE(image.ok()) << image.error().message;
  ASSERT_FALSE(image->mask.empty());
  // Picture rows from the top: 0 is the top row (never set), 2 the lowest.
  for (int x = 0; x < 3; ++x) {
    EXPECT_EQ(image->colour.RawAt(x, 2), 1u);
    EXPECT_FALSE(Transparent(*image, x, 2));
  }
  EXPECT_TRUE(Transparent(*image, 3, 2));
  EXPECT_TRUE(Transparent(*image, 0, 1));
  EXPECT_EQ(image->colour.RawAt(1, 1), 2u);
  EXPECT_EQ(image->colour.RawAt(3, 1), 1u);
  for (int x = 0; x < 4; ++x)
    EXPECT_TRUE(Transparent(*image, x, 0));
}

TEST(Bmp, Rle4AlternatesNibbles) {
  const std::vector<std::uint8_t> rle = {5, 0x12, 0, 1};
  auto image = DecodeBmp(MakeBmp({.width = 5,
                                  .height = 1,
                                  .bits = 4,
                                  .compression = 2,
                                  .colours_used = 4,
                                  .table = kTable4,
                                  .pixels = rle}));
  ASSERT_TRUE(image.ok()) << image.error().message;
  const unsigned want[] = {1, 2, 1, 2, 1};
  for (int x = 0; x < 5; ++x)
    EXPECT_EQ(image->colour.RawAt(x, 0), want[x]);
  EXPECT_TRUE(image->mask.empty()) << "every pixel was set";
}

TEST(Bmp, DamagedOrImpossibleFilesAreRefusedWithAReason) {
  const std::vector<std::uint8_t> two_rows = {1, 2, 0, 0, 3, 0, 0, 0};
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    ErrorCode code;
  };
  auto cut = MakeBmp({.colours_used = 4, .table = kTable4, .pixels = two_rows});
  cut.resize(cut.size() - 3);
  const Case cases[] = {
      {"planes 2", MakeBmp({.planes = 2, .colours_used = 4, .table = kTable4, .pixels = two_rows}),
       ErrorCode::Malformed},
      {"negative width",
       MakeBmp({.width = -2, .colours_used = 4, .table = kTable4, .pixels = two_rows}),
       ErrorCode::Malformed},
      {"bit count 7", MakeBmp({.bits = 7, .pixels = two_rows}), ErrorCode::Malformed},
      {"more than 2^27 pixels", MakeBmp({.width = 20000, .height = 20000, .bits = 24}),
       ErrorCode::TooLarge},
      {"index beyond a 2-entry table",
       MakeBmp({.colours_used = 2, .table = {0, 0, 0, 0, 9, 9, 9, 0}, .pixels = two_rows}),
       ErrorCode::Malformed},
      {"pixel data cut short", cut, ErrorCode::Truncated},
      {"top-down RLE",
       MakeBmp(
           {.height = -2, .compression = 1, .colours_used = 4, .table = kTable4, .pixels = {0, 1}}),
       ErrorCode::Malformed},
      {"RLE run starting past the row end",
       MakeBmp({.width = 2,
                .height = 1,
                .compression = 1,
                .colours_used = 4,
                .table = kTable4,
                .pixels = {2, 1, 1, 1, 0, 1}}),
       ErrorCode::Malformed},
      {"RLE delta out of the bitmap",
       MakeBmp(
           {.compression = 1, .colours_used = 4, .table = kTable4, .pixels = {0, 2, 5, 0, 0, 1}}),
       ErrorCode::Malformed},
      {"empty bit-field mask",
       MakeBmp({.width = 1,
                .height = 1,
                .bits = 16,
                .compression = 3,
                .masks = {0, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0, 0, 0, 0},
                .pixels = {0, 0, 0, 0}}),
       ErrorCode::Malformed},
      {"colour table beyond the file",
       MakeBmp({.colours_used = 0x10000000, .table = kTable4, .pixels = two_rows}),
       ErrorCode::Truncated},
  };
  for (const auto& c : cases) {
    auto image = DecodeBmp(c.bytes);
    ASSERT_FALSE(image.ok()) << c.name;
    EXPECT_EQ(image.error().code, c.code) << c.name << ": " << image.error().message;
  }
}

TEST(Bmp, CoreHeaderWithThreeByteTable) {
  // OS/2 core header: 12 bytes, 16-bit width and height, colour entries of 3 bytes.
  std::vector<std::uint8_t> b = {'B', 'M'};
  U32(b, 14 + 12 + 6 + 4);
  U32(b, 0);
  U32(b, 14 + 12 + 6);
  U32(b, 12);
  U16(b, 1);                                 // width
  U16(b, 1);                                 // height
  U16(b, 1);                                 // planes
  U16(b, 1);                                 // bits
  b.insert(b.end(), {0, 0, 0, 10, 20, 30});  // two entries: black, then blue 10 green 20 red 30
  b.insert(b.end(), {0x80, 0, 0, 0});
  auto image = DecodeBmp(b);
  ASSERT_TRUE(image.ok()) << image.error().message;
  EXPECT_EQ(image->colour.PixelValueAt(0, 0), 0x1E140Au);
}

}  // namespace
}  // namespace nubika::picture
