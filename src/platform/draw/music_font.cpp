/*
 * Turns a byte code into a painter path, by way of a text map that assigns each code either glyphs
 * of the music font or a shape drawn here. The first query makes Font() load everything once: the
 * map is parsed, the font file found, the named outlines read through FreeType, and each entry
 * composed and anchored into a table of 256 optional shapes. The table is in staff spaces with y
 * downward, so AddMusicGlyph only has to scale and move. If loading stops early, the error text is
 * kept and the table stays empty.
 */
#include "platform/draw/music_font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <QPainterPath>
#include <QPainterPathStroker>
#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>

#include "platform/file_io.h"
#include "platform/program_paths.h"

namespace nv {
namespace fs = std::filesystem;

// A cell 480 high holds a staff space of 75, so a height of 64 gives 10.0. The sign carries
// through: a negative height gives a negative space.
double MusicFontStaffSpace(int32_t cellHeight) {
  return cellHeight * 75.0 / 480.0;
}

namespace {

// The optical size drawn at every staff size, and its family in the font
// system; the design has four staff spaces to the em.
constexpr char kFontFamily[] = "Emmentaler-20";
constexpr char kFontFileName[] = "emmentaler-20.otf";
constexpr double kSpacesPerEm = 4.0;
constexpr char kMapFileName[] = "music_font_map.txt";
// Limits handed to ReadWholeFile: 16 MiB for the font and 1 MiB for the map.
constexpr uintmax_t kMaxFontBytes = 16u << 20;
constexpr uintmax_t kMaxMapBytes = 1u << 20;

// ---------------------------------------------------------------- the map

bool ParseNumber(const std::string& text, double& out) {
  // The whole text must be the number. "1.5" passes, while "1.5x", "1.5 " and an empty text fail,
  // because reading has to succeed and also reach the end.
  std::istringstream in(text);
  in >> out;
  return !in.fail() && in.eof();
}

// Empty parts in the middle are kept, but a trailing separator adds none and an empty text gives
// no parts: "a++b" splits into three, "a+" into one. A map line with one extra tab at its end
// therefore still has five cells.
std::vector<std::string> SplitOn(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, separator)) parts.push_back(part);
  return parts;
}

// "name[@percent][^raise][>shift]"
bool ParsePart(const std::string& partText, TMusicGlyphPart& part) {
  // The suffixes are cut off from the right, so they must come in the order of the grammar.
  // "zero@50^0.5>-0.1" gives shift -0.1, raise 0.5 and scale 0.5 and leaves "zero"; "zero>1@50"
  // fails, because "1@50" is not a number.
  std::string rest = partText;
  const size_t angle = rest.find('>');
  if (angle != std::string::npos) {
    if (!ParseNumber(rest.substr(angle + 1), part.shift)) return false;
    rest.resize(angle);
  }
  const size_t caret = rest.find('^');
  if (caret != std::string::npos) {
    if (!ParseNumber(rest.substr(caret + 1), part.raise)) return false;
    rest.resize(caret);
  }
  const size_t at = rest.find('@');
  if (at != std::string::npos) {
    // A percentage of zero would collapse the glyph and a negative one would mirror it, so both
    // are refused.
    double percent = 0;
    if (!ParseNumber(rest.substr(at + 1), percent) || percent <= 0) return false;
    part.scale = percent / 100.0;
    rest.resize(at);
  }
  part.name = rest;
  return !part.name.empty();
}

// ------------------------------------------------------- the drawn shapes
// In staff spaces, y downward, the baseline at 0.

QPainterPath Stroked(const QPainterPath& centre, double width) {
  // Flat caps end the stroke exactly at the path's end points. simplified() merges the places
  // where strokes cross, so that an even-odd fill does not open holes there.
  QPainterPathStroker stroker;
  stroker.setWidth(width);
  stroker.setCapStyle(Qt::FlatCap);
  stroker.setJoinStyle(Qt::RoundJoin);
  return stroker.createStroke(centre).simplified();
}

// a and b are the ends of the lower edge. The thickness is measured straight up, not at right
// angles to the slant.
QPainterPath Parallelogram(QPointF a, QPointF b, double thickness) {
  QPainterPath p;
  p.moveTo(a);
  p.lineTo(b);
  p.lineTo(b.x(), b.y() - thickness);
  p.lineTo(a.x(), a.y() - thickness);
  p.closeSubpath();
  return p;
}

// Tremolo strokes: slanted bars from 0.9 spaces above the baseline upward.
QPainterPath TremoloShape(int strokes) {
  QPainterPath p;
  // The bars are 0.35 high and start 0.5 apart, which leaves a gap of 0.15. With three strokes the
  // lower left corners lie at -0.9, -1.4 and -1.9.
  for (int k = 0; k < strokes; ++k) {
    const double bottom = -0.9 - 0.5 * k;
    p.addPath(Parallelogram({0, bottom}, {1.2, bottom - 0.3}, 0.35));
  }
  return p;
}

// The multi-measure rest: a thick bar three quarters of a space above the
// baseline between two upright serifs. The serifs cross the bar, so the
// parts are joined by winding: an even-odd fill would cut the bar's height
// out of each serif.
QPainterPath MultiRestShape() {
  QPainterPath p;
  p.setFillRule(Qt::WindingFill);
  p.addRect(QRectF(0, -1.0, 4.0, 0.5));
  p.addRect(QRectF(0, -1.75, 0.12, 2.0));
  p.addRect(QRectF(3.88, -1.75, 0.12, 2.0));
  return p.simplified();
}

// The measure-repeat sign: a slash with a dot on either side, centred on
// the baseline.
QPainterPath MeasureRepeatShape() {
  // The dots stay clear of the slash, so the default even-odd fill cuts nothing: at the height of
  // the upper dot the slash begins near x = 1.15, while the dot ends at 0.67.
  QPainterPath p;
  QPainterPath slash;
  slash.moveTo(0.1, 1.0);
  slash.lineTo(0.55, 1.0);
  slash.lineTo(1.9, -1.0);
  slash.lineTo(1.45, -1.0);
  slash.closeSubpath();
  p.addPath(slash);
  p.addEllipse(QPointF(0.45, -0.55), 0.22, 0.22);
  p.addEllipse(QPointF(1.55, 0.55), 0.22, 0.22);
  return p;
}

// One period (a staff space high) of the upright wave of an arpeggio. The
// painters stack periods a black box apart, so the box is the period: the
// stroke runs on past both ends and is cut at them, and each period meets
// the next without a gap.
QPainterPath ArpeggioShape() {
  // The centre line crosses both cuts, y = 0 and y = -1, at x = 0.25 and in the same direction.
  // Changing one end without the other would show as a kink where stacked periods meet.
  QPainterPath centre;
  centre.moveTo(0.13, 0.1);
  centre.lineTo(0.25, 0);
  centre.cubicTo(0.55, -0.25, 0.55, -0.25, 0.25, -0.5);
  centre.cubicTo(-0.05, -0.75, -0.05, -0.75, 0.25, -1.0);
  centre.lineTo(0.37, -1.1);
  QPainterPath period;
  period.addRect(QRectF(-1, -1, 3, 1));
  return Stroked(centre, 0.16).intersected(period).simplified();
}

// Capital letters A to J as strokes in a box 0.7 wide and 1 high, for the
// lettered rehearsal marks (the font has no letters).
QPainterPath LetterShape(char letter) {
  // Each case lays down open centre lines only; the stroke at the end gives them their width of
  // 0.14.
  QPainterPath c;
  switch (letter) {
    case 'A':
      c.moveTo(0, 0);
      c.lineTo(0.35, -1);
      c.lineTo(0.7, 0);
      c.moveTo(0.13, -0.35);
      c.lineTo(0.57, -0.35);
      break;
    case 'B':
      c.moveTo(0, 0);
      c.lineTo(0, -1);
      c.lineTo(0.45, -1);
      c.cubicTo(0.7, -1, 0.7, -0.52, 0.45, -0.52);
      c.lineTo(0, -0.52);
      c.moveTo(0.45, -0.52);
      c.cubicTo(0.75, -0.52, 0.75, 0, 0.45, 0);
      c.lineTo(0, 0);
      break;
    case 'C':
      c.moveTo(0.7, -0.85);
      c.cubicTo(0.45, -1.15, -0.05, -1, 0, -0.5);
      c.cubicTo(-0.05, 0, 0.45, 0.15, 0.7, -0.15);
      break;
    case 'D':
      c.moveTo(0, 0);
      c.lineTo(0, -1);
      c.lineTo(0.3, -1);
      c.cubicTo(0.85, -1, 0.85, 0, 0.3, 0);
      c.lineTo(0, 0);
      break;
    case 'E':
      c.moveTo(0.65, -1);
      c.lineTo(0, -1);
      c.lineTo(0, 0);
      c.lineTo(0.65, 0);
      c.moveTo(0, -0.52);
      c.lineTo(0.5, -0.52);
      break;
    case 'F':
      c.moveTo(0.65, -1);
      c.lineTo(0, -1);
      c.lineTo(0, 0);
      c.moveTo(0, -0.52);
      c.lineTo(0.5, -0.52);
      break;
    case 'G':
      c.moveTo(0.7, -0.85);
      c.cubicTo(0.45, -1.15, -0.05, -1, 0, -0.5);
      c.cubicTo(-0.05, 0.05, 0.55, 0.1, 0.7, -0.1);
      c.lineTo(0.7, -0.45);
      c.lineTo(0.4, -0.45);
      break;
    case 'H':
      c.moveTo(0, 0);
      c.lineTo(0, -1);
      c.moveTo(0.7, 0);
      c.lineTo(0.7, -1);
      c.moveTo(0, -0.52);
      c.lineTo(0.7, -0.52);
      break;
    case 'I':
      c.moveTo(0.35, 0);
      c.lineTo(0.35, -1);
      c.moveTo(0.15, -1);
      c.lineTo(0.55, -1);
      c.moveTo(0.15, 0);
      c.lineTo(0.55, 0);
      break;
    case 'J':
      c.moveTo(0.6, -1);
      c.lineTo(0.6, -0.3);
      c.cubicTo(0.6, 0.1, 0.05, 0.1, 0.05, -0.25);
      break;
    // The rehearsal shape asks for letters beyond J from code 0xC4 on (0xBA + 9 is J). They give
    // an empty sign, which still gets its frame.
    default: break;
  }
  return Stroked(c, 0.14);
}

// ----------------------------------------------------------------- fonts

struct TOutlineSink {
  // FreeType calls the functions below for each piece of an outline and passes the sink as user.
  // Font coordinates run upward and painter coordinates downward, so each y is negated. Returning
  // 0 lets the decomposition go on.
  QPainterPath* path;
  static int MoveTo(const FT_Vector* to, void* user) {
    auto* s = static_cast<TOutlineSink*>(user);
    s->path->moveTo(to->x, -to->y);
    return 0;
  }
  static int LineTo(const FT_Vector* to, void* user) {
    static_cast<TOutlineSink*>(user)->path->lineTo(to->x, -to->y);
    return 0;
  }
  static int ConicTo(const FT_Vector* c, const FT_Vector* to, void* user) {
    static_cast<TOutlineSink*>(user)->path->quadTo(c->x, -c->y, to->x, -to->y);
    return 0;
  }
  static int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    static_cast<TOutlineSink*>(user)->path->cubicTo(c1->x, -c1->y, c2->x, -c2->y, to->x, -to->y);
    return 0;
  }
};

// A glyph of the font in staff spaces (y downward, origin on the baseline).
struct TFontGlyph {
  QPainterPath path;
  double advance = 0;
};

// Holds the FreeType library, the face and the bytes the face reads from. FT_New_Memory_Face does
// not copy its buffer, so bytes_ must stay in place and unchanged as long as face_ is open. Glyph
// may be called only after Open has succeeded.
class CFontFile {
 public:
  ~CFontFile() {
    // The face belongs to the library and is closed first. Either pointer may still be null when
    // Open failed early.
    if (face_) FT_Done_Face(face_);
    if (library_) FT_Done_FreeType(library_);
  }
  bool Open(const std::vector<uint8_t>& bytes, std::string* error) {
    bytes_ = bytes;
    if (FT_Init_FreeType(&library_) != 0) return Fail(error, "the font engine could not start");
    if (FT_New_Memory_Face(library_, bytes_.data(), static_cast<FT_Long>(bytes_.size()), 0,
                           &face_) != 0)
      return Fail(error, "the file is not a font");
    // Glyphes are looked up by name alone, so a font without names is of no use here.
    if (!FT_HAS_GLYPH_NAMES(face_)) return Fail(error, "the font has no glyph names");
    return true;
  }
  std::optional<TFontGlyph> Glyph(const std::string& name) {
    std::vector<char> n(name.begin(), name.end());
    n.push_back('\0');
    const FT_UInt index = FT_Get_Name_Index(face_, n.data());
    // Index 0 is the font's missing-glyph slot, which is also the answer for an unknown name.
    if (index == 0) return std::nullopt;
    // Without scaling, coordinates stay in font units, so no pixel size has to be set on the face
    // and hinting cannot distort the outline.
    if (FT_Load_Glyph(face_, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0 ||
        face_->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
      return std::nullopt;
    TFontGlyph glyph;
    QPainterPath units;
    TOutlineSink sink{&units};
    FT_Outline_Funcs funcs{&TOutlineSink::MoveTo,
                           &TOutlineSink::LineTo,
                           &TOutlineSink::ConicTo,
                           &TOutlineSink::CubicTo,
                           0,
                           0};
    if (FT_Outline_Decompose(&face_->glyph->outline, &funcs, &sink) != 0) return std::nullopt;
    // With 1000 units to the em a staff space is 250 units, so an advance of 500 units becomes
    // 2.0.
    const double perSpace = face_->units_per_EM / kSpacesPerEm;
    // The outline's own flag chooses the fill rule; the wrong one could fill or open areas where
    // contours overlap. The scaled copy keeps the rule.
    units.setFillRule(face_->glyph->outline.flags & FT_OUTLINE_EVEN_ODD_FILL ? Qt::OddEvenFill
                                                                             : Qt::WindingFill);
    glyph.path = QTransform::fromScale(1 / perSpace, 1 / perSpace).map(units);
    glyph.advance = static_cast<double>(face_->glyph->metrics.horiAdvance) / perSpace;
    return glyph;
  }

 private:
  static bool Fail(std::string* error, const char* what) {
    if (error) *error = what;
    return false;
  }
  std::vector<uint8_t> bytes_;
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
};

// A code ready to draw: its outline in staff spaces and its advance.
struct TCodeShape {
  QPainterPath path;
  double advance = 0;
};

// The names the map may give after "drawn:". Each needs a branch in DrawnShape, since a name
// without one would pass the parser and come out as an empty shape.
const std::vector<std::string> kDrawnShapes = {
    "tremolo1", "tremolo2",  "tremolo3",    "tremolo4",       "multirest", "measurerepeat",
    "arpeggio", "rehearsal", "stemmedhalf", "stemmedquarter", "space"};

// The result of loading. present is true only when loading ran to its end and each glyph part in
// the map was found; map and file can be filled without it. A code the map leaves out has no value
// in codes.
struct TMusicFont {
  bool present = false;
  std::string file;
  std::string error;
  std::vector<TMusicFontEntry> map;
  std::map<std::string, TFontGlyph> glyphs;  // every glyph the map names
  std::array<std::optional<TCodeShape>, 256> codes;
};

// Answers the font's file path, or an empty text when fontconfig does not know the family.
std::string FontFromFontSystem() {
  std::string found;
  FcInit();
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(kFontFamily));
  if (!pattern) return found;
  // FcFontMatch expects a pattern that has been through both substitutions, the configuration's
  // and the defaults.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
    FcChar8* family = nullptr;
    FcChar8* file = nullptr;
    // The best match may be any font: only the family asked for will do.
    if (FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch &&
        FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch &&
        std::string(reinterpret_cast<char*>(family)) == kFontFamily)
      found = reinterpret_cast<char*>(file);
    // The family and file strings belong to the match, so the path has to be copied into found
    // before this.
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  return found;
}

// The font packages install under a folder named after their version.
std::string FontFromInstallFolders() {
  std::error_code ec;
  std::vector<fs::path> candidates;
  for (const char* root : {"/usr/share/lilypond", "/usr/local/share/lilypond"}) {
    if (!fs::is_directory(root, ec)) continue;
    for (const auto& version : fs::directory_iterator(root, ec)) {
      const fs::path file = version.path() / "fonts" / "otf" / kFontFileName;
      if (fs::is_regular_file(file, ec)) candidates.push_back(file);
    }
  }
  if (candidates.empty()) return {};
  // The candidates are compared as paths, by the text of their folders, and the last one wins. A
  // file under /usr/share therefore comes before one under /usr/local/share.
  std::sort(candidates.begin(), candidates.end());
  return candidates.back().string();
}

QPainterPath Scaled(const QPainterPath& path, double scale) {
  return QTransform::fromScale(scale, scale).map(path);
}

// Builds a drawn shape from its name. The advance stays 0 except for "space"; PlaceShape derives
// it from the ink. A glyph the font lacks is simply left out of the shape, without an effect on
// present.
TCodeShape DrawnShape(const std::string& name, uint8_t code, const TMusicFont& font) {
  TCodeShape shape;
  const auto glyph = [&](const char* glyphName) -> QPainterPath {
    auto found = font.glyphs.find(glyphName);
    return found == font.glyphs.end() ? QPainterPath() : found->second.path;
  };
  if (name.rfind("tremolo", 0) == 0) {
    // The last character is the number of strokes: "tremolo3" draws three.
    shape.path = TremoloShape(name.back() - '0');
  } else if (name == "multirest") {
    shape.path = MultiRestShape();
  } else if (name == "measurerepeat") {
    shape.path = MeasureRepeatShape();
  } else if (name == "space") {
    // Only anchor o keeps this advance. With the others PlaceShape puts the ink width in its
    // place, which is 0 for an empty shape.
    shape.advance = 1.0;
  } else if (name == "arpeggio") {
    shape.path = ArpeggioShape();
  } else if (name == "stemmedhalf" || name == "stemmedquarter") {
    // A head with its stem up on the right, for metronome marks.
    const QPainterPath head = glyph(name == "stemmedhalf" ? "noteheads.s1" : "noteheads.s2");
    const QRectF box = head.boundingRect();
    shape.path = head;
    // The stem lies just inside the head's right edge, so the two overlap. simplified() joins them
    // into one outline.
    shape.path.addRect(QRectF(box.right() - 0.13, -3.5, 0.13, 3.5));
    shape.path = shape.path.simplified();
  } else if (name == "rehearsal") {
    // Codes 0x81.. number their marks from 1; codes 0xBA.. letter them
    // from A. A frame goes round the sign.
    QPainterPath sign;
    if (code >= 0xBA) {
      sign = LetterShape(static_cast<char>('A' + (code - 0xBA)));
    } else {
      static const char* const kDigits[] = {"zero", "one", "two",   "three", "four",
                                            "five", "six", "seven", "eight", "nine"};
      // Code 0x8C gives 140 - 129 + 1 = 12, drawn as the digits one and two.
      const std::string number = std::to_string(code - 0x81 + 1);
      double x = 0;
      for (char d : number) {
        auto found = font.glyphs.find(kDigits[d - '0']);
        if (found == font.glyphs.end()) continue;
        const QRectF box = found->second.path.boundingRect();
        // Digits are drawn at half size, but the box is measured at full size, so its left edge
        // and width are halved too. A digit 1.2 wide moves x on by 0.6 + 0.05 = 0.65.
        sign.addPath(Scaled(found->second.path, 0.5).translated(x - box.left() * 0.5, 0));
        x += box.width() * 0.5 + 0.05;
      }
    }
    const QRectF box = sign.boundingRect();
    const QRectF frame = box.adjusted(-0.3, -0.3, 0.3, 0.3);
    QPainterPath border;
    border.addRect(frame);
    // The border is centred on a frame 0.3 outside the sign, so a stroke of 0.12 leaves 0.24 free
    // inside.
    shape.path = Stroked(border, 0.12);
    shape.path.addPath(sign);
  }
  return shape;
}

// Sets the parts of an entry side by side, with x as the running pen position. A part the font
// lacks clears *complete, but the remaining parts are still composed.
TCodeShape GlyphShape(const TMusicFontEntry& entry, const TMusicFont& font, bool* complete) {
  TCodeShape shape;
  double x = 0;
  for (const TMusicGlyphPart& part : entry.glyphs) {
    auto found = font.glyphs.find(part.name);
    if (found == font.glyphs.end()) {
      *complete = false;
      continue;
    }
    // raise counts upward while y runs downward, hence the minus.
    QPainterPath path = Scaled(found->second.path, part.scale).translated(0, -part.raise);
    // A single glyph anchored at its origin keeps the font's own side bearings and advance. The
    // layout below would move its ink to x = 0 and measure the ink instead.
    if (entry.anchor == 'o' && entry.glyphs.size() == 1) {
      shape.path.addPath(path);
      x = found->second.advance * part.scale;
      continue;
    }
    // Parts after the first follow the ink of the one before, unless
    // shifted back over it.
    const QRectF box = path.boundingRect();
    const double left = x + part.shift;
    shape.path.addPath(path.translated(left - box.left(), 0));
    // Two parts 1.0 wide: the second starts at 1.08 and the advance is 2.08. With a shift of -0.5
    // it starts at 0.58 and ends at 1.58. The maximum keeps x from moving back when a part lies
    // wholly over the one before; the last part adds no gap.
    x = std::max(x, left + box.width()) + (&part == &entry.glyphs.back() ? 0.0 : 0.08);
  }
  shape.advance = x;
  return shape;
}

// Moves the shape so that its anchor lies on the origin, then by the entry's offset. Anchors b, c
// and t put the bottom, centre or top of the ink on the baseline and its left edge at 0. With
// anchor b, a box with left 0.2 and bottom 0.5 and an offset of (0.1, 0) moves by (-0.1, -0.5).
void PlaceShape(const TMusicFontEntry& entry, TCodeShape& shape) {
  const QRectF box = shape.path.boundingRect();
  double dx = entry.dx;
  double dy = entry.dy;
  if (entry.anchor != 'o') {
    dx -= box.left();
    shape.advance = box.width();
    if (entry.anchor == 'b')
      dy -= box.bottom();
    else if (entry.anchor == 't')
      dy -= box.top();
    else if (entry.anchor == 'c')
      dy -= box.center().y();
  } else if (!entry.drawn.empty()) {
    // A drawn shape has no advance from the font, so the right edge of its ink serves; the maximum
    // preserves the advance of "space".
    shape.advance = std::max(shape.advance, box.right());
  }
  shape.path.translate(dx, dy);
}

// Works in a fixed order: map, font file, glyphs, shapes. Each failure returns what is there so
// far with error set, so the map can be queried even when the font is not installed.
TMusicFont LoadMusicFont() {
  TMusicFont font;
  std::vector<uint8_t> mapBytes;
  std::string error;
  const fs::path mapFile = ResourceFolder() / kMapFileName;
  if (!ReadWholeFile(mapFile, mapBytes, kMaxMapBytes, &error) ||
      !ParseMusicFontMap(std::string(mapBytes.begin(), mapBytes.end()), font.map, &error)) {
    font.error = mapFile.string() + ": " + error;
    return font;
  }
  font.file = FontFromFontSystem();
  // The install folders are searched only when the font system does not offer the family.
  if (font.file.empty()) font.file = FontFromInstallFolders();
  if (font.file.empty()) {
    font.error = std::string("the music font ") + kFontFamily + " is not installed";
    return font;
  }
  std::vector<uint8_t> fontBytes;
  CFontFile file;
  if (!ReadWholeFile(font.file, fontBytes, kMaxFontBytes, &error) ||
      !file.Open(fontBytes, &error)) {
    font.error = font.file + ": " + error;
    return font;
  }
  // The drawn shapes look these up by name, the heads for the stemmed notes and the digits for the
  // rehearsal marks, so they are loaded even if the map does not name them.
  std::vector<std::string> names = {"noteheads.s1", "noteheads.s2", "zero",  "one",
                                    "two",          "three",        "four",  "five",
                                    "six",          "seven",        "eight", "nine"};
  for (const TMusicFontEntry& entry : font.map)
    for (const TMusicGlyphPart& part : entry.glyphs) names.push_back(part.name);
  // Repeated names are loaded once. A name the font lacks stays out of glyphs, which is how
  // GlyphShape notices it.
  for (const std::string& name : names)
    if (!font.glyphs.count(name))
      if (auto glyph = file.Glyph(name)) font.glyphs.emplace(name, std::move(*glyph));
  bool complete = true;
  // Composing reads font.glyphs, so all glyphs must be loaded before this loop starts.
  for (const TMusicFontEntry& entry : font.map) {
    TCodeShape shape = entry.drawn.empty() ? GlyphShape(entry, font, &complete)
                                           : DrawnShape(entry.drawn, entry.code, font);
    PlaceShape(entry, shape);
    font.codes[entry.code] = std::move(shape);
  }
  // The shapes stay in codes even when some glyph is missing, so AddMusicGlyph can still draw them
  // while present is false.
  font.present = complete;
  if (!complete) font.error = font.file + ": glyphs of the font map are missing";
  return font;
}

const TMusicFont& Font() {
  // The result is kept until the program ends, failure included: a font installed later is not
  // noticed before the next start.
  static const TMusicFont font = LoadMusicFont();  // thread-safe initialisation
  return font;
}

}  // namespace

// Reads one entry a line, in five cells separated by tabs. On failure out is left empty and error,
// if given, names the line, counted from 1 with blank and comment lines included.
bool ParseMusicFontMap(const std::string& text, std::vector<TMusicFontEntry>& out,
                       std::string* error) {
  out.clear();
  std::istringstream in(text);
  std::string line;
  int number = 0;
  std::array<bool, 256> seen{};
  const auto fail = [&](const std::string& why) {
    if (error) *error = "line " + std::to_string(number) + ": " + why;
    out.clear();
    return false;
  };
  while (std::getline(in, line)) {
    ++number;
    // Files with CR LF line ends leave the CR on the line, where it would spoil the last number.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const std::vector<std::string> cells = SplitOn(line, '\t');
    if (cells.size() != 5) return fail("expected code, glyphs, anchor, dx and dy");
    TMusicFontEntry entry;
    size_t used = 0;
    unsigned long code = 0;
    try {
      code = std::stoul(cells[0], &used, 16);
    } catch (const std::exception&) {
      used = 0;
    }
    // used is 0 after an exception, and otherwise must cover the whole cell, so "8G" is refused.
    // The limit also keeps code a valid index into seen.
    if (used == 0 || used != cells[0].size() || code > 0xFF) return fail("bad code");
    if (seen[code]) return fail("code given twice");
    seen[code] = true;
    entry.code = static_cast<uint8_t>(code);
    if (cells[1].rfind("drawn:", 0) == 0) {
      entry.drawn = cells[1].substr(6);
      if (std::find(kDrawnShapes.begin(), kDrawnShapes.end(), entry.drawn) == kDrawnShapes.end())
        return fail("unknown drawn shape");
    } else {
      // An empty part, as in "a++b", is refused by ParsePart for having no name. An empty cell
      // gives no parts at all and is caught after the loop.
      for (const std::string& partText : SplitOn(cells[1], '+')) {
        TMusicGlyphPart part;
        if (!ParsePart(partText, part)) return fail("bad glyph \"" + partText + "\"");
        entry.glyphs.push_back(part);
      }
      if (entry.glyphs.empty()) return fail("no glyph");
    }
    // The length is tested first, so that an empty cell is never indexed.
    if (cells[2].size() != 1 || std::string("obct").find(cells[2][0]) == std::string::npos)
      return fail("anchor must be o, b, c or t");
    entry.anchor = cells[2][0];
    if (!ParseNumber(cells[3], entry.dx) || !ParseNumber(cells[4], entry.dy))
      return fail("bad offset");
    out.push_back(std::move(entry));
  }
  return true;
}

bool IsMusicFontPresent() {
  return Font().present;
}
std::string MusicFontFile() {
  return Font().file;
}
std::string MusicFontError() {
  return Font().error;
}
const std::vector<TMusicFontEntry>& MusicFontMap() {
  return Font().map;
}
// Also true for the note heads and digits loaded for the drawn shapes, whether or not the map
// names them.
bool MusicFontHasGlyph(const std::string& name) {
  return Font().glyphs.count(name) != 0;
}
const std::vector<std::string>& MusicFontDrawnShapes() {
  return kDrawnShapes;
}

// Appends the shape of the code to path with its origin at (x, y). For a code without a shape it
// answers false and leaves path and *advance as they were; advance may be null.
bool AddMusicGlyph(uint8_t code, double staffSpace, double x, double y, QPainterPath& path,
                   double* advance) {
  const std::optional<TCodeShape>& shape = Font().codes[code];
  if (!shape) return false;
  QTransform place;
  // The call made last acts on the points first, so shapes are scaled and then moved. With a staff
  // space of 10 at (100, 50), the point (1, -0.5) lands on (110, 45); the reverse order would
  // scale the position as well.
  place.translate(x, y);
  place.scale(staffSpace, staffSpace);
  path.addPath(place.map(shape->path));
  if (advance) *advance = shape->advance * staffSpace;
  return true;
}

}  // namespace nv
