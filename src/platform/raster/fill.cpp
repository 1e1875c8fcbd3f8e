/*
 * Paints solid rectangles, gradients and edges straight into the bitmap of a surface. Each shape
 * is cut to the bitmap by ClipToSurface before a pixel is written, because the row writers below
 * it take coordinates as they are. Solid fills and edge lines go through FillClipped, while
 * gradients drive a RowWriter themselves. Colours arrive in the order red-low and are turned into
 * pixel values on the way in, except for gradients, which build pixel values directly.
 */
#include "platform/raster/fill.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/raster/pixel_rows.h"

namespace nubika::raster {
namespace {

// The rectangle clipped to the surface; empty when nothing of it is inside.
Rect ClipToSurface(const Rect& r, const Bitmap& b) {
  Rect c{std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, b.width()),
         std::min(r.bottom, b.height())};
  // A rectangle beyond the right side also ends here: on a bitmap 10 wide, left 12 and right 20
  // become 12 and 10.
  if (c.left >= c.right || c.top >= c.bottom) return {};
  return c;
}

bool IsEmpty(const Rect& r) {
  return r.left >= r.right || r.top >= r.bottom;
}

void FillClipped(Bitmap& b, const Rect& c, PixelValue value) {
  if (IsEmpty(c)) return;
  // Only Display32 qualifies, because its rows run top-down without padding. The columns must span
  // the full width, or the single pass would overwrite pixels beside the rectangle.
  if (b.format() == PixelFormat::Display32 && c.left == 0 && c.right == b.width()) {
    // Whole rows of a window image are contiguous: one pass over the block.
    auto* p = reinterpret_cast<std::uint32_t*>(b.Row(c.top));
    std::fill_n(p, static_cast<std::size_t>(c.bottom - c.top) * static_cast<std::size_t>(b.width()),
                value);
    return;
  }
  detail::RowWriter writer(b, RasterOp::SRCCOPY);
  for (std::int32_t y = c.top; y < c.bottom; ++y)
    writer.Fill(y, c.left, c.right - c.left, value);
}

}  // namespace

// A rectangle wholly outside the bitmap paints nothing and still returns true.
bool FillRect(Surface& surface, const Rect& rect, Colour colour) {
  if (!surface.drawable()) return false;
  Bitmap& b = *surface.bitmap();
  FillClipped(b, ClipToSurface(rect, b), ToPixel(colour));
  return true;
}

bool FillRect(Surface& surface, const Rect& rect, StockBrush brush) {
  return FillRect(surface, rect, StockBrushColour(brush));
}

bool GradientFill(Surface& surface, std::span<const TriVertex> vertices,
                  std::span<const GradientRect> rects, GradientMode mode) {
  if (!surface.drawable()) return false;
  if (mode != GradientMode::GRADIENT_FILL_RECT_H && mode != GradientMode::GRADIENT_FILL_RECT_V)
    return false;
  // All indexes are checked before the first rectangle is painted, so a bad one leaves the surface
  // untouched.
  for (const GradientRect& gr : rects)
    if (gr.UpperLeft >= vertices.size() || gr.LowerRight >= vertices.size()) return false;

  Bitmap& b = *surface.bitmap();
  const bool vertical = mode == GradientMode::GRADIENT_FILL_RECT_V;
  for (const GradientRect& gr : rects) {
    TriVertex a = vertices[gr.UpperLeft], z = vertices[gr.LowerRight];
    // The colour runs from the vertex at the smaller coordinate to the one at the larger.
    if (vertical ? a.y > z.y : a.x > z.x) std::swap(a, z);
    const std::int64_t left = std::min(a.x, z.x), right = std::max(a.x, z.x);
    const std::int64_t top = std::min(a.y, z.y), bottom = std::max(a.y, z.y);
    const std::int64_t from = vertical ? top : left;
    const std::int64_t span = (vertical ? bottom : right) - from;
    // Takes a position in unclipped coordinates, so a gradient partly off the surface keeps its
    // colours in place instead of being squeezed into the visible part.
    auto colour_at = [&](std::int64_t pos) -> PixelValue {
      auto lerp = [&](std::uint16_t c0, std::uint16_t c1) -> std::uint32_t {
        // Both vertices share the coordinate along which the colour runs, so there is nothing to
        // divide by and the first colour is used.
        if (span == 0) return c0 >> 8;
        // Halfway along a span of 10, a channel going from 0 to 0xFF00 gives 65280 × 5 / 10 =
        // 32640, and its high byte is 127. The 64-bit type holds the product even for the widest
        // span.
        const std::int64_t v = c0 + (static_cast<std::int64_t>(c1) - c0) * (pos - from) / span;
        return static_cast<std::uint32_t>(v) >> 8;
      };
      return (lerp(a.Red, z.Red) << 16) | (lerp(a.Green, z.Green) << 8) | lerp(a.Blue, z.Blue);
    };

    // Both vertices' rows and columns are filled (the rectangle is inclusive).
    const Rect whole{
        static_cast<std::int32_t>(std::clamp<std::int64_t>(left, INT32_MIN, INT32_MAX)),
        static_cast<std::int32_t>(std::clamp<std::int64_t>(top, INT32_MIN, INT32_MAX)),
        static_cast<std::int32_t>(std::clamp<std::int64_t>(right + 1, INT32_MIN, INT32_MAX)),
        static_cast<std::int32_t>(std::clamp<std::int64_t>(bottom + 1, INT32_MIN, INT32_MAX))};
    const Rect c = ClipToSurface(whole, b);
    if (IsEmpty(c)) continue;
    detail::RowWriter writer(b, RasterOp::SRCCOPY);
    if (vertical) {
      for (std::int32_t y = c.top; y < c.bottom; ++y)
        writer.Fill(y, c.left, c.right - c.left, colour_at(y));
    } else {
      // Every row of a horizontal gradient is alike, so the colours are worked out once and the
      // line is written repeatedly.
      std::vector<std::uint32_t> line(static_cast<std::size_t>(c.right - c.left));
      for (std::int32_t x = c.left; x < c.right; ++x)
        line[x - c.left] = colour_at(x);
      for (std::int32_t y = c.top; y < c.bottom; ++y)
        writer.Write(y, c.left, c.right - c.left, line.data());
    }
  }
  return true;
}

bool DrawEdge(Surface& surface, Rect& rect, std::uint32_t edge, std::uint32_t flags,
              const EdgeColours& colours) {
  if (!surface.drawable()) return false;
  const std::uint32_t outer = edge & (BDR_RAISEDOUTER | BDR_SUNKENOUTER);
  const std::uint32_t inner = edge & (BDR_RAISEDINNER | BDR_SUNKENINNER);
  if (!outer && !inner) return false;

  Bitmap& b = *surface.bitmap();
  Rect r = rect;
  auto line = [&](std::int32_t l, std::int32_t t, std::int32_t rr, std::int32_t bb, Colour c) {
    FillClipped(b, ClipToSurface(Rect{l, t, rr, bb}, b), ToPixel(c));
  };
  // One ring of the edge: the top-left colour along the top and left sides (each stopping short
  // of the far corner), the bottom-right colour along the bottom and right sides.
  auto ring = [&](Colour top_left, Colour bottom_right) {
    // For a rectangle from 0 to 10 both ways, the top line covers columns 0 to 8 and the right
    // line covers column 9 in full. The sides drawn then move inwards, leaving 1 to 9, so the next
    // ring falls inside this one. A side without its flag stays where it is.
    if (IsEmpty(r)) return;
    if (flags & BF_TOP) line(r.left, r.top, r.right - 1, r.top + 1, top_left);
    if (flags & BF_LEFT) line(r.left, r.top, r.left + 1, r.bottom - 1, top_left);
    if (flags & BF_BOTTOM) line(r.left, r.bottom - 1, r.right, r.bottom, bottom_right);
    if (flags & BF_RIGHT) line(r.right - 1, r.top, r.right, r.bottom, bottom_right);
    if (flags & BF_LEFT) ++r.left;
    if (flags & BF_TOP) ++r.top;
    if (flags & BF_RIGHT) --r.right;
    if (flags & BF_BOTTOM) --r.bottom;
  };
  if (outer == BDR_RAISEDOUTER)
    ring(colours.light, colours.dark_shadow);
  else if (outer == BDR_SUNKENOUTER)
    ring(colours.shadow, colours.highlight);
  if (inner == BDR_RAISEDINNER)
    ring(colours.highlight, colours.shadow);
  else if (inner == BDR_SUNKENINNER)
    ring(colours.dark_shadow, colours.light);
  // By now r has lost the rings drawn, so the face colour does not cover them.
  if ((flags & BF_MIDDLE) && !IsEmpty(r)) line(r.left, r.top, r.right, r.bottom, colours.face);
  // Without this flag the caller's rectangle stays unchanged.
  if (flags & BF_ADJUST) rect = r;
  return true;
}

}  // namespace nubika::raster
