#include <gtest/gtest.h>

#include "platform/picture/wmf/player.h"
#include "wmf_test_util.h"

namespace nubika::picture::wmf::testing {
namespace {

TEST(WmfHeader, NaturalSizeOfPlaceableAndPlainMetafiles) {
  struct Case {
    const char* what;
    WmfWriter writer;
    int width, height;
  };
  Case cases[] = {
      // 1440 units per inch: 2880 × 720 units are 2 × 0.5 inches, 192 × 48 pixels at 96 dpi.
      {"placeable, twips", WmfWriter::Placeable(2880, 720, 1440).Rectangle(0, 0, 10, 10), 192, 48},
      {"placeable, 1000 per inch, rounded",
       WmfWriter::Placeable(1000, 333, 1000).Rectangle(0, 0, 1, 1), 96, 32},
      {"plain, window extent", WmfWriter::Plain().WindowExt(300, -200).Rectangle(0, 0, 10, 10), 300,
       200},
      // Without a window the picture is what the records draw: x 10..49, y 5..24.
      {"plain, drawn extent", WmfWriter::Plain().Rectangle(10, 5, 50, 25), 40, 20},
  };
  for (Case& c : cases) {
    auto size = MeasureWmf(c.writer.Bytes());
    ASSERT_TRUE(size.ok()) << c.what << ": " << size.error().message;
    EXPECT_EQ(size->width, c.width) << c.what;
    EXPECT_EQ(size->height, c.height) << c.what;
    auto decoded = DecodeWmf(c.writer.Bytes());
    ASSERT_TRUE(decoded.ok()) << c.what;
    EXPECT_EQ(decoded->colour.width(), c.width) << c.what;
    EXPECT_EQ(decoded->colour.height(), c.height) << c.what;
    EXPECT_EQ(decoded->colour.format(), raster::PixelFormat::Display32);
    if (!decoded->mask.empty()) {  // no mask when every pixel was painted
      EXPECT_EQ(decoded->mask.width(), c.width) << c.what;
      EXPECT_EQ(decoded->mask.height(), c.height) << c.what;
      EXPECT_EQ(decoded->mask.format(), raster::PixelFormat::Dib1);
    }
  }
}

TEST(WmfHeader, RecognisesBothHeaderKinds) {
  const auto placeable = WmfWriter::Placeable(10, 10).Bytes();
  const auto plain = WmfWriter::Plain().Bytes();
  EXPECT_TRUE(LooksLikeWmf(placeable));
  EXPECT_TRUE(LooksLikeWmf(plain));
  const std::vector<std::uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0};
  EXPECT_FALSE(LooksLikeWmf(gif));
  EXPECT_FALSE(LooksLikeWmf({}));
  auto version = plain;
  version[4] = 0x00, version[5] = 0x02;  // version 0x0200 does not exist
  EXPECT_FALSE(LooksLikeWmf(version));
}

TEST(WmfHeader, RefusesBadInputWithAReason) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    ErrorCode code;
  };
  auto placeable = WmfWriter::Placeable(100, 100).Rectangle(0, 0, 10, 10).Bytes();
  auto truncated_header = placeable;
  truncated_header.resize(30);
  auto huge = WmfWriter::Placeable(30000, 30000, 96).Rectangle(0, 0, 10, 10).Bytes();
  auto empty_box = WmfWriter::Placeable(0, 50).Rectangle(0, 0, 10, 10).Bytes();
  auto bad_record = WmfWriter::Plain().WindowExt(10, 10).Bytes();
  // A record claiming 2 words (less than its own 3-word head) before anything was drawn.
  bad_record.insert(bad_record.end(), {2, 0, 0, 0, 0x1B, 0x04});
  auto wild_size = WmfWriter::Placeable(100, 100).Bytes();
  // A first record that claims to run 0x7FFFFFFF words, far past the end.
  wild_size.insert(wild_size.end(), {0xFF, 0xFF, 0xFF, 0x7F, 0x1B, 0x04, 0, 0});
  Case cases[] = {
      {"header cut short", truncated_header, ErrorCode::Truncated},
      {"more than 2^27 pixels", huge, ErrorCode::TooLarge},
      {"empty box", empty_box, ErrorCode::Malformed},
      {"record shorter than its head", bad_record, ErrorCode::Malformed},
      {"record past the end", wild_size, ErrorCode::Truncated},
      {"not a metafile",
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18},
       ErrorCode::Malformed},
      {"plain metafile drawing nothing", WmfWriter::Plain().Eof().Bytes(), ErrorCode::Malformed},
  };
  for (const Case& c : cases) {
    auto decoded = DecodeWmf(c.bytes);
    ASSERT_FALSE(decoded.ok()) << c.what;
    EXPECT_EQ(decoded.error().code, c.code) << c.what << ": " << decoded.error().message;
  }
}

TEST(WmfHeader, DamagedFileKeepsWhatWasPlayedBeforeTheDamage) {
  auto writer = WmfWriter::Placeable(20, 20)
                    .Pen(kPenNull, 0, 0)
                    .Select(0)
                    .Brush(kBrushSolid, kRedRef)
                    .Select(1)
                    .Rectangle(0, 0, 10, 10);
  auto bytes = writer.Rectangle(10, 10, 20, 20).Bytes();
  bytes.resize(bytes.size() - 4);  // the second rectangle is cut short
  auto decoded = DecodeWmf(bytes);
  ASSERT_TRUE(decoded.ok());
  EXPECT_EQ(decoded->colour.PixelValueAt(4, 4), kRed);
  EXPECT_EQ(decoded->mask.RawAt(4, 4), 0u);
  EXPECT_EQ(decoded->mask.RawAt(15, 15), 1u);  // never painted: transparent
}

TEST(WmfHeader, HostileCountsAndExtentsFinish) {
  // A polygon of 16000 points zigzagging across a huge extent, drawn again and again with a wide
  // pen: the work limit ends playback; the result is still a picture of the declared size.
  std::vector<std::int32_t> words = {16000};
  for (int i = 0; i < 16000; ++i) {
    words.push_back(i % 2 ? 32000 : -32000);
    words.push_back((i * 7) % 4000);
  }
  auto writer =
      WmfWriter::Placeable(1000, 1000).Pen(0, 200, 0).Select(0).Brush(0, kBlueRef).Select(1);
  for (int i = 0; i < 64; ++i)
    writer.Record(0x0324, words);
  // Thousands of objects and saved states are bounded too.
  for (int i = 0; i < 3000; ++i)
    writer.Brush(0, kRedRef).SaveDc();
  auto decoded = DecodeWmf(writer.Bytes());
  ASSERT_TRUE(decoded.ok());
  EXPECT_EQ(decoded->colour.width(), 1000);
}

}  // namespace
}  // namespace nubika::picture::wmf::testing
