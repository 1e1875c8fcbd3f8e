// Drawing surfaces: a drawing context with a bitmap selected into it.
//
// A `Surface` does not own its bitmap; like a memory device context it can have another bitmap
// selected into it at any time (the GIF canvas switches between its colour bitmap and its mask).
// It carries the state that transfers read from the destination: the stretch mode and the brush
// origin. A `MemorySurface` is a surface that owns the bitmap it starts with, which is what a
// picture box or an off-screen image is.
#pragma once

#include <cstdint>

#include "platform/raster/bitmap.h"
#include "platform/result.h"

namespace nubika::raster {

struct Point {
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend constexpr bool operator==(const Point&, const Point&) = default;
};

// A rectangle from (left, top) to (right, bottom), right and bottom exclusive.
struct Rect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
  friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

constexpr Rect SetRect(std::int32_t left, std::int32_t top, std::int32_t right,
                       std::int32_t bottom) {
  return {left, top, right, bottom};
}

// How StretchBlt resamples. Only the two modes the program uses exist; a new surface starts in
// COLORONCOLOR.
enum class StretchMode : int {
  COLORONCOLOR = 3,  // drop or repeat whole rows and columns, no blending
  HALFTONE = 4,      // average the source pixels that make up each destination pixel
};
inline constexpr StretchMode COLORONCOLOR = StretchMode::COLORONCOLOR;
inline constexpr StretchMode HALFTONE = StretchMode::HALFTONE;

class Surface {
 public:
  Surface() = default;
  explicit Surface(Bitmap* bitmap) : bitmap_(bitmap) {}
  virtual ~Surface() = default;
  Surface(const Surface&) = default;
  Surface& operator=(const Surface&) = default;

  // Selects a bitmap (or none) and returns the one selected before.
  Bitmap* SelectBitmap(Bitmap* bitmap) {
    Bitmap* previous = bitmap_;
    bitmap_ = bitmap;
    return previous;
  }
  Bitmap* bitmap() { return bitmap_; }
  const Bitmap* bitmap() const { return bitmap_; }
  // True when a bitmap with pixels is selected.
  bool drawable() const { return bitmap_ && !bitmap_->empty(); }
  std::int32_t width() const { return drawable() ? bitmap_->width() : 0; }
  std::int32_t height() const { return drawable() ? bitmap_->height() : 0; }

  StretchMode stretch_mode() const { return stretch_mode_; }
  void set_stretch_mode(StretchMode mode) { stretch_mode_ = mode; }
  Point brush_origin() const { return brush_origin_; }
  void set_brush_origin(Point origin) { brush_origin_ = origin; }

 protected:
  Bitmap* bitmap_ = nullptr;

 private:
  StretchMode stretch_mode_ = StretchMode::COLORONCOLOR;
  Point brush_origin_{};
};

// Sets the stretch mode and returns the previous one.
StretchMode SetStretchBltMode(Surface& surface, StretchMode mode);
// Sets the brush origin and returns the previous one. (Halftone stretching reads it as the
// origin of its pattern; nubika's averaging needs none, but callers keep the state faithfully.)
Point SetBrushOrgEx(Surface& surface, Point origin);
// Replaces colour-table entries of the selected bitmap; returns how many were set.
int SetDIBColorTable(Surface& surface, std::uint32_t first, std::span<const RgbQuad> entries);

// A surface that owns its first bitmap. Moving it keeps the selection consistent.
class MemorySurface : public Surface {
 public:
  static Result<MemorySurface> Create(PixelFormat format, std::int32_t width, std::int32_t height);
  MemorySurface() = default;
  explicit MemorySurface(Bitmap bitmap);
  MemorySurface(MemorySurface&& other) noexcept;
  MemorySurface& operator=(MemorySurface&& other) noexcept;
  MemorySurface(const MemorySurface&) = delete;
  MemorySurface& operator=(const MemorySurface&) = delete;

  Bitmap& own_bitmap() { return own_; }
  const Bitmap& own_bitmap() const { return own_; }
  // Replaces the owned bitmap (a resize); the new one is selected.
  void Reset(Bitmap bitmap);

 private:
  Bitmap own_;
};

}  // namespace nubika::raster
