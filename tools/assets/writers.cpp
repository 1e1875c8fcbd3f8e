/*
 * Encodes pictures into complete BMP, JPEG, GIF and WMF files held in memory. The raster writers
 * each turn one canvas into bytes in a single call; canvases run from the top, so the BMP writers
 * reverse the rows. GIF pixels pass through LzwEncode and its BitPacker before WriteGif cuts the
 * codes into blocks. WmfWriter instead collects a record for each drawing call, and Finish puts
 * the headers in front, because these hold the total size and the longest record.
 */
#include "writers.h"

// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace nubika::assets {

namespace {

void Put16(Bytes& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}
void Put32(Bytes& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

Bytes BmpHeaders(int width, int height, int bits, std::uint32_t tableEntries,
                 std::uint32_t imageBytes) {
  Bytes out;
  // File header, info header, then four bytes per table entry: 54 without a table, 1078 with 256
  // entries.
  const std::uint32_t offset = 14 + 40 + tableEntries * 4;
  out.push_back('B');
  out.push_back('M');
  Put32(out, offset + imageBytes);
  Put32(out, 0);
  Put32(out, offset);
  Put32(out, 40);
  Put32(out, static_cast<std::uint32_t>(width));
  Put32(out, static_cast<std::uint32_t>(height));  // positive: rows bottom-up
  Put16(out, 1);
  Put16(out, static_cast<std::uint32_t>(bits));
  Put32(out, 0);  // no compression
  Put32(out, imageBytes);
  Put32(out, 3780);  // 96 dpi
  Put32(out, 3780);
  Put32(out, tableEntries);
  Put32(out, 0);
  return out;
}

}  // namespace

Bytes WriteBmp24(const Canvas& canvas) {
  // BMP rows are padded to a multiple of four bytes: 5 pixels take 15 bytes and are stored as 16.
  const std::uint32_t stride = (static_cast<std::uint32_t>(canvas.width) * 3 + 3) & ~3u;
  Bytes out = BmpHeaders(canvas.width, canvas.height, 24, 0, stride * canvas.height);
  for (int y = canvas.height - 1; y >= 0; --y) {
    std::size_t written = 0;
    for (int x = 0; x < canvas.width; ++x) {
      const Rgb p = canvas.at(x, y);
      out.push_back(p.b);
      out.push_back(p.g);
      out.push_back(p.r);
      written += 3;
    }
    for (; written < stride; ++written)
      out.push_back(0);
  }
  return out;
}

// The headers announce 256 table entries, so the palette must hold exactly that many or the pixels
// would not start at the stated offset.
Bytes WriteBmp8(const IndexedCanvas& canvas) {
  const std::uint32_t stride = (static_cast<std::uint32_t>(canvas.width) + 3) & ~3u;
  Bytes out = BmpHeaders(canvas.width, canvas.height, 8, 256, stride * canvas.height);
  for (const Rgb& c : canvas.palette) {
    out.push_back(c.b);
    out.push_back(c.g);
    out.push_back(c.r);
    out.push_back(0);
  }
  for (int y = canvas.height - 1; y >= 0; --y) {
    const std::uint8_t* row = &canvas.indexes[std::size_t(y) * canvas.width];
    out.insert(out.end(), row, row + canvas.width);
    for (std::uint32_t x = static_cast<std::uint32_t>(canvas.width); x < stride; ++x)
      out.push_back(0);
  }
  return out;
}

Bytes WriteJpeg(const Canvas& canvas, int quality) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr jerr{};
  // libjpeg's standard handler prints a fatal error and exits the process, so such a failure does
  // not come back to the caller.
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // With a null buffer libjpeg allocates the memory and may replace it as the data grows. Buffer
  // and size are final only after jpeg_finish_compress, and freeing the memory is left to this
  // function.
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(canvas.width);
  cinfo.image_height = static_cast<JDIMENSION>(canvas.height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  // Needs the input colour space set above, and resets the quality and coding options, so those
  // have to follow it.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  cinfo.optimize_coding = TRUE;
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<std::uint8_t> row(std::size_t(canvas.width) * 3);
  while (cinfo.next_scanline < cinfo.image_height) {
    const int y = static_cast<int>(cinfo.next_scanline);
    for (int x = 0; x < canvas.width; ++x) {
      const Rgb p = canvas.at(x, y);
      row[std::size_t(x) * 3] = p.r;
      row[std::size_t(x) * 3 + 1] = p.g;
      row[std::size_t(x) * 3 + 2] = p.b;
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  Bytes out(buffer, buffer + size);
  jpeg_destroy_compress(&cinfo);
  std::free(buffer);
  return out;
}

// --- GIF -----------------------------------------------------------------------------------------

namespace {

// Packs codes of varying width into bytes, lowest bit first. At most 7 bits wait between calls and
// codes here have up to 12, so the 32-bit accumulator is wide enough. Flush must come last, or the
// waiting bits are lost.
class BitPacker {
 public:
  explicit BitPacker(Bytes& out) : out_(out) {}
  void Put(std::uint32_t code, int bits) {
    acc_ |= code << count_;
    count_ += bits;
    while (count_ >= 8) {
      out_.push_back(static_cast<std::uint8_t>(acc_ & 0xFF));
      acc_ >>= 8;
      count_ -= 8;
    }
  }
  void Flush() {
    if (count_ > 0) out_.push_back(static_cast<std::uint8_t>(acc_ & 0xFF));
    acc_ = 0;
    count_ = 0;
  }

 private:
  Bytes& out_;
  std::uint32_t acc_ = 0;
  int count_ = 0;
};

}  // namespace

// Finds the longest run already in the table, emits its code and adds that run plus the next byte.
// With minCodeSize 8, the input 7, 7, 7 gives 256 (clear), 7, 258 (the pair just added) and 257
// (end). Each index must be below 1 << minCodeSize, or it would collide with the clear and end
// codes.
Bytes LzwEncode(const std::vector<std::uint8_t>& indexes, int minCodeSize) {
  Bytes out;
  BitPacker bits(out);
  const std::uint32_t clear = 1u << minCodeSize;
  const std::uint32_t end = clear + 1;
  constexpr std::uint32_t kMaxCode = 4095;
  // next[prefix * 256 + byte]: the code of prefix followed by byte, 0 when not in the table
  // (0 is never such a code: the first composite code is clear + 2).
  std::vector<std::uint16_t> next(std::size_t(kMaxCode + 1) * 256, 0);
  std::uint32_t nextCode = clear + 2;
  int codeSize = minCodeSize + 1;
  bits.Put(clear, codeSize);
  // An empty picture still gets clear and end: with 9-bit codes, the bytes 00 03 02.
  if (indexes.empty()) {
    bits.Put(end, codeSize);
    bits.Flush();
    return out;
  }
  std::uint32_t prefix = indexes[0];
  for (std::size_t i = 1; i < indexes.size(); ++i) {
    const std::uint8_t byte = indexes[i];
    const std::size_t key = std::size_t(prefix) * 256 + byte;
    if (next[key] != 0) {
      prefix = next[key];
      continue;
    }
    bits.Put(prefix, codeSize);
    // With 8-bit input, entries start at 258 and codes at 9 bits; adding entry 512 makes the next
    // code 10 bits wide. The width stops at 12, enough for 4095.
    if (nextCode <= kMaxCode) {
      next[key] = static_cast<std::uint16_t>(nextCode);
      // The decoder widens its codes when the code it just added needs more bits.
      if (nextCode == (1u << codeSize) && codeSize < 12) ++codeSize;
      ++nextCode;
    } else {
      // The table is full: a clear code, still at the old width, makes the decoder start over with
      // an empty table as well.
      bits.Put(clear, codeSize);
      std::fill(next.begin(), next.end(), 0);
      nextCode = clear + 2;
      codeSize = minCodeSize + 1;
    }
    prefix = byte;
  }
  bits.Put(prefix, codeSize);
  bits.Put(end, codeSize);
  bits.Flush();
  return out;
}

Bytes WriteGif(const IndexedCanvas& canvas) {
  Bytes out;
  for (char c : std::string_view("GIF89a"))
    out.push_back(static_cast<std::uint8_t>(c));
  Put16(out, static_cast<std::uint32_t>(canvas.width));
  Put16(out, static_cast<std::uint32_t>(canvas.height));
  out.push_back(0xF7);  // global table of 256 entries, 8 bits of colour resolution
  out.push_back(0);     // background index
  out.push_back(0);     // no aspect ratio
  for (std::size_t i = 0; i < 256; ++i) {
    const Rgb c = i < canvas.palette.size() ? canvas.palette[i] : Rgb{};
    out.push_back(c.r);
    out.push_back(c.g);
    out.push_back(c.b);
  }
  out.push_back(0x2C);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, static_cast<std::uint32_t>(canvas.width));
  Put16(out, static_cast<std::uint32_t>(canvas.height));
  out.push_back(0);  // no local table, not interlaced
  constexpr int kMinCodeSize = 8;
  out.push_back(kMinCodeSize);
  const Bytes codes = LzwEncode(canvas.indexes, kMinCodeSize);
  // Each block starts with a one-byte length, hence at most 255 bytes: 600 bytes become 255, 255
  // and 90. A length of 0 ends the data, so no empty block may come earlier.
  for (std::size_t pos = 0; pos < codes.size(); pos += 255) {
    const std::size_t n = std::min<std::size_t>(255, codes.size() - pos);
    out.push_back(static_cast<std::uint8_t>(n));
    out.insert(out.end(), codes.begin() + static_cast<std::ptrdiff_t>(pos),
               codes.begin() + static_cast<std::ptrdiff_t>(pos + n));
  }
  out.push_back(0);     // block terminator
  out.push_back(0x3B);  // trailer
  return out;
}

// --- WMF -----------------------------------------------------------------------------------------

namespace {

constexpr std::uint16_t kSetWindowOrg = 0x020B;
constexpr std::uint16_t kSetWindowExt = 0x020C;
constexpr std::uint16_t kSetBkMode = 0x0102;
constexpr std::uint16_t kSetPolyFillMode = 0x0106;
constexpr std::uint16_t kSelectObject = 0x012D;
constexpr std::uint16_t kDeleteObject = 0x01F0;
constexpr std::uint16_t kCreatePenIndirect = 0x02FA;
constexpr std::uint16_t kCreateBrushIndirect = 0x02FC;
constexpr std::uint16_t kPolygon = 0x0324;
constexpr std::uint16_t kEllipse = 0x0418;
constexpr std::uint16_t kRectangle = 0x041B;
constexpr std::uint16_t kPenNull = 5;

// Keeps the low 16 bits in two's complement: -10 becomes 0xFFF6. Values outside -32768 to 32767
// would change.
std::uint16_t Word(int v) {
  return static_cast<std::uint16_t>(static_cast<std::int16_t>(v));
}
// A COLORREF (0x00BBGGRR) as two words, low first.
void PutColour(std::vector<std::uint16_t>& params, Rgb c) {
  params.push_back(static_cast<std::uint16_t>(c.r | (c.g << 8)));
  params.push_back(c.b);
}

}  // namespace

WmfWriter::WmfWriter(int width, int height) : width_(width), height_(height) {
  // Records take effect in order, so these settings have to precede the shapes. The window maps
  // the coordinates of the drawing calls onto the picture.
  Record(kSetWindowOrg, {0, 0});  // y, x
  Record(kSetWindowExt, {Word(height), Word(width)});
  Record(kSetBkMode, {1});        // transparent
  Record(kSetPolyFillMode, {2});  // winding
}

void WmfWriter::Record(std::uint16_t function, const std::vector<std::uint16_t>& params) {
  // The length counts its own two words and the function: a rectangle with four parameters has 7.
  const std::uint32_t words = 3 + static_cast<std::uint32_t>(params.size());
  records_.push_back(static_cast<std::uint16_t>(words & 0xFFFF));
  records_.push_back(static_cast<std::uint16_t>(words >> 16));
  records_.push_back(function);
  records_.insert(records_.end(), params.begin(), params.end());
  maxRecordWords_ = std::max(maxRecordWords_, words);
}

// Slot 0 holds the pen and slot 1 the brush: a new object of a kind first deletes the old one,
// so that the new one takes the freed slot again.
void WmfWriter::ReplaceObject(int slot, std::uint16_t function,
                              const std::vector<std::uint16_t>& params) {
  if (slotUsed_[slot]) Record(kDeleteObject, {static_cast<std::uint16_t>(slot)});
  // Create records name no slot; playback gives the lowest free one. A brush made before any pen
  // would land in slot 0, so NoPen runs first, re-entering this method once with slot 0.
  if (slot == 1 && !slotUsed_[0]) {
    // Keep slot 0 for the pen: create one first.
    NoPen();
  }
  Record(function, params);
  slotUsed_[slot] = true;
  Record(kSelectObject, {static_cast<std::uint16_t>(slot)});
}

void WmfWriter::NoPen() {
  std::vector<std::uint16_t> p = {kPenNull, 0, 0};
  PutColour(p, {});
  ReplaceObject(0, kCreatePenIndirect, p);
}

void WmfWriter::SolidPen(Rgb colour, int width) {
  std::vector<std::uint16_t> p = {0, Word(width), 0};
  PutColour(p, colour);
  ReplaceObject(0, kCreatePenIndirect, p);
}

void WmfWriter::Brush(Rgb colour) {
  std::vector<std::uint16_t> p = {0};  // solid
  PutColour(p, colour);
  p.push_back(0);
  ReplaceObject(1, kCreateBrushIndirect, p);
}

void WmfWriter::Rectangle(int left, int top, int right, int bottom) {
  // Metafile records list these parameters in the reverse order of the drawing call: bottom first,
  // left last.
  Record(kRectangle, {Word(bottom), Word(right), Word(top), Word(left)});
}

void WmfWriter::Ellipse(int left, int top, int right, int bottom) {
  Record(kEllipse, {Word(bottom), Word(right), Word(top), Word(left)});
}

void WmfWriter::Polygon(const std::vector<std::pair<int, int>>& points) {
  std::vector<std::uint16_t> p = {Word(static_cast<int>(points.size()))};
  for (const auto& [x, y] : points) {
    p.push_back(Word(x));
    p.push_back(Word(y));
  }
  Record(kPolygon, p);
}

Bytes WmfWriter::Finish() {
  // Goes into the stored records, so a second call to Finish would write a second end record.
  Record(0x0000, {});  // end of file
  Bytes out;
  // Placeable header: key, handle, box, units per inch, reserved, checksum.
  std::array<std::uint16_t, 10> head = {0xCDD7,       0x9AC6,        0,  0, 0,
                                        Word(width_), Word(height_), 96, 0, 0};
  // XOR of the ten words before it; an 800 × 600 picture gives 0x5609.
  std::uint16_t checksum = 0;
  for (std::uint16_t w : head)
    checksum ^= w;
  for (std::uint16_t w : head)
    Put16(out, w);
  Put16(out, checksum);
  // Counts the 9-word standard header and the records, in words, but not the 11 words of the
  // placeable header.
  const std::uint32_t sizeWords = 9 + static_cast<std::uint32_t>(records_.size());
  Put16(out, 2);  // on disk
  Put16(out, 9);
  Put16(out, 0x0300);
  Put32(out, sizeWords);
  Put16(out, 2);  // objects
  Put32(out, maxRecordWords_);
  Put16(out, 0);
  for (std::uint16_t w : records_)
    Put16(out, w);
  return out;
}

}  // namespace nubika::assets
