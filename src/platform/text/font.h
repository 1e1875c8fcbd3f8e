// Fonts: finding a face by the name a form or a metafile asks for, and drawing UTF-8 text with it.
//
// Lookup order, for a face name and a character set:
//   1. the named face itself, when it is installed under that name;
//   2. its metric-compatible substitute from the table in font.cpp ("ＭＳ Ｐゴシック" and
//      "MS PGothic" are IPAPGothic, "Arial" is Liberation Sans, "Times New Roman" is Liberation
//      Serif, ...), so that captions keep the widths they were laid out with;
//   3. a face that covers the character set's language (Japanese for set 128, Korean for 129,
//      ...), in the requested generic family (serif, sans or monospace) when there is one;
//   4. any sans-serif face.
// Characters the chosen face lacks are drawn from a face that has them, found the same way.
//
// Sizes follow the metafile convention: a positive height is the cell height (ascent plus
// descent), a negative one the character height (the em size, the cell without its internal
// leading). A size in points at 96 dpi is the negative height points × 96 / 72, rounded.
//
// Faces are opened once and cached for the life of the process; Font objects are cheap handles
// that carry their own size. (The cache is released when static objects are destroyed at exit,
// so a Font must not itself be a static object.) All of this runs on the UI thread; the cache is
// still locked so that a test or a tool may use fonts from another thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/raster/bitmap.h"
#include "platform/raster/colour.h"
#include "platform/raster/surface.h"
#include "platform/result.h"

namespace nubika::text {

enum class GenericFamily : std::uint8_t { Any, Serif, Sans, Monospace };

struct FontRequest {
  std::string family;   // UTF-8, as the form or the metafile names it
  double height = -13;  // pixels: > 0 cell height, < 0 character height, 0 the default
  int weight = 400;     // 100 .. 900; 700 is bold; 0 means 400
  bool italic = false;
  bool underline = false;
  bool strike_out = false;
  std::uint8_t charset = 1;  // character set number (text/charset.h)
  GenericFamily generic = GenericFamily::Any;
  bool antialias = true;
};

// The height of a font given in points, for a screen of the given resolution: negative, as a
// character height.
constexpr double PointsToHeight(double points, double dpi = 96) {
  return -points * dpi / 72.0;
}

struct FontMetrics {
  int ascent = 0;            // pixels above the baseline
  int descent = 0;           // pixels below it
  int internal_leading = 0;  // ascent + descent - em size
  int line_height = 0;       // baseline to baseline
  int average_width = 0;     // of the lower-case Latin letters, or of the em when there are none
};

struct TextExtent {
  int width = 0;   // sum of the advances, pixels
  int height = 0;  // ascent + descent
};

// Where glyph pixels go: called for every covered pixel with its coverage 1..255.
using CoverageSink = std::function<void(std::int32_t x, std::int32_t y, std::uint8_t coverage)>;

struct LayoutOptions {
  // Counter-clockwise angle of the baseline in degrees (the metafile's escapement / 10).
  double angle_degrees = 0;
  // Per-character advances in pixels (a text record's spacing array); the font's own where absent.
  std::span<const double> advances;
  double extra_spacing = 0;  // added to every advance (character extra)
  // When set, only what falls inside this rectangle is rasterised: characters far outside it are
  // not rendered at all, and underlines stop at its edges.
  std::optional<raster::Rect> clip;
};

class Font {
 public:
  // Finds and opens a face for the request. Fails with NotFound only when the system has no
  // usable face at all.
  static Result<Font> Open(const FontRequest& request);

  Font();
  ~Font();
  Font(Font&&) noexcept;
  Font& operator=(Font&&) noexcept;
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  const FontRequest& request() const;
  // The family name of the face that was chosen ("IPAPGothic") and its file.
  const std::string& face_family() const;
  const std::string& face_path() const;
  const FontMetrics& metrics() const;

  // Advance of one character in pixels (from whichever face draws it).
  int Advance(char32_t c) const;
  TextExtent Measure(std::string_view utf8) const;

  // Rasterises the text with its baseline origin at (x, y), calling the sink for every covered
  // pixel. Underline and strike-out are included.
  void Render(std::string_view utf8, double x, double y, const LayoutOptions& layout,
              const CoverageSink& sink) const;

  // Draws the text with the top-left corner of its cell at (x, y) onto a bitmap of any format,
  // in a colour (0x00BBGGRR), blended by coverage (indexed bitmaps take the nearest entry).
  void Draw(raster::Bitmap& bitmap, std::int32_t x, std::int32_t y, std::string_view utf8,
            raster::Colour colour) const;
  void Draw(raster::Surface& surface, std::int32_t x, std::int32_t y, std::string_view utf8,
            raster::Colour colour) const;

  struct State;

 private:
  std::unique_ptr<State> state_;
};

// The face family the lookup would choose for a request, without opening a size of it.
Result<std::string> ResolveFamily(const FontRequest& request);

}  // namespace nubika::text
