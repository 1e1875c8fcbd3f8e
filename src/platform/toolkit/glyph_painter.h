// Text for the toolkit's own windows (the message box): one system face found through fontconfig,
// rendered with FreeType and blended onto a Display32 surface.
//
// FIXME: move onto the shared text layer (platform/text) once it offers face lookup and glyph
// rendering; this small painter only serves the toolkit until then.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/raster/colour.h"
#include "platform/raster/surface.h"
#include "platform/result.h"

namespace nubika::toolkit {

class GlyphPainter {
 public:
  // Opens the face fontconfig chooses for `family` (falling back to any face that covers
  // Japanese) at `pixel_size` pixels per em.
  static Result<GlyphPainter> Open(const char* family, int pixel_size);

  GlyphPainter(GlyphPainter&&) noexcept;
  GlyphPainter& operator=(GlyphPainter&&) noexcept;
  ~GlyphPainter();

  int ascent() const;       // pixels above the baseline
  int line_height() const;  // pixels from one baseline to the next
  // Advance width of a UTF-8 text in pixels.
  int Measure(std::string_view utf8);
  // Draws a UTF-8 text with its baseline at y, starting at x. Only Display32 surfaces are drawn
  // on; others are left alone.
  void Draw(raster::Surface& surface, int x, int baseline, std::string_view utf8,
            raster::Colour colour);

 private:
  struct Impl;
  explicit GlyphPainter(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Decodes one UTF-8 sequence at text[pos] and advances pos; a malformed byte gives U+FFFD.
char32_t DecodeUtf8(std::string_view text, std::size_t& pos);

}  // namespace nubika::toolkit
