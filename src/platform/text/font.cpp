/*
 * Finds an installed outline face for a font request, sizes it, and measures or renders UTF-8 text
 * with it. A process-wide library object owns the open faces and the lookup answers; a font
 * borrows faces from it and owns only its sizes of them. Drawing picks a glyph for each character,
 * lets another face step in where the chosen one lacks it, and hands coverage to a sink pixel by
 * pixel. Opening, measuring and rendering hold the library's mutex throughout, because a shared
 * face has just one active size and one loaded glyph at a time.
 */
#include "platform/text/font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SIZES_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <optional>
#include <tuple>
#include <vector>

#include "platform/text/charset.h"

namespace nubika::text {

namespace {

// Face names that forms and metafiles commonly ask for, with the installed face that keeps their
// metrics (or, where none does, the closest in look) and their generic family.
struct Substitute {
  std::initializer_list<const char*> names;
  const char* family;
  GenericFamily generic;
};

const Substitute kSubstitutes[] = {
    {{"ＭＳ Ｐゴシック", "MS PGothic", "MS UI Gothic", "メイリオ", "Meiryo", "Meiryo UI",
      "Yu Gothic", "游ゴシック", "Osaka"},
     "IPAPGothic",
     GenericFamily::Sans},
    {{"ＭＳ ゴシック", "MS Gothic", "Osaka－等幅", "Osaka-Mono"},
     "IPAGothic",
     GenericFamily::Monospace},
    {{"ＭＳ Ｐ明朝", "MS PMincho", "Yu Mincho", "游明朝"}, "IPAPMincho", GenericFamily::Serif},
    {{"ＭＳ 明朝", "MS Mincho"}, "IPAMincho", GenericFamily::Serif},
    {{"Arial", "Helvetica", "Swiss", "Helv", "MS Sans Serif", "Microsoft Sans Serif", "Arial MT"},
     "Liberation Sans",
     GenericFamily::Sans},
    {{"Arial Narrow", "Helvetica Narrow"}, "Liberation Sans Narrow", GenericFamily::Sans},
    {{"Times New Roman", "Times", "Tms Rmn", "Roman", "MS Serif", "Times New Roman PS"},
     "Liberation Serif",
     GenericFamily::Serif},
    {{"Courier New", "Courier", "Modern", "Fixedsys", "System", "Terminal"},
     "Liberation Mono",
     GenericFamily::Monospace},
    {{"Tahoma", "Verdana", "Segoe UI", "Trebuchet MS", "Lucida Sans Unicode", "Calibri"},
     "DejaVu Sans",
     GenericFamily::Sans},
    {{"Georgia", "Cambria", "Book Antiqua", "Palatino", "Garamond"},
     "DejaVu Serif",
     GenericFamily::Serif},
    {{"Lucida Console", "Consolas"}, "DejaVu Sans Mono", GenericFamily::Monospace},
    // Symbol text is converted to Unicode (charset.h), so any face with Greek and the
    // mathematical signs shows it.
    {{"Symbol", "Wingdings", "Webdings", "MT Extra"}, "DejaVu Sans", GenericFamily::Sans},
};

// Folds only ASCII letters; other bytes, such as those of the Japanese names in UTF-8, must match
// exactly.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The first entry that lists the name wins, so a name belongs in one entry only. Null means that
// the table has no advice.
const Substitute* FindSubstitute(std::string_view family) {
  for (const Substitute& s : kSubstitutes)
    for (const char* name : s.names)
      if (SameName(family, name)) return &s;
  return nullptr;
}

// One language stands for the whole character set, for example Polish for the East European one.
// Null makes the lookup skip its language step.
const char* LanguageOf(std::uint8_t charset) {
  switch (static_cast<Charset>(charset)) {
    case Charset::ShiftJis:
      return "ja";
    case Charset::Hangul:
    case Charset::Johab:
      return "ko";
    case Charset::Gb2312:
      return "zh-cn";
    case Charset::ChineseBig5:
      return "zh-tw";
    case Charset::Greek:
      return "el";
    case Charset::Turkish:
      return "tr";
    case Charset::Vietnamese:
      return "vi";
    case Charset::Hebrew:
      return "he";
    case Charset::Arabic:
      return "ar";
    case Charset::Baltic:
      return "lt";
    case Charset::Russian:
      return "ru";
    case Charset::Thai:
      return "th";
    case Charset::EastEurope:
      return "pl";
    default:
      return nullptr;
  }
}

const char* GenericName(GenericFamily g) {
  switch (g) {
    case GenericFamily::Serif:
      return "serif";
    case GenericFamily::Monospace:
      return "monospace";
    case GenericFamily::Sans:
    case GenericFamily::Any:
      break;
  }
  return "sans-serif";
}

// Identity is the file and the index within it, as the ordering shows. The name and the style
// flags are details of that face and take no part in comparisons.
struct FaceId {
  std::string path;
  int index = 0;
  std::string family;
  bool bold = false;    // the face itself is bold
  bool italic = false;  // the face itself is slanted
  friend bool operator<(const FaceId& a, const FaceId& b) {
    return std::tie(a.path, a.index) < std::tie(b.path, b.index);
  }
};

struct FcPatternDeleter {
  void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
using PatternPtr = std::unique_ptr<FcPattern, FcPatternDeleter>;

// The process-wide font state: fontconfig, FreeType, open faces and lookup answers.
class Library {
 public:
  static Library& Get() {
    static Library library;
    return library;
  }

  // The methods below do not lock. Callers take this mutex first and hold it for as long as they
  // use a face, its active size or its glyph slot.
  std::mutex mutex;

  FT_Library ft() const { return ft_; }

  // Tries the requested name, its substitute, the language of the character set, the generic
  // family and last sans-serif, and stops at the first that matches. On a system without Arial, a
  // request for it at weight 700 finds the bold Liberation Sans if that is installed.
  std::optional<FaceId> Resolve(const FontRequest& r) {
    const bool bold = r.weight >= 600;
    // Holds just what influences the choice of a face. Requests that differ in height, or in
    // weight on the same side of 600, share an answer.
    const auto key = std::make_tuple(r.family, bold, r.italic, r.charset, r.generic);
    if (auto it = resolved_.find(key); it != resolved_.end()) return it->second;
    std::optional<FaceId> id;
    if (!r.family.empty()) id = MatchFamily(r.family, bold, r.italic);
    const Substitute* sub = FindSubstitute(r.family);
    if (!id && sub) id = MatchFamily(sub->family, bold, r.italic);
    // A generic family named in the request outranks the one that the substitute table suggests.
    GenericFamily generic = r.generic != GenericFamily::Any ? r.generic
                            : sub                           ? sub->generic
                                                            : GenericFamily::Any;
    if (!id) {
      if (const char* lang = LanguageOf(r.charset))
        id = MatchLanguage(lang, generic, bold, r.italic);
    }
    if (!id) id = MatchGeneric(GenericName(generic), bold, r.italic);
    if (!id) id = MatchGeneric("sans-serif", bold, r.italic);
    // Names come from files; keep the answers for the few a session really uses.
    if (resolved_.size() >= 1024) resolved_.clear();
    // A failed lookup is stored too, so that it is not repeated.
    resolved_[key] = id;
    return id;
  }

  // A face that has the character, for characters the chosen face lacks.
  std::optional<FaceId> ResolveCharacter(char32_t c) {
    const char32_t block = c >> 7;  // one answer per block of 128 characters keeps this small
    // The first character asked for decides for its block: U+3042 settles U+3000 to U+307F. The
    // face may lack others of the block, so the caller must look up the glyph index itself.
    if (auto it = by_block_.find(block); it != by_block_.end()) return it->second;
    std::optional<FaceId> id;
    if (FcCharSet* set = FcCharSetCreate()) {
      FcCharSetAddChar(set, static_cast<FcChar32>(c));
      PatternPtr pattern(FcPatternCreate());
      FcPatternAddCharSet(pattern.get(), FC_CHARSET, set);
      FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
      // The pattern holds its own reference to the set, so this one can be released before the
      // match.
      FcCharSetDestroy(set);
      id = Match(pattern.get(), nullptr, c);
    }
    by_block_[block] = id;
    return id;
  }

  // Opens each face once and keeps ownership until the library object goes; callers must not close
  // it. Null is remembered as well, so a file that failed is not opened again.
  FT_Face OpenFace(const FaceId& id) {
    if (auto it = faces_.find(id); it != faces_.end()) return it->second;
    FT_Face face = nullptr;
    if (FT_New_Face(ft_, id.path.c_str(), id.index, &face) != 0) face = nullptr;
    // Bitmap-only faces are refused, since sizing, slanting, emboldening and rotating all work on
    // outlines.
    if (face && !(face->face_flags & FT_FACE_FLAG_SCALABLE)) {
      FT_Done_Face(face);
      face = nullptr;
    }
    faces_[id] = face;
    return face;
  }

 private:
  Library() {
    FcInit();
    // A null handle records the failure, which opening a font then reports as an error.
    if (FT_Init_FreeType(&ft_) != 0) ft_ = nullptr;
  }
  ~Library() {
    // The faces go first: closing the FreeType library destroys the faces still open in it, and
    // closing them afterwards would touch freed memory.
    for (auto& [id, face] : faces_)
      if (face) FT_Done_Face(face);
    if (ft_) FT_Done_FreeType(ft_);
    // Releases fontconfig's configuration and caches, which would otherwise count as leaked.
    FcFini();
  }

  // These are only wishes to fontconfig. What the face found really offers is read from the face
  // itself after the match.
  static void AddStyle(FcPattern* p, bool bold, bool italic) {
    FcPatternAddInteger(p, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(p, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  }

  // Matches the pattern; with want_family, accepts only a face that carries that name; with a
  // character, only a face that has it.
  std::optional<FaceId> Match(FcPattern* pattern, const char* want_family, char32_t character = 0) {
    // Both substitutions must come before the match: the first applies the configuration's rules,
    // the second fills in the properties still missing.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    PatternPtr match(FcFontMatch(nullptr, pattern, &result));
    if (!match) return std::nullopt;
    FcChar8* file = nullptr;
    if (FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch) return std::nullopt;
    FaceId id;
    // The string belongs to the match pattern, which is freed on return, hence the copy.
    id.path = reinterpret_cast<const char*>(file);
    int index = 0;
    if (FcPatternGetInteger(match.get(), FC_INDEX, 0, &index) == FcResultMatch) id.index = index;
    FcChar8* family = nullptr;
    bool named = !want_family;
    // A face can carry several names, for instance in different languages. Any of them may satisfy
    // want_family, while the first becomes the reported name.
    for (int i = 0; FcPatternGetString(match.get(), FC_FAMILY, i, &family) == FcResultMatch; ++i) {
      if (i == 0) id.family = reinterpret_cast<const char*>(family);
      if (want_family && SameName(reinterpret_cast<const char*>(family), want_family)) named = true;
    }
    if (!named) return std::nullopt;
    if (character) {
      FcCharSet* set = nullptr;
      if (FcPatternGetCharSet(match.get(), FC_CHARSET, 0, &set) != FcResultMatch ||
          !FcCharSetHasChar(set, static_cast<FcChar32>(character)))
        return std::nullopt;
    }
    // The style comes from the face itself: fontconfig reports the weight and slant it was asked
    // for when it intends the renderer to make them up.
    FT_Face face = OpenFace(id);
    if (!face) return std::nullopt;
    id.bold = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
    id.italic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
    return id;
  }

  // Passing the name on as the wanted one makes a missing family fail. Without it fontconfig would
  // offer its nearest face, and the substitutes would never get their turn.
  std::optional<FaceId> MatchFamily(const std::string& family, bool bold, bool italic) {
    PatternPtr p(FcPatternCreate());
    FcPatternAddString(p.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    AddStyle(p.get(), bold, italic);
    return Match(p.get(), family.c_str());
  }

  std::optional<FaceId> MatchLanguage(const char* lang, GenericFamily generic, bool bold,
                                      bool italic) {
    PatternPtr p(FcPatternCreate());
    FcLangSet* langs = FcLangSetCreate();
    FcLangSetAdd(langs, reinterpret_cast<const FcChar8*>(lang));
    FcPatternAddLangSet(p.get(), FC_LANG, langs);
    FcLangSetDestroy(langs);
    FcPatternAddString(p.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(GenericName(generic)));
    AddStyle(p.get(), bold, italic);
    auto id = Match(p.get(), nullptr);
    if (!id) return id;
    // fontconfig answers every query; keep the answer only if it really covers the language.
    PatternPtr check(FcPatternCreate());
    // Lists the languages of the fonts in the matched file. The query goes by path alone, so in a
    // collection file one covering font is enough.
    FcPatternAddString(check.get(), FC_FILE, reinterpret_cast<const FcChar8*>(id->path.c_str()));
    FcObjectSet* os = FcObjectSetBuild(FC_LANG, nullptr);
    FcFontSet* set = FcFontList(nullptr, check.get(), os);
    FcObjectSetDestroy(os);
    bool covers = false;
    if (set) {
      for (int i = 0; i < set->nfont && !covers; ++i) {
        FcLangSet* have = nullptr;
        // Only an outright different language counts as not covered; the same language with
        // another territory is accepted.
        if (FcPatternGetLangSet(set->fonts[i], FC_LANG, 0, &have) == FcResultMatch &&
            FcLangSetHasLang(have, reinterpret_cast<const FcChar8*>(lang)) != FcLangDifferentLang)
          covers = true;
      }
      FcFontSetDestroy(set);
    }
    if (!covers) return std::nullopt;
    return id;
  }

  // No name is checked here, so whatever usable face fontconfig thinks nearest is accepted. That
  // makes it the last resort of the lookup.
  std::optional<FaceId> MatchGeneric(const char* generic, bool bold, bool italic) {
    PatternPtr p(FcPatternCreate());
    FcPatternAddString(p.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(generic));
    AddStyle(p.get(), bold, italic);
    return Match(p.get(), nullptr);
  }

  FT_Library ft_ = nullptr;
  std::map<std::tuple<std::string, bool, bool, std::uint8_t, GenericFamily>, std::optional<FaceId>>
      resolved_;
  std::map<char32_t, std::optional<FaceId>> by_block_;
  std::map<FaceId, FT_Face> faces_;
};

constexpr double kMaxEmPixels = 1000;  // bounds the glyph bitmaps a hostile size could ask for

// A shared face together with the size object one font made for it. The size must be activated
// before loading a glyph, as another font may have used the face at its own size since. A null
// size marks a face that could not be sized.
struct SizedFace {
  FT_Face face = nullptr;
  FT_Size size = nullptr;
  bool synthetic_bold = false;
  bool synthetic_italic = false;
};

}  // namespace

struct Font::State {
  FontRequest request;
  FaceId id;
  SizedFace primary;
  double em = 13;
  FontMetrics metrics;
  double underline_position = 0;  // pixels below the baseline
  double underline_thickness = 1;
  double strike_position = 0;  // pixels above the baseline
  double strike_thickness = 1;
  // Filled on first need by const methods, which is why it is mutable; the library's mutex guards
  // it. The faces are borrowed and only the sizes are freed by the destructor.
  mutable std::map<FT_Face, SizedFace> fallbacks;

  ~State() {
    for (auto& [face, sized] : fallbacks)
      if (sized.size) FT_Done_Size(sized.size);
    if (primary.size) FT_Done_Size(primary.size);
  }

  // On failure s.size may already be set, and it stays with the caller: Glyph releases it at once,
  // and for the primary face the destructor does.
  bool SizeFace(SizedFace& s, FT_Face face, const FaceId& id) const {
    s.face = face;
    if (FT_New_Size(face, &s.size) != 0) return false;
    // The next call changes whichever size is active, so without this step it would resize another
    // font's text.
    FT_Activate_Size(s.size);
    // FreeType takes 1/64 points, and at 72 dots per inch a point is a pixel: an em of 13 is
    // passed as 832.
    if (FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(em * 64)), 72, 72) != 0)
      return false;
    // A style is made up only when it was requested and the face lacks it, so a real bold face is
    // not thickened twice.
    s.synthetic_bold = request.weight >= 600 && !id.bold;
    s.synthetic_italic = request.italic && !id.italic;
    return true;
  }

  // The face (primary or fallback) and glyph index for a character, with its size active.
  std::pair<const SizedFace*, FT_UInt> Glyph(char32_t c) const {
    FT_UInt index = FT_Get_Char_Index(primary.face, c);
    // Index 0 is the face's missing-glyph sign. Control characters are left at that and never
    // start a search for another face.
    if (index != 0 || c < 0x20) {
      FT_Activate_Size(primary.size);
      return {&primary, index};
    }
    Library& lib = Library::Get();
    if (auto other = lib.ResolveCharacter(c)) {
      FT_Face face = lib.OpenFace(*other);
      if (face && face != primary.face) {
        auto it = fallbacks.find(face);
        if (it == fallbacks.end()) {
          SizedFace s;
          // A face that cannot be sized is stored with a null size, so later characters skip it
          // without trying again.
          if (!SizeFace(s, face, *other)) {
            if (s.size) FT_Done_Size(s.size);
            s = SizedFace{};
          }
          it = fallbacks.emplace(face, s).first;
        }
        if (it->second.size) {
          const FT_UInt other_index = FT_Get_Char_Index(face, c);
          if (other_index) {
            FT_Activate_Size(it->second.size);
            return {&it->second, other_index};
          }
        }
      }
    }
    // No face has the character, so the primary's missing-glyph sign is shown, with its size made
    // active as on the other paths.
    FT_Activate_Size(primary.size);
    return {&primary, 0};
  }

  FT_Int32 LoadFlags() const {
    // Embedded bitmaps are refused because the made-up styles and rotation need outlines. The
    // hinting target must agree with the render mode chosen in Render.
    return FT_LOAD_NO_BITMAP | (request.antialias ? FT_LOAD_TARGET_NORMAL : FT_LOAD_TARGET_MONO);
  }

  // Loads a glyph and applies the synthetic styles; the advance in pixels comes back.
  std::optional<double> Load(const SizedFace& s, FT_UInt index) const {
    // The glyph lands in the slot of the shared face and stays there only until the next load, so
    // it must be used before another character is looked up.
    if (FT_Load_Glyph(s.face, index, LoadFlags()) != 0) return std::nullopt;
    FT_GlyphSlot slot = s.face->glyph;
    double advance = slot->advance.x / 64.0;
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
      if (s.synthetic_bold) {
        // Thickens by 1/24 em horizontally and leaves the height alone. At an em of 24 the
        // strength is 64 units, or one pixel, and the advance grows by one pixel too.
        const FT_Pos strength = static_cast<FT_Pos>(std::lround(em * 64 / 24));
        FT_Outline_EmboldenXY(&slot->outline, strength, 0);
        advance += std::round(strength / 64.0);
      }
      if (s.synthetic_italic) {
        // Shifts each point right by 0x366A/0x10000, about 0.213, of its height, a slant of 12
        // degrees. A point 10 pixels up moves about 2.1 pixels; the advance stays the same.
        FT_Matrix shear{0x10000, 0x0366A, 0, 0x10000};
        FT_Outline_Transform(&slot->outline, &shear);
      }
    }
    return advance;
  }

  double AdvanceOf(char32_t c) const {
    auto [s, index] = Glyph(c);
    auto advance = Load(*s, index);
    return advance ? *advance : 0;
  }
};

// These are defined here because State is a complete type only in this file.
Font::Font() = default;
Font::~Font() = default;
Font::Font(Font&&) noexcept = default;
Font& Font::operator=(Font&&) noexcept = default;

Result<Font> Font::Open(const FontRequest& request) {
  Library& lib = Library::Get();
  std::lock_guard lock(lib.mutex);
  if (!lib.ft()) return Error{ErrorCode::NotFound, "no font engine"};
  auto id = lib.Resolve(request);
  if (!id) return Error{ErrorCode::NotFound, "no font installed"};
  FT_Face face = lib.OpenFace(*id);
  if (!face) return Error{ErrorCode::NotFound, "font cannot be opened"};

  auto state = std::make_unique<State>();
  state->request = request;
  // A weight that is not given counts as regular. This leaves the lookup above unaffected, as
  // either value is below 600.
  if (state->request.weight <= 0) state->request.weight = 400;
  state->id = *id;

  // The table may be absent, and version 0xFFFF marks one without usable content, so both are
  // tested wherever it is read.
  const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  const double units = face->units_per_EM ? face->units_per_EM : 1000;
  double cell_units = face->ascender - face->descender;
  if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0)
    cell_units = os2->usWinAscent + os2->usWinDescent;
  if (cell_units <= 0) cell_units = units;
  double em = 13;
  // A negative height is the em itself; a positive one is the whole cell, ascent plus descent, and
  // is scaled down to the em. With 2048 units per em and a cell of 1854 + 434 = 2288 units, height
  // 16 gives an em of 14.32. Zero keeps the default of 13.
  if (request.height < 0) em = -request.height;
  if (request.height > 0) em = request.height * units / cell_units;
  if (!std::isfinite(em)) em = 13;
  state->em = std::clamp(em, 1.0, kMaxEmPixels);
  if (!state->SizeFace(state->primary, face, *id)) return Error{ErrorCode::NotFound, "font size"};

  // Pixels per font unit. In the example above it is about 0.00699, so the ascent rounds to 13 and
  // the descent to 3, which add up to the requested 16.
  const double scale = state->em / units;
  FontMetrics& m = state->metrics;
  if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
    m.ascent = static_cast<int>(std::lround(os2->usWinAscent * scale));
    m.descent = static_cast<int>(std::lround(os2->usWinDescent * scale));
  } else {
    m.ascent = static_cast<int>(std::lround(face->ascender * scale));
    m.descent = static_cast<int>(std::lround(-face->descender * scale));
  }
  // The part of the cell beyond the em: 16 - 14 = 2 in the same example, and never negative.
  m.internal_leading = std::max(0, m.ascent + m.descent - static_cast<int>(std::lround(state->em)));
  m.line_height = m.ascent + m.descent;
  // FreeType gives positions below the baseline as negative numbers; the sign is turned because
  // this field counts downwards. Thicknesses are at least one pixel, or thin lines would vanish at
  // small sizes.
  state->underline_position = -face->underline_position * scale;
  state->underline_thickness = std::max(1.0, std::round(face->underline_thickness * scale));
  if (os2 && os2->version != 0xFFFF && os2->yStrikeoutSize > 0) {
    state->strike_position = os2->yStrikeoutPosition * scale;
    state->strike_thickness = std::max(1.0, std::round(os2->yStrikeoutSize * scale));
  } else {
    // Without strike-out data the line sits at a third of the ascent and is as thick as the
    // underline.
    state->strike_position = m.ascent / 3.0;
    state->strike_thickness = state->underline_thickness;
  }
  // The average is taken over 'a' to 'z' at the final size, so the primary face must be sized by
  // now. If no letter has a width, half the em stands in.
  double letters = 0;
  for (char32_t c = 'a'; c <= 'z'; ++c)
    letters += state->AdvanceOf(c);
  m.average_width = static_cast<int>(std::lround(letters > 0 ? letters / 26 : state->em / 2));

  Font font;
  font.state_ = std::move(state);
  return font;
}

// This is the request as given, except that a weight of zero or less reads as 400.
const FontRequest& Font::request() const {
  return state_->request;
}
// The name of the installed face, which differs from the requested one after a substitution.
const std::string& Font::face_family() const {
  return state_->id.family;
}
const std::string& Font::face_path() const {
  return state_->id.path;
}
const FontMetrics& Font::metrics() const {
  return state_->metrics;
}

int Font::Advance(char32_t c) const {
  std::lock_guard lock(Library::Get().mutex);
  return static_cast<int>(std::lround(state_->AdvanceOf(c)));
}

TextExtent Font::Measure(std::string_view utf8) const {
  std::lock_guard lock(Library::Get().mutex);
  // Widths are added unrounded and rounded once at the end, so the result can differ from the sum
  // of single rounded advances. The height does not depend on the text.
  double width = 0;
  for (std::size_t pos = 0; pos < utf8.size();)
    width += state_->AdvanceOf(NextCodePoint(utf8, pos));
  return {static_cast<int>(std::lround(width)), state_->metrics.ascent + state_->metrics.descent};
}

void Font::Render(std::string_view utf8, double x, double y, const LayoutOptions& layout,
                  const CoverageSink& sink) const {
  // Held while the sink runs. The mutex is not recursive, so a sink must not measure or render
  // text itself.
  std::lock_guard lock(Library::Get().mutex);
  const State& s = *state_;
  const double radians = layout.angle_degrees * 3.14159265358979323846 / 180.0;
  const double cs = std::cos(radians), sn = std::sin(radians);
  const bool rotated = std::fabs(layout.angle_degrees) > 1e-9;
  // FreeType's y axis points up and the device's down, so a counter-clockwise turn on the
  // screen is counter-clockwise for FreeType too.
  FT_Matrix rotation{static_cast<FT_Fixed>(std::lround(cs * 0x10000)),
                     static_cast<FT_Fixed>(std::lround(-sn * 0x10000)),
                     static_cast<FT_Fixed>(std::lround(sn * 0x10000)),
                     static_cast<FT_Fixed>(std::lround(cs * 0x10000))};
  double pen = 0;  // distance along the baseline
  std::size_t i = 0;
  for (std::size_t pos = 0; pos < utf8.size(); ++i) {
    const char32_t c = NextCodePoint(utf8, pos);
    // Given advances are counted per decoded character, not per byte, and a malformed byte uses up
    // an entry as well. The value -1 stands for no given advance, and characters past the end of
    // the list take the glyph's own.
    const double step = i < layout.advances.size() ? layout.advances[i] : -1;
    if (layout.clip && step >= 0) {
      // With a given advance, a character whose cell lies wholly outside the clip is skipped
      // without being rendered.
      const double gx = x + pen * cs, gy = y - pen * sn;
      // Two em on every side leave room for glyphs that reach beyond their cell and for any
      // direction of the text.
      const double reach = 2 * s.em;
      const raster::Rect& r = *layout.clip;
      if (gx + reach < r.left || gx - reach > r.right || gy + reach < r.top ||
          gy - reach > r.bottom) {
        // The pen moves on as if the character had been drawn, which keeps the following ones and
        // the length of the underline right.
        pen += step + layout.extra_spacing;
        continue;
      }
    }
    auto [face, index] = s.Glyph(c);
    auto advance = s.Load(*face, index);
    if (!advance) continue;
    FT_GlyphSlot slot = face->face->glyph;
    // The device's y grows downwards, so the sine is subtracted. At 90 degrees with the origin at
    // (100, 50), a pen of 10 gives (100, 40): the text runs upwards.
    const double gx = x + pen * cs, gy = y - pen * sn;
    // Whole pixels place the bitmap and the remainder shifts the outline. A gx of 10.25 puts the
    // bitmap at 10 and moves the outline by 16 of 64 units.
    const double ox = std::floor(gx), oy = std::floor(gy);
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
      if (rotated) FT_Outline_Transform(&slot->outline, &rotation);
      // Keep the fractional part of the pen position in the outline so that rotated text does
      // not wobble.
      FT_Outline_Translate(&slot->outline, static_cast<FT_Pos>(std::lround((gx - ox) * 64)),
                           static_cast<FT_Pos>(std::lround(-(gy - oy) * 64)));
    }
    if (FT_Render_Glyph(slot, s.request.antialias ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) ==
        0) {
      const FT_Bitmap& bm = slot->bitmap;
      const std::int32_t left = static_cast<std::int32_t>(ox) + slot->bitmap_left;
      const std::int32_t top = static_cast<std::int32_t>(oy) - slot->bitmap_top;
      for (unsigned row = 0; row < bm.rows; ++row) {
        // The pitch is a signed byte count. Multiplied by the unsigned row directly, a negative
        // one would wrap, hence the cast.
        const unsigned char* line = bm.buffer + static_cast<std::ptrdiff_t>(row) * bm.pitch;
        for (unsigned col = 0; col < bm.width; ++col) {
          std::uint8_t coverage = 0;
          // Monochrome rows hold eight pixels a byte, the leftmost in the highest bit: column 10
          // is bit 0x20 of byte 1. Any other format than these two leaves the coverage at 0.
          if (bm.pixel_mode == FT_PIXEL_MODE_MONO)
            coverage = (line[col >> 3] & (0x80 >> (col & 7))) ? 255 : 0;
          else if (bm.pixel_mode == FT_PIXEL_MODE_GRAY)
            coverage = line[col];
          if (coverage)
            sink(left + static_cast<std::int32_t>(col), top + static_cast<std::int32_t>(row),
                 coverage);
        }
      }
    }
    pen += (i < layout.advances.size() ? layout.advances[i] : *advance) + layout.extra_spacing;
  }
  // Underline and strike-out run the length of the text as solid bars.
  const auto bar = [&](double offset_down, double thickness) {
    if (pen <= 0) return;
    double t_from = 0, t_to = pen;
    if (layout.clip) {
      // The stretch of the bar inside the clip (with a margin of its thickness), by clipping
      // the line along the baseline against each pair of the rectangle's edges.
      const raster::Rect& r = *layout.clip;
      // The margin covers the bar's distance from the baseline and its thickness, so clipping the
      // line does not cut off visible pixels.
      const double m = thickness + std::fabs(offset_down) + 1;
      const double ox = x + offset_down * sn, oy = y + offset_down * cs;
      const auto slab = [&](double o, double d, double lo, double hi) {
        // The bar runs parallel to this pair of edges, where dividing by d would fail. It lies
        // either within them for its whole length or outside, and then a negative t_to empties the
        // loop.
        if (std::fabs(d) < 1e-12) {
          if (o < lo - m || o > hi + m) t_to = -1;
          return;
        }
        // The distances along the bar at which it crosses the two edges, swapped if it runs
        // backwards. With x = 0, no rotation, a clip from 100 to 200 and a margin of 4, the bar is
        // kept from 96 to 204, or to its own end if that comes first.
        double a = (lo - m - o) / d, b = (hi + m - o) / d;
        if (a > b) std::swap(a, b);
        t_from = std::max(t_from, a);
        t_to = std::min(t_to, b);
      };
      slab(ox, cs, r.left, r.right);
      slab(oy, -sn, r.top, r.bottom);
    }
    // Half-pixel steps keep a slanted bar free of gaps. The sink may therefore get the same pixel
    // several times, with full coverage each time.
    for (double t = std::max(0.0, t_from); t < t_to; t += 0.5) {
      for (double k = 0; k < thickness; k += 0.5) {
        const double d = offset_down + k;
        const double px = x + t * cs + d * sn, py = y - t * sn + d * cs;
        sink(static_cast<std::int32_t>(std::floor(px)), static_cast<std::int32_t>(std::floor(py)),
             255);
      }
    }
  };
  // The stored position is the middle of the line, so half the thickness is taken off to find its
  // upper edge. The minimum of 1 keeps the underline clear of the baseline.
  if (s.request.underline)
    bar(std::max(1.0, std::round(s.underline_position - s.underline_thickness / 2)),
        s.underline_thickness);
  // The negative offset lies above the baseline: a position of 4 with thickness 1 rounds to 5 and
  // starts the bar 5 pixels up.
  if (s.request.strike_out)
    bar(-std::round(s.strike_position + s.strike_thickness / 2), s.strike_thickness);
}

// Here y is the top of the text cell, while rendering wants the baseline, hence the added ascent.
void Font::Draw(raster::Bitmap& bitmap, std::int32_t x, std::int32_t y, std::string_view utf8,
                raster::Colour colour) const {
  if (bitmap.empty()) return;
  const raster::Colour c = colour & raster::kColourMask;
  Render(utf8, x, y + metrics().ascent, LayoutOptions{},
         [&](std::int32_t px, std::int32_t py, std::uint8_t coverage) {
           // Rendering without a clip reports pixels wherever they fall, so those outside the
           // bitmap are dropped here.
           if (px < 0 || py < 0 || px >= bitmap.width() || py >= bitmap.height()) return;
           if (coverage == 255) {
             bitmap.SetPixel(px, py, c);
             return;
           }
           const raster::Colour d = bitmap.GetPixel(px, py);
           // Weighs the old and new channel by coverage; adding 127 rounds to the nearest value.
           // Old 200, new 0 and coverage 64 give (200 * 191 + 127) / 255 = 150.
           const auto mix = [&](std::uint8_t a, std::uint8_t b) {
             return static_cast<std::uint8_t>((a * (255 - coverage) + b * coverage + 127) / 255);
           };
           bitmap.SetPixel(px, py,
                           raster::Rgb(mix(raster::RedOf(d), raster::RedOf(c)),
                                       mix(raster::GreenOf(d), raster::GreenOf(c)),
                                       mix(raster::BlueOf(d), raster::BlueOf(c))));
         });
}

void Font::Draw(raster::Surface& surface, std::int32_t x, std::int32_t y, std::string_view utf8,
                raster::Colour colour) const {
  // A surface that cannot be drawn on is passed over silently.
  if (surface.drawable()) Draw(*surface.bitmap(), x, y, utf8, colour);
}

// Answers from the same lookup and cache as opening a font, so the name is that of the face a font
// opened with this request would get.
Result<std::string> ResolveFamily(const FontRequest& request) {
  Library& lib = Library::Get();
  std::lock_guard lock(lib.mutex);
  auto id = lib.Resolve(request);
  if (!id) return Error{ErrorCode::NotFound, "no font installed"};
  return id->family;
}

}  // namespace nubika::text
