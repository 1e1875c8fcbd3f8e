/*
 * Measures and renders metafiles by stepping through their records and drawing shapes, text and
 * bitmaps onto a Canvas. The entry points read the headers, derive a Frame (the picture's box in
 * logical units) and hand it to a Player. Play lets records change the DcState or draw with it, so
 * their order decides the result. Coordinates pass through scale_ and offset_, which UpdateScale
 * must rebuild when the map mode, an extent or the viewport origin changes. A Player without a
 * canvas walks the same records but only tracks bounds, and either kind stops when its work budget
 * runs out.
 */
#include "platform/picture/wmf/player.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/checked.h"
#include "platform/picture/wmf/byte_reader.h"
#include "platform/picture/wmf/canvas.h"
#include "platform/picture/wmf/dib.h"
#include "platform/picture/wmf/header.h"
#include "platform/text/charset.h"
#include "platform/text/font.h"

namespace nubika::picture::wmf {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Record functions, as the low and high bytes of the record's function word.
enum Function : std::uint16_t {
  kEof = 0x0000,
  kSaveDc = 0x001E,
  kRealizePalette = 0x0035,
  kSetPalEntries = 0x0037,
  kCreatePalette = 0x00F7,
  kSetBkMode = 0x0102,
  kSetMapMode = 0x0103,
  kSetRop2 = 0x0104,
  kSetRelAbs = 0x0105,
  kSetPolyFillMode = 0x0106,
  kSetStretchBltMode = 0x0107,
  kSetTextCharExtra = 0x0108,
  kRestoreDc = 0x0127,
  kInvertRegion = 0x012A,
  kPaintRegion = 0x012B,
  kSelectClipRegion = 0x012C,
  kSelectObject = 0x012D,
  kSetTextAlign = 0x012E,
  kDibCreatePatternBrush = 0x0142,
  kDeleteObject = 0x01F0,
  kCreatePatternBrush = 0x01F9,
  kSetBkColor = 0x0201,
  kSetTextColor = 0x0209,
  kSetTextJustification = 0x020A,
  kSetWindowOrg = 0x020B,
  kSetWindowExt = 0x020C,
  kSetViewportOrg = 0x020D,
  kSetViewportExt = 0x020E,
  kOffsetWindowOrg = 0x020F,
  kOffsetViewportOrg = 0x0211,
  kLineTo = 0x0213,
  kMoveTo = 0x0214,
  kOffsetClipRgn = 0x0220,
  kFillRegion = 0x0228,
  kSetMapperFlags = 0x0231,
  kSelectPalette = 0x0234,
  kCreatePenIndirect = 0x02FA,
  kCreateFontIndirect = 0x02FB,
  kCreateBrushIndirect = 0x02FC,
  kPolygon = 0x0324,
  kPolyline = 0x0325,
  kScaleWindowExt = 0x0410,
  kScaleViewportExt = 0x0412,
  kExcludeClipRect = 0x0415,
  kIntersectClipRect = 0x0416,
  kEllipse = 0x0418,
  kRectangle = 0x041B,
  kSetPixel = 0x041F,
  kFrameRegion = 0x0429,
  kTextOut = 0x0521,
  kPolyPolygon = 0x0538,
  kRoundRect = 0x061C,
  kPatBlt = 0x061D,
  kEscape = 0x0626,
  kCreateRegion = 0x06FF,
  kArc = 0x0817,
  kPie = 0x081A,
  kChord = 0x0830,
  kDibBitBlt = 0x0940,
  kExtTextOut = 0x0A32,
  kDibStretchBlt = 0x0B41,
  kSetDibToDev = 0x0D33,
  kStretchDib = 0x0F43,
};

// Pen styles (low four bits), end caps and joins.
constexpr std::uint16_t kPenSolid = 0, kPenDash = 1, kPenDot = 2, kPenDashDot = 3,
                        kPenDashDotDot = 4, kPenNull = 5, kPenInsideFrame = 6;
constexpr std::uint16_t kCapMask = 0x0F00, kCapSquare = 0x0100, kCapFlat = 0x0200;
constexpr std::uint16_t kJoinMask = 0xF000, kJoinRound = 0x0000;
// Brush styles.
constexpr std::uint16_t kBrushSolid = 0, kBrushNull = 1, kBrushHatched = 2, kBrushPattern = 3,
                        kBrushDibPattern = 5, kBrushDibPatternPt = 6;
// Background modes.
constexpr std::uint16_t kOpaque = 2;  // the other mode, 1, is transparent
// Map modes.
constexpr std::uint16_t kMmText = 1, kMmLoMetric = 2, kMmHiMetric = 3, kMmLoEnglish = 4,
                        kMmHiEnglish = 5, kMmTwips = 6, kMmIsotropic = 7, kMmAnisotropic = 8;
// Text alignment.
constexpr std::uint16_t kTaUpdateCp = 1, kTaRight = 2, kTaCenter = 6, kTaBottom = 8,
                        kTaBaseline = 24;
// ExtTextOut options.
constexpr std::uint16_t kEtoOpaque = 0x0002, kEtoClipped = 0x0004, kEtoGlyphIndex = 0x0010;

// Bounds on what one file may hold at a time.
constexpr std::size_t kMaxObjects = 65535;
// A saved state holds its own copy of the clip rectangles, so the depth is bounded; saves beyond
// it are ignored.
constexpr std::size_t kMaxSavedStates = 256;
// That is 65536 pixels, for example 256 × 256, and 256 brushes of that size reach the joint limit
// on the next line.
constexpr std::size_t kMaxPatternPixels = std::size_t{1} << 16;      // one pattern brush
constexpr std::size_t kMaxLivePatternPixels = std::size_t{1} << 24;  // all of them together
constexpr std::size_t kMaxRegionRects = 4096;

// Swaps the red and blue ends, since the file keeps red in the lowest byte: 0x000000FF becomes
// 0x00FF0000. The top byte is dropped.
std::uint32_t PixelOf(std::uint32_t colorref) {
  // Palette-relative colours carry their RGB value in the low three bytes as well.
  return ((colorref & 0xFF) << 16) | (colorref & 0xFF00) | ((colorref >> 16) & 0xFF);
}

// The style word packs three things: the line style in the low four bits, then the end cap and the
// join, each taken out with its own mask.
struct Pen {
  std::uint16_t style = kPenSolid;
  double width = 0;          // logical units; 0 is one pixel
  std::uint32_t colour = 0;  // 0x00RRGGBB
};

// The pattern is shared, so the copy of a brush that SelectObject puts into the DcState keeps its
// pixels alive after the object itself is deleted.
struct Brush {
  std::uint16_t style = kBrushSolid;
  std::uint32_t colour = 0xFFFFFF;
  std::uint16_t hatch = 0;
  std::shared_ptr<const Pattern> pattern;  // pattern brushes
};

struct LogFont {
  std::int16_t height = 0;
  std::int16_t width = 0;
  // In tenths of a degree, counter-clockwise: 900 makes the text run straight up.
  std::int16_t escapement = 0;
  std::int16_t weight = 400;
  bool italic = false;
  bool underline = false;
  bool strike_out = false;
  std::uint8_t charset = 1;
  std::uint8_t pitch_and_family = 0;
  std::string face;  // UTF-8
};

// The corners may come in either order, and a mirrored mapping can swap them as well, so users
// sort them after the conversion to device pixels.
struct RectL {
  std::int32_t left, top, right, bottom;
};

struct Region {
  std::vector<RectL> rects;  // logical units
};

// Keeps nothing, but fills a slot in the object table. Records name objects by slot number, so an
// object that was not stored would shift the numbers of those created after it.
struct Palette {};

using Object = std::variant<std::monostate, Pen, Brush, LogFont, Region, Palette>;

struct Vec {
  double x = 0;
  double y = 0;
};

// Everything that saving and restoring the device context covers. Pen, brush and font are shared
// and constant, so copying a state is cheap and a saved copy cannot be altered through the current
// one.
struct DcState {
  std::uint16_t map_mode = kMmAnisotropic;
  Vec window_org;
  // Neither side may become zero, because the scale divides by it; the records that set or scale
  // extents leave them alone when a zero would result.
  Vec window_ext{1, 1};
  // In pixels of the picture at its natural size: the writer's device.
  Vec viewport_org;
  Vec viewport_ext{1, 1};
  std::uint16_t bk_mode = kOpaque;
  std::uint32_t bk_colour = 0xFFFFFF;
  std::uint32_t text_colour = 0;
  int rop2 = kRop2CopyPen;
  FillRule fill_rule = FillRule::Alternate;
  std::uint16_t text_align = 0;
  double char_extra = 0;
  // The current position in logical units, so a mapping change between MoveTo and LineTo affects
  // where the line starts.
  Vec position;
  std::shared_ptr<const Pen> pen = std::make_shared<Pen>();
  std::shared_ptr<const Brush> brush = std::make_shared<Brush>();
  std::shared_ptr<const LogFont> font = std::make_shared<LogFont>();
  ClipRegion clip;
};

// The frame the picture's box stands for, in the metafile's logical units.
struct Frame {
  Vec origin;
  // A side may be negative, for a box whose axis runs the other way, but not zero: NaturalPixels
  // takes the magnitude and the scales divide by it.
  Vec extent{1, 1};
  double units_per_inch = 1440;
};

class Player {
 public:
  // With a canvas, draws; without one, only gathers the bounds of what would be drawn, in
  // logical units (for a plain metafile that sets no window).
  // A measuring player (no canvas) with identity set works in logical units throughout.
  Player(std::span<const std::uint8_t> records, const Frame& frame, PictureSize size,
         Canvas* canvas, bool identity = false)
      : records_(records), frame_(frame), size_(size), canvas_(canvas), identity_(identity) {
    // The window starts as the frame and the viewport as the whole picture, so a metafile that
    // never sets a window still fills the bitmap. UpdateScale comes last because it reads all of
    // these.
    dc_.window_org = frame.origin;
    dc_.window_ext = frame.extent;
    dc_.viewport_ext = NaturalPixels();
    if (canvas_) dc_.clip = canvas_->full_region();
    UpdateScale();
  }

  // Plays every record; fails only when the records are damaged before anything was drawn.
  Status Play();

  // Maps the device coordinates once more: device × scale + offset (used to fit what is drawn
  // into the box).
  void set_post_transform(Vec scale, Vec offset) {
    // Call this before Play, since whatever has been drawn already does not move.
    post_scale_ = scale;
    post_offset_ = offset;
    UpdateScale();
  }

  // The bounds start inverted, at 1e300 and -1e300, so the comparison fails until the first point
  // is tracked.
  bool has_bounds() const { return bounds_min_.x <= bounds_max_.x; }
  Vec bounds_min() const { return bounds_min_; }
  Vec bounds_max() const { return bounds_max_; }

 private:
  // Accounts for work, on the canvas's budget or, when only measuring, on the player's own.
  bool Spend(std::uint64_t units) {
    if (canvas_) return canvas_->Spend(units);
    // Once refused, all later requests are refused too, even small ones. Testing before
    // subtracting keeps the unsigned budget from wrapping round.
    if (measure_exhausted_ || units > measure_budget_) {
      measure_exhausted_ = true;
      return false;
    }
    measure_budget_ -= units;
    return true;
  }
  bool Exhausted() const { return canvas_ ? canvas_->exhausted() : measure_exhausted_; }

  // Mapping.
  void UpdateScale();
  void WindowScale();
  Vec NaturalPixels() const;
  // The window origin is subtracted here and is not part of offset_, so moving it needs no
  // UpdateScale. With origin 100, scale 0.5 and offset 0, x = 300 lands on 100.
  PointF DevF(double x, double y) const {
    return {(x - dc_.window_org.x) * scale_.x + offset_.x,
            (y - dc_.window_org.y) * scale_.y + offset_.y};
  }
  raster::Point Dev(double x, double y) const {
    const PointF p = DevF(x, y);
    // The limit of 2^28 keeps the result inside 32 bits and leaves room for callers to add and
    // subtract two such coordinates without overflow.
    const auto clamp = [](double v) {
      return static_cast<std::int32_t>(
          std::lround(std::clamp(v, -double{1 << 28}, double{1 << 28})));
    };
    return {clamp(p.x), clamp(p.y)};
  }
  // Lengths drop the sign that a mirrored scale carries.
  double DevLengthX(double v) const { return std::fabs(v * scale_.x); }
  double DevLengthY(double v) const { return std::fabs(v * scale_.y); }

  void Track(double x, double y) {
    // One infinite value would make the bounds useless for fitting the picture, so such points are
    // left out.
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    bounds_min_.x = std::min(bounds_min_.x, x);
    bounds_min_.y = std::min(bounds_min_.y, y);
    bounds_max_.x = std::max(bounds_max_.x, x);
    bounds_max_.y = std::max(bounds_max_.y, y);
  }

  // Objects.
  void AddObject(Object object);
  void SelectObject(std::uint16_t index);
  void DeleteObject(std::uint16_t index);
  std::shared_ptr<const Pattern> MakePattern(const DibImage& image);
  Brush BrushFromDib(std::span<const std::uint8_t> dib, ColourUse use);

  // Painting.
  Paint PenPaint() const { return Paint{dc_.pen->colour, nullptr, dc_.rop2}; }
  std::optional<Paint> BrushPaint(const Brush& brush, Pattern& scratch) const;
  int PenPixels() const;
  void FillContours(const std::vector<Contour>& contours, FillRule rule, const Brush& brush);
  // A figure's outline; a line continuing the previous one (LineTo) continues its style too.
  void Stroke(std::span<const raster::Point> points, bool closed, bool continues = false);
  void StrokeWide(std::span<const raster::Point> points, bool closed, int width);
  void DrawShape(const std::vector<raster::Point>& outline, bool filled);
  std::vector<raster::Point> EllipsePoints(raster::Point lt, raster::Point rb, double from,
                                           double sweep, bool full);

  // Records.
  void PolyRecord(ByteReader& in, bool closed);
  void PolyPolygonRecord(ByteReader& in);
  void BoxRecord(std::uint16_t function, ByteReader& in);
  void TextRecord(double x, double y, std::span<const std::uint8_t> bytes,
                  std::span<const std::int16_t> dx, std::uint16_t options,
                  std::optional<RectL> rect);
  void BlitRecord(std::uint16_t function, std::uint16_t record_words, ByteReader& in);
  void Blit(raster::Point d0, raster::Point d1, const DibImage* image, double sx, double sy,
            double sw, double sh, std::uint32_t rop);
  void ClipRecord(std::uint16_t function, ByteReader& in);
  void RegionRecord(std::uint16_t function, ByteReader& in);
  Region ReadRegion(ByteReader& in);
  void FillRegion(const Region& region, const Brush& brush);

  std::span<const std::uint8_t> records_;
  Frame frame_;
  PictureSize size_;
  Canvas* canvas_;
  bool identity_;
  Vec post_scale_{1, 1};
  Vec post_offset_;
  DcState dc_;
  std::vector<DcState> saved_;
  // The slot number is the object's handle in the file. Deleted objects leave an empty slot
  // behind, which the next created object reuses.
  std::vector<Object> objects_;
  // MakePattern adds to this sum and DeleteObject subtracts from it; it enforces the limit for all
  // pattern brushes together.
  std::size_t live_pattern_pixels_ = 0;
  Vec scale_{1, 1};
  Vec offset_;
  Vec bounds_min_{1e300, 1e300};
  Vec bounds_max_{-1e300, -1e300};
  // Set when something reaches the canvas; Play then ends quietly at a damaged record instead of
  // failing. It stays false in a measuring player, which therefore reports a damaged record
  // wherever it comes.
  bool drew_ = false;
  // Where the dash pattern stands, kept so that a chain of LineTo records shows one unbroken
  // pattern.
  std::uint32_t dash_position_ = 0;
  std::uint64_t measure_budget_ = kWorkBudget / 8;  // measuring draws nothing, so needs less
  bool measure_exhausted_ = false;
};

// The size at 96 pixels per inch: an extent of 2880 units at 1440 per inch is 2880 × 96 / 1440 =
// 192 pixels.
Vec Player::NaturalPixels() const {
  return {std::fabs(frame_.extent.x) * 96 / frame_.units_per_inch,
          std::fabs(frame_.extent.y) * 96 / frame_.units_per_inch};
}

// WindowScale assigns scale_ afresh on every path, and only then is the post transform multiplied
// in. Calling this repeatedly therefore does not pile the post transform up.
void Player::UpdateScale() {
  WindowScale();
  // The viewport origin counts in pixels of the natural size; the bitmap may be larger or
  // smaller.
  Vec origin;
  if (!identity_) {
    const Vec natural = NaturalPixels();
    // With a natural width of 200 and a bitmap 400 wide, a viewport origin of 10 becomes 10 × 400
    // / 200 = 20.
    origin = {dc_.viewport_org.x * size_.width / natural.x,
              dc_.viewport_org.y * size_.height / natural.y};
  }
  scale_ = {scale_.x * post_scale_.x, scale_.y * post_scale_.y};
  offset_ = {origin.x * post_scale_.x + post_offset_.x, origin.y * post_scale_.y + post_offset_.y};
}

// Sets scale_ from the map mode, in bitmap pixels per logical unit. The metric, English and twips
// modes give a fixed number of units per inch and ignore the window and viewport extents; the
// isotropic and default cases use them.
void Player::WindowScale() {
  if (identity_) {
    scale_ = {1, 1};
    return;
  }
  const double w = size_.width, h = size_.height;
  // These keep the sign of the extent, while the pixels per inch below drop it. A frame 2880 units
  // wide at 1440 per inch, drawn 192 pixels wide, has 192 / 2880 × 1440 = 96 pixels per inch.
  const Vec frame_scale{w / frame_.extent.x, h / frame_.extent.y};
  // Pixels per inch of the box, from the frame's physical size.
  const double ppi_x = std::fabs(frame_scale.x) * frame_.units_per_inch;
  const double ppi_y = std::fabs(frame_scale.y) * frame_.units_per_inch;
  double upi = 0;
  // In the physical modes only the units per inch differ, such as 254 for tenths of a millimetre;
  // the shared line at the end turns them into a scale.
  switch (dc_.map_mode) {
    case kMmText:
      scale_ = frame_scale;
      return;
    case kMmLoMetric:
      upi = 254;
      break;
    case kMmHiMetric:
      upi = 2540;
      break;
    case kMmLoEnglish:
      upi = 100;
      break;
    case kMmHiEnglish:
      upi = 1000;
      break;
    case kMmTwips:
      upi = 1440;
      break;
    case kMmIsotropic: {
      const Vec natural = NaturalPixels();
      const Vec k{w / natural.x, h / natural.y};
      const double rx = dc_.viewport_ext.x / dc_.window_ext.x;
      const double ry = dc_.viewport_ext.y / dc_.window_ext.y;
      // The smaller scale serves both axes, so the window fits without distortion. With both k at
      // 1, a window of 100 × 100 and a viewport of 200 × 100, the ratios are 2 and 1 and s is 1.
      // Each axis keeps its own sign, so mirroring survives.
      const double s = std::min(std::fabs(rx * k.x), std::fabs(ry * k.y));
      scale_ = {std::copysign(s, rx), std::copysign(s, ry)};
      return;
    }
    default: {
      // The window maps onto the viewport, which at first covers the whole picture.
      const Vec natural = NaturalPixels();
      // A window 1000 wide on a viewport of 250, with a natural width of 250 and a bitmap 500
      // wide, gives 250 / 1000 × 500 / 250 = 0.5. Map modes the switch does not list end up here
      // too.
      scale_ = {dc_.viewport_ext.x / dc_.window_ext.x * w / natural.x,
                dc_.viewport_ext.y / dc_.window_ext.y * h / natural.y};
      return;
    }
  }
  // The y scale is negative because y grows upwards in these modes and downwards in the bitmap. At
  // 96 pixels per inch and 254 units per inch, one unit is about 0.378 pixels.
  scale_ = {ppi_x / upi, -ppi_y / upi};
}

// Takes the lowest empty slot before growing the table, because the file's later records count on
// that numbering: with slots 0 to 2 in use and 1 deleted, the next object becomes 1, not 3.
void Player::AddObject(Object object) {
  for (Object& slot : objects_) {
    if (std::holds_alternative<std::monostate>(slot)) {
      slot = std::move(object);
      return;
    }
  }
  if (objects_.size() < kMaxObjects) objects_.push_back(std::move(object));
}

// Copies the object into the state instead of pointing into objects_, so the selection survives
// both a deletion and the growth of the table. An index out of range, an empty slot or a palette
// changes nothing.
void Player::SelectObject(std::uint16_t index) {
  if (index >= objects_.size()) return;
  const Object& o = objects_[index];
  if (auto* pen = std::get_if<Pen>(&o)) dc_.pen = std::make_shared<Pen>(*pen);
  if (auto* brush = std::get_if<Brush>(&o)) dc_.brush = std::make_shared<Brush>(*brush);
  if (auto* font = std::get_if<LogFont>(&o)) dc_.font = std::make_shared<LogFont>(*font);
  if (auto* region = std::get_if<Region>(&o)) {
    // Selecting a region makes it the clipping region.
    if (!canvas_) return;
    // The rectangles are converted with the mapping in force now, so a later change of window or
    // viewport does not move the clip.
    std::vector<raster::Rect> rects;
    for (const RectL& r : region->rects) {
      const raster::Point a = Dev(r.left, r.top), b = Dev(r.right, r.bottom);
      rects.push_back(
          {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)});
    }
    dc_.clip = ClipRegion::FromDisjoint(rects, {0, 0, size_.width, size_.height});
  }
}

void Player::DeleteObject(std::uint16_t index) {
  if (index >= objects_.size()) return;
  // The subtraction is capped at the current sum, which keeps the unsigned count from wrapping
  // below zero.
  if (auto* brush = std::get_if<Brush>(&objects_[index]); brush && brush->pattern)
    live_pattern_pixels_ -= std::min(live_pattern_pixels_, brush->pattern->pixels.size());
  // The slot is emptied and not erased, since erasing it would renumber every object behind it.
  objects_[index] = std::monostate{};
}

// Returns null for an empty image, one over the limit for a single pattern, or one that would
// exceed the joint limit. Callers must then choose another way to paint: BrushFromDib turns solid,
// and the old-style pattern record makes a null brush.
std::shared_ptr<const Pattern> Player::MakePattern(const DibImage& image) {
  const std::size_t n = image.pixels.size();
  if (n == 0 || n > kMaxPatternPixels || live_pattern_pixels_ + n > kMaxLivePatternPixels)
    return nullptr;
  auto pattern = std::make_shared<Pattern>();
  pattern->width = image.width;
  pattern->height = image.height;
  pattern->pixels = image.pixels;
  live_pattern_pixels_ += n;
  return pattern;
}

Brush Player::BrushFromDib(std::span<const std::uint8_t> dib, ColourUse use) {
  Brush brush;
  brush.style = kBrushDibPattern;
  auto image = ReadDib(dib, use, kMaxPatternPixels);
  if (image) brush.pattern = MakePattern(image.value());
  if (!brush.pattern) {
    // A pattern too large to keep paints in its first colour rather than not at all.
    brush.style = kBrushSolid;
    // The first pixel exists only if the bitmap was decoded and MakePattern then declined it; when
    // ReadDib itself refused the bitmap, the brush is black.
    brush.colour = image && !image->pixels.empty() ? image->pixels.front() : 0;
  }
  return brush;
}

// The eight-by-eight hatch patterns: which pixels of a cell carry the hatch line.
bool HatchAt(std::uint16_t hatch, int x, int y) {
  switch (hatch) {
    case 0:
      return y == 7;  // horizontal
    case 1:
      return x == 7;  // vertical
    case 2:
      return x == y;  // forward diagonal, "\"
    case 3:
      return x + y == 7;  // backward diagonal, "/"
    case 4:
      return x == 7 || y == 7;  // cross
    case 5:
      return x == y || x + y == 7;  // diagonal cross
    // An unknown hatch has no lines, so its whole cell counts as background.
    default:
      return false;
  }
}

// Returns nothing for a null brush, meaning that the pixels stay as they are. For a hatch the
// Paint points into the caller's scratch pattern, which therefore has to live until the painting
// is done.
std::optional<Paint> Player::BrushPaint(const Brush& brush, Pattern& scratch) const {
  switch (brush.style) {
    case kBrushNull:
      return std::nullopt;
    case kBrushHatched: {
      // The cell is rebuilt for each call, because its gaps depend on the background mode and
      // colour at the time of drawing, not on those at the brush's creation.
      scratch.width = scratch.height = 8;
      scratch.pixels.assign(64, 0);
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
          scratch.pixels[y * 8 + x] = HatchAt(brush.hatch, x, y) ? brush.colour
                                      : dc_.bk_mode == kOpaque   ? dc_.bk_colour
                                                                 : Pattern::kSkip;
      return Paint{0, &scratch, dc_.rop2};
    }
    case kBrushPattern:
    case kBrushDibPattern:
    case kBrushDibPatternPt:
      // The Paint borrows the pixels, so the brush must outlive it.
      if (brush.pattern) return Paint{0, brush.pattern.get(), dc_.rop2};
      return Paint{brush.colour, nullptr, dc_.rop2};
    default:
      return Paint{brush.colour, nullptr, dc_.rop2};
  }
}

int Player::PenPixels() const {
  const double w = DevLengthX(dc_.pen->width);
  if (!std::isfinite(w) || w < 1.5) return 1;
  return static_cast<int>(std::min(w, double{1 << 16}) + 0.5);
}

void Player::FillContours(const std::vector<Contour>& contours, FillRule rule, const Brush& brush) {
  // Measuring does not look at the brush, so the inside of a shape with a null brush still counts
  // towards the bounds.
  if (!canvas_) {
    for (const Contour& c : contours)
      for (const PointF& p : c)
        Track(p.x, p.y);
    return;
  }
  // Declared here so that it outlives the Fill call, whose paint may point into it.
  Pattern scratch;
  auto paint = BrushPaint(brush, scratch);
  if (!paint) return;
  drew_ = true;
  canvas_->Fill(contours, rule, *paint);
}

Contour ToContour(std::span<const raster::Point> points) {
  Contour c;
  c.reserve(points.size());
  for (const raster::Point& p : points)
    c.push_back({double(p.x), double(p.y)});
  return c;
}

// A polygon approximating a circle, counter-clockwise on the screen.
Contour Circle(double cx, double cy, double r) {
  // The number of sides is twice the radius, kept between 8 and 64: a radius of 10 gives 20 sides.
  const int n = std::clamp(static_cast<int>(r * 2), 8, 64);
  Contour c;
  for (int i = 0; i < n; ++i) {
    const double t = 2 * kPi * i / n;
    c.push_back({cx + r * std::cos(t), cy - r * std::sin(t)});
  }
  return c;
}

// The shoelace sum, used for its sign, which tells the turning direction. The square (0,0), (1,0),
// (1,1), (0,1), clockwise on the screen, gives +1; listed backwards it gives -1.
double SignedArea(const Contour& c) {
  double a = 0;
  for (std::size_t i = 0; i < c.size(); ++i) {
    const PointF& p = c[i];
    const PointF& q = c[(i + 1) % c.size()];
    a += p.x * q.y - q.x * p.y;
  }
  return a / 2;
}

// Draws a line through the points: a wide pen goes to StrokeWide and is always solid, while a
// one-pixel pen is drawn segment by segment with its dashes. Only a call with continues set
// carries on from the previous dash position.
void Player::Stroke(std::span<const raster::Point> points, bool closed, bool continues) {
  if (!continues) dash_position_ = 0;
  const std::uint16_t style = dc_.pen->style & 0x0F;
  if (style == kPenNull || points.empty()) return;
  if (!canvas_) {
    // Measuring widens every point by half the pen on all four sides, so the bounds hold the
    // thickness of the line as well.
    const double half = DevLengthX(dc_.pen->width) / 2;
    for (const raster::Point& p : points) {
      Track(p.x - half, p.y - half);
      Track(p.x + half, p.y + half);
    }
    return;
  }
  drew_ = true;
  const int width = PenPixels();
  if (width > 1) return StrokeWide(points, closed, width);
  // Each table lists lengths in pixels, on and off in turn: this one draws 18 and leaves 6.
  static constexpr std::uint8_t kDash[] = {18, 6};
  static constexpr std::uint8_t kDot[] = {3, 3};
  static constexpr std::uint8_t kDashDot[] = {9, 6, 3, 6};
  static constexpr std::uint8_t kDashDotDot[] = {9, 3, 3, 3, 3, 3};
  std::span<const std::uint8_t> dashes;
  switch (style) {
    case kPenDash:
      dashes = kDash;
      break;
    case kPenDot:
      dashes = kDot;
      break;
    case kPenDashDot:
      dashes = kDashDot;
      break;
    case kPenDashDotDot:
      dashes = kDashDotDot;
      break;
    default:
      break;
  }
  const Paint pen = PenPaint();
  const std::size_t n = points.size();
  // A closed figure has one segment more, from the last point back to the first.
  const std::size_t segments = closed ? n : n - 1;
  // With a thin pen a single point draws nothing; StrokeWide, by contrast, makes a dot of it.
  if (n == 1) return;
  // In opaque mode the gaps of a styled line show the background colour.
  for (int pass = (dashes.empty() || dc_.bk_mode != kOpaque) ? 1 : 0; pass < 2; ++pass) {
    // Both passes begin at the same stored position, and only the pen pass writes it back, so
    // painting the background underneath does not shift the dashes.
    std::uint32_t position = dash_position_;
    const Paint paint = pass == 0 ? Paint{dc_.bk_colour, nullptr, dc_.rop2} : pen;
    for (std::size_t i = 0; i < segments; ++i) {
      // Each segment leaves out its end point, which the next one paints as its start. A vertex
      // painted twice would cancel itself under an operation such as exclusive or.
      canvas_->Line(points[i], points[(i + 1) % n], false, paint,
                    pass == 0 ? std::span<const std::uint8_t>{} : dashes, &position);
      if (canvas_->exhausted()) return;
    }
    if (pass == 1) dash_position_ = position;
  }
}

// Turns the line into polygons, a quad for each segment plus discs or triangles at the vertices,
// and fills them all in one call. Filling them one by one would apply the raster operation twice
// wherever they overlap.
void Player::StrokeWide(std::span<const raster::Point> points, bool closed, int width) {
  const double half = width / 2.0;
  const std::uint16_t cap = dc_.pen->style & kCapMask;
  const bool round_join = (dc_.pen->style & kJoinMask) == kJoinRound;
  std::vector<Contour> contours;
  const std::size_t n = points.size();
  const std::size_t segments = closed ? n : n - 1;
  for (std::size_t i = 0; i < segments; ++i) {
    PointF a{double(points[i].x), double(points[i].y)};
    PointF b{double(points[(i + 1) % n].x), double(points[(i + 1) % n].y)};
    const double len = std::hypot(b.x - a.x, b.y - a.y);
    // A segment without length has no direction, and the division below would be by zero.
    if (len == 0) continue;
    const double ux = (b.x - a.x) / len, uy = (b.y - a.y) / len;
    // Square caps lengthen the first and last segment by half the width; flat caps add nothing,
    // and round ones come from the discs below.
    if (!closed && cap == kCapSquare) {
      if (i == 0) a = {a.x - ux * half, a.y - uy * half};
      if (i + 1 == segments) b = {b.x + ux * half, b.y + uy * half};
    }
    // The normal, scaled to half the width: for a segment running right with width 4, (nx, ny) is
    // (0, 2), and the quad reaches from 2 above the line to 2 below it.
    const double nx = -uy * half, ny = ux * half;
    contours.push_back(
        {{a.x + nx, a.y + ny}, {b.x + nx, b.y + ny}, {b.x - nx, b.y - ny}, {a.x - nx, a.y - ny}});
    // Bounds the number of polygons that one record can pile up for a single fill.
    if (contours.size() > 1 << 16) break;
  }
  // Joins (and round caps) are discs at the vertices; other joins are drawn as bevels by the
  // discs' absence, which the quads already approximate.
  for (std::size_t i = 0; i < n && contours.size() < (1 << 17); ++i) {
    const bool end = !closed && (i == 0 || i + 1 == n);
    // Ends skip the disc for square and flat caps, and inner vertices skip it when the join is not
    // round. A closed figure has no ends, so all its vertices are joins.
    if (end ? (cap == kCapSquare || cap == kCapFlat) : !round_join) {
      if (!end && !round_join && n > 2) {
        // A bevel: the triangle between the two segments' outer corners and the vertex.
        const raster::Point& prev = points[(i + n - 1) % n];
        const raster::Point& next = points[(i + 1) % n];
        const raster::Point& v = points[i];
        const double l1 = std::hypot(v.x - prev.x, v.y - prev.y);
        const double l2 = std::hypot(next.x - v.x, next.y - v.y);
        if (l1 > 0 && l2 > 0) {
          const double n1x = -(v.y - prev.y) / l1 * half, n1y = (v.x - prev.x) / l1 * half;
          const double n2x = -(next.y - v.y) / l2 * half, n2y = (next.x - v.x) / l2 * half;
          // Which side is the outer one depends on the turn, so a triangle is added on both; the
          // winding fill absorbs the one that overlaps the quads.
          contours.push_back(
              {{double(v.x), double(v.y)}, {v.x + n1x, v.y + n1y}, {v.x + n2x, v.y + n2y}});
          contours.push_back(
              {{double(v.x), double(v.y)}, {v.x - n1x, v.y - n1y}, {v.x - n2x, v.y - n2y}});
        }
      }
      continue;
    }
    contours.push_back(Circle(points[i].x, points[i].y, half));
  }
  // A lone point, or a figure whose points all coincide, may have produced no polygon by now; it
  // is drawn as one dot as wide as the pen.
  if (n == 1 || contours.empty()) contours.push_back(Circle(points[0].x, points[0].y, half));
  // All outlines turn the same way, so that the winding rule paints their union once.
  for (Contour& c : contours)
    if (SignedArea(c) < 0) std::reverse(c.begin(), c.end());
  canvas_->Fill(contours, FillRule::Winding, PenPaint());
}

// The inside is filled first, so the outline lies on top of it. The points are closed implicitly
// in both steps and need not repeat the first one.
void Player::DrawShape(const std::vector<raster::Point>& outline, bool filled) {
  if (outline.empty()) return;
  if (filled) FillContours({ToContour(outline)}, dc_.fill_rule, *dc_.brush);
  Stroke(outline, true);
}

// Rounds centre + offset half-way cases away from the centre, so that a shape stays symmetric
// about a centre that lies between two pixels.
std::int32_t RoundFromCentre(double centre, double offset) {
  // With centre 2.5, offsets of +2 and -2 give 4.5 and 0.5, which become 5 and 0, each 2.5 away
  // from the centre. Rounding halves upwards would give 5 and 1 and make the shape lopsided.
  const double v = centre + offset;
  return static_cast<std::int32_t>(offset >= 0 ? std::floor(v + 0.5) : std::ceil(v - 0.5));
}

// Walks the ellipse inscribed in lt to rb from angle from through sweep, in radians and
// counter-clockwise on the screen, and rounds each step to a pixel. A full ellipse leaves out the
// closing point, while an arc includes both of its ends.
std::vector<raster::Point> Player::EllipsePoints(raster::Point lt, raster::Point rb, double from,
                                                 double sweep, bool full) {
  const double cx = (lt.x + rb.x) / 2.0, cy = (lt.y + rb.y) / 2.0;
  const double rx = std::fabs(rb.x - lt.x) / 2.0, ry = std::fabs(rb.y - lt.y) / 2.0;
  // The larger radius sets the step count, at about two pixels of arc per step: a full turn at
  // radius 100 gives 314, cut to 312 as a multiple of four.
  const double r = std::max(rx, ry);
  // A multiple of four steps keeps the outline symmetric about both axes.
  const int n = std::clamp(static_cast<int>(std::fabs(sweep) * r / 2), 8, 4096) / 4 * 4;
  std::vector<raster::Point> out;
  // With the budget gone the outline is empty, and DrawShape and Stroke draw nothing for it.
  if (!Spend(static_cast<std::uint64_t>(n))) return out;
  out.reserve(n + 1);
  for (int i = 0; i < (full ? n : n + 1); ++i) {
    const double t = from + sweep * i / n;
    const raster::Point p{RoundFromCentre(cx, rx * std::cos(t)),
                          RoundFromCentre(cy, -ry * std::sin(t))};
    // On small shapes several steps round to the same pixel. Repeats are dropped, as they would
    // only add segments without length.
    if (out.empty() || !(out.back() == p)) out.push_back(p);
  }
  // The last step may also have rounded onto the first point, which the closing segment reaches
  // anyway.
  if (full && out.size() > 1 && out.front() == out.back()) out.pop_back();
  return out;
}

// Corner order of the box records: bottom, right, top, left.
struct Box {
  double left, top, right, bottom;
};

// Does not check for a short record; callers test the reader once they have the box.
Box ReadBox(ByteReader& in) {
  Box b;
  b.bottom = in.I16();
  b.right = in.I16();
  b.top = in.I16();
  b.left = in.I16();
  return b;
}

// Handles all the shapes defined by a box. Their extra values, the corner size or the two radial
// points, are stored ahead of the box and must be read first. The box is sorted in device pixels,
// so the drawing code below does not depend on the mapping's direction.
void Player::BoxRecord(std::uint16_t function, ByteReader& in) {
  double corner_w = 0, corner_h = 0;
  double end_x = 0, end_y = 0, start_x = 0, start_y = 0;
  if (function == kRoundRect) {
    corner_h = in.I16();
    corner_w = in.I16();
  }
  if (function == kArc || function == kPie || function == kChord) {
    end_y = in.I16();
    end_x = in.I16();
    start_y = in.I16();
    start_x = in.I16();
  }
  Box box = ReadBox(in);
  if (!in.ok()) return;
  raster::Point a = Dev(box.left, box.top), b = Dev(box.right, box.bottom);
  // True when exactly one axis is flipped, which reverses the turning direction; flipping both is
  // only a half turn and keeps it.
  const bool mirrored = (scale_.x < 0) != (scale_.y < 0);
  if (a.x > b.x) std::swap(a.x, b.x);
  if (a.y > b.y) std::swap(a.y, b.y);
  // The box's right and bottom edges lie outside the shape.
  raster::Point lt = a, rb{b.x - 1, b.y - 1};
  if ((dc_.pen->style & 0x0F) == kPenInsideFrame && PenPixels() > 1) {
    // A wide pen reaches half its width to either side of the outline, so moving the outline in by
    // that much keeps it within the box.
    const int inset = PenPixels() / 2;
    lt = {lt.x + inset, lt.y + inset};
    rb = {rb.x - inset, rb.y - inset};
  }
  // A box without width or height has already dropped out here, because rb lies one pixel inside
  // the far edge: equal x coordinates give rb.x = lt.x - 1.
  if (rb.x < lt.x || rb.y < lt.y) return;
  switch (function) {
    case kRectangle:
      DrawShape({lt, {rb.x, lt.y}, rb, {lt.x, rb.y}}, true);
      return;
    case kEllipse:
      DrawShape(EllipsePoints(lt, rb, 0, 2 * kPi, true), true);
      return;
    case kRoundRect: {
      // Corners larger than the box are cut to its size, so opposite corners meet but do not
      // overlap.
      const double w = std::min(DevLengthX(corner_w), double(rb.x - lt.x));
      const double h = std::min(DevLengthY(corner_h), double(rb.y - lt.y));
      std::vector<raster::Point> outline;
      // Adds a quarter of an ellipse with axes w and h around the given centre, leaving out a
      // point equal to the one before it.
      const auto corner = [&](double cx, double cy, double from) {
        const raster::Point c0{static_cast<std::int32_t>(std::lround(cx - w / 2)),
                               static_cast<std::int32_t>(std::lround(cy - h / 2))};
        const raster::Point c1{static_cast<std::int32_t>(std::lround(cx + w / 2)),
                               static_cast<std::int32_t>(std::lround(cy + h / 2))};
        for (const raster::Point& p : EllipsePoints(c0, c1, from, kPi / 2, false))
          if (outline.empty() || !(outline.back() == p)) outline.push_back(p);
      };
      // The quarters follow one another counter-clockwise from the top right, each starting at the
      // angle where the last one ended. The straight sides need no points of their own: they arise
      // between the end of one quarter and the start of the next.
      corner(rb.x - w / 2, lt.y + h / 2, 0);
      corner(lt.x + w / 2, lt.y + h / 2, kPi / 2);
      corner(lt.x + w / 2, rb.y - h / 2, kPi);
      corner(rb.x - w / 2, rb.y - h / 2, 3 * kPi / 2);
      DrawShape(outline, true);
      return;
    }
    default:
      break;
  }
  // Arcs run counter-clockwise on the screen from the start radial to the end radial; in a
  // mirrored mapping that is clockwise in logical units, so the radials swap.
  PointF s = DevF(start_x, start_y), e = DevF(end_x, end_y);
  if (mirrored) std::swap(s, e);
  const double cx = (lt.x + rb.x) / 2.0, cy = (lt.y + rb.y) / 2.0;
  // A box one pixel wide has a radius of 0, which the angle computation would divide by, hence the
  // lower limit.
  const double rx = std::max(0.5, (rb.x - lt.x) / 2.0), ry = std::max(0.5, (rb.y - lt.y) / 2.0);
  // Angles of the radials on the ellipse's own scale.
  const double a0 = std::atan2(-(s.y - cy) / ry, (s.x - cx) / rx);
  double a1 = std::atan2(-(e.y - cy) / ry, (e.x - cx) / rx);
  // The sweep has to be positive: a start of 1 and an end of 0.5 become 1 to about 6.78. Radials
  // at the same angle therefore give the whole ellipse, not an empty arc.
  if (a1 <= a0) a1 += 2 * kPi;
  std::vector<raster::Point> arc = EllipsePoints(lt, rb, a0, a1 - a0, false);
  if (function == kArc) {
    Stroke(arc, false);
    return;
  }
  // A pie runs through the centre; a chord gets no extra point, and closing the figure draws its
  // straight edge.
  if (function == kPie)
    arc.push_back(
        {static_cast<std::int32_t>(std::lround(cx)), static_cast<std::int32_t>(std::lround(cy))});
  DrawShape(arc, true);
}

void Player::PolyRecord(ByteReader& in, bool closed) {
  const std::int16_t count = in.I16();
  // Each point takes 4 bytes. Comparing the count with the bytes left, before the vector is sized,
  // keeps a false count from causing a large allocation.
  if (count <= 0 || static_cast<std::size_t>(count) * 4 > in.remaining()) return;
  if (!Spend(static_cast<std::uint64_t>(count))) return;
  std::vector<raster::Point> points(static_cast<std::size_t>(count));
  for (auto& p : points) {
    const double x = in.I16();
    const double y = in.I16();
    p = Dev(x, y);
  }
  if (closed) {
    DrawShape(points, true);
  } else {
    Stroke(points, false);
  }
}

// Reads all the counts first and then all the points, which is how the record stores them. The
// polygons are filled together, so that the fill rule can leave holes where they overlap, and are
// outlined one by one afterwards.
void Player::PolyPolygonRecord(ByteReader& in) {
  const std::uint16_t polygons = in.U16();
  if (std::size_t{polygons} * 2 > in.remaining()) return;
  std::vector<std::uint16_t> counts(polygons);
  std::size_t total = 0;
  for (auto& c : counts)
    total += c = in.U16();
  // Checked on the sum of all counts, before any outline is allocated.
  if (total * 4 > in.remaining() || !Spend(total)) return;
  std::vector<std::vector<raster::Point>> outlines(polygons);
  std::vector<Contour> contours;
  for (std::size_t i = 0; i < polygons; ++i) {
    outlines[i].resize(counts[i]);
    for (auto& p : outlines[i]) {
      const double x = in.I16();
      const double y = in.I16();
      p = Dev(x, y);
    }
    contours.push_back(ToContour(outlines[i]));
  }
  FillContours(contours, dc_.fill_rule, *dc_.brush);
  for (const auto& outline : outlines)
    Stroke(outline, true);
}

void Player::ClipRecord(std::uint16_t function, ByteReader& in) {
  const Box box = ReadBox(in);
  // Measuring ignores clipping, so tracked bounds can include parts that a drawing player would
  // cut off.
  if (!in.ok() || !canvas_) return;
  const raster::Point a = Dev(box.left, box.top), b = Dev(box.right, box.bottom);
  const raster::Rect r{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x),
                       std::max(a.y, b.y)};
  if (function == kIntersectClipRect)
    dc_.clip.Intersect(r);
  else
    dc_.clip.Exclude(r);
  // The state and the canvas each keep a copy of the clip. Both must be updated together, since
  // saving and restoring work on the state's copy while drawing uses the canvas's.
  canvas_->set_clip(dc_.clip);
}

// The region object: a header, its bounding box, then scans, each a run of rows from top to
// bottom holding pairs of left and right edges (right exclusive):
//   i16 next in chain, i16 object type, i32 object count, i16 region size, i16 scan count,
//   i16 largest scan, i16 left, top, right, bottom;
//   per scan: u16 edge count, u16 top, u16 bottom, (u16 left, u16 right) × count / 2, u16 count.
Region Player::ReadRegion(ByteReader& in) {
  Region region;
  in.I16();
  in.I16();
  in.I32();
  in.I16();
  const std::int16_t scans = in.I16();
  in.I16();
  // The bounding box is not needed, as the scans give the exact shape.
  in.Skip(8);
  for (std::int16_t s = 0; s < scans && in.ok(); ++s) {
    const std::uint16_t count = in.U16();
    const std::int32_t top = in.I16();
    const std::int32_t bottom = in.I16();
    // Edges are taken in pairs; with an odd count the last one has no partner and is not read.
    for (std::uint16_t k = 0; k + 1 < count && in.ok(); k += 2) {
      const std::int32_t left = in.I16();
      const std::int32_t right = in.I16();
      // Empty and reversed spans are dropped, as are spans beyond the limit, though reading goes
      // on to the end of the scans.
      if (in.ok() && region.rects.size() < kMaxRegionRects && left < right && top < bottom)
        region.rects.push_back({left, top, right, bottom});
    }
    in.U16();
  }
  return region;
}

// Paints each rectangle separately through the current mapping. With sorted edges the canvas's
// top-left rule leaves out the right and bottom ones: 0 to 10 covers pixels 0 to 9.
void Player::FillRegion(const Region& region, const Brush& brush) {
  for (const RectL& r : region.rects) {
    const raster::Point a = Dev(r.left, r.top), b = Dev(r.right, r.bottom);
    const double l = std::min(a.x, b.x), t = std::min(a.y, b.y);
    const double rr = std::max(a.x, b.x), bb = std::max(a.y, b.y);
    FillContours({{{l, t}, {rr, t}, {rr, bb}, {l, bb}}}, FillRule::Winding, brush);
  }
}

// The first word names the region; a record that names an empty slot or another kind of object is
// ignored. The fill and frame records name their brush by slot as well, while painting uses the
// selected brush.
void Player::RegionRecord(std::uint16_t function, ByteReader& in) {
  const std::uint16_t index = in.U16();
  if (!in.ok() || index >= objects_.size()) return;
  const Region* region = std::get_if<Region>(&objects_[index]);
  if (!region) return;
  switch (function) {
    case kFillRegion: {
      const std::uint16_t brush_index = in.U16();
      if (brush_index < objects_.size())
        if (const Brush* brush = std::get_if<Brush>(&objects_[brush_index]))
          FillRegion(*region, *brush);
      return;
    }
    case kPaintRegion:
      FillRegion(*region, *dc_.brush);
      return;
    // BrushPaint takes the operation from the state, so it is exchanged for the duration of the
    // fill and put back. Number 6 has the truth table 5, binary 0101, whose result is 1 exactly
    // where the destination is 0; the brush's colour does not matter.
    case kInvertRegion: {
      const int saved = dc_.rop2;
      dc_.rop2 = 6;  // invert the destination
      Brush any;
      FillRegion(*region, any);
      dc_.rop2 = saved;
      return;
    }
    case kFrameRegion: {
      const std::uint16_t brush_index = in.U16();
      const double h = in.I16(), w = in.I16();
      if (!in.ok() || brush_index >= objects_.size()) return;
      const Brush* brush = std::get_if<Brush>(&objects_[brush_index]);
      if (!brush) return;
      // Each rectangle's border, as wide and high as asked.
      Region frame;
      for (const RectL& r : region->rects) {
        // The border is built in logical units as top, bottom, left and right strips, so its
        // thickness scales with the mapping like the region itself.
        const auto iw = static_cast<std::int32_t>(w), ih = static_cast<std::int32_t>(h);
        frame.rects.push_back({r.left, r.top, r.right, r.top + ih});
        frame.rects.push_back({r.left, r.bottom - ih, r.right, r.bottom});
        frame.rects.push_back({r.left, r.top, r.left + iw, r.bottom});
        frame.rects.push_back({r.right - iw, r.top, r.right, r.bottom});
      }
      FillRegion(frame, *brush);
      return;
    }
    default:
      return;
  }
}

// Tells whether a byte opens a two-byte character in the given character set. In Shift-JIS the
// range 0xA0 to 0xDF lies between the two lead ranges and stands for single bytes, so 0x83 starts
// a pair but 0xB1 does not.
bool IsLeadByte(std::uint8_t charset, std::uint8_t b) {
  switch (static_cast<text::Charset>(charset)) {
    case text::Charset::ShiftJis:
      return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    case text::Charset::Hangul:
    case text::Charset::Gb2312:
    case text::Charset::ChineseBig5:
    case text::Charset::Johab:
      return b >= 0x81 && b <= 0xFE;
    default:
      return false;
  }
}

text::GenericFamily GenericOf(std::uint8_t pitch_and_family) {
  // The high four bits name the family. When they name none of these three, a fixed pitch in the
  // low two bits still asks for a monospaced face.
  switch (pitch_and_family & 0xF0) {
    case 0x10:
      return text::GenericFamily::Serif;
    case 0x20:
      return text::GenericFamily::Sans;
    case 0x30:
      return text::GenericFamily::Monospace;
    default:
      return (pitch_and_family & 0x03) == 1 ? text::GenericFamily::Monospace
                                            : text::GenericFamily::Any;
  }
}

// Draws one run of text: the bytes become UTF-8 with optional advances, the font is opened, the
// background is painted, alignment and angle give the start of the baseline, and the glyphs are
// blended in. The opaque rectangle is drawn even when no glyphs can be, which is why it comes
// before the early return.
void Player::TextRecord(double x, double y, std::span<const std::uint8_t> bytes,
                        std::span<const std::int16_t> dx, std::uint16_t options,
                        std::optional<RectL> rect) {
  const LogFont& lf = *dc_.font;
  // Text in the symbol face is in the symbol encoding whatever character set the font names.
  const bool symbol_face = lf.face.size() == 6 && (lf.face[0] | 0x20) == 's' &&
                           std::equal(lf.face.begin() + 1, lf.face.end(), "ymbol",
                                      [](char a, char b) { return (a | 0x20) == b; });
  const std::uint8_t charset =
      symbol_face ? static_cast<std::uint8_t>(text::Charset::Symbol) : lf.charset;
  // The characters, each with the bytes it takes (so that a spacing array, which has one entry
  // per byte, can be summed per character).
  std::string utf8;
  std::vector<double> advances;
  const bool spaced = !dx.empty();
  for (std::size_t i = 0; i < bytes.size();) {
    // A lead byte at the very end has no partner and is taken alone.
    std::size_t n = (i + 1 < bytes.size() && IsLeadByte(charset, bytes[i])) ? 2 : 1;
    utf8 += text::ToUtf8(bytes.subspan(i, n), charset);
    if (spaced) {
      double a = 0;
      // The spacing array has an entry per byte, so a two-byte character with entries 12 and 0
      // advances by 12 logical units, scaled to pixels.
      for (std::size_t k = i; k < i + n && k < dx.size(); ++k)
        a += DevLengthX(dx[k]);
      advances.push_back(a);
    }
    i += n;
  }
  // One advance per UTF-8 character: a byte may have become several code points only when
  // invalid, and then the spacing is dropped.
  std::size_t chars = 0;
  for (std::size_t p = 0; p < utf8.size(); ++chars)
    text::NextCodePoint(utf8, p);
  if (spaced && chars != advances.size()) advances.clear();

  text::FontRequest request;
  request.family = lf.face;
  const double height = lf.height * std::fabs(scale_.y);
  // A height of 0 asks for the default, here -12. Otherwise the sign is kept through scaling, and
  // the clamp bounds the size that a file can request.
  request.height = lf.height == 0 ? -12 : std::clamp(height, -2000.0, 2000.0);
  // Scaling can shrink a real height to nothing; it then becomes 1 with the original sign, so that
  // it is not mistaken for a request of 0.
  if (request.height == 0) request.height = lf.height < 0 ? -1 : 1;
  request.weight = lf.weight;
  request.italic = lf.italic;
  request.underline = lf.underline;
  request.strike_out = lf.strike_out;
  request.charset = lf.charset;
  request.generic = GenericOf(lf.pitch_and_family);
  // Rasterising costs about the square of the size per character, wherever the glyphs land.
  const double em = std::min(std::fabs(request.height), 1000.0);
  // At a height of 20 with 10 characters this charges 2 × 400 × 11 = 8800 units. The extra
  // character makes even an empty text cost something.
  if (!Spend(2 * static_cast<std::uint64_t>(em * em) * (chars + 1))) return;
  auto font = text::Font::Open(request);

  const bool update_cp = dc_.text_align & kTaUpdateCp;
  // With the update flag the text starts at the current position, and the record's own coordinates
  // are ignored.
  PointF origin = update_cp ? DevF(dc_.position.x, dc_.position.y) : DevF(x, y);
  std::optional<raster::Rect> device_rect;
  if (rect) {
    const raster::Point a = Dev(rect->left, rect->top), b = Dev(rect->right, rect->bottom);
    device_rect = raster::Rect{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x),
                               std::max(a.y, b.y)};
  }
  if (!canvas_ && device_rect && (options & kEtoOpaque)) {
    Track(device_rect->left, device_rect->top);
    Track(device_rect->right, device_rect->bottom);
  }
  if (canvas_) drew_ = true;
  if (device_rect && (options & kEtoOpaque) && canvas_) {
    // Backgrounds replace what is there, whatever raster operation is set for pens and brushes.
    const Paint bk{dc_.bk_colour, nullptr, kRop2CopyPen};
    for (std::int32_t row = device_rect->top; row < device_rect->bottom; ++row)
      canvas_->Span(row, device_rect->left, device_rect->right, bk);
  }
  // Glyph indexes name glyphs of the writer's own font, which a substitute face does not share;
  // such text cannot be shown faithfully, so only its background is drawn.
  if (!font || utf8.empty() || (options & kEtoGlyphIndex)) return;
  const text::FontMetrics& m = font->metrics();
  double width = 0;
  // Explicit advances decide the width alone; the extra character spacing applies only to text
  // without them, here and in the layout below.
  if (!advances.empty()) {
    for (double a : advances)
      width += a;
  } else {
    width = font->Measure(utf8).width +
            dc_.char_extra * std::fabs(scale_.x) * static_cast<double>(chars);
  }
  const double angle = lf.escapement / 10.0;
  const double radians = angle * kPi / 180;
  // y is negated because it grows downwards on the screen. At 90 degrees the baseline direction is
  // (0, -1) and the direction across it is (1, 0), so the bottom of the letters faces right.
  const double ux = std::cos(radians), uy = -std::sin(radians);  // along the baseline
  const double vx = -uy, vy = ux;                                // downwards, across it
  double along = 0, down = 0;
  // The centre value 6 contains the right-align bit 2, so it serves as the mask for the whole
  // horizontal field.
  switch (dc_.text_align & kTaCenter) {
    case kTaCenter:
      along = -width / 2;
      break;
    case kTaRight:
      along = -width;
      break;
    default:
      break;
  }
  // The baseline value 24 likewise contains the bottom bit 8 and masks the vertical field.
  // Rendering starts from the baseline, so top alignment moves down by the ascent, bottom
  // alignment moves up by the descent, and baseline needs no shift.
  switch (dc_.text_align & kTaBaseline) {
    case kTaBaseline:
      break;
    case kTaBottom:
      down = -m.descent;
      break;
    default:
      down = m.ascent;
      break;  // top
  }
  // Both shifts are taken along the turned axes. For level, left-aligned text at the top with an
  // ascent of 12, this is simply (x, y + 12).
  const double bx = origin.x + along * ux + down * vx;
  const double by = origin.y + along * uy + down * vy;
  if (!canvas_) {
    // What the text covers: its cell, turned with the baseline.
    for (const double t : {0.0, width})
      for (const double d : {-double(m.ascent), double(m.descent)})
        Track(bx + t * ux + d * vx, by + t * uy + d * vy);
    return;
  }
  // An opaque rectangle from the record takes the place of the cell background, so only one of the
  // two is drawn. The cell is a polygon because it turns with the baseline.
  if (dc_.bk_mode == kOpaque && !(options & kEtoOpaque)) {
    const double top = -m.ascent, bottom = m.descent;
    Contour cell = {{bx + top * vx, by + top * vy},
                    {bx + width * ux + top * vx, by + width * uy + top * vy},
                    {bx + width * ux + bottom * vx, by + width * uy + bottom * vy},
                    {bx + bottom * vx, by + bottom * vy}};
    const std::vector<Contour> cells = {std::move(cell)};
    canvas_->Fill(cells, FillRule::Winding, Paint{dc_.bk_colour, nullptr, kRop2CopyPen});
  }
  // The record's clip rectangle holds for this text only, so the canvas's clip is saved here and
  // put back after rendering.
  const ClipRegion saved_clip = canvas_->clip();
  if (device_rect && (options & kEtoClipped)) {
    ClipRegion clipped = saved_clip;
    clipped.Intersect(*device_rect);
    canvas_->set_clip(clipped);
  }
  text::LayoutOptions layout;
  layout.clip = raster::Rect{0, 0, size_.width, size_.height};
  layout.angle_degrees = angle;
  layout.advances = advances;
  if (advances.empty()) layout.extra_spacing = dc_.char_extra * std::fabs(scale_.x);
  const std::uint32_t colour = dc_.text_colour;
  Canvas& canvas = *canvas_;
  std::uint64_t pixels = 0;
  font->Render(utf8, bx, by, layout, [&](std::int32_t px, std::int32_t py, std::uint8_t c) {
    // The budget is charged 4096 units at every 4096th pixel, which saves a call to Spend for each
    // of the others.
    if (++pixels & 0xFFF || canvas.Spend(0x1000)) canvas.Blend(px, py, colour, c);
  });
  canvas_->set_clip(saved_clip);
  if (update_cp) {
    // The current position moves to the end of the text (in logical units).
    const double lx = scale_.x != 0 ? width * ux / scale_.x : 0;
    // The width is in device pixels and the position in logical units, hence the division by the
    // scale.
    const double ly = scale_.y != 0 ? width * uy / scale_.y : 0;
    // Only left-aligned text moves the position, as the other alignments do not start from it.
    if ((dc_.text_align & kTaCenter) == 0)
      dc_.position = {dc_.position.x + lx, dc_.position.y + ly};
  }
}

// Combines source, brush and destination over the rectangle from d0 to d1, stretching the source
// to fit. The corners may come in either order: the loops run over sorted, cropped limits, while
// the signed dw and dh make a reversed rectangle mirror the image.
void Player::Blit(raster::Point d0, raster::Point d1, const DibImage* image, double sx, double sy,
                  double sw, double sh, std::uint32_t rop) {
  if (!canvas_) {
    Track(d0.x, d0.y);
    Track(d1.x, d1.y);
    return;
  }
  drew_ = true;
  const std::int32_t x_lo = std::max(std::min(d0.x, d1.x), 0);
  const std::int32_t x_hi = std::min(std::max(d0.x, d1.x), size_.width);
  const std::int32_t y_lo = std::max(std::min(d0.y, d1.y), 0);
  const std::int32_t y_hi = std::min(std::max(d0.y, d1.y), size_.height);
  if (x_lo >= x_hi || y_lo >= y_hi) return;
  const double dw = d1.x - d0.x, dh = d1.y - d0.y;
  if (dw == 0 || dh == 0) return;
  const bool uses_source = Rop3UsesSource(rop);
  // An operation that ignores the source works without an image; one that reads it draws nothing
  // if there is none.
  if (uses_source && !image) return;
  if (uses_source && (sw == 0 || sh == 0)) return;
  Pattern scratch;
  const auto brush = BrushPaint(*dc_.brush, scratch);
  const bool uses_pattern = Rop3UsesPattern(rop);
  // The charge covers the visible area only, and is made before the column table is allocated.
  if (!canvas_->Spend(static_cast<std::uint64_t>(x_hi - x_lo) *
                      static_cast<std::uint64_t>(y_hi - y_lo)))
    return;
  // Source column for each destination column: the pixel whose centre maps nearest.
  std::vector<std::int32_t> columns(static_cast<std::size_t>(x_hi - x_lo), -1);
  if (uses_source) {
    for (std::int32_t x = x_lo; x < x_hi; ++x) {
      // The half pixel samples at the centre. With d0.x = 0, d1.x = 4 and a source 2 wide, x = 1
      // gives 1.5 / 4 × 2 = 0.75, column 0, and x = 2 gives 1.25, column 1.
      const double f = (x + 0.5 - d0.x) / dw;
      const double s = sx + f * sw;
      // Clamping first keeps the conversion to an integer in range; whatever lies left of the
      // image becomes -1.
      const auto c = static_cast<std::int64_t>(std::floor(std::clamp(s, -1.0, 1e9)));
      columns[x - x_lo] = (c >= 0 && c < image->width) ? static_cast<std::int32_t>(c) : -1;
    }
  }
  for (std::int32_t y = y_lo; y < y_hi; ++y) {
    std::int32_t row = -1;
    if (uses_source) {
      const double f = (y + 0.5 - d0.y) / dh;
      const double s = sy + f * sh;
      const auto r = static_cast<std::int64_t>(std::floor(std::clamp(s, -1.0, 1e9)));
      // A source rectangle may reach beyond its bitmap; destination pixels that fall there are
      // left untouched, here by rows and below by columns.
      if (r < 0 || r >= image->height) continue;
      row = static_cast<std::int32_t>(r);
    }
    for (std::int32_t x = x_lo; x < x_hi; ++x) {
      if (!canvas_->InClip(x, y)) continue;
      std::uint32_t source = 0;
      if (uses_source) {
        const std::int32_t c = columns[x - x_lo];
        if (c < 0) continue;
        source = image->At(c, row);
      }
      std::uint32_t pattern = 0;
      if (uses_pattern) {
        // A null brush, or a gap in a transparent hatch, has no value to combine, so the pixel
        // stays as it is.
        if (!brush) continue;
        pattern = brush->At(x, y);
        if (pattern == Pattern::kSkip) continue;
      }
      canvas_->Put(x, y, ApplyRop3(rop, pattern, source, canvas_->Get(x, y)));
    }
  }
}

// Reads the three bitmap records, whose fields differ mainly in what comes before the destination.
// The high byte of the function is the count of parameter words, so 0x0940 without a bitmap is 9 +
// 3 = 12 words long, the 3 being the record's size and function.
void Player::BlitRecord(std::uint16_t function, std::uint16_t record_words, ByteReader& in) {
  const std::uint32_t rop = in.U32();
  // Without a bitmap the record has one reserved word more and ends there.
  const bool no_bitmap = record_words == (function >> 8) + 3;
  std::uint16_t colour_use = 0;
  double src_h = 0, src_w = 0, src_y = 0, src_x = 0;
  double dst_h = 0, dst_w = 0, dst_y = 0, dst_x = 0;
  bool from_bottom = false;
  if (function == kStretchDib) {
    colour_use = in.U16();
    // The record stores height before width and y before x, and the comma operators keep the reads
    // in that order.
    src_h = in.I16(), src_w = in.I16(), src_y = in.I16(), src_x = in.I16();
    dst_h = in.I16(), dst_w = in.I16(), dst_y = in.I16(), dst_x = in.I16();
    from_bottom = true;
  } else if (function == kDibStretchBlt) {
    if (no_bitmap) in.U16();
    src_h = in.I16(), src_w = in.I16(), src_y = in.I16(), src_x = in.I16();
    dst_h = in.I16(), dst_w = in.I16(), dst_y = in.I16(), dst_x = in.I16();
  } else {  // DIBBITBLT
    if (no_bitmap) in.U16();
    src_y = in.I16(), src_x = in.I16();
    dst_h = in.I16(), dst_w = in.I16(), dst_y = in.I16(), dst_x = in.I16();
  }
  if (!in.ok()) return;
  std::optional<DibImage> image;
  // Measuring needs only the destination; drawing pays for decoding the bitmap first.
  if (!no_bitmap && canvas_) {
    // Charged from the header alone, so a bitmap beyond the budget is not decoded at all.
    if (!Spend(DibPixelCount(in.Rest()))) return;
    auto dib = ReadDib(in.Rest(), static_cast<ColourUse>(colour_use & 1));
    if (!dib) return;
    image = std::move(dib.value());
  }
  if (function == kDibBitBlt) {
    // The source rectangle has the destination's size in the source bitmap's own pixels.
    src_w = DevLengthX(dst_w);
    src_h = DevLengthY(dst_h);
  }
  // This record counts source rows from the bottom, while DibImage starts at the top: in an image
  // 100 high, y = 10 with a height of 20 becomes 100 - 10 - 20 = 70.
  if (image && from_bottom && image->bottom_up) src_y = image->height - src_y - src_h;
  const raster::Point d0 = Dev(dst_x, dst_y), d1 = Dev(dst_x + dst_w, dst_y + dst_h);
  Blit(d0, d1, image ? &*image : nullptr, src_x, src_y, src_w, src_h, rop);
}

// Each record is a 32-bit size in words, which counts its own three header words, then a function
// word and the parameters. Handlers read from a reader limited to the parameters, so one that
// stops early or finds too little does not disturb the next record.
Status Player::Play() {
  ByteReader in(records_);
  while (in.remaining() > 0) {
    const std::size_t start = in.position();
    const std::uint32_t words = in.U32();
    const std::uint16_t function = in.U16();
    if (!in.ok()) break;  // a few stray bytes after the last record
    if (function == kEof) break;
    const std::uint64_t bytes = std::uint64_t{words} * 2;
    // The size test comes first, because bytes - 6 would wrap round for fewer than three words. A
    // size of 5 means 10 bytes, 4 of them parameters.
    if (words < 3 || bytes - 6 > in.remaining()) {
      if (!drew_)
        return Error{words < 3 ? ErrorCode::Malformed : ErrorCode::Truncated,
                     "damaged metafile record"};
      break;
    }
    // Sub has to move the main reader past the parameters, since nothing else in the loop does.
    auto params = in.Sub(static_cast<std::size_t>(bytes - 6));
    // Every record costs at least one unit, so a long file of records that do nothing also comes
    // to an end.
    if (!Spend(1 + bytes / 64)) break;
    ByteReader p = *params;
    (void)start;
    switch (function) {
      case kSaveDc:
        if (saved_.size() < kMaxSavedStates) saved_.push_back(dc_);
        break;
      case kRestoreDc: {
        const std::int16_t which = p.I16();
        std::size_t target = 0;
        // Negative numbers count back from the newest save, positive ones from the oldest,
        // starting at 1. With three saves, -1 restores index 2 and 1 restores index 0.
        if (which < 0) {
          const std::size_t back = static_cast<std::size_t>(-which);
          if (back > saved_.size()) break;
          target = saved_.size() - back;
        } else {
          if (which == 0 || static_cast<std::size_t>(which) > saved_.size()) break;
          target = static_cast<std::size_t>(which) - 1;
        }
        dc_ = saved_[target];
        // The restored state is dropped together with all those saved after it.
        saved_.resize(target);
        // The scale and the canvas's clip are derived from the state, so both have to be brought
        // up to date with the restored one.
        UpdateScale();
        if (canvas_) canvas_->set_clip(dc_.clip);
        break;
      }
      case kSetBkMode:
        dc_.bk_mode = p.U16();
        break;
      case kSetMapMode:
        dc_.map_mode = p.U16();
        UpdateScale();
        break;
      case kSetRop2:
        dc_.rop2 = p.U16();
        break;
      case kSetPolyFillMode:
        dc_.fill_rule = p.U16() == 2 ? FillRule::Winding : FillRule::Alternate;
        break;
      case kSetTextCharExtra:
        dc_.char_extra = p.I16();
        break;
      case kSetTextAlign:
        dc_.text_align = p.U16();
        break;
      case kSetBkColor:
        dc_.bk_colour = PixelOf(p.U32());
        break;
      case kSetTextColor:
        dc_.text_colour = PixelOf(p.U32());
        break;
      case kSetWindowOrg: {
        // Parameters are stored last argument first, so y comes before x here and in most of the
        // records below.
        const double y = p.I16(), x = p.I16();
        if (p.ok()) dc_.window_org = {x, y};
        break;
      }
      case kOffsetWindowOrg: {
        const double y = p.I16(), x = p.I16();
        if (p.ok()) dc_.window_org = {dc_.window_org.x + x, dc_.window_org.y + y};
        break;
      }
      case kSetWindowExt: {
        const double y = p.I16(), x = p.I16();
        if (p.ok() && x != 0 && y != 0) {
          dc_.window_ext = {x, y};
          UpdateScale();
        }
        break;
      }
      case kSetViewportOrg: {
        const double y = p.I16(), x = p.I16();
        if (!p.ok()) break;
        dc_.viewport_org = {x, y};
        UpdateScale();
        break;
      }
      case kOffsetViewportOrg: {
        const double y = p.I16(), x = p.I16();
        if (!p.ok()) break;
        dc_.viewport_org = {dc_.viewport_org.x + x, dc_.viewport_org.y + y};
        UpdateScale();
        break;
      }
      case kSetViewportExt: {
        const double y = p.I16(), x = p.I16();
        if (p.ok() && x != 0 && y != 0) {
          dc_.viewport_ext = {x, y};
          UpdateScale();
        }
        break;
      }
      case kScaleViewportExt: {
        const double y_den = p.I16(), y_num = p.I16(), x_den = p.I16(), x_num = p.I16();
        // Zero denominators cannot be divided by, and zero numerators would leave an extent of
        // zero for the scale to divide by. An extent of 200 scaled by 3 / 2 becomes 300.
        if (p.ok() && x_den != 0 && y_den != 0 && x_num != 0 && y_num != 0) {
          dc_.viewport_ext = {dc_.viewport_ext.x * x_num / x_den,
                              dc_.viewport_ext.y * y_num / y_den};
          UpdateScale();
        }
        break;
      }
      case kScaleWindowExt: {
        const double y_den = p.I16(), y_num = p.I16(), x_den = p.I16(), x_num = p.I16();
        if (p.ok() && x_den != 0 && y_den != 0 && x_num != 0 && y_num != 0) {
          dc_.window_ext = {dc_.window_ext.x * x_num / x_den, dc_.window_ext.y * y_num / y_den};
          UpdateScale();
        }
        break;
      }
      case kMoveTo: {
        const double y = p.I16(), x = p.I16();
        if (p.ok()) dc_.position = {x, y};
        dash_position_ = 0;  // a new figure starts its line style afresh
        break;
      }
      case kLineTo: {
        const double y = p.I16(), x = p.I16();
        if (!p.ok()) break;
        // Both ends use the current mapping, and the position moves only after the stroke has used
        // it as the start.
        const raster::Point line[2] = {Dev(dc_.position.x, dc_.position.y), Dev(x, y)};
        Stroke(line, false, true);
        dc_.position = {x, y};
        break;
      }
      case kExcludeClipRect:
      case kIntersectClipRect:
        ClipRecord(function, p);
        break;
      case kOffsetClipRgn: {
        const double y = p.I16(), x = p.I16();
        if (!p.ok() || !canvas_) break;
        // An offset is a distance, so it is scaled without any origin. The clamp keeps the sums
        // with the rectangles' edges within 32 bits.
        const std::int32_t ox =
            static_cast<std::int32_t>(std::lround(std::clamp(x * scale_.x, -1e7, 1e7)));
        const std::int32_t oy =
            static_cast<std::int32_t>(std::lround(std::clamp(y * scale_.y, -1e7, 1e7)));
        std::vector<raster::Rect> moved;
        for (const raster::Rect& r : dc_.clip.rects())
          moved.push_back({r.left + ox, r.top + oy, r.right + ox, r.bottom + oy});
        dc_.clip = ClipRegion::FromDisjoint(moved, {0, 0, size_.width, size_.height});
        canvas_->set_clip(dc_.clip);
        break;
      }
      case kSelectClipRegion: {
        const std::uint16_t index = p.U16();
        if (!canvas_) break;
        // An index that does not name a region removes the clipping and makes the whole bitmap
        // drawable again.
        if (index < objects_.size() && std::holds_alternative<Region>(objects_[index])) {
          SelectObject(index);
        } else {
          dc_.clip = canvas_->full_region();
        }
        canvas_->set_clip(dc_.clip);
        break;
      }
      case kRectangle:
      case kEllipse:
      case kRoundRect:
      case kArc:
      case kPie:
      case kChord:
        BoxRecord(function, p);
        break;
      case kSetPixel: {
        const std::uint32_t colour = PixelOf(p.U32());
        const double y = p.I16(), x = p.I16();
        if (!p.ok()) break;
        const raster::Point d = Dev(x, y);
        if (!canvas_) {
          Track(d.x, d.y);
          // The far corner is one further on, so a single pixel has an area in the bounds.
          Track(d.x + 1, d.y + 1);
        } else {
          drew_ = true;
          canvas_->Plot(d.x, d.y, Paint{colour, nullptr, kRop2CopyPen});
        }
        break;
      }
      case kPolygon:
        PolyRecord(p, true);
        break;
      case kPolyline:
        PolyRecord(p, false);
        break;
      case kPolyPolygon:
        PolyPolygonRecord(p);
        break;
      case kTextOut: {
        const std::int16_t length = p.I16();
        if (length < 0) break;
        auto bytes = p.Bytes(static_cast<std::size_t>(length));
        if (!bytes) break;
        // Text of odd length is padded to a whole word, and the coordinates follow only after that
        // byte.
        if (length & 1) p.U8();
        const double y = p.I16(), x = p.I16();
        if (p.ok()) TextRecord(x, y, *bytes, {}, 0, std::nullopt);
        break;
      }
      case kExtTextOut: {
        const double y = p.I16(), x = p.I16();
        const std::int16_t length = p.I16();
        const std::uint16_t options = p.U16();
        std::optional<RectL> rect;
        // The rectangle is present only when one of these options is set; reading it regardless
        // would take the text's first bytes for coordinates.
        if (options & (kEtoOpaque | kEtoClipped)) {
          RectL r;
          r.left = p.I16();
          r.top = p.I16();
          r.right = p.I16();
          r.bottom = p.I16();
          rect = r;
        }
        if (!p.ok() || length < 0) break;
        auto bytes = p.Bytes(static_cast<std::size_t>(length));
        if (!bytes) break;
        if (length & 1) p.U8();
        std::vector<std::int16_t> dx;
        // The spacing array is optional and has no flag, so its presence is told by the bytes that
        // remain. Without it the font's own widths apply.
        if (p.remaining() >= static_cast<std::size_t>(length) * 2) {
          dx.resize(static_cast<std::size_t>(length));
          for (auto& d : dx)
            d = p.I16();
        }
        TextRecord(x, y, *bytes, dx, options, rect);
        break;
      }
      case kPatBlt: {
        const std::uint32_t rop = p.U32();
        const double h = p.I16(), w = p.I16(), y = p.I16(), x = p.I16();
        if (!p.ok()) break;
        Blit(Dev(x, y), Dev(x + w, y + h), nullptr, 0, 0, 0, 0, rop);
        break;
      }
      case kDibBitBlt:
      case kDibStretchBlt:
      case kStretchDib:
        // The size is capped, not cut to 16 bits: 65548 words would otherwise turn into 12, which
        // for a 0x0940 record means that there is no bitmap.
        BlitRecord(function, static_cast<std::uint16_t>(std::min<std::uint32_t>(words, 0xFFFF)), p);
        break;
      case kSetDibToDev: {
        const std::uint16_t colour_use = p.U16();
        const std::uint16_t scans = p.U16();
        const std::uint16_t first_scan = p.U16();
        const double y_dib = p.U16(), x_dib = p.U16();
        const double h = p.I16(), w = p.I16(), y = p.I16(), x = p.I16();
        if (!p.ok()) break;
        if (!canvas_) {
          // The operation's third byte, 0xCC, is a table that gives 1 exactly where the source bit
          // is 1, so it copies the source. When measuring, no image is needed, as only the corners
          // are tracked.
          Blit(Dev(x, y), Dev(x + w, y + h), nullptr, 0, 0, 0, 0, 0x00CC0020);
          break;
        }
        if (!Spend(DibPixelCount(p.Rest()))) break;
        auto dib = ReadDib(p.Rest(), static_cast<ColourUse>(colour_use & 1));
        if (!dib) break;
        (void)scans;
        (void)first_scan;
        // The rectangle is in device pixels of the writer, counted from the bitmap's bottom.
        const double top = dib->bottom_up ? dib->height - y_dib - h : y_dib;
        Blit(Dev(x, y), Dev(x + w, y + h), &*dib, x_dib, top, w, h, 0x00CC0020);
        break;
      }
      case kCreatePenIndirect: {
        Pen pen;
        pen.style = p.U16();
        pen.width = p.I16();
        // The width is stored as a point, and only its x part is used.
        p.I16();
        pen.colour = PixelOf(p.U32());
        pen.width = std::fabs(pen.width);
        // A pen record that is cut short still takes a slot, so that later objects keep their
        // numbers.
        AddObject(p.ok() ? Object{pen} : Object{Palette{}});
        break;
      }
      case kCreateBrushIndirect: {
        Brush brush;
        brush.style = p.U16();
        brush.colour = PixelOf(p.U32());
        brush.hatch = p.U16();
        AddObject(brush);
        break;
      }
      case kCreateFontIndirect: {
        LogFont f;
        f.height = p.I16();
        f.width = p.I16();
        f.escapement = p.I16();
        p.I16();  // orientation
        f.weight = p.I16();
        f.italic = p.U8() != 0;
        f.underline = p.U8() != 0;
        f.strike_out = p.U8() != 0;
        f.charset = p.U8();
        p.U8();  // output precision
        p.U8();  // clip precision
        p.U8();  // quality
        f.pitch_and_family = p.U8();
        std::vector<std::uint8_t> name;
        // The name ends at a zero byte, after 32 bytes or with the record, whichever comes first.
        while (p.remaining() > 0 && name.size() < 32) {
          const std::uint8_t c = p.U8();
          if (c == 0) break;
          name.push_back(c);
        }
        // Face names are stored in the font's own character set (Japanese names in Shift-JIS).
        const std::uint8_t name_set =
            f.charset == static_cast<std::uint8_t>(text::Charset::Symbol) ? 0 : f.charset;
        // For a symbol font the name is converted with set 0, because it is ordinary text although
        // the font's characters are not.
        f.face = text::ToUtf8(name, name_set);
        AddObject(f);
        break;
      }
      case kDibCreatePatternBrush: {
        const std::uint16_t style = p.U16();
        const std::uint16_t use = p.U16();
        (void)style;
        AddObject(BrushFromDib(p.Rest(), static_cast<ColourUse>(use & 1)));
        break;
      }
      case kCreatePatternBrush: {
        // An old device-dependent bitmap: i16 type, width, height, bytes per row, u8 planes,
        // u8 bits per pixel, a 4-byte pointer and 18 reserved bytes, then the rows top-down.
        Brush brush;
        p.I16();
        const std::int16_t w = p.I16(), h = p.I16(), row_bytes = p.I16();
        const std::uint8_t planes = p.U8(), bits = p.U8();
        p.Skip(4 + 18);
        // Only one-bit bitmaps up to 256 × 256 are accepted, so the pixels fit a single pattern.
        // The check that all rows are present is what lets the loop use each row without testing
        // it.
        if (p.ok() && planes == 1 && bits == 1 && w > 0 && h > 0 && w <= 256 && h <= 256 &&
            row_bytes >= (w + 7) / 8 && p.remaining() >= static_cast<std::size_t>(row_bytes) * h) {
          DibImage image;
          image.width = w;
          image.height = h;
          image.pixels.resize(static_cast<std::size_t>(w) * h);
          for (int y = 0; y < h; ++y) {
            auto row = p.Bytes(static_cast<std::size_t>(row_bytes));
            // The two colours are fixed when the brush is created: set bits take the background
            // colour and clear bits the text colour of that moment.
            for (int x = 0; x < w; ++x)
              image.pixels[static_cast<std::size_t>(y) * w + x] =
                  ((*row)[x >> 3] & (0x80 >> (x & 7))) ? dc_.bk_colour : dc_.text_colour;
          }
          brush.style = kBrushPattern;
          brush.pattern = MakePattern(image);
        }
        // A pattern that cannot be used becomes a null brush, which paints nothing but still
        // occupies its slot.
        if (!brush.pattern) brush.style = kBrushNull;
        AddObject(brush);
        break;
      }
      case kCreateRegion:
        AddObject(ReadRegion(p));
        break;
      case kCreatePalette:
        AddObject(Palette{});
        break;
      case kSelectObject:
        SelectObject(p.U16());
        break;
      case kDeleteObject:
        DeleteObject(p.U16());
        break;
      case kFillRegion:
      case kPaintRegion:
      case kInvertRegion:
      case kFrameRegion:
        RegionRecord(function, p);
        break;
      default:
        // Everything else (palettes, escapes, viewport records, mapper flags, flood fills) does
        // not change what this player draws.
        break;
    }
    // Running out of budget is not an error: what has been drawn so far is kept as the result.
    if (Exhausted()) break;
  }
  return {};
}

// A plain metafile's frame: its window, or when it sets none, what it draws.
Result<Frame> PlainFrame(std::span<const std::uint8_t> records) {
  // Looks ahead for the first window extent and takes the last origin set before it; later windows
  // belong to the drawing and do not change the frame. Damaged sizes merely end this search, since
  // Play judges them itself.
  ByteReader in(records);
  std::optional<Vec> extent;
  Vec origin;
  while (in.remaining() >= 6) {
    const std::uint32_t words = in.U32();
    const std::uint16_t function = in.U16();
    if (words < 3 || function == kEof) break;
    const std::uint64_t params = (std::uint64_t{words} - 3) * 2;
    if (params > in.remaining()) break;
    ByteReader p(in.Rest().subspan(0, static_cast<std::size_t>(params)));
    if (function == kSetWindowExt || function == kSetWindowOrg) {
      const double y = p.I16(), x = p.I16();
      if (p.ok() && function == kSetWindowOrg && !extent) origin = {x, y};
      if (p.ok() && function == kSetWindowExt && x != 0 && y != 0 && !extent) extent = Vec{x, y};
    }
    in.Skip(static_cast<std::size_t>(params));
  }
  Frame frame;
  // One logical unit then stands for one pixel at the natural size.
  frame.units_per_inch = 96;
  if (extent) {
    frame.origin = origin;
    frame.extent = *extent;
    return frame;
  }
  // No window was found, so a player without a canvas, working at a scale of 1, gathers what would
  // be drawn. The size of 1 × 1 has no effect on an identity mapping.
  Player measure(records, frame, {1, 1}, nullptr, true);
  auto status = measure.Play();
  if (!status) return status.error();
  if (!measure.has_bounds()) return Error{ErrorCode::Malformed, "metafile draws nothing"};
  // Rounded outwards, so that no part is cut off. Bounds from 0 to 99 give an origin of 0 and an
  // extent of 99 + 1 - 0 = 100.
  frame.origin = {std::floor(measure.bounds_min().x), std::floor(measure.bounds_min().y)};
  // A point drawn at the far edge covers the pixel after it.
  frame.extent = {std::ceil(measure.bounds_max().x) + 1 - frame.origin.x,
                  std::ceil(measure.bounds_max().y) + 1 - frame.origin.y};
  if (frame.extent.x < 1 || frame.extent.y < 1)
    return Error{ErrorCode::Malformed, "metafile draws nothing"};
  return frame;
}

// A placeable box may run backwards and gives a negative extent, which mirrors the picture; only
// an extent of zero is refused. Units per inch of 0 are read as 1440, which keeps later divisions
// valid.
Result<Frame> FrameOf(const Header& header, std::span<const std::uint8_t> bytes) {
  if (header.placeable) {
    const PlaceableHeader& p = *header.placeable;
    Frame frame;
    frame.origin = {double(p.left), double(p.top)};
    frame.extent = {double(p.right) - p.left, double(p.bottom) - p.top};
    frame.units_per_inch = p.units_per_inch ? p.units_per_inch : 1440;
    if (frame.extent.x == 0 || frame.extent.y == 0)
      return Error{ErrorCode::Malformed, "empty metafile box"};
    return frame;
  }
  return PlainFrame(bytes.subspan(header.records_offset));
}

}  // namespace

Result<PictureSize> MeasureWmf(std::span<const std::uint8_t> bytes, double dpi) {
  auto header = ReadHeader(bytes);
  if (!header) return header.error();
  auto frame = FrameOf(header.value(), bytes);
  if (!frame) return frame.error();
  // A placeable box 2880 units wide at 1440 per inch and 96 dpi is 2880 × 96 / 1440 = 192 pixels
  // wide. For a plain metafile units are pixels at 96 dpi, so 200 units at 192 dpi give 400.
  const double scale = header->placeable ? dpi / frame->units_per_inch : dpi / 96;
  const double w = std::round(std::fabs(frame->extent.x) * scale);
  const double h = std::round(std::fabs(frame->extent.y) * scale);
  if (w < 1 || h < 1) return Error{ErrorCode::Malformed, "empty metafile box"};
  // Tested while still in floating point, so an oversized picture is refused before the conversion
  // to 32 bits.
  if (w * h > double(kMaxPicturePixels) || w > raster::kMaxBitmapSide || h > raster::kMaxBitmapSide)
    return Error{ErrorCode::TooLarge, "metafile too large"};
  return PictureSize{static_cast<std::int32_t>(w), static_cast<std::int32_t>(h)};
}

// Draws the picture into a new bitmap of the given size, with a mask of the pixels that were never
// painted. All limits on the size are checked before the bitmaps are created, and errors from the
// headers, the frame or playing are passed on to the caller.
Result<DecodedImage> RenderWmf(std::span<const std::uint8_t> bytes, PictureSize size,
                               Framing framing) {
  auto header = ReadHeader(bytes);
  if (!header) return header.error();
  auto frame = FrameOf(header.value(), bytes);
  if (!frame) return frame.error();
  if (size.width < 1 || size.height < 1) return Error{ErrorCode::InvalidArgument, "empty size"};
  auto pixels = CheckedSize(size.width, size.height);
  if (!pixels || *pixels > kMaxPicturePixels)
    return Error{ErrorCode::TooLarge, "metafile too large"};
  auto colour = raster::Bitmap::Create(raster::PixelFormat::Display32, size.width, size.height);
  if (!colour) return colour.error();
  auto mask = raster::Bitmap::Create(raster::PixelFormat::Dib1, size.width, size.height);
  if (!mask) return mask.error();
  // Unpainted pixels are white (what raster operations that read the destination find there)
  // and marked transparent.
  std::fill_n(colour->pixels(), colour->size_bytes(), std::uint8_t{0xFF});
  std::fill_n(mask->pixels(), mask->size_bytes(), std::uint8_t{0xFF});
  // Enough for every real picture to paint its area many times over, little enough that a
  // hostile file ends within a second or so.
  const std::uint64_t budget = std::min<std::uint64_t>(
      kWorkBudget, (std::uint64_t{1} << 24) + 4 * static_cast<std::uint64_t>(*pixels));
  // The canvas refers to both bitmaps without owning them, so they stay in place until playing is
  // over and are moved out only in the return statements.
  Canvas canvas(colour.value(), &mask.value(), budget);
  const auto records = bytes.subspan(header->records_offset);
  Player player(records, frame.value(), size, &canvas);
  if (framing == Framing::DrawnBounds) {
    // The measuring player has the same frame and size but no post transform, so its bounds are in
    // the device pixels that the transform starts from.
    Player measure(records, frame.value(), size, nullptr);
    // If measuring fails or finds less than a pixel in either direction, the picture is drawn in
    // its frame without fitting.
    if (measure.Play() && measure.has_bounds()) {
      const Vec lo = measure.bounds_min(), hi = measure.bounds_max();
      if (hi.x - lo.x >= 1 && hi.y - lo.y >= 1) {
        // A drawing from 50 to 150 in a bitmap 200 wide gets scale 2 and offset -100, which puts
        // 50 at 0 and 150 at 200.
        const Vec scale{size.width / (hi.x - lo.x), size.height / (hi.y - lo.y)};
        player.set_post_transform(scale, {-lo.x * scale.x, -lo.y * scale.y});
      }
    }
  }
  auto status = player.Play();
  if (!status) return status.error();
  // A picture painted everywhere needs no mask.
  bool any_clear = false;
  const std::int32_t full_bytes = size.width / 8, rest = size.width % 8;
  for (std::int32_t y = 0; y < size.height && !any_clear; ++y) {
    const std::uint8_t* row = mask->Row(y);
    for (std::int32_t i = 0; i < full_bytes && !any_clear; ++i)
      any_clear = row[i] != 0;
    // The last byte of a row also holds padding, which was set to ones with the rest and would
    // look unpainted. With a width of 10, rest is 2 and 0xFF00 >> 2 keeps only the top two bits,
    // 0xC0.
    if (rest && (row[full_bytes] & static_cast<std::uint8_t>(0xFF00 >> rest))) any_clear = true;
  }
  if (!any_clear) return DecodedImage{std::move(colour.value()), raster::Bitmap()};
  return DecodedImage{std::move(colour.value()), std::move(mask.value())};
}

}  // namespace nubika::picture::wmf
