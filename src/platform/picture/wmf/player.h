// Playing a metafile's records onto a bitmap of a chosen size.
//
// How logical units reach the bitmap: like a picture object playing a metafile into a box, the
// player maps the metafile's window (its origin and extent, as the records set them; initially
// the placeable header's box, or for a plain metafile its natural frame) onto the viewport,
// which starts as the whole bitmap. Viewport records count in pixels of the picture at its
// natural size (the writer's device at 96 dpi) and are scaled with the bitmap. MM_ISOTROPIC
// keeps the window's aspect ratio; the metric map modes fix the size of a logical unit instead
// (0.1 mm, 0.01 inch, twips, ...) at the bitmap's resolution; MM_TEXT keeps the scale of the
// initial frame.
#pragma once

#include <cstdint>
#include <span>

#include "platform/picture/decoded_image.h"
#include "platform/result.h"

namespace nubika::picture::wmf {

struct PictureSize {
  std::int32_t width = 0;
  std::int32_t height = 0;
};

// Limits that keep hostile input from using up memory or time.
inline constexpr std::size_t kMaxPicturePixels = std::size_t{1} << 27;
// Units of work (pixels painted, scan-line edge steps, records) one file may use at most; a
// smaller picture gets a budget in proportion to its size.
inline constexpr std::uint64_t kWorkBudget = std::uint64_t{1} << 30;

// The natural size of the metafile at the given resolution (96 dpi on the screen).
Result<PictureSize> MeasureWmf(std::span<const std::uint8_t> bytes, double dpi = 96);

// What the bitmap shows. The picture's own frame is what the format means and what the decoder
// uses. Other players fit the extent of what the records actually draw into the box instead;
// the golden tests compare with their renderings that way.
enum class Framing { Window, DrawnBounds };

// Plays the metafile into a bitmap of the given size (the whole picture scaled to it).
Result<DecodedImage> RenderWmf(std::span<const std::uint8_t> bytes, PictureSize size,
                               Framing framing = Framing::Window);

}  // namespace nubika::picture::wmf
