/*
 * Builds small GIF and JPEG files in memory, loads them through PictureFromBytes or LoadPicture,
 * renders them onto raster surfaces and reads single pixels back. Eight-bit targets are checked by
 * raw index, because there the index itself must survive and not just its colour; the other
 * targets are checked by colour. Most surfaces are first filled with a marker value, so that
 * transparent pixels and pixels outside the target rectangle can be seen to stay as they were.
 */
#include "platform/picture/picture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "gif_writer.h"
#include "jpeg_fixture.h"
#include "platform/raster/raster.h"

namespace nubika::picture {
namespace {

using testing::GifImage;
using testing::WriteGif;

// A GIF of every index 0..255 over a 16 × 16 picture, with the identity ramp the animated GIF
// control uses (entry i is red 0, green 0, blue i).
GifImage IdentityRampGif() {
  GifImage gif;
  gif.width = 16;
  gif.height = 16;
  // The indexes run down while the positions run up, so pixel 0 holds 255 and each palette entry
  // is used exactly once.
  for (int i = 0; i < 256; ++i) {
    gif.pixels.push_back(static_cast<std::uint8_t>(255 - i));
    gif.palette.insert(gif.palette.end(), {0, 0, static_cast<std::uint8_t>(i)});
  }
  return gif;
}

// A 4 × 2 GIF whose index 1 is transparent: 0 1 2 1 / 1 1 0 2 with colours black, (white),
// red, green.
GifImage TransparentGif() {
  GifImage gif;
  gif.width = 4;
  gif.height = 2;
  gif.pixels = {0, 1, 2, 1, 1, 1, 0, 2};
  // No pixel uses the fourth entry, green; it brings the table to four entries, as GIF colour
  // tables have a power of two.
  gif.palette = {0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 255, 0};
  gif.transparent_index = 1;
  return gif;
}

TEST(Picture, FormatIsRecognisedByContent) {
  const auto gif = WriteGif(TransparentGif());
  const auto jpeg = testing::QuadrantJpeg(8, 8);
  const std::uint8_t bmp[] = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 40, 0, 0, 0};
  const std::uint8_t placeable_wmf[] = {0xD7, 0xCD, 0xC6, 0x9A, 0, 0};
  // A genuine PNG signature: a known file type that is not supported must give no format, just as
  // empty input does, and loading it must fail with Unsupported.
  const std::uint8_t png[] = {0x89, 'P', 'N', 'G', 13, 10, 26, 10};
  EXPECT_EQ(SniffPictureFormat(gif), PictureFormat::Gif);
  EXPECT_EQ(SniffPictureFormat(jpeg), PictureFormat::Jpeg);
  EXPECT_EQ(SniffPictureFormat(bmp), PictureFormat::Bmp);
  EXPECT_EQ(SniffPictureFormat(placeable_wmf), PictureFormat::Wmf);
  EXPECT_EQ(SniffPictureFormat(png), std::nullopt);
  EXPECT_EQ(SniffPictureFormat({}), std::nullopt);
  auto refused = PictureFromBytes(png);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().code, ErrorCode::Unsupported);
}

TEST(Picture, IndexedGifKeepsEveryIndexInAnEightBitSurfaceWithAnEqualTable) {
  const GifImage gif = IdentityRampGif();
  auto picture = PictureFromBytes(WriteGif(gif));
  ASSERT_TRUE(picture.ok()) << picture.error().message;
  EXPECT_EQ(picture->width(), 16);
  EXPECT_EQ(picture->format(), PictureFormat::Gif);
  // The strip: wider than the frame, with the same identity ramp, frame drawn at column 10.
  auto strip = raster::MemorySurface::Create(raster::PixelFormat::Dib8, 40, 16);
  ASSERT_TRUE(strip.ok());
  // RgbQuad starts with blue while the GIF palette starts with red, so {i, 0, 0} here is the same
  // colour as {0, 0, i} there.
  raster::RgbQuad ramp[256];
  for (int i = 0; i < 256; ++i)
    ramp[i] = {static_cast<std::uint8_t>(i), 0, 0, 0};
  raster::SetDIBColorTable(*strip, 0, ramp);
  // Pixel (3, 2) of the picture is number 35 and holds 255 - 35 = 220, which must turn up as index
  // 220 at column 13 of the strip.
  ASSERT_TRUE(picture->Render(*strip, 10, 0));
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      ASSERT_EQ(strip->own_bitmap().RawAt(10 + x, y), gif.pixels[y * 16 + x]) << x << ", " << y;
  // Column 9 borders on picture pixel (0, 0), whose index is 255, so a picture drawn one column
  // too far left would show here.
  EXPECT_EQ(strip->own_bitmap().RawAt(9, 0), 0u) << "outside the rectangle untouched";
}

TEST(Picture, IndexesSurviveRepeatedColoursWhenTheUsedEntriesAgree) {
  // Entries 1 and 3 are both red, and the surface's table differs from the picture's only in
  // entries the picture does not use; a transparent index is left as it was.
  GifImage gif;
  gif.width = 4;
  gif.height = 1;
  // Index 3 comes first on purpose: a lookup by colour that takes the lowest equal entry would
  // turn it into 1, as both are red. Only copying the index keeps the 3.
  gif.pixels = {3, 1, 2, 0};
  gif.palette = {0, 0, 0, 255, 0, 0, 0, 255, 0, 255, 0, 0};
  gif.transparent_index = 2;
  auto picture = PictureFromBytes(WriteGif(gif));
  ASSERT_TRUE(picture.ok());
  auto strip = raster::MemorySurface::Create(raster::PixelFormat::Dib8, 6, 1);
  ASSERT_TRUE(strip.ok());
  std::vector<raster::RgbQuad> table(picture->image().colour.colour_table().begin(),
                                     picture->image().colour.colour_table().end());
  // No pixel uses entry 200. Changing it makes the two tables unequal, so comparing whole tables
  // would wrongly rule out copying the indexes.
  table[200] = {1, 2, 3, 0};
  raster::SetDIBColorTable(*strip, 0, table);
  // The row is exactly 6 bytes wide. The picture has no index 9, so a 9 afterwards means the pixel
  // was not written: columns 0 and 5 beside the picture, column 3 under the transparent pixel.
  std::memset(strip->own_bitmap().Row(0), 9, 6);
  ASSERT_TRUE(picture->Render(*strip, 1, 0));
  const raster::Bitmap& b = strip->own_bitmap();
  EXPECT_EQ(b.RawAt(0, 0), 9u);
  EXPECT_EQ(b.RawAt(1, 0), 3u);
  EXPECT_EQ(b.RawAt(2, 0), 1u);
  EXPECT_EQ(b.RawAt(3, 0), 9u) << "transparent";
  EXPECT_EQ(b.RawAt(4, 0), 0u);
  EXPECT_EQ(b.RawAt(5, 0), 9u);
}

TEST(Picture, TransparentPixelsShowTheBoxBackground) {
  auto picture = PictureFromBytes(WriteGif(TransparentGif()));
  ASSERT_TRUE(picture.ok());
  EXPECT_TRUE(picture->has_transparency());
  for (auto format : {raster::PixelFormat::Display32, raster::PixelFormat::Dib24}) {
    auto box = raster::MemorySurface::Create(format, 4, 2);
    ASSERT_TRUE(box.ok());
    // The transparent entry is white in the palette, so grey tells a pixel left alone from one
    // painted with its palette colour.
    const raster::Colour grey = 0xC0C0C0;
    raster::FillRect(*box, {0, 0, 4, 2}, grey);
    ASSERT_TRUE(picture->Render(*box, 0, 0));
    const raster::Bitmap& b = box->own_bitmap();
    EXPECT_EQ(b.GetPixel(0, 0), 0x000000u);
    EXPECT_EQ(b.GetPixel(1, 0), grey);
    EXPECT_EQ(b.GetPixel(2, 0), raster::Rgb(255, 0, 0));
    EXPECT_EQ(b.GetPixel(3, 0), grey);
    EXPECT_EQ(b.GetPixel(0, 1), grey);
    EXPECT_EQ(b.GetPixel(3, 1), raster::Rgb(255, 0, 0));
  }
}

TEST(Picture, StretchedRenderFollowsTheSurfaceStretchMode) {
  // A 2 × 1 picture, black and white, stretched to 4 × 2: COLORONCOLOR repeats columns; with
  // HALFTONE the result stays within the two colours' range.
  GifImage gif;
  gif.width = 2;
  gif.height = 1;
  gif.pixels = {0, 1};
  gif.palette = {0, 0, 0, 255, 255, 255};
  auto picture = PictureFromBytes(WriteGif(gif));
  ASSERT_TRUE(picture.ok());
  auto target = raster::MemorySurface::Create(raster::PixelFormat::Display32, 6, 2);
  ASSERT_TRUE(target.ok());
  raster::FillRect(*target, {0, 0, 6, 2}, 0x0000FF);
  // Right and bottom are exclusive, so the picture covers columns 1 to 4. Column x takes source
  // column (x - 1) / 2: 1 and 2 are black, 3 and 4 white, while 0 and 5 keep the fill.
  ASSERT_TRUE(picture->Render(*target, raster::SetRect(1, 0, 5, 2)));
  const raster::Bitmap& b = target->own_bitmap();
  EXPECT_EQ(b.GetPixel(0, 0), 0x0000FFu) << "left of the rectangle";
  EXPECT_EQ(b.GetPixel(1, 0), 0u);
  EXPECT_EQ(b.GetPixel(2, 1), 0u);
  EXPECT_EQ(b.GetPixel(3, 0), 0xFFFFFFu);
  EXPECT_EQ(b.GetPixel(4, 1), 0xFFFFFFu);
  EXPECT_EQ(b.GetPixel(5, 0), 0x0000FFu) << "right of the rectangle";
  EXPECT_FALSE(picture->Render(*target, raster::SetRect(3, 0, 3, 2))) << "empty rectangle";
}

TEST(Picture, TransparentPictureStretchedAndPartlyOutsideTheSurface) {
  auto picture = PictureFromBytes(WriteGif(TransparentGif()));
  ASSERT_TRUE(picture.ok());
  auto box = raster::MemorySurface::Create(raster::PixelFormat::Display32, 5, 3);
  ASSERT_TRUE(box.ok());
  raster::FillRect(*box, {0, 0, 5, 3}, 0x123456);
  // Twice the size at (-2, -1): picture pixel (px, py) covers box pixels 2px-2.., 2py-1...
  ASSERT_TRUE(picture->Render(*box, raster::SetRect(-2, -1, 6, 3)));
  const raster::Bitmap& b = box->own_bitmap();
  EXPECT_EQ(b.GetPixel(0, 0), 0x123456u) << "picture (1, 0) is transparent";
  EXPECT_EQ(b.GetPixel(2, 0), raster::Rgb(255, 0, 0)) << "picture (2, 0)";
  EXPECT_EQ(b.GetPixel(4, 1), raster::Rgb(255, 0, 0)) << "picture (3, 1)";
  EXPECT_EQ(b.GetPixel(0, 2), 0x123456u) << "picture (1, 1) is transparent";
}

TEST(Picture, LoadPictureReadsByContentWhateverTheName) {
  const auto dir = std::filesystem::temp_directory_path() / "nubika_picture_test";
  // A failed ASSERT leaves the function before the removal at the end, so the folder may remain
  // from an earlier run; create_directories accepts that.
  std::filesystem::create_directories(dir);
  const auto path = dir / "photo.bmp";  // a JPEG under a BMP name
  {
    const auto jpeg = testing::QuadrantJpeg(24, 8);
    // The stream is a temporary, destroyed at the end of this statement. That flushes and closes
    // the file before LoadPicture opens it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
  }
  auto picture = LoadPicture(path);
  ASSERT_TRUE(picture.ok()) << picture.error().message;
  EXPECT_EQ(picture->format(), PictureFormat::Jpeg);
  EXPECT_EQ(picture->width(), 24);
  EXPECT_EQ(picture->height(), 8);

  auto missing = LoadPicture(dir / "missing.gif");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().code, ErrorCode::NotFound);
  // The folder exists but cannot be read as a file, so it must be told apart from a missing path.
  auto folder = LoadPicture(dir);
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(folder.error().code, ErrorCode::IoError);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace nubika::picture
