// Bitmap records, pattern brushes, pixels and text.
#include <gtest/gtest.h>

#include "platform/picture/wmf/dib.h"
#include "wmf_test_util.h"

namespace nubika::picture::wmf::testing {
namespace {

// A bottom-up 24-bit device-independent bitmap: header, then rows from the bottom, each padded
// to four bytes. Pixels are given top row first as 0x00RRGGBB.
std::vector<std::uint8_t> Dib24(int w, int h, const std::vector<std::uint32_t>& top_down) {
  std::vector<std::uint8_t> d;
  WmfWriter::PutU32(d, 40);
  WmfWriter::PutU32(d, static_cast<std::uint32_t>(w));
  WmfWriter::PutU32(d, static_cast<std::uint32_t>(h));
  WmfWriter::PutU16(d, 1);
  WmfWriter::PutU16(d, 24);
  for (int i = 0; i < 6; ++i)
    WmfWriter::PutU32(d, 0);
  for (int y = h - 1; y >= 0; --y) {
    std::size_t row = 0;
    for (int x = 0; x < w; ++x, row += 3) {
      const std::uint32_t v = top_down[static_cast<std::size_t>(y) * w + x];
      d.push_back(static_cast<std::uint8_t>(v));
      d.push_back(static_cast<std::uint8_t>(v >> 8));
      d.push_back(static_cast<std::uint8_t>(v >> 16));
    }
    while (row++ % 4)
      d.push_back(0);
  }
  return d;
}

std::vector<std::uint8_t> Words(std::initializer_list<std::int32_t> words) {
  std::vector<std::uint8_t> out;
  for (std::int32_t w : words)
    WmfWriter::PutU16(out, static_cast<std::uint16_t>(w));
  return out;
}

std::vector<std::uint8_t> Concat(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const std::vector<std::uint32_t> kQuad = {kRed, kGreen, kBlue, kWhite};  // 2 × 2, top row first

TEST(WmfBitmaps, StretchDibScalesTheSourceRectangleCountedFromTheBottom) {
  // StretchDIBits: rop, colour use, source h, w, y, x, destination h, w, y, x, bitmap.
  auto record = Concat(Words({0x0020, 0x00CC, 0, 2, 2, 0, 0, 8, 8, 2, 2}), Dib24(2, 2, kQuad));
  const Picture p = Decode(WmfWriter::Placeable(12, 12).RawRecord(0x0F43, record));
  EXPECT_EQ(p.Ink(3, 3), kRed) << p.Map();
  EXPECT_EQ(p.Ink(8, 3), kGreen);
  EXPECT_EQ(p.Ink(3, 8), kBlue);
  EXPECT_EQ(p.Ink(8, 8), kWhite);
  EXPECT_EQ(p.Ink(1, 1), -1);
  EXPECT_EQ(p.Ink(10, 10), -1);
  // The lower row of the bitmap alone (source y 0 from the bottom, height 1).
  auto lower = Concat(Words({0x0020, 0x00CC, 0, 1, 2, 0, 0, 4, 4, 0, 0}), Dib24(2, 2, kQuad));
  const Picture q = Decode(WmfWriter::Placeable(4, 4).RawRecord(0x0F43, lower));
  EXPECT_EQ(q.Ink(0, 0), kBlue) << q.Map();
  EXPECT_EQ(q.Ink(3, 3), kWhite);
}

TEST(WmfBitmaps, DibStretchBltMirrorsANegativeExtent) {
  // DIBSTRETCHBLT: rop, source h, w, y, x (from the top, as in a device context), destination
  // h, w, y, x, bitmap. A width of -4 at x = 4 runs leftwards over columns 3 .. 0.
  auto record = Concat(Words({0x0020, 0x00CC, 2, 2, 0, 0, 4, -4, 0, 4}), Dib24(2, 2, kQuad));
  const Picture p = Decode(WmfWriter::Placeable(4, 4).RawRecord(0x0B41, record));
  EXPECT_EQ(p.Ink(0, 0), kGreen) << p.Map();
  EXPECT_EQ(p.Ink(3, 0), kRed);
  EXPECT_EQ(p.Ink(0, 3), kWhite);
  EXPECT_EQ(p.Ink(3, 3), kBlue);
}

TEST(WmfBitmaps, BitBltRasterOperationsCombineSourcePatternAndDestination) {
  // A red background, then a 2 × 2 blit at (0, 0) with each operation; DIBBITBLT: rop,
  // source y, x, height, width, destination y, x, bitmap.
  struct Case {
    std::uint32_t rop;
    std::uint32_t want;  // at the blue source pixel over red, with a green brush
  };
  const Case cases[] = {
      {0x00CC0020, kBlue},              // source copy
      {0x00660046, kBlue ^ kRed},       // source invert
      {0x008800C6, kBlue & kRed},       // source and
      {0x00EE0086, kBlue | kRed},       // source paint
      {0x00330008, ~kBlue & 0xFFFFFF},  // not source copy
      {0x00F00021, kGreen},             // pattern copy
      {0x005A0049, kGreen ^ kRed},      // pattern invert
      {0x00550009, ~kRed & 0xFFFFFF},   // destination invert
  };
  for (const Case& c : cases) {
    auto blit = Concat(Words({static_cast<std::int32_t>(c.rop & 0xFFFF),
                              static_cast<std::int32_t>(c.rop >> 16), 0, 0, 2, 2, 0, 0}),
                       Dib24(2, 2, kQuad));
    const Picture p = Decode(WmfWriter::Placeable(4, 4)
                                 .Pen(kPenNull, 0, 0)
                                 .Select(0)
                                 .Brush(kBrushSolid, kRedRef)
                                 .Select(1)
                                 .Rectangle(0, 0, 5, 5)
                                 .Brush(kBrushSolid, kGreenRef)
                                 .Select(2)
                                 .RawRecord(0x0940, blit));
    EXPECT_EQ(p.Ink(0, 1), c.want) << std::hex << c.rop << "\n" << p.Map();
    EXPECT_EQ(p.Ink(3, 3), kRed) << std::hex << c.rop;
  }
  // Without a bitmap the record fills with the brush (here: a pattern copy).
  const Picture fill = Decode(WmfWriter::Placeable(4, 4)
                                  .Brush(kBrushSolid, kGreenRef)
                                  .Select(0)
                                  .Record(0x0940, {0x0021, 0x00F0, 0, 0, 0, 2, 2, 1, 1}));
  EXPECT_EQ(fill.Ink(1, 1), kGreen) << fill.Map();
  EXPECT_EQ(fill.Ink(2, 2), kGreen);
  EXPECT_EQ(fill.Ink(0, 0), -1);
}

// A bitmap header (40 bytes) for the DIB reader cases below.
std::vector<std::uint8_t> DibHeader(int w, int h, int bits, int compression, int colours = 0) {
  std::vector<std::uint8_t> d;
  WmfWriter::PutU32(d, 40);
  WmfWriter::PutU32(d, static_cast<std::uint32_t>(w));
  WmfWriter::PutU32(d, static_cast<std::uint32_t>(h));
  WmfWriter::PutU16(d, 1);
  WmfWriter::PutU16(d, static_cast<std::uint16_t>(bits));
  WmfWriter::PutU32(d, static_cast<std::uint32_t>(compression));
  for (int i = 0; i < 3; ++i)
    WmfWriter::PutU32(d, 0);
  WmfWriter::PutU32(d, static_cast<std::uint32_t>(colours));
  WmfWriter::PutU32(d, 0);
  return d;
}

TEST(WmfBitmaps, DibReaderDepthsAndEncodings) {
  const std::vector<std::uint8_t> red_blue = {0, 0, 255, 0, 255, 0, 0, 0};  // table: red, blue
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint32_t> want;  // 2 × 2, top row first
  };
  const Case cases[] = {
      // 1 bit, bottom-up: the bottom row 0b01 (red, blue), the top row 0b10 (blue, red).
      {"1 bit",
       Concat(Concat(DibHeader(2, 2, 1, 0, 2), red_blue), {0x40, 0, 0, 0, 0x80, 0, 0, 0}),
       {kBlue, kRed, kRed, kBlue}},
      // 4 bits, top-down (negative height), a short table of two entries.
      {"4 bits top-down",
       Concat(Concat(DibHeader(2, -2, 4, 0, 2), red_blue), {0x01, 0, 0, 0, 0x10, 0, 0, 0}),
       {kRed, kBlue, kBlue, kRed}},
      // 8-bit runs: bottom row a run of two blue, end of line, top row one red and one blue,
      // end of bitmap.
      {"run-length 8",
       Concat(Concat(DibHeader(2, 2, 8, 1, 2), red_blue), {2, 1, 0, 0, 1, 0, 1, 1, 0, 1}),
       {kRed, kBlue, kBlue, kBlue}},
      // 16 bits, 5-6-5 bit fields: pure red and green at full scale.
      {"16 bits 565",
       Concat(Concat(DibHeader(2, 1, 16, 3), {0x00, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0}),
              {0x00, 0xF8, 0xE0, 0x07}),
       {kRed, kGreen}},
  };
  for (const Case& c : cases) {
    auto image = ReadDib(c.bytes, ColourUse::Rgb);
    ASSERT_TRUE(image.ok()) << c.what << ": " << image.error().message;
    EXPECT_EQ(image->pixels, c.want) << c.what;
  }
  // Rows missing at the end, and sizes beyond the bound, are refused before use.
  auto cut = Concat(DibHeader(4, 4, 24, 0), std::vector<std::uint8_t>(40, 0));
  EXPECT_EQ(ReadDib(cut, ColourUse::Rgb).error().code, ErrorCode::Truncated);
  auto huge = DibHeader(1 << 14, 1 << 14, 1, 1);  // 2^28 pixels of run-length data
  EXPECT_EQ(ReadDib(huge, ColourUse::Rgb).error().code, ErrorCode::TooLarge);
  EXPECT_EQ(DibPixelCount(huge), std::size_t{1} << 28);
  EXPECT_EQ(ReadDib(Dib24(300, 300, std::vector<std::uint32_t>(90000)), ColourUse::Rgb, 1 << 16)
                .error()
                .code,
            ErrorCode::TooLarge);
}

TEST(WmfBitmaps, DibPatternBrushTilesFromTheOrigin) {
  // DIBCREATEPATTERNBRUSH: style, colour use, bitmap.
  auto brush = Concat(Words({5, 0}), Dib24(2, 2, kQuad));
  const Picture p = Decode(WmfWriter::Placeable(6, 6)
                               .Pen(kPenNull, 0, 0)
                               .Select(0)
                               .RawRecord(0x0142, brush)
                               .Select(1)
                               .Rectangle(0, 0, 7, 7));
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x)
      ASSERT_EQ(p.Ink(x, y), kQuad[(y % 2) * 2 + x % 2]) << x << "," << y << "\n" << p.Map();
}

TEST(WmfBitmaps, SetPixelPaintsExactlyOnePixel) {
  const Picture p = Decode(WmfWriter::Placeable(5, 5).Record(0x041F, {0x00FF, 0x0000, 2, 3}));
  EXPECT_EQ(p.Ink(3, 2), kRed) << p.Map();
  int painted = 0;
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x)
      painted += p.Painted(x, y);
  EXPECT_EQ(painted, 1);
}

struct Ink {
  int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1, count = 0;
};

Ink InkOf(const Picture& p, std::uint32_t colour) {
  Ink ink;
  for (int y = 0; y < p.image.colour.height(); ++y)
    for (int x = 0; x < p.image.colour.width(); ++x)
      if (p.Ink(x, y) == colour) {
        ink.left = std::min(ink.left, x), ink.right = std::max(ink.right, x);
        ink.top = std::min(ink.top, y), ink.bottom = std::max(ink.bottom, y);
        ++ink.count;
      }
  return ink;
}

TEST(WmfText, TextOutDrawsInTheTextColourAtItsAlignment) {
  const auto text = [](std::uint16_t align, std::uint16_t bk_mode) {
    return Decode(WmfWriter::Placeable(120, 60)
                      .Font(-20, 400, 0, "Arial")
                      .Select(0)
                      .TextColor(kBlueRef)
                      .BkMode(bk_mode)
                      .BkColor(kGreenRef)
                      .TextAlign(align)
                      .TextOut(10, 30, "Hello"));
  };
  const Picture top = text(0, 1), baseline = text(24, 1), opaque = text(0, 2);
  const Ink t = InkOf(top, kBlue), b = InkOf(baseline, kBlue);
  ASSERT_GT(t.count, 20) << top.Map();
  // Top alignment hangs the text below y = 30; baseline alignment stands it on y = 30.
  EXPECT_GE(t.top, 30);
  EXPECT_LE(b.bottom, 30);
  EXPECT_GE(t.left, 10);
  EXPECT_LT(t.right, 10 + 5 * 20);
  // Transparent mode paints only the glyphs; opaque mode fills the cell behind them.
  EXPECT_EQ(InkOf(top, kGreen).count, 0);
  const Ink cell = InkOf(opaque, kGreen);
  EXPECT_GT(cell.count, 200);
  EXPECT_EQ(cell.top, 30);
  EXPECT_EQ(cell.left, 10);
}

TEST(WmfText, TheSymbolFaceUsesTheSymbolEncodingWhateverItsCharacterSet) {
  const auto draw = [](const char* face, std::uint8_t charset) {
    return Decode(WmfWriter::Placeable(40, 40)
                      .Font(-24, 400, charset, face)
                      .Select(0)
                      .BkMode(1)
                      .TextOut(4, 4, "p"));
  };
  // "p" is pi in the symbol encoding; a formula editor's symbol font often says character set 0.
  const Picture as_symbol = draw("Symbol", 2), as_western = draw("Symbol", 0);
  const Picture latin = draw("DejaVu Sans", 0);
  EXPECT_EQ(as_symbol.Map(), as_western.Map());
  EXPECT_NE(as_symbol.Map(), latin.Map());
}

TEST(WmfText, ShiftJisTextUsesTheJapaneseFace) {
  // "日本" in Shift-JIS with the font "ＭＳ Ｐゴシック", its name stored in Shift-JIS too.
  const std::string face = "\x82\x6C\x82\x72\x20\x82\x6F\x83\x53\x83\x56\x83\x62\x83\x4E";
  const Picture p = Decode(WmfWriter::Placeable(80, 40)
                               .Font(-24, 400, 128, face)
                               .Select(0)
                               .TextColor(0)
                               .BkMode(1)
                               .TextOut(4, 4, "\x93\xFA\x96\x7B"));
  const Ink ink = InkOf(p, kBlack);
  ASSERT_GT(ink.count, 30) << p.Map();
  // Two full-width characters of about 24 pixels each.
  EXPECT_GT(ink.right - ink.left, 30);
  EXPECT_LT(ink.right, 4 + 2 * 24 + 2);
}

}  // namespace
}  // namespace nubika::picture::wmf::testing
