/*
 * Tests JPEG decoding on pictures compressed on the spot by QuadrantJpeg, which is defined here
 * and declared in jpeg_fixture.h. Each quadrant has its own colour, so Corners can reduce a
 * decoded picture to four letters whose order reveals a turn or mirroring. Other tests damage the
 * encoded bytes and expect the Exif data to be ignored, a partly masked picture or a refusal.
 */
#include "platform/picture/jpeg.h"

#include <gtest/gtest.h>

#include <jpeglib.h>
#include <cstdio>
#include <cstdlib>

#include <string>

#include "jpeg_fixture.h"

namespace nubika::picture {
namespace testing {

// libjpeg dictates the order of calls: the error manager before create, the input colour space
// before jpeg_set_defaults, quality and progression after the defaults, which would overwrite
// them, and extra markers between start and the first scanline.
std::vector<std::uint8_t> QuadrantJpeg(int width, int height, int orientation, bool motorola,
                                       bool progressive) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr error;
  cinfo.err = jpeg_std_error(&error);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = width;
  cinfo.image_height = height;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 95, TRUE);
  if (progressive) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  if (orientation > 0) {
    // "Exif\0\0", a TIFF header, IFD0 with one entry: Orientation (0x0112), SHORT, count 1.
    std::vector<std::uint8_t> app1 = {'E', 'x', 'i', 'f', 0, 0};
    auto u16 = [&](unsigned v) {
      if (motorola)
        app1.insert(app1.end(), {std::uint8_t(v >> 8), std::uint8_t(v)});
      else
        app1.insert(app1.end(), {std::uint8_t(v), std::uint8_t(v >> 8)});
    };
    auto u32 = [&](unsigned v) {
      if (motorola)
        u16(v >> 16), u16(v & 0xFFFF);
      else
        u16(v & 0xFFFF), u16(v >> 16);
    };
    app1.insert(app1.end(), motorola ? std::initializer_list<std::uint8_t>{'M', 'M'}
                                     : std::initializer_list<std::uint8_t>{'I', 'I'});
    // Offsets count from the byte-order mark: 2 + 2 + 4 bytes of TIFF header put IFD0 at 8. An
    // entry is 12 bytes: tag, type, count and a 4-byte value field.
    u16(42);
    u32(8);                                        // IFD0 right after the TIFF header
    u16(2);                                        // two entries: an unrelated one first
    u16(0x010F), u16(2), u32(4), u32(0x41424300);  // Make, ASCII "ABC"
    // A SHORT sits in the first two bytes of its value field in either byte order, so the padding
    // zero comes second; a single u32 would misplace the value in the big-endian form.
    u16(0x0112), u16(3), u32(1), u16(unsigned(orientation)), u16(0);
    u32(0);  // no next IFD
    jpeg_write_marker(&cinfo, JPEG_APP0 + 1, app1.data(), unsigned(app1.size()));
  }
  std::vector<std::uint8_t> row(std::size_t(width) * 3);
  while (cinfo.next_scanline < cinfo.image_height) {
    const int y = int(cinfo.next_scanline);
    for (int x = 0; x < width; ++x) {
      const bool right = x >= width / 2, bottom = y >= height / 2;
      std::uint8_t r = 0, g = 0, b = 0;
      if (!right && !bottom)
        r = 255;
      else if (right && !bottom)
        g = 255;
      else if (!right && bottom)
        b = 255;
      else
        r = g = b = 255;
      row[x * 3] = r, row[x * 3 + 1] = g, row[x * 3 + 2] = b;
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  // The buffer pointer and size are final only after jpeg_finish_compress, as the library may have
  // moved the data to grow it. The memory comes from malloc and jpeg_destroy_compress does not
  // release it, hence the free below.
  std::vector<std::uint8_t> out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

}  // namespace testing

namespace {

// The colour nearest to one of the four quadrant colours: 'R', 'G', 'B' or 'W'.
char Quadrant(const DecodedImage& image, int x, int y) {
  const std::uint32_t v = image.colour.PixelValueAt(x, y);
  const int r = (v >> 16) & 255, g = (v >> 8) & 255, b = v & 255;
  // Lossy coding shifts the values, so the limits leave a margin. A blend such as 128, 128, 0
  // matches no letter and gives '?', which fails the comparison in the tests.
  if (r > 200 && g > 200 && b > 200) return 'W';
  if (r > 200 && g < 60 && b < 60) return 'R';
  if (g > 200 && r < 60 && b < 60) return 'G';
  if (b > 200 && r < 60 && g < 60) return 'B';
  return '?';
}

// The quadrant colours at the upright picture's corners: top left, top right, bottom left,
// bottom right.
std::string Corners(const DecodedImage& image) {
  // Samples lie two pixels in from the edges, away from the blended borders between quadrants; in
  // a width of 32 the right one is x = 29.
  const int w = image.colour.width(), h = image.colour.height();
  return {Quadrant(image, 2, 2), Quadrant(image, w - 3, 2), Quadrant(image, 2, h - 3),
          Quadrant(image, w - 3, h - 3)};
}

TEST(Jpeg, DecodesBaselineAndProgressiveToDisplay32) {
  for (bool progressive : {false, true}) {
    auto image = DecodeJpeg(testing::QuadrantJpeg(32, 16, 0, false, progressive));
    ASSERT_TRUE(image.ok()) << image.error().message;
    EXPECT_EQ(image->colour.format(), raster::PixelFormat::Display32);
    EXPECT_EQ(image->colour.width(), 32);
    EXPECT_EQ(image->colour.height(), 16);
    EXPECT_TRUE(image->mask.empty());
    EXPECT_EQ(Corners(*image), "RGBW");
  }
}

TEST(Jpeg, ExifOrientationTurnsThePictureUpright) {
  // Stored picture: R G / B W, 32 × 16. What each orientation shows upright.
  struct Case {
    // Orientation 6 needs a quarter turn clockwise: the stored bottom left, B, comes to the top
    // left and R to the top right, giving BRWG. Values 5 to 8 exchange width and height.
    int orientation;
    int width, height;
    const char* corners;
  } cases[] = {
      {1, 32, 16, "RGBW"}, {2, 32, 16, "GRWB"}, {3, 32, 16, "WBGR"}, {4, 32, 16, "BWRG"},
      {5, 16, 32, "RBGW"}, {6, 16, 32, "BRWG"}, {7, 16, 32, "WGBR"}, {8, 16, 32, "GWRB"},
  };
  for (bool motorola : {false, true})
    for (const auto& c : cases) {
      SCOPED_TRACE(::testing::Message() << "orientation " << c.orientation
                                        << (motorola ? " big-endian" : " little-endian"));
      const auto bytes = testing::QuadrantJpeg(32, 16, c.orientation, motorola);
      auto header = ReadJpegHeader(bytes);
      ASSERT_TRUE(header.ok());
      // The header must already report the upright width, without the pixels being decoded.
      EXPECT_EQ(header->width, c.width);
      auto image = DecodeJpeg(bytes);
      ASSERT_TRUE(image.ok()) << image.error().message;
      EXPECT_EQ(image->colour.width(), c.width);
      EXPECT_EQ(image->colour.height(), c.height);
      EXPECT_EQ(Corners(*image), c.corners);
    }
}

TEST(Jpeg, DamagedExifIsIgnored) {
  auto bytes = testing::QuadrantJpeg(32, 16, 6);
  // The IFD0 offset (bytes 4..7 of the TIFF header that follows "Exif\0\0") now points far
  // beyond the segment.
  const std::string text(bytes.begin(), bytes.end());
  const std::size_t tiff = text.find(std::string("Exif\0\0", 6)) + 6;
  ASSERT_LT(tiff, bytes.size());
  // The fixture is little-endian, so the offset 8 becomes 0x0000FFFF, or 65535. Applying
  // orientation 6 would have made the width 16.
  bytes[tiff + 4] = 0xFF;
  bytes[tiff + 5] = 0xFF;
  auto image = DecodeJpeg(bytes);
  ASSERT_TRUE(image.ok());
  EXPECT_EQ(image->colour.width(), 32) << "no orientation applied";
}

TEST(Jpeg, TruncatedDataKeepsTheRowsThatArrived) {
  auto bytes = testing::QuadrantJpeg(64, 64);
  // Cut halfway through the scan data, after the start-of-scan marker.
  std::size_t sos = 0;
  while (sos + 1 < bytes.size() && !(bytes[sos] == 0xFF && bytes[sos + 1] == 0xDA))
    ++sos;
  ASSERT_LT(sos + 1, bytes.size());
  // A baseline scan stores the picture from top to bottom, so half of it gives upper rows but not
  // the last.
  bytes.resize(sos + (bytes.size() - sos) / 2);
  auto image = DecodeJpeg(bytes);
  ASSERT_TRUE(image.ok()) << image.error().message;
  ASSERT_FALSE(image->mask.empty());
  EXPECT_EQ(Quadrant(*image, 2, 2), 'R');
  EXPECT_TRUE((image->mask.Row(0)[0] & 0x80) == 0) << "the first row arrived";
  EXPECT_TRUE((image->mask.Row(63)[0] & 0x80) != 0) << "the last row never arrived";
}

TEST(Jpeg, GarbageIsRefusedCleanly) {
  // In turn: no data, a marker broken off, a file without a frame, and a frame header with height
  // and width 0.
  const std::vector<std::vector<std::uint8_t>> inputs = {
      {},
      {0xFF, 0xD8, 0xFF},
      {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x02, 0xFF, 0xD9},
      {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x00, 0x00, 0x00, 0x00, 0x01, 0x01, 0x11, 0x00},
  };
  for (const auto& bytes : inputs)
    EXPECT_FALSE(DecodeJpeg(bytes).ok()) << bytes.size();
  auto headerless = testing::QuadrantJpeg(16, 16);
  headerless[0] = 0;
  EXPECT_FALSE(DecodeJpeg(headerless).ok());
}

}  // namespace
}  // namespace nubika::picture
