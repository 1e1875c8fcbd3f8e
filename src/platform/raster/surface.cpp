/*
 * Swaps drawing state on a surface, returning the old value so a caller can restore it, and keeps
 * a memory surface's selection right although its own bitmap lives inside the object and changes
 * address with every move.
 */
#include "platform/raster/surface.h"

namespace nubika::raster {

StretchMode SetStretchBltMode(Surface& surface, StretchMode mode) {
  const StretchMode previous = surface.stretch_mode();
  surface.set_stretch_mode(mode);
  return previous;
}

Point SetBrushOrgEx(Surface& surface, Point origin) {
  const Point previous = surface.brush_origin();
  surface.set_brush_origin(origin);
  return previous;
}

int SetDIBColorTable(Surface& surface, std::uint32_t first, std::span<const RgbQuad> entries) {
  // Also guards the dereference below when nothing is selected.
  if (!surface.drawable()) return 0;
  return surface.bitmap()->SetColourTable(first, entries);
}

Result<MemorySurface> MemorySurface::Create(PixelFormat format, std::int32_t width,
                                            std::int32_t height) {
  Result<Bitmap> bitmap = Bitmap::Create(format, width, height);
  if (!bitmap) return bitmap.error();
  return MemorySurface(std::move(bitmap).value());
}

MemorySurface::MemorySurface(Bitmap bitmap) : own_(std::move(bitmap)) {
  bitmap_ = &own_;
}

MemorySurface::MemorySurface(MemorySurface&& other) noexcept
    : Surface(other), own_(std::move(other.own_)) {
  // The base copy still points into `other` if its own bitmap was selected; a bitmap selected from
  // outside stays selected.
  if (other.bitmap_ == &other.own_) bitmap_ = &own_;
  other.bitmap_ = nullptr;
}

MemorySurface& MemorySurface::operator=(MemorySurface&& other) noexcept {
  if (this != &other) {
    Surface::operator=(other);
    own_ = std::move(other.own_);
    if (other.bitmap_ == &other.own_) bitmap_ = &own_;
    // Leaves the moved-from surface not drawable until a bitmap is selected again.
    other.bitmap_ = nullptr;
  }
  return *this;
}

void MemorySurface::Reset(Bitmap bitmap) {
  own_ = std::move(bitmap);
  // Deselects an outside bitmap without freeing it.
  bitmap_ = &own_;
}

}  // namespace nubika::raster
