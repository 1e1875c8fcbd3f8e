// File writers of the generator: BMP (24 and 8 bits), JPEG (through libjpeg), GIF89a (our own
// LZW encoder) and placeable WMF (our own record writer). Each returns the file's bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "canvas.h"

namespace nubika::assets {

using Bytes = std::vector<std::uint8_t>;

Bytes WriteBmp24(const Canvas& canvas);
Bytes WriteBmp8(const IndexedCanvas& canvas);
Bytes WriteJpeg(const Canvas& canvas, int quality);
Bytes WriteGif(const IndexedCanvas& canvas);

// The GIF LZW code stream for `indexes` with the given minimum code size, without the
// sub-block framing (exposed for the round-trip test).
Bytes LzwEncode(const std::vector<std::uint8_t>& indexes, int minCodeSize);

// A metafile built record by record, in logical units of 1/96 inch, so that its natural size is
// its box in pixels. Objects are handled the simple way: one pen and one brush live at a time.
class WmfWriter {
 public:
  WmfWriter(int width, int height);
  // The pen for the following shapes: none (outline-free) or a solid line.
  void NoPen();
  void SolidPen(Rgb colour, int width);
  void Brush(Rgb colour);
  void Rectangle(int left, int top, int right, int bottom);
  void Ellipse(int left, int top, int right, int bottom);
  void Polygon(const std::vector<std::pair<int, int>>& points);
  Bytes Finish();

 private:
  void Record(std::uint16_t function, const std::vector<std::uint16_t>& params);
  void ReplaceObject(int slot, std::uint16_t function, const std::vector<std::uint16_t>& params);

  int width_;
  int height_;
  std::vector<std::uint16_t> records_;  // in 16-bit words
  std::uint32_t maxRecordWords_ = 0;
  bool slotUsed_[2] = {false, false};  // 0 pen, 1 brush
};

}  // namespace nubika::assets
