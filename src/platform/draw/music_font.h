#pragma once
// The music font: every music symbol is one byte code of a font with the
// face kMusicFontFace. The codes are drawn from the installed Emmentaler
// font through the font map in the resources (code -> glyph names, or a
// shape drawn from lines and curves where the font has no fitting glyph).
// Sizes are given as the staff space in device units; a device-context font
// of the music face with cell height h has the staff space h * 75 / 480.
#include <cstdint>
#include <string>
#include <vector>

class QPainterPath;

namespace nv {

inline constexpr char kMusicFontFace[] = "Tavrin11";

// The staff space of a music-face font of the given cell height.
double MusicFontStaffSpace(int32_t cellHeight);

// One glyph of the font as a code shows it.
struct TMusicGlyphPart {
  std::string name;
  double scale = 1.0;  // of the normal size (small accidentals, grace notes)
  double raise = 0.0;  // staff spaces upward
  double shift = 0.0;  // staff spaces along, from where the part would follow
};

// One row of the font map.
struct TMusicFontEntry {
  uint8_t code = 0;
  // Glyphs set side by side (empty for a drawn shape).
  std::vector<TMusicGlyphPart> glyphs;
  // The name of the drawn shape, when the font has no fitting glyph.
  std::string drawn;
  // How the glyphs sit on the code's origin: 'o' the font's own origin and
  // advance; otherwise the ink starts at the origin and the advance is its
  // width, and vertically 'b' the ink's bottom, 'c' its middle or 't' its
  // top lies on the baseline.
  char anchor = 'o';
  // Further offset in staff spaces (y downward).
  double dx = 0;
  double dy = 0;
};

// Reads a font map ("code glyphs anchor dx dy" rows separated by tabs, '#'
// comments; glyphs "name[@percent][^raise][>shift]" joined by '+'); false with a message naming the
// line on a malformed row.
bool ParseMusicFontMap(const std::string& text, std::vector<TMusicFontEntry>& out,
                       std::string* error);

// Whether the music font could be loaded: the font map and the font file.
// The first call loads both (from the font system, then the usual install
// folders); later calls answer what it found.
bool IsMusicFontPresent();
// The font file in use (empty when none was found) and why loading failed.
std::string MusicFontFile();
std::string MusicFontError();

// The font map as loaded (empty when it could not be read).
const std::vector<TMusicFontEntry>& MusicFontMap();
// Whether the loaded font holds a glyph of that name.
bool MusicFontHasGlyph(const std::string& name);
// The names of the shapes drawn from lines and curves.
const std::vector<std::string>& MusicFontDrawnShapes();

// Adds the outline of the code at the origin (x, y) (y on the baseline,
// downward) to the path and answers its advance; false (and nothing added)
// when the code is not in the map or the font is missing.
bool AddMusicGlyph(uint8_t code, double staffSpace, double x, double y, QPainterPath& path,
                   double* advance);

}  // namespace nv
