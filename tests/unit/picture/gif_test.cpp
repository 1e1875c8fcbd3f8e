/*
 * Tests GIF decoding by round trip: Gradient builds a picture of palette indexes, WriteGif encodes
 * it, and DecodeGif must return the same indexes. Options such as interlacing or a smaller screen
 * are set on the GifImage before encoding. Damage tests edit or cut the encoded bytes at offsets
 * that follow from the file layout, and expect either a refusal with a given error code or the
 * part that could be decoded.
 */
#include "platform/picture/gif.h"

#include <gtest/gtest.h>

#include <random>

#include "gif_writer.h"
#include "platform/raster/raster.h"

namespace nubika::picture {
namespace {

using testing::GifImage;
using testing::WriteGif;

// The mask has one bit per pixel, highest bit first, and a set bit means transparent: x = 10 is
// bit 5 of byte 1. An empty mask counts as fully opaque.
bool Transparent(const DecodedImage& image, int x, int y) {
  return !image.mask.empty() && ((image.mask.Row(y)[x >> 3] >> (7 - (x & 7))) & 1);
}

// Indexes are (x + 3y) mod 16, so neighbouring rows differ and a misplaced row shows up. Palette
// entry i is pure red i × 16, giving 80 for entry 5.
GifImage Gradient(int width, int height) {
  GifImage gif;
  gif.width = width;
  gif.height = height;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      gif.pixels.push_back(static_cast<std::uint8_t>((x + 3 * y) % 16));
  for (int i = 0; i < 16; ++i)
    gif.palette.insert(gif.palette.end(), {std::uint8_t(i * 16), 0, 0});
  return gif;
}

// ASSERT_EQ needs a void function and leaves only this helper; the calling test runs on after a
// mismatch.
void ExpectIndexes(const DecodedImage& image, const GifImage& gif) {
  for (int y = 0; y < gif.height; ++y)
    for (int x = 0; x < gif.width; ++x)
      ASSERT_EQ(image.colour.RawAt(x, y), gif.pixels[std::size_t(y) * gif.width + x])
          << "at " << x << ", " << y;
}

TEST(Gif, DecodesToAnIndexedPictureWithItsTable) {
  for (bool local : {false, true}) {
    SCOPED_TRACE(local ? "local table" : "global table");
    GifImage gif = Gradient(13, 7);
    gif.local_table = local;
    auto image = DecodeGif(WriteGif(gif));
    ASSERT_TRUE(image.ok()) << image.error().message;
    EXPECT_EQ(image->colour.format(), raster::PixelFormat::Dib8);
    EXPECT_EQ(image->colour.width(), 13);
    EXPECT_EQ(image->colour.height(), 7);
    EXPECT_TRUE(image->mask.empty());
    ExpectIndexes(*image, gif);
    EXPECT_EQ(image->colour.colour_table()[5], (raster::RgbQuad{0, 0, 80, 0}));
    EXPECT_EQ(image->colour.colour_table()[200], (raster::RgbQuad{})) << "beyond the table";
  }
}

TEST(Gif, InterlacedRowsComeOutInPictureOrder) {
  // Heights that leave each of the four passes empty or short.
  for (int height : {1, 2, 3, 4, 5, 8, 9, 17, 30}) {
    SCOPED_TRACE(height);
    // The passes take rows 0, 8, 16 and so on, then 4, 12, then 2, 6, then the odd rows. Height 3
    // is therefore stored as rows 0, 2, 1, with an empty second pass.
    GifImage gif = Gradient(5, height);
    gif.interlaced = true;
    auto image = DecodeGif(WriteGif(gif));
    ASSERT_TRUE(image.ok());
    ExpectIndexes(*image, gif);
  }
}

TEST(Gif, TransparentIndexAndUncoveredScreenAreMasked) {
  GifImage gif = Gradient(4, 3);
  gif.screen_width = 6;
  gif.screen_height = 5;
  gif.left = 1;
  gif.top = 2;
  gif.transparent_index = 3;
  auto image = DecodeGif(WriteGif(gif));
  ASSERT_TRUE(image.ok());
  ASSERT_EQ(image->colour.width(), 6);
  ASSERT_EQ(image->colour.height(), 5);
  ASSERT_FALSE(image->mask.empty());
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x) {
      // The 4 × 3 image at (1, 2) covers columns 1 to 4 and rows 2 to 4. Index 3 falls on screen
      // pixels (4, 2) and (1, 3), which must be masked yet keep their index in the colour plane.
      const bool inside = x >= 1 && x < 5 && y >= 2 && y < 5;
      const int index = inside ? gif.pixels[(y - 2) * 4 + (x - 1)] : -1;
      EXPECT_EQ(Transparent(*image, x, y), !inside || index == 3) << x << ", " << y;
      if (inside) {
        EXPECT_EQ(image->colour.RawAt(x, y), unsigned(index));
      }
    }
}

TEST(Gif, TruncatedDataKeepsTheRowsDecoded) {
  GifImage gif = Gradient(40, 40);
  std::mt19937 rng(4);
  for (auto& p : gif.pixels)
    p = rng() % 16;  // noise, so the data is long
  auto bytes = WriteGif(gif);
  bytes.resize(bytes.size() / 2);  // cut in the middle of the image data, no trailer
  auto image = DecodeGif(bytes);
  ASSERT_TRUE(image.ok()) << image.error().message;
  ASSERT_FALSE(image->mask.empty());
  EXPECT_FALSE(Transparent(*image, 0, 0));
  EXPECT_EQ(image->colour.RawAt(7, 0), gif.pixels[7]);
  EXPECT_TRUE(Transparent(*image, 39, 39)) << "never decoded";
}

TEST(Gif, ImageLargerThanTheScreenIsClipped) {
  GifImage gif = Gradient(10, 10);
  gif.screen_width = 4;
  gif.screen_height = 3;
  auto image = DecodeGif(WriteGif(gif));
  ASSERT_TRUE(image.ok());
  EXPECT_EQ(image->colour.width(), 4);
  // Source rows stay 10 pixels long though 4 are shown, so (3, 2) comes from pixel 23, index 9.
  EXPECT_EQ(image->colour.RawAt(3, 2), gif.pixels[2 * 10 + 3]);
  EXPECT_TRUE(image->mask.empty());
}

TEST(Gif, MalformedFilesAreRefused) {
  const auto good = WriteGif(Gradient(4, 4));
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    ErrorCode code;
  };
  // Offsets used with this count 13 bytes of signature and screen descriptor, then 16 × 3 = 48
  // table bytes. The image descriptor starts at 61 and is 10 bytes long, which puts the LZW code
  // size at 71.
  auto with = [&](std::size_t at, std::uint8_t value) {
    auto b = good;
    b[at] = value;
    return b;
  };
  const Case cases[] = {
      {"not a GIF", {'G', 'I', 'F', '8', '8', 'a', 1, 0, 1, 0, 0, 0, 0}, ErrorCode::Malformed},
      {"header cut short", std::vector<std::uint8_t>(good.begin(), good.begin() + 9),
       ErrorCode::Truncated},
      {"screen width 0", with(6, 0), ErrorCode::Malformed},
      {"unknown block before the image", with(13 + 48, 0x99), ErrorCode::Malformed},
      {"LZW code size 12", with(13 + 48 + 10, 12), ErrorCode::Malformed},
      {"cut before the image", std::vector<std::uint8_t>(good.begin(), good.begin() + 13 + 48),
       ErrorCode::Truncated},
  };
  for (const auto& c : cases) {
    auto image = DecodeGif(c.bytes);
    ASSERT_FALSE(image.ok()) << c.name;
    EXPECT_EQ(image.error().code, c.code) << c.name << ": " << image.error().message;
  }
}

TEST(Gif, SubBlocksJoinUntilTheTerminatorOrTheEnd) {
  const std::vector<std::uint8_t> chain = {2, 'a', 'b', 1, 'c', 0, 0x3B};
  const GifSubBlocks whole = JoinGifSubBlocks(chain);
  EXPECT_EQ(whole.payload, (std::vector<std::uint8_t>{'a', 'b', 'c'}));
  // The two blocks take 3 + 2 bytes and the zero terminator one more; the trailer 0x3B is not
  // counted.
  EXPECT_EQ(whole.consumed, 6u);
  EXPECT_TRUE(whole.terminated);
  // Cut inside the second block: the bytes that are there are kept.
  const GifSubBlocks cut = JoinGifSubBlocks(std::span(chain).first(4));
  EXPECT_EQ(cut.payload, (std::vector<std::uint8_t>{'a', 'b'}));
  EXPECT_EQ(cut.consumed, 4u);
  EXPECT_FALSE(cut.terminated);
  EXPECT_TRUE(JoinGifSubBlocks({}).payload.empty());
}

TEST(Gif, HeaderKnowsTheSizeAndRefusesHugeScreensBeforeDecoding) {
  auto bytes = WriteGif(Gradient(3, 2));
  auto header = ReadGifHeader(bytes);
  ASSERT_TRUE(header.ok());
  EXPECT_EQ(header->width, 3);
  EXPECT_EQ(header->global_table_entries, 16);
  // 65535 × 65535 screen: more than 2^27 pixels.
  bytes[6] = bytes[7] = bytes[8] = bytes[9] = 0xFF;
  // Only the screen size was changed; the encoded image is still 3 × 2, so the refusal rests on
  // the header's numbers.
  auto huge = DecodeGif(bytes);
  ASSERT_FALSE(huge.ok());
  EXPECT_EQ(huge.error().code, ErrorCode::TooLarge);
}

}  // namespace
}  // namespace nubika::picture
