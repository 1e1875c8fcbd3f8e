#include "platform/raster/transfer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/raster/pixel_rows.h"

namespace nubika::raster {
namespace {

using detail::CombineBytes;
using detail::CombineRow32;
using detail::CombineRows32;
using detail::RowReader;
using detail::RowWriter;

bool KnownOp(RasterOp op) {
  switch (op) {
    case RasterOp::SRCCOPY:
    case RasterOp::SRCAND:
    case RasterOp::SRCPAINT:
    case RasterOp::SRCINVERT:
    case RasterOp::MERGEPAINT:
      return true;
  }
  return false;
}

bool SameTable(const Bitmap& a, const Bitmap& b) {
  const auto ta = a.colour_table(), tb = b.colour_table();
  return ta.size() == tb.size() && std::equal(ta.begin(), ta.end(), tb.begin());
}

// A copy of picture rows first .. last - 1 of a bitmap (same format, width and table), used as
// the source when a transfer reads and writes the same bitmap.
Result<Bitmap> CopyRows(const Bitmap& src, std::int32_t first, std::int32_t last) {
  Result<Bitmap> copy = Bitmap::Create(src.format(), src.width(), last - first);
  if (!copy) return copy;
  for (std::int32_t y = first; y < last; ++y)
    std::memcpy(copy->Row(y - first), src.Row(y), static_cast<std::size_t>(src.stride()));
  copy->SetColourTable(0, src.colour_table());
  return copy;
}

// Copies rows of equal-format bitmaps whose pixels line up byte for byte. Whole rows of bitmaps
// without row padding lie in one run of memory, in the same order in both, and go in one pass.
void BlitSameFormat(Bitmap& dst, std::int32_t dx, std::int32_t dy, std::int32_t w, std::int32_t h,
                    const Bitmap& src, std::int32_t sx, std::int32_t sy, RasterOp op) {
  const std::size_t bpp = static_cast<std::size_t>(dst.bits_per_pixel() / 8);
  const std::size_t row_bytes = bpp * static_cast<std::size_t>(w);
  auto combine = [&](std::uint8_t* d, const std::uint8_t* s, std::size_t bytes) {
    if (dst.format() == PixelFormat::Display32)
      CombineRow32(reinterpret_cast<std::uint32_t*>(d), reinterpret_cast<const std::uint32_t*>(s),
                   bytes / 4, op);
    else
      CombineBytes(d, s, bytes, op);
  };
  if (dx == 0 && sx == 0 && w == dst.width() && w == src.width() &&
      static_cast<std::size_t>(dst.stride()) == row_bytes &&
      static_cast<std::size_t>(src.stride()) == row_bytes) {
    const std::int32_t last = h - 1;
    std::uint8_t* d = dst.bottom_up() ? dst.Row(dy + last) : dst.Row(dy);
    const std::uint8_t* s = src.bottom_up() ? src.Row(sy + last) : src.Row(sy);
    combine(d, s, row_bytes * static_cast<std::size_t>(h));
    return;
  }
  std::uint8_t* d = dst.Row(dy) + bpp * static_cast<std::size_t>(dx);
  const std::uint8_t* s = src.Row(sy) + bpp * static_cast<std::size_t>(sx);
  if (dst.format() == PixelFormat::Display32) {
    // Window images are stored top-down: each picture row follows the one above.
    CombineRows32(d, dst.stride(), s, src.stride(), static_cast<std::size_t>(w), h, op);
    return;
  }
  for (std::int32_t row = 0; row < h; ++row)
    combine(dst.Row(dy + row) + bpp * static_cast<std::size_t>(dx),
            src.Row(sy + row) + bpp * static_cast<std::size_t>(sx), row_bytes);
}

void BlitClipped(Bitmap& dst, std::int32_t dx, std::int32_t dy, std::int32_t w, std::int32_t h,
                 const Bitmap& src, std::int32_t sx, std::int32_t sy, RasterOp op) {
  const PixelFormat f = dst.format();
  if (f == src.format() &&
      (f == PixelFormat::Display32 || f == PixelFormat::Dib24 ||
       (f == PixelFormat::Dib8 && op == RasterOp::SRCCOPY && SameTable(dst, src)))) {
    BlitSameFormat(dst, dx, dy, w, h, src, sx, sy, op);
    return;
  }
  std::vector<std::uint32_t> line(static_cast<std::size_t>(w));
  RowWriter writer(dst, op);
  const RowReader reader(src);
  for (std::int32_t row = 0; row < h; ++row) {
    reader.Read(sy + row, sx, w, line.data());
    writer.Write(dy + row, dx, w, line.data());
  }
}

// One axis of a stretch: which destination coordinates are drawn and where each one reads.
struct Axis {
  std::int64_t dst_low = 0;  // lowest destination coordinate of the rectangle
  std::int64_t dst_count = 0;
  std::int64_t src_low = 0;
  std::int64_t src_count = 0;
  bool mirrored = false;

  Axis(std::int32_t d, std::int32_t dn, std::int32_t s, std::int32_t sn) {
    dst_count = std::abs(static_cast<std::int64_t>(dn));
    src_count = std::abs(static_cast<std::int64_t>(sn));
    dst_low = dn > 0 ? d : static_cast<std::int64_t>(d) + dn + 1;
    src_low = sn > 0 ? s : static_cast<std::int64_t>(s) + sn + 1;
    mirrored = (dn > 0) != (sn > 0);
  }

  // Source coordinate for logical source index j (0 .. src_count - 1, in destination order).
  std::int64_t SourceAt(std::int64_t j) const {
    return mirrored ? src_low + src_count - 1 - j : src_low + j;
  }

  // The source index whose centre is nearest the centre of destination index k.
  std::int64_t CentreIndex(std::int64_t k) const {
    const unsigned __int128 num =
        static_cast<unsigned __int128>(2 * k + 1) * static_cast<unsigned __int128>(src_count);
    return static_cast<std::int64_t>(num / static_cast<unsigned __int128>(2 * dst_count));
  }
};

// The destination coordinates [first, first + count) of an axis that lie inside the destination
// surface and whose source lies inside the source surface, with each one's source coordinate.
struct Span {
  std::int32_t first = 0;
  std::int32_t count = 0;
  std::vector<std::int32_t> source;
};

Span VisibleSpan(const Axis& axis, std::int32_t dst_size, std::int32_t src_size) {
  Span span;
  const std::int64_t lo = std::max<std::int64_t>(axis.dst_low, 0);
  const std::int64_t hi = std::min<std::int64_t>(axis.dst_low + axis.dst_count, dst_size);
  for (std::int64_t c = lo; c < hi; ++c) {
    const std::int64_t s = axis.SourceAt(axis.CentreIndex(c - axis.dst_low));
    if (s < 0 || s >= src_size) {
      if (!span.source.empty()) break;  // the mapping is monotonic: the rest lies outside too
      continue;
    }
    if (span.source.empty()) span.first = static_cast<std::int32_t>(c);
    span.source.push_back(static_cast<std::int32_t>(s));
  }
  span.count = static_cast<std::int32_t>(span.source.size());
  return span;
}

// Averaging weights for one axis: for each visible destination coordinate, the source
// coordinates it blends and their weights, which add up to 1 << 16.
struct Taps {
  std::vector<std::uint32_t> start;  // index of the first tap of each destination coordinate
  std::vector<std::int32_t> source;
  std::vector<std::uint32_t> weight;
};

Taps HalftoneTaps(const Axis& axis, const Span& span, std::int32_t src_size) {
  Taps taps;
  // Logical source indexes whose pixels lie inside both the source rectangle and the surface;
  // pixels outside the surface take no part in the average.
  const std::int64_t usable_lo = std::max<std::int64_t>(axis.src_low, 0);
  const std::int64_t usable_hi =
      std::min<std::int64_t>(axis.src_low + axis.src_count, src_size) - 1;
  const std::int64_t j_lo =
      axis.mirrored ? axis.src_low + axis.src_count - 1 - usable_hi : usable_lo - axis.src_low;
  const std::int64_t j_hi =
      axis.mirrored ? axis.src_low + axis.src_count - 1 - usable_lo : usable_hi - axis.src_low;
  std::vector<double> w;
  std::vector<std::int32_t> s;
  for (std::int32_t i = 0; i < span.count; ++i) {
    const std::int64_t k = span.first + i - axis.dst_low;
    w.clear();
    s.clear();
    auto add = [&](std::int64_t j, double weight) {
      const auto c = static_cast<std::int32_t>(axis.SourceAt(j));
      if (!s.empty() && s.back() == c) {
        w.back() += weight;
      } else {
        s.push_back(c);
        w.push_back(weight);
      }
    };
    if (axis.src_count >= axis.dst_count) {
      // Shrinking: a box filter over the source interval [k, k + 1) × src/dst, in units of
      // 1/dst_count of a source pixel so that the overlaps are whole numbers.
      const std::int64_t a = k * axis.src_count, b = a + axis.src_count;
      const std::int64_t first = std::max(a / axis.dst_count, j_lo);
      const std::int64_t last = std::min((b - 1) / axis.dst_count, j_hi);
      for (std::int64_t j = first; j <= last; ++j) {
        const std::int64_t lo = std::max(a, j * axis.dst_count);
        const std::int64_t hi = std::min(b, (j + 1) * axis.dst_count);
        add(j, static_cast<double>(hi - lo));
      }
    } else {
      // Enlarging: linear interpolation between the two nearest source centres.
      const double centre = (static_cast<double>(k) + 0.5) * static_cast<double>(axis.src_count) /
                                static_cast<double>(axis.dst_count) -
                            0.5;
      const double j0 = std::floor(centre);
      const double frac = centre - j0;
      const auto j = static_cast<std::int64_t>(j0);
      add(std::clamp(j, j_lo, j_hi), 1.0 - frac);
      add(std::clamp(j + 1, j_lo, j_hi), frac);
    }
    // Quantise to 16-bit fractions by rounding the running sum, so that they add up to exactly
    // 1 << 16 and a single tap (scale 1) copies its pixel unchanged.
    double total = 0;
    for (double v : w)
      total += v;
    taps.start.push_back(static_cast<std::uint32_t>(taps.source.size()));
    double running = 0;
    std::uint32_t given = 0;
    for (std::size_t t = 0; t < w.size(); ++t) {
      running += w[t];
      const std::uint32_t upto =
          t + 1 == w.size() ? 65536u
                            : static_cast<std::uint32_t>(std::lround(running / total * 65536.0));
      taps.source.push_back(s[t]);
      taps.weight.push_back(upto - given);
      given = upto;
    }
  }
  taps.start.push_back(static_cast<std::uint32_t>(taps.source.size()));
  return taps;
}

void StretchColorOnColor(Bitmap& dst, const Span& cols, const Span& rows, const Bitmap& src,
                         RasterOp op) {
  const bool index_copy = dst.format() == PixelFormat::Dib8 && src.format() == PixelFormat::Dib8 &&
                          op == RasterOp::SRCCOPY && SameTable(dst, src);
  std::vector<std::uint32_t> line(static_cast<std::size_t>(cols.count));
  RowWriter writer(dst, op);
  const RowReader reader(src);
  for (std::int32_t r = 0; r < rows.count; ++r) {
    const std::int32_t sy = rows.source[static_cast<std::size_t>(r)];
    const std::int32_t dy = rows.first + r;
    if (index_copy) {
      const std::uint8_t* s = src.Row(sy);
      std::uint8_t* d = dst.Row(dy) + cols.first;
      for (std::int32_t i = 0; i < cols.count; ++i)
        d[i] = s[cols.source[static_cast<std::size_t>(i)]];
      continue;
    }
    reader.Gather(sy, cols.source.data(), cols.count, line.data());
    writer.Write(dy, cols.first, cols.count, line.data());
  }
}

void StretchHalftone(Bitmap& dst, const Axis& x_axis, const Span& cols, const Axis& y_axis,
                     const Span& rows, const Bitmap& src, RasterOp op) {
  const Taps h = HalftoneTaps(x_axis, cols, src.width());
  const Taps v = HalftoneTaps(y_axis, rows, src.height());
  const auto [min_it, max_it] = std::minmax_element(h.source.begin(), h.source.end());
  const std::int32_t src_first = *min_it;
  const std::int32_t src_span = *max_it - *min_it + 1;
  const RowReader reader(src);
  std::vector<std::uint32_t> source_row(static_cast<std::size_t>(src_span));
  std::vector<std::uint32_t> line(static_cast<std::size_t>(cols.count));
  RowWriter writer(dst, op);
  auto pack = [](std::uint64_t b, std::uint64_t g, std::uint64_t r) {
    auto channel = [](std::uint64_t v) {
      return static_cast<std::uint32_t>((v + (std::uint64_t{1} << 31)) >> 32);
    };
    return channel(b) | (channel(g) << 8) | (channel(r) << 16);
  };

  // The weights are whole numbers and nothing is rounded before the end, so filtering columns
  // first or rows first gives the same pixels; the cheaper order is the one over fewer pixels.
  if (src_span < cols.count) {
    // Enlarging across: blend the source rows first, then spread the blended row.
    std::vector<std::uint64_t> blended(3 * static_cast<std::size_t>(src_span));
    for (std::int32_t r = 0; r < rows.count; ++r) {
      std::fill(blended.begin(), blended.end(), 0);
      for (std::uint32_t t = v.start[r]; t < v.start[r + 1]; ++t) {
        reader.Read(v.source[t], src_first, src_span, source_row.data());
        const std::uint64_t wt = v.weight[t];
        for (std::int32_t j = 0; j < src_span; ++j) {
          const std::uint32_t p = source_row[static_cast<std::size_t>(j)];
          blended[3 * j] += wt * (p & 0xFF);
          blended[3 * j + 1] += wt * ((p >> 8) & 0xFF);
          blended[3 * j + 2] += wt * ((p >> 16) & 0xFF);
        }
      }
      for (std::int32_t i = 0; i < cols.count; ++i) {
        std::uint64_t b = 0, g = 0, red = 0;
        for (std::uint32_t t = h.start[i]; t < h.start[i + 1]; ++t) {
          const std::size_t j = static_cast<std::size_t>(h.source[t] - src_first);
          const std::uint64_t wt = h.weight[t];
          b += wt * blended[3 * j];
          g += wt * blended[3 * j + 1];
          red += wt * blended[3 * j + 2];
        }
        line[static_cast<std::size_t>(i)] = pack(b, g, red);
      }
      writer.Write(rows.first + r, cols.first, cols.count, line.data());
    }
    return;
  }

  // Horizontally filtered rows (three 8.16 fixed-point channels per pixel), cached by source row
  // so that enlarging, which reuses each row for several destination rows, filters it once.
  struct Filtered {
    std::int32_t row = -1;
    std::vector<std::uint32_t> channels;
  };
  Filtered cache[2];
  int next_slot = 0;
  auto filtered = [&](std::int32_t sy) -> const std::vector<std::uint32_t>& {
    for (Filtered& f : cache)
      if (f.row == sy) return f.channels;
    Filtered& f = cache[next_slot];
    next_slot ^= 1;
    f.row = sy;
    f.channels.assign(3 * static_cast<std::size_t>(cols.count), 0);
    reader.Read(sy, src_first, src_span, source_row.data());
    for (std::int32_t i = 0; i < cols.count; ++i) {
      std::uint32_t b = 0, g = 0, r = 0;
      for (std::uint32_t t = h.start[i]; t < h.start[i + 1]; ++t) {
        const std::uint32_t p = source_row[static_cast<std::size_t>(h.source[t] - src_first)];
        const std::uint32_t wt = h.weight[t];
        b += (p & 0xFF) * wt;
        g += ((p >> 8) & 0xFF) * wt;
        r += ((p >> 16) & 0xFF) * wt;
      }
      f.channels[3 * i] = b;
      f.channels[3 * i + 1] = g;
      f.channels[3 * i + 2] = r;
    }
    return f.channels;
  };

  std::vector<std::uint64_t> acc(3 * static_cast<std::size_t>(cols.count));
  for (std::int32_t r = 0; r < rows.count; ++r) {
    std::fill(acc.begin(), acc.end(), 0);
    for (std::uint32_t t = v.start[r]; t < v.start[r + 1]; ++t) {
      const auto& channels = filtered(v.source[t]);
      const std::uint64_t wt = v.weight[t];
      for (std::size_t i = 0; i < acc.size(); ++i)
        acc[i] += wt * channels[i];
    }
    for (std::int32_t i = 0; i < cols.count; ++i)
      line[static_cast<std::size_t>(i)] = pack(acc[3 * i], acc[3 * i + 1], acc[3 * i + 2]);
    writer.Write(rows.first + r, cols.first, cols.count, line.data());
  }
}

}  // namespace

bool BitBlt(Surface& dst, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
            const Surface& src, std::int32_t src_x, std::int32_t src_y, RasterOp op) {
  if (!dst.drawable() || !src.drawable() || width <= 0 || height <= 0 || !KnownOp(op)) return false;
  Bitmap& d = *dst.bitmap();
  const Bitmap& s = *src.bitmap();

  // Clip in 64 bits: the destination rectangle against both surfaces, the source one carried
  // along by the offset between them.
  const std::int64_t off_x = static_cast<std::int64_t>(src_x) - x;
  const std::int64_t off_y = static_cast<std::int64_t>(src_y) - y;
  const std::int64_t x0 = std::max<std::int64_t>({x, 0, -off_x});
  const std::int64_t y0 = std::max<std::int64_t>({y, 0, -off_y});
  const std::int64_t x1 =
      std::min<std::int64_t>({static_cast<std::int64_t>(x) + width, d.width(), s.width() - off_x});
  const std::int64_t y1 = std::min<std::int64_t>(
      {static_cast<std::int64_t>(y) + height, d.height(), s.height() - off_y});
  if (x0 >= x1 || y0 >= y1) return true;

  const auto dx = static_cast<std::int32_t>(x0), dy = static_cast<std::int32_t>(y0);
  const auto w = static_cast<std::int32_t>(x1 - x0), h = static_cast<std::int32_t>(y1 - y0);
  const auto sx = static_cast<std::int32_t>(x0 + off_x), sy = static_cast<std::int32_t>(y0 + off_y);

  if (&d == &s && (off_x != 0 || off_y != 0)) {
    // Reading and writing one bitmap: take the source rows aside first.
    Result<Bitmap> rows = CopyRows(s, sy, sy + h);
    if (!rows) return false;
    BlitClipped(d, dx, dy, w, h, *rows, sx, 0, op);
  } else {
    BlitClipped(d, dx, dy, w, h, s, sx, sy, op);
  }
  return true;
}

bool StretchBlt(Surface& dst, std::int32_t x, std::int32_t y, std::int32_t width,
                std::int32_t height, const Surface& src, std::int32_t src_x, std::int32_t src_y,
                std::int32_t src_width, std::int32_t src_height, RasterOp op) {
  if (!dst.drawable() || !src.drawable() || !KnownOp(op)) return false;
  if (width == 0 || height == 0 || src_width == 0 || src_height == 0) return false;
  if (width > 0 && height > 0 && width == src_width && height == src_height)
    return BitBlt(dst, x, y, width, height, src, src_x, src_y, op);

  Bitmap& d = *dst.bitmap();
  const Bitmap* s = src.bitmap();
  const Axis x_axis(x, width, src_x, src_width);
  const Axis y_axis(y, height, src_y, src_height);
  Span cols = VisibleSpan(x_axis, d.width(), s->width());
  Span rows = VisibleSpan(y_axis, d.height(), s->height());
  if (cols.count == 0 || rows.count == 0) return true;

  Bitmap aside;
  Axis y_read = y_axis;
  if (&d == s) {
    // Reading and writing one bitmap (an in-place mirror): copy the source rows aside.
    const auto [lo, hi] = std::minmax_element(rows.source.begin(), rows.source.end());
    std::int32_t first = *lo, last = *hi + 1;
    if (src.stretch_mode() == StretchMode::HALFTONE ||
        dst.stretch_mode() == StretchMode::HALFTONE) {
      first = static_cast<std::int32_t>(std::max<std::int64_t>(y_axis.src_low, 0));
      last = static_cast<std::int32_t>(
          std::min<std::int64_t>(y_axis.src_low + y_axis.src_count, s->height()));
    }
    Result<Bitmap> copy = CopyRows(*s, first, last);
    if (!copy) return false;
    aside = std::move(copy).value();
    for (std::int32_t& r : rows.source)
      r -= first;
    y_read.src_low -= first;
    s = &aside;
  }

  if (dst.stretch_mode() == StretchMode::HALFTONE)
    StretchHalftone(d, x_axis, cols, y_read, rows, *s, op);
  else
    StretchColorOnColor(d, cols, rows, *s, op);
  return true;
}

}  // namespace nubika::raster
