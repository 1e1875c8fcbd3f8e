/*
 * Draws filled contours, lines and single pixels into a bitmap of four bytes per pixel, through a
 * clip region and within a work budget. Fill and Line break shapes into horizontal runs for Span,
 * which clips them, charges the budget and applies the raster operation; Blend writes its pixel
 * directly. Each written pixel also has its bit cleared in the optional mask, which marks it as
 * painted. Once a charge exceeds the budget, every later one fails too, so Span, Fill and Line
 * paint nothing more.
 */
#include "platform/picture/wmf/canvas.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>

namespace nubika::picture::wmf {

namespace {

// Device coordinates are kept well inside 32 bits so that the line stepping below can multiply
// two of them in 64 bits.
constexpr double kCoordinateLimit = double{1 << 28};

// Clamps before the cast, because converting a double outside the range of int32 is undefined.
std::int32_t CeilToInt(double v) {
  return static_cast<std::int32_t>(std::ceil(std::clamp(v, -kCoordinateLimit, kCoordinateLimit)));
}

// A contour side turned so that y_top < y_bottom; horizontal sides are never stored, so the
// slope's divisor is not zero. The original direction is kept for the winding rule.
struct Edge {
  double x_top;  // x at y_top
  double slope;  // dx / dy
  double y_top;
  double y_bottom;
  int direction;  // +1 going down, -1 going up
};

// Where an edge meets the current row; Fill sorts these from left to right.
struct Crossing {
  double x;
  int direction;
};

}  // namespace

// The operation number minus one is a four-entry truth table indexed by 2 * pen bit + destination
// bit. Each set entry adds the bits where that combination holds, so all 24 colour bits are
// handled at once. For 7 the table is 0110: entries 1 and 2 are set, which is pen XOR destination.
// Numbers outside 1 to 16 act as a plain pen copy.
std::uint32_t ApplyRop2(int rop2, std::uint32_t pen, std::uint32_t dst) {
  if (rop2 < 1 || rop2 > 16) rop2 = kRop2CopyPen;
  const unsigned table = static_cast<unsigned>(rop2 - 1);
  std::uint32_t out = 0;
  for (unsigned k = 0; k < 4; ++k) {
    if (!(table & (1u << k))) continue;
    out |= ((k & 2) ? pen : ~pen) & ((k & 1) ? dst : ~dst);
  }
  return out & 0x00FFFFFF;
}

// The same method with eight entries, indexed by 4 * pattern + 2 * source + destination and taken
// from bits 16 to 23 of the code. SRCCOPY has 0xCC there, so entries 2, 3, 6 and 7 are set, which
// are exactly those with the source bit set.
std::uint32_t ApplyRop3(std::uint32_t rop, std::uint32_t pattern, std::uint32_t source,
                        std::uint32_t dst) {
  const unsigned table = (rop >> 16) & 0xFF;
  std::uint32_t out = 0;
  for (unsigned k = 0; k < 8; ++k) {
    if (!(table & (1u << k))) continue;
    out |= ((k & 4) ? pattern : ~pattern) & ((k & 2) ? source : ~source) & ((k & 1) ? dst : ~dst);
  }
  return out & 0x00FFFFFF;
}

// Compares each table entry with the one that differs only in the source bit, two places higher;
// 0x33 picks the entries where that bit is 0. If all pairs agree, the source cannot affect the
// result: 0xF0 (PATCOPY) gives 0xCC after the XOR, and 0xCC & 0x33 is 0.
bool Rop3UsesSource(std::uint32_t rop) {
  const unsigned t = (rop >> 16) & 0xFF;
  return ((t ^ (t >> 2)) & 0x33) != 0;
}

// The same test for the pattern bit, whose paired entries lie four places apart. For 0xCC both
// halves are equal, so the pattern is not used.
bool Rop3UsesPattern(std::uint32_t rop) {
  const unsigned t = (rop >> 16) & 0xFF;
  return ((t ^ (t >> 4)) & 0x0F) != 0;
}

// Trims each rectangle separately, so disjoint rectangles stay disjoint; those left empty are
// dropped.
void ClipRegion::Intersect(raster::Rect r) {
  std::vector<raster::Rect> out;
  for (const raster::Rect& a : rects_) {
    raster::Rect c{std::max(a.left, r.left), std::max(a.top, r.top), std::min(a.right, r.right),
                   std::min(a.bottom, r.bottom)};
    if (c.left < c.right && c.top < c.bottom) out.push_back(c);
  }
  rects_ = std::move(out);
}

// Replaces every rectangle that r overlaps with up to four pieces around the hole, and keeps the
// others whole. If the result would have more than 4096 rectangles, the region stays as it was.
void ClipRegion::Exclude(raster::Rect r) {
  constexpr std::size_t kMaxRects = 4096;
  std::vector<raster::Rect> out;
  for (const raster::Rect& a : rects_) {
    if (r.left >= a.right || r.right <= a.left || r.top >= a.bottom || r.bottom <= a.top) {
      out.push_back(a);
      continue;
    }
    const std::int32_t top = std::max(a.top, r.top);
    const std::int32_t bottom = std::min(a.bottom, r.bottom);
    // The pieces above and below take the full width, while those to the left and right cover only
    // the rows shared with r, so no two overlap. Sides that r reaches past come out empty or
    // inverted and are dropped below.
    const raster::Rect parts[4] = {{a.left, a.top, a.right, r.top},
                                   {a.left, r.bottom, a.right, a.bottom},
                                   {a.left, top, r.left, bottom},
                                   {r.right, top, a.right, bottom}};
    for (const raster::Rect& p : parts) {
      const raster::Rect c{std::max(p.left, a.left), std::max(p.top, a.top),
                           std::min(p.right, a.right), std::min(p.bottom, a.bottom)};
      if (c.left < c.right && c.top < c.bottom) out.push_back(c);
    }
  }
  if (out.size() <= kMaxRects) rects_ = std::move(out);
}

// The rectangles must not overlap: Span visits them one by one, so a shared pixel would be
// combined twice, and an XOR would undo itself.
ClipRegion ClipRegion::FromDisjoint(std::span<const raster::Rect> rects, raster::Rect bounds) {
  ClipRegion region;
  for (const raster::Rect& r : rects) {
    const raster::Rect c{std::max(r.left, bounds.left), std::max(r.top, bounds.top),
                         std::min(r.right, bounds.right), std::min(r.bottom, bounds.bottom)};
    if (c.left < c.right && c.top < c.bottom) region.rects_.push_back(c);
  }
  return region;
}

// The smallest rectangle around the region, or an all-zero one when the region is empty. It may
// include pixels outside the clip, so it serves only to limit the rows Fill visits.
raster::Rect ClipRegion::Bounds() const {
  if (rects_.empty()) return {};
  raster::Rect b = rects_.front();
  for (const raster::Rect& r : rects_) {
    b.left = std::min(b.left, r.left);
    b.top = std::min(b.top, r.top);
    b.right = std::max(b.right, r.right);
    b.bottom = std::max(b.bottom, r.bottom);
  }
  return b;
}

Canvas::Canvas(raster::Bitmap& colour, raster::Bitmap* mask, std::uint64_t work_budget)
    : colour_(colour),
      mask_(mask),
      clip_(raster::Rect{0, 0, colour.width(), colour.height()}),
      budget_(work_budget) {}

// A charge is accepted whole or not at all. The first refusal is permanent, even for smaller
// charges later, so drawing does not resume halfway through a picture.
bool Canvas::Spend(std::uint64_t units) {
  if (exhausted_) return false;
  if (units > budget_) {
    budget_ = 0;
    exhausted_ = true;
    return false;
  }
  budget_ -= units;
  return true;
}

// Clears the mask bits of pixels x0 up to but not including x1. For x = 10 that is bit 0x20 of
// byte 1. The caller has already clipped the range.
void Canvas::MarkPainted(std::int32_t y, std::int32_t x0, std::int32_t x1) {
  if (!mask_) return;
  std::uint8_t* row = mask_->Row(y);
  for (std::int32_t x = x0; x < x1; ++x)
    row[x >> 3] &= static_cast<std::uint8_t>(~(0x80 >> (x & 7)));
}

bool Canvas::InClip(std::int32_t x, std::int32_t y) const {
  for (const raster::Rect& r : clip_.rects())
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
  return false;
}

// Packs bytes 0 to 2 with byte 0 lowest, the layout used for colours throughout; the fourth byte
// is ignored. Neither this nor Put checks bounds.
std::uint32_t Canvas::Get(std::int32_t x, std::int32_t y) const {
  const std::uint8_t* p = colour_.Row(y) + static_cast<std::size_t>(x) * 4;
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16);
}

void Canvas::Put(std::int32_t x, std::int32_t y, std::uint32_t value) {
  std::uint8_t* p = colour_.Row(y) + static_cast<std::size_t>(x) * 4;
  p[0] = static_cast<std::uint8_t>(value);
  p[1] = static_cast<std::uint8_t>(value >> 8);
  p[2] = static_cast<std::uint8_t>(value >> 16);
  p[3] = 0;
  MarkPainted(y, x, x + 1);
}

// Paints x0 up to but not including x1 on row y. Both ends may lie outside the canvas; the run is
// cut to the canvas and then to each clip rectangle in turn.
void Canvas::Span(std::int32_t y, std::int32_t x0, std::int32_t x1, const Paint& paint) {
  if (paint.rop2 == 11 /* leave the destination as it is */) return;
  if (y < 0 || y >= height()) return;
  x0 = std::max(x0, 0);
  x1 = std::min(x1, width());
  if (x0 >= x1) return;
  for (const raster::Rect& r : clip_.rects()) {
    if (y < r.top || y >= r.bottom) continue;
    const std::int32_t a = std::max(x0, r.left);
    const std::int32_t b = std::min(x1, r.right);
    if (a >= b) continue;
    // Charged before any pixel is written, so a piece is painted in full or not at all.
    if (!Spend(static_cast<std::uint64_t>(b - a))) return;
    if (!paint.pattern) {
      // One colour: write the run, then mark it painted at once.
      std::uint8_t* p = colour_.Row(y) + static_cast<std::size_t>(a) * 4;
      for (std::int32_t x = a; x < b; ++x, p += 4) {
        const std::uint32_t d = p[0] | (p[1] << 8) | (static_cast<std::uint32_t>(p[2]) << 16);
        const std::uint32_t v =
            paint.rop2 == kRop2CopyPen ? paint.colour : ApplyRop2(paint.rop2, paint.colour, d);
        p[0] = static_cast<std::uint8_t>(v);
        p[1] = static_cast<std::uint8_t>(v >> 8);
        p[2] = static_cast<std::uint8_t>(v >> 16);
        p[3] = 0;
      }
      MarkPainted(y, a, b);
      continue;
    }
    for (std::int32_t x = a; x < b; ++x) {
      const std::uint32_t v = paint.At(x, y);
      // A skipped pattern pixel is neither written nor marked, so it stays transparent if nothing
      // else paints it.
      if (v == Pattern::kSkip) continue;
      Put(x, y, paint.rop2 == kRop2CopyPen ? v : ApplyRop2(paint.rop2, v, Get(x, y)));
    }
  }
}

void Canvas::Plot(std::int32_t x, std::int32_t y, const Paint& paint) {
  Span(y, x, x + 1, paint);
}

// Mixes a colour into one pixel by coverage, from 0 (unchanged) to 255 (the full colour), without
// a raster operation. It bypasses Span and so does its own canvas and clip tests.
void Canvas::Blend(std::int32_t x, std::int32_t y, std::uint32_t colour, std::uint8_t coverage) {
  if (coverage == 0 || x < 0 || y < 0 || x >= width() || y >= height() || !InClip(x, y)) return;
  const std::uint32_t d = Get(x, y);
  std::uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const int dc = static_cast<int>((d >> shift) & 0xFF);
    const int cc = static_cast<int>((colour >> shift) & 0xFF);
    // Adding 127 rounds to the nearest value: 100 mixed with 200 at coverage 64 gives (19100 +
    // 12800 + 127) / 255 = 125.
    const int mixed = (dc * (255 - coverage) + cc * coverage + 127) / 255;
    out |= static_cast<std::uint32_t>(mixed) << shift;
  }
  Put(x, y, out);
}

// A scanline fill that samples each row at its integer y. A pixel is inside when it lies on or
// after the left crossing and before the right one, and rows follow the same rule, so shapes that
// share an edge neither overlap nor leave a gap there.
void Canvas::Fill(std::span<const Contour> contours, FillRule rule, const Paint& paint) {
  std::vector<Edge> edges;
  double y_min = kCoordinateLimit, y_max = -kCoordinateLimit;
  for (const Contour& c : contours) {
    if (c.size() < 2) continue;
    for (std::size_t i = 0; i < c.size(); ++i) {
      PointF p = c[i];
      // The modulo joins the last point to the first, so contours need not repeat their starting
      // point.
      PointF q = c[(i + 1) % c.size()];
      if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(q.x) || !std::isfinite(q.y))
        continue;
      p = {std::clamp(p.x, -kCoordinateLimit, kCoordinateLimit),
           std::clamp(p.y, -kCoordinateLimit, kCoordinateLimit)};
      q = {std::clamp(q.x, -kCoordinateLimit, kCoordinateLimit),
           std::clamp(q.y, -kCoordinateLimit, kCoordinateLimit)};
      // A horizontal side crosses no sample row and would divide by zero in the slope.
      if (p.y == q.y) continue;
      const int direction = q.y > p.y ? 1 : -1;
      if (direction < 0) std::swap(p, q);
      edges.push_back({p.x, (q.x - p.x) / (q.y - p.y), p.y, q.y, direction});
      y_min = std::min(y_min, p.y);
      y_max = std::max(y_max, q.y);
    }
  }
  if (edges.empty()) return;
  const std::uint64_t m = edges.size();
  // Covers building and sorting the edges: four edges cost 4 * (1 + 3) = 16 units.
  if (!Spend(m * (1 + static_cast<std::uint64_t>(std::bit_width(m))))) return;
  const raster::Rect bounds = clip_.Bounds();
  // Rounding up gives the first integer row at or below the top; for y from 0.5 to 3.5 the rows
  // are 1, 2 and 3.
  const std::int32_t row_first = std::max(CeilToInt(y_min), std::max(bounds.top, 0));
  const std::int32_t row_end = std::min(CeilToInt(y_max), std::min(bounds.bottom, height()));
  // This order lets the row loop admit edges with one advancing index. The active list points into
  // this vector, so it must not be sorted or grown afterwards.
  std::sort(edges.begin(), edges.end(),
            [](const Edge& a, const Edge& b) { return a.y_top < b.y_top; });
  std::vector<const Edge*> active;
  std::vector<Crossing> crossings;
  std::size_t next = 0;
  for (std::int32_t y = row_first; y < row_end; ++y) {
    const double sample = y;
    while (next < edges.size() && edges[next].y_top <= sample)
      active.push_back(&edges[next++]);
    // Dropping an edge at y_bottom itself means that a vertex joining two edges of a downward side
    // counts once, not twice. It also removes edges that ended above the first visible row.
    std::erase_if(active, [&](const Edge* e) { return e->y_bottom <= sample; });
    // A row costs its crossings and their sorting.
    const std::uint64_t n = active.size();
    if (!Spend(n * (1 + static_cast<std::uint64_t>(std::bit_width(n))) + 1)) return;
    crossings.clear();
    for (const Edge* e : active)
      if (e->y_top <= sample)
        crossings.push_back({e->x_top + (sample - e->y_top) * e->slope, e->direction});
    std::sort(crossings.begin(), crossings.end(),
              [](const Crossing& a, const Crossing& b) { return a.x < b.x; });
    if (rule == FillRule::Alternate) {
      // Crossings are taken in pairs, inside from each even one to the next odd one.
      for (std::size_t i = 0; i + 1 < crossings.size(); i += 2)
        Span(y, CeilToInt(crossings[i].x), CeilToInt(crossings[i + 1].x), paint);
    } else {
      // A run starts when the winding number leaves zero and ends when it returns, so crossings
      // nested inside it do not split it.
      int winding = 0;
      double start = 0;
      for (const Crossing& c : crossings) {
        const int before = winding;
        winding += c.direction;
        if (before == 0 && winding != 0) start = c.x;
        if (before != 0 && winding == 0) Span(y, CeilToInt(start), CeilToInt(c.x), paint);
      }
    }
    if (exhausted_) return;
  }
}

// Walks one pixel per step along the longer axis and rounds the position on the other. The dash
// position is carried through dash_position, so consecutive segments can continue one pattern.
void Canvas::Line(raster::Point a, raster::Point b, bool include_last, const Paint& paint,
                  std::span<const std::uint8_t> dashes, std::uint32_t* dash_position) {
  bool include_first = true;
  // Rounding is not symmetric under reversal, so solid lines are always walked downwards, or
  // rightwards when level; both directions then cover the same pixels. The end flags are swapped
  // with the points. Dashed lines keep their direction, because the pattern starts at a.
  if (dashes.empty() && (b.y < a.y || (b.y == a.y && b.x < a.x))) {
    std::swap(a, b);
    std::swap(include_first, include_last);
  }
  const std::int64_t dx = std::int64_t{b.x} - a.x;
  const std::int64_t dy = std::int64_t{b.y} - a.y;
  const std::int64_t steps = std::max(std::llabs(dx), std::llabs(dy));
  // Steps 0 .. count - 1 are walked; step 0 is a, step `steps` is b.
  const std::int64_t count = steps + 1 - (include_last ? 0 : 1);
  if (count <= 0 || (!include_first && steps == 0)) return;
  // Only the steps that can land on the canvas are walked; the dash pattern still advances
  // over the others.
  std::int64_t first = 0, last = count;  // [first, last)
  if (steps > 0) {
    // Solves for the steps at which one coordinate is on the canvas, with a margin of one pixel.
    // An axis that never moves gives either the whole line or the empty range 1 to 0.
    const auto range = [&](std::int64_t from, std::int64_t delta, std::int64_t limit) {
      // Steps i with -1 <= from + i * delta / steps <= limit.
      double lo = 0, hi = static_cast<double>(steps);
      if (delta == 0) {
        if (from < -1 || from > limit) return std::pair<double, double>{1, 0};
        return std::pair<double, double>{lo, hi};
      }
      double t0 = (-1.0 - from) * steps / delta;
      double t1 = (static_cast<double>(limit) - from) * steps / delta;
      if (t0 > t1) std::swap(t0, t1);
      return std::pair<double, double>{std::max(lo, t0), std::min(hi, t1)};
    };
    const auto [x0, x1] = range(a.x, dx, width());
    const auto [y0, y1] = range(a.y, dy, height());
    const double lo = std::max(x0, y0), hi = std::min(x1, y1);
    if (lo > hi) {
      if (dash_position) *dash_position += static_cast<std::uint32_t>(count);
      return;
    }
    // The limits are widened for rounding; the exact test before Plot decides what is drawn.
    first = std::max<std::int64_t>(0, static_cast<std::int64_t>(std::floor(lo)) - 1);
    last = std::min<std::int64_t>(count, static_cast<std::int64_t>(std::ceil(hi)) + 2);
  }
  if (!Spend(static_cast<std::uint64_t>(last - first))) return;
  std::uint32_t total = 0;
  for (std::uint8_t d : dashes)
    total += d;
  const std::uint32_t base = dash_position ? *dash_position : 0;
  const bool x_major = std::llabs(dx) >= std::llabs(dy);
  const std::int64_t minor = x_major ? dy : dx;
  if (!include_first) first = std::max<std::int64_t>(first, 1);
  for (std::int64_t i = first; i < last; ++i) {
    if (total > 0) {
      // Even entries are drawn and odd ones are gaps. With dashes {3, 2} and a base of 4, step 0
      // is at position 4: taking off 3 leaves 1 in entry 1, a gap. The modulo keeps pos below the
      // total, so the search ends inside the list.
      std::uint32_t pos =
          static_cast<std::uint32_t>((base + static_cast<std::uint64_t>(i)) % total);
      std::size_t k = 0;
      while (pos >= dashes[k])
        pos -= dashes[k++];
      if (k % 2 == 1) continue;
    }
    // Rounded stepping along the minor axis; equal to the midpoint line algorithm.
    std::int64_t offset = 0;
    if (steps > 0) {
      // Rounds i * |minor| / steps to the nearest integer and applies the sign afterwards, so both
      // slopes round alike. For dx = 5 and dy = 2 the offsets are 0, 0, 1, 1, 2, 2.
      const std::int64_t num = 2 * i * std::llabs(minor) + steps;
      offset = num / (2 * steps) * (minor < 0 ? -1 : 1);
    }
    const std::int64_t major = (x_major ? (dx < 0 ? -i : i) : (dy < 0 ? -i : i));
    const std::int64_t x = a.x + (x_major ? major : offset);
    const std::int64_t y = a.y + (x_major ? offset : major);
    if (x >= 0 && y >= 0 && x < width() && y < height())
      Plot(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), paint);
  }
  // Advances by the full count, including steps outside the canvas, so clipping does not shift the
  // dashes of the next segment.
  if (dash_position) *dash_position = base + static_cast<std::uint32_t>(count);
}

}  // namespace nubika::picture::wmf
