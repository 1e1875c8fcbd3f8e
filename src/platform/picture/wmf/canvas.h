// The drawing surface a metafile is played onto: a Display32 bitmap, a record of which pixels
// were painted (the picture's transparency mask), a clipping region, and the scan conversion of
// the shapes the records describe.
//
// Coordinates here are device pixels. A shape's outline runs through lattice points: the point
// (x, y) stands for pixel (x, y). Filling follows the top-left rule: a pixel is inside when its
// point lies inside, or on a left or top edge, so that two shapes sharing an edge never both
// paint it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/raster/bitmap.h"
#include "platform/raster/surface.h"

namespace nubika::picture::wmf {

struct PointF {
  double x = 0;
  double y = 0;
};
using Contour = std::vector<PointF>;

enum class FillRule : std::uint8_t { Alternate = 1, Winding = 2 };

// The binary raster operations of pens and brushes (ROP2), numbered as the records store them.
// The number minus one is a truth table: bit (2 × pen + destination) is the result bit.
inline constexpr int kRop2CopyPen = 13;
std::uint32_t ApplyRop2(int rop2, std::uint32_t pen, std::uint32_t dst);
// Ternary raster operations of the bit-block records: the third byte of the code is a truth
// table, bit (4 × pattern + 2 × source + destination).
std::uint32_t ApplyRop3(std::uint32_t rop, std::uint32_t pattern, std::uint32_t source,
                        std::uint32_t dst);
// True when the ternary operation reads the source, the pattern or the destination.
bool Rop3UsesSource(std::uint32_t rop);
bool Rop3UsesPattern(std::uint32_t rop);

// A tiled pattern: width × height pixel values (0x00RRGGBB) whose top-left pixel lands on every
// point (origin + k × size). kSkip marks pixels that leave the destination as it is (the gaps of a
// hatch drawn in transparent background mode).
struct Pattern {
  static constexpr std::uint32_t kSkip = 0xFF000000;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<std::uint32_t> pixels;
};

// What painting puts into a pixel: one colour, or a pattern.
struct Paint {
  std::uint32_t colour = 0;          // 0x00RRGGBB, used when pattern is null
  const Pattern* pattern = nullptr;  // tiled from the canvas origin
  int rop2 = kRop2CopyPen;

  // The paint's value at a pixel, or Pattern::kSkip.
  std::uint32_t At(std::int32_t x, std::int32_t y) const {
    if (!pattern) return colour;
    const std::int32_t px = ((x % pattern->width) + pattern->width) % pattern->width;
    const std::int32_t py = ((y % pattern->height) + pattern->height) % pattern->height;
    return pattern->pixels[static_cast<std::size_t>(py) * pattern->width + px];
  }
};

// A clipping region: disjoint rectangles in device pixels.
class ClipRegion {
 public:
  ClipRegion() = default;
  explicit ClipRegion(raster::Rect all) { rects_.push_back(all); }
  // A region from rectangles that do not overlap one another, kept inside the given bounds.
  static ClipRegion FromDisjoint(std::span<const raster::Rect> rects, raster::Rect bounds);
  void Intersect(raster::Rect r);
  // Removing a rectangle can split others; past a bound on the number of rectangles the
  // exclusion is dropped (a hostile file could otherwise make the region grow without end).
  void Exclude(raster::Rect r);
  std::span<const raster::Rect> rects() const { return rects_; }
  raster::Rect Bounds() const;

 private:
  std::vector<raster::Rect> rects_;
};

class Canvas {
 public:
  // The colour bitmap must be Display32; the mask (Dib1, 1 = never painted) may be null.
  Canvas(raster::Bitmap& colour, raster::Bitmap* mask, std::uint64_t work_budget);

  std::int32_t width() const { return colour_.width(); }
  std::int32_t height() const { return colour_.height(); }

  void set_clip(const ClipRegion& clip) { clip_ = clip; }
  const ClipRegion& clip() const { return clip_; }
  ClipRegion full_region() const { return ClipRegion(raster::Rect{0, 0, width(), height()}); }

  // Accounts for work about to be done; false (and from then on always false) once the file has
  // used up its budget, after which nothing more is drawn.
  bool Spend(std::uint64_t units);
  bool exhausted() const { return exhausted_; }

  // Fills the inside of the contours (each one closed implicitly).
  void Fill(std::span<const Contour> contours, FillRule rule, const Paint& paint);
  // A one-pixel line from a to b, b itself excluded unless include_last. The dash pattern (on and
  // off lengths in pixels, empty for solid) continues from *dash_position across calls. A solid
  // line covers the same pixels whichever way it is drawn, so that shapes come out symmetric.
  void Line(raster::Point a, raster::Point b, bool include_last, const Paint& paint,
            std::span<const std::uint8_t> dashes, std::uint32_t* dash_position);
  // Paints pixels [x0, x1) of row y within the clipping region.
  void Span(std::int32_t y, std::int32_t x0, std::int32_t x1, const Paint& paint);
  void Plot(std::int32_t x, std::int32_t y, const Paint& paint);
  // Mixes a colour into a pixel with coverage 0..255 (antialiased text).
  void Blend(std::int32_t x, std::int32_t y, std::uint32_t colour, std::uint8_t coverage);
  // Sets a pixel to an already combined value (bit-block transfers), honouring the clip.
  bool InClip(std::int32_t x, std::int32_t y) const;
  std::uint32_t Get(std::int32_t x, std::int32_t y) const;
  void Put(std::int32_t x, std::int32_t y, std::uint32_t value);

 private:
  void MarkPainted(std::int32_t y, std::int32_t x0, std::int32_t x1);

  raster::Bitmap& colour_;
  raster::Bitmap* mask_;
  ClipRegion clip_;
  std::uint64_t budget_;
  bool exhausted_ = false;
};

}  // namespace nubika::picture::wmf
