/*
 * Finds a font file through fontconfig, opens it with FreeType, and measures or draws UTF-8 text
 * with that single face. Open does all the setup; Measure and Draw then decode one character at a
 * time and load it into the face's one glyph slot, so each load overwrites the last. Pen positions
 * and advances are in FreeType's 1/64 pixel units until they are turned into whole pixels.
 */
#include "platform/toolkit/glyph_painter.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <string>

namespace nubika::toolkit {

// Requires pos < text.size(). Malformed input yields U+FFFD and moves on by one byte only, so
// decoding picks up again at the next valid lead byte.
char32_t DecodeUtf8(std::string_view text, std::size_t& pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  int extra = 0;
  char32_t cp = 0;
  if (lead < 0x80) {
    ++pos;
    return lead;
  } else if ((lead & 0xE0) == 0xC0) {
    extra = 1;
    cp = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2;
    cp = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3;
    cp = lead & 0x07;
  } else {
    ++pos;
    return 0xFFFD;
  }
  // The sequence is cut off by the end of the text: E3 81 alone gives U+FFFD for E3, then another
  // for the stray 81.
  if (pos + extra >= text.size()) {
    ++pos;
    return 0xFFFD;
  }
  for (int i = 1; i <= extra; ++i) {
    if ((byte(pos + i) & 0xC0) != 0x80) {
      ++pos;
      return 0xFFFD;
    }
    // Each continuation byte adds six bits: E3 81 82 starts with 3, becomes 0xC1 and ends as
    // 0x3042.
    cp = (cp << 6) | (byte(pos + i) & 0x3F);
  }
  pos += extra + 1;
  return cp;
}

struct GlyphPainter::Impl {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  ~Impl() {
    // The face must go first, because FT_Done_FreeType also frees the faces still open in the
    // library. Null checks let a half-finished Open clean up through this destructor.
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
};

namespace {

// The file of the face fontconfig prefers for the family, for Japanese text. A configuration of
// its own, released again, leaves the library's process-wide state to whoever else uses it.
std::string MatchFontFile(const char* family) {
  std::string file;
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (!config) return file;
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
  // Both substitution steps must come before FcFontMatch, which expects a completed pattern. The
  // family is a preference, so the match may be a different one.
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(config, pattern, &result);
  if (match) {
    FcChar8* path = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path) {
      // The path belongs to the match pattern, so it is copied before that is destroyed.
      file = reinterpret_cast<const char*>(path);
    }
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  FcConfigDestroy(config);
  return file;
}

}  // namespace

// These members are defined below Impl because unique_ptr needs the complete type to delete it. A
// moved-from painter has no Impl and can only be assigned to or destroyed.
GlyphPainter::GlyphPainter(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
GlyphPainter::GlyphPainter(GlyphPainter&&) noexcept = default;
GlyphPainter& GlyphPainter::operator=(GlyphPainter&&) noexcept = default;
GlyphPainter::~GlyphPainter() = default;

Result<GlyphPainter> GlyphPainter::Open(const char* family, int pixel_size) {
  auto impl = std::make_unique<Impl>();
  if (FT_Init_FreeType(&impl->library) != 0) {
    return Error{ErrorCode::Unsupported, "FreeType unavailable"};
  }
  const std::string file = MatchFontFile(family);
  if (file.empty()) return Error{ErrorCode::NotFound, "no font found"};
  if (FT_New_Face(impl->library, file.c_str(), 0, &impl->face) != 0) {
    return Error{ErrorCode::Malformed, "font file unreadable"};
  }
  if (FT_Set_Pixel_Sizes(impl->face, 0, static_cast<FT_UInt>(pixel_size)) != 0) {
    return Error{ErrorCode::Unsupported, "font size not available"};
  }
  return GlyphPainter(std::move(impl));
}

int GlyphPainter::ascent() const {
  // Adding 63 before the shift rounds up: 14.25 pixels is 912 units, (912 + 63) >> 6 = 15.
  return static_cast<int>((impl_->face->size->metrics.ascender + 63) >> 6);
}

int GlyphPainter::line_height() const {
  return static_cast<int>((impl_->face->size->metrics.height + 63) >> 6);
}

int GlyphPainter::Measure(std::string_view utf8) {
  long width = 0;
  for (std::size_t pos = 0; pos < utf8.size();) {
    const char32_t cp = DecodeUtf8(utf8, pos);
    // pos has already advanced, so skipping a character that fails to load cannot stall the loop.
    // Draw skips it too, without moving the pen.
    if (FT_Load_Char(impl_->face, cp, FT_LOAD_DEFAULT) != 0) continue;
    width += impl_->face->glyph->advance.x;
  }
  // Rounding once, on the sum, keeps fractions from piling up: two advances of 6.5 pixels give 13,
  // not 14.
  return static_cast<int>((width + 63) >> 6);
}

void GlyphPainter::Draw(raster::Surface& surface, int x, int baseline, std::string_view utf8,
                        raster::Colour colour) {
  raster::Bitmap* bitmap = surface.bitmap();
  if (!bitmap || bitmap->empty() || bitmap->format() != raster::PixelFormat::Display32) return;
  const raster::PixelValue ink = raster::ToPixel(colour);
  long pen = static_cast<long>(x) << 6;
  for (std::size_t pos = 0; pos < utf8.size();) {
    const char32_t cp = DecodeUtf8(utf8, pos);
    if (FT_Load_Char(impl_->face, cp, FT_LOAD_RENDER) != 0) continue;
    const FT_GlyphSlot glyph = impl_->face->glyph;
    const FT_Bitmap& coverage = glyph->bitmap;
    // Glyphs are placed on whole pixels, but pen keeps its fraction for the characters that
    // follow.
    const int left = static_cast<int>(pen >> 6) + glyph->bitmap_left;
    // bitmap_top counts upwards from the baseline, while rows count downwards.
    const int top = baseline - glyph->bitmap_top;
    for (unsigned row = 0; row < coverage.rows; ++row) {
      const int y = top + static_cast<int>(row);
      if (y < 0 || y >= bitmap->height()) continue;
      auto* out = reinterpret_cast<std::uint32_t*>(bitmap->Row(y));
      // Rows are pitch bytes apart, which can be more than the glyph's width.
      const unsigned char* in = coverage.buffer + static_cast<long>(row) * coverage.pitch;
      for (unsigned col = 0; col < coverage.width; ++col) {
        const int px = left + static_cast<int>(col);
        if (px < 0 || px >= bitmap->width()) continue;
        const unsigned a = in[col];
        if (a == 0) continue;
        const std::uint32_t under = out[px];
        std::uint32_t blended = 0;
        for (int shift = 0; shift <= 16; shift += 8) {
          const unsigned fg = (ink >> shift) & 0xFF;
          const unsigned bg = (under >> shift) & 0xFF;
          // Adding 127 rounds to the nearest value: ink 10 over 0 at coverage 250 gives 2627 / 255
          // = 10, where plain division would give 9. The result stays within 255, so no channel
          // spills into the next.
          blended |= ((fg * a + bg * (255 - a) + 127) / 255) << shift;
        }
        out[px] = blended;
      }
    }
    pen += glyph->advance.x;
  }
}

}  // namespace nubika::toolkit
