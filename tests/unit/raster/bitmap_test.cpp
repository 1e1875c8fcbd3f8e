/*
 * Checks how bitmaps are laid out in memory and the rules that layout rests on: row lengths in
 * whole 32-bit words, size limits, row order, byte and bit order within a row, and colour tables.
 * Pixels are written through SetPixel and inspected as raw bytes, or the other way round, so that
 * both views must agree. The last test covers which bitmap a surface has selected after it is
 * moved.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "raster_test_util.h"

namespace nubika::raster {
namespace {

using testing::MakeSurface;

// The stride is (bits × width + 31) / 32 × 4 in whole numbers. For 24 bits × 5 that is 151 / 32 =
// 4 words, or 16 bytes.
TEST(RowStride, PadsRowsToWholeWords) {
  struct Case {
    std::uint8_t bits;
    std::int32_t width;
    std::int32_t stride;
  };
  const Case cases[] = {
      {1, 1, 4},
      {1, 32, 4},
      {1, 33, 8},
      {8, 1, 4},
      {8, 4, 4},
      {8, 5, 8},
      {24, 1, 4},
      {24, 3, 12},
      {24, 5, 16},
      {24, 170, 512},
      {32, 3, 12},
      {8, 0, 0},
      {8, 268435452, 268435452},  // 8 × width + 31 is exactly the largest 32-bit value
  };
  for (const Case& c : cases) {
    Result<std::int32_t> got = RowStride(c.bits, c.width);
    ASSERT_TRUE(got.ok()) << int(c.bits) << " bits × " << c.width;
    EXPECT_EQ(*got, c.stride) << int(c.bits) << " bits × " << c.width;
  }
}

TEST(RowStride, RefusesRowsBeyondThe32BitRange) {
  // 8 × 268435453 is 2147483624, which still fits in 32 bits; adding 31 for the rounding does not.
  // The limit must therefore be checked on the sum, not on the product.
  EXPECT_EQ(RowStride(8, 268435453).error().code, ErrorCode::TooLarge);
  EXPECT_EQ(RowStride(24, 89478485).error().code, ErrorCode::TooLarge);
  EXPECT_EQ(RowStride(32, INT32_MAX).error().code, ErrorCode::TooLarge);
  EXPECT_EQ(RowStride(8, -1).error().code, ErrorCode::InvalidArgument);
}

TEST(Bitmap, RefusesSizesThatCannotBeMeant) {
  struct Case {
    std::int32_t w, h;
    ErrorCode code;
  };
  // INT32_MIN has no positive counterpart in 32 bits, so the sign must be refused before anything
  // negates it. In the last case neither side exceeds kMaxBitmapSide, so the refusal has to come
  // from the two together.
  const Case cases[] = {
      {0, 10, ErrorCode::InvalidArgument},
      {10, 0, ErrorCode::InvalidArgument},
      {-5, 10, ErrorCode::InvalidArgument},
      {10, INT32_MIN, ErrorCode::InvalidArgument},
      {INT32_MAX, 1, ErrorCode::TooLarge},
      {1, kMaxBitmapSide + 1, ErrorCode::TooLarge},
      {kMaxBitmapSide, kMaxBitmapSide, ErrorCode::TooLarge},
  };
  for (const Case& c : cases)
    for (PixelFormat f : testing::kAllFormats) {
      Result<Bitmap> b = Bitmap::Create(f, c.w, c.h);
      ASSERT_FALSE(b.ok()) << c.w << "x" << c.h;
      EXPECT_EQ(b.error().code, c.code) << c.w << "x" << c.h;
    }
}

TEST(Bitmap, DeviceIndependentRowsAreStoredBottomUp) {
  for (PixelFormat f : {PixelFormat::Dib24, PixelFormat::Dib8, PixelFormat::Dib1}) {
    MemorySurface s = MakeSurface(f, 3, 4);
    Bitmap& b = s.own_bitmap();
    // A new Dib8 table is all black, so without a white entry the pixel set below could not get a
    // non-zero index.
    testing::GiveBlackAndWhite(b);
    ASSERT_TRUE(b.SetPixel(0, 0, Rgb(255, 255, 255)));  // the top row...
    // With four rows, the last one in memory starts three strides in.
    const std::uint8_t* last_memory_row = b.pixels() + 3 * static_cast<std::size_t>(b.stride());
    EXPECT_NE(last_memory_row[0], 0) << testing::FormatName(f) << ": ...is the last memory row";
    EXPECT_EQ(b.Row(0), last_memory_row);
    EXPECT_EQ(b.Row(3), b.pixels());
  }
  MemorySurface window = MakeSurface(PixelFormat::Display32, 3, 4);
  EXPECT_EQ(window.own_bitmap().Row(0), window.own_bitmap().pixels())
      << "window images are top-down";
  EXPECT_EQ(window.own_bitmap().stride(), 12);
}

TEST(Bitmap, PixelBytesFollowTheDeviceIndependentLayout) {
  MemorySurface s24 = MakeSurface(PixelFormat::Dib24, 2, 1);
  s24.own_bitmap().SetPixel(1, 0, Rgb(0x11, 0x22, 0x33));
  // Skips the three bytes of pixel 0.
  const std::uint8_t* p = s24.own_bitmap().Row(0) + 3;
  EXPECT_EQ(p[0], 0x33) << "blue first";
  EXPECT_EQ(p[1], 0x22);
  EXPECT_EQ(p[2], 0x11);

  MemorySurface s32 = MakeSurface(PixelFormat::Display32, 1, 1);
  s32.own_bitmap().SetPixel(0, 0, Rgb(0x11, 0x22, 0x33));
  std::uint32_t v;
  // Copying the bytes out reads the pixel as one integer without breaking the aliasing rules.
  std::memcpy(&v, s32.own_bitmap().pixels(), 4);
  EXPECT_EQ(v, 0x00112233u) << "0x00RRGGBB, as the screen takes it";

  MemorySurface s1 = MakeSurface(PixelFormat::Dib1, 10, 1);
  s1.own_bitmap().SetPixel(0, 0, Rgb(255, 255, 255));
  // Pixel 9 is the second pixel of the second byte, so its bit is 0x80 >> 1 = 0x40.
  s1.own_bitmap().SetPixel(9, 0, Rgb(255, 255, 255));
  EXPECT_EQ(s1.own_bitmap().Row(0)[0], 0x80) << "most significant bit first";
  EXPECT_EQ(s1.own_bitmap().Row(0)[1], 0x40);
}

TEST(Bitmap, ReplacingTheColourTableRecoloursWithoutTouchingIndexes) {
  MemorySurface s = MakeSurface(PixelFormat::Dib8, 2, 1);
  Bitmap& b = s.own_bitmap();
  b.Row(0)[0] = 7;
  b.Row(0)[1] = 200;
  const RgbQuad red = QuadFromColour(Rgb(255, 0, 0)), blue = QuadFromColour(Rgb(0, 0, 255));
  ASSERT_EQ(SetDIBColorTable(s, 7, std::span(&red, 1)), 1);
  EXPECT_EQ(b.GetPixel(0, 0), Rgb(255, 0, 0));
  ASSERT_EQ(SetDIBColorTable(s, 7, std::span(&blue, 1)), 1);
  EXPECT_EQ(b.GetPixel(0, 0), Rgb(0, 0, 255));
  EXPECT_EQ(b.Row(0)[0], 7);
  EXPECT_EQ(b.GetPixel(1, 0), Rgb(0, 0, 0)) << "new tables start black";
  // Entries past the end are ignored; the count says how many were set.
  const RgbQuad three[3] = {red, red, red};
  // Starting at 254, only entries 254 and 255 exist, so two of the three are set; starting at 256
  // leaves none.
  EXPECT_EQ(SetDIBColorTable(s, 254, three), 2);
  EXPECT_EQ(SetDIBColorTable(s, 256, three), 0);
}

TEST(NearestIndex, PrefersAnEqualEntryThenTheLowestOfEqualDistances) {
  const RgbQuad table[] = {QuadFromColour(Rgb(0, 0, 0)), QuadFromColour(Rgb(10, 10, 10)),
                           QuadFromColour(Rgb(10, 10, 10)), QuadFromColour(Rgb(255, 255, 255))};
  EXPECT_EQ(NearestIndex(table, ToPixel(Rgb(10, 10, 10))), 1);
  // Each channel is 5 away from both entries, so the lower index wins. The same rule chose 1 over
  // its twin 2 above.
  EXPECT_EQ(NearestIndex(table, ToPixel(Rgb(5, 5, 5))), 0) << "tie between 0 and 1";
  EXPECT_EQ(NearestIndex(table, ToPixel(Rgb(200, 190, 180))), 3);
}

TEST(MemorySurface, MovingKeepsTheSelectionOnTheMovedBitmap) {
  MemorySurface a = MakeSurface(PixelFormat::Display32, 4, 4);
  a.own_bitmap().SetPixel(1, 1, Rgb(1, 2, 3));
  MemorySurface b = std::move(a);
  // The selection is a pointer to the surface's own bitmap. Moving must aim it at the new object's
  // bitmap, since the old address still lies inside a.
  ASSERT_EQ(b.bitmap(), &b.own_bitmap());
  EXPECT_EQ(b.bitmap()->GetPixel(1, 1), Rgb(1, 2, 3));

  // A surface with another bitmap selected keeps that selection through a move.
  MemorySurface other = MakeSurface(PixelFormat::Dib1, 4, 4);
  // Here the pointer leads to a bitmap outside the surface, so a move must carry it over
  // unchanged. The surface other is declared before c and so outlives it.
  b.SelectBitmap(&other.own_bitmap());
  MemorySurface c = std::move(b);
  EXPECT_EQ(c.bitmap(), &other.own_bitmap());
}

}  // namespace
}  // namespace nubika::raster
