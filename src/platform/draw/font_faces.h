#pragma once
// The font faces installed on the system, for lists that let the user choose
// a face by name.
#include <cstdint>
#include <string>
#include <vector>

class QFont;
struct LOGFONTA;

namespace nv {

// The family names of the installed fonts that cover Western (Windows-1252)
// text, in the font system's order. Empty when the program runs without a
// graphical application object (headless tools and tests).
std::vector<std::string> EnumFontFaceNames();

// The face text of the named face is drawn in: the metric-compatible face
// installed in place of a face that scores and settings name, else the
// face itself.
std::string InstalledFaceFor(const std::string& face);

// A font chooser shows the font as it is drawn: the installed face, the
// cell height (pixels at 100 %) in points at 96 pixels an inch, bold,
// italic, underline and strike-out.
QFont FontForChooser(const LOGFONTA& font);
// The cell height (negative, pixels) of the font a chooser answered.
int32_t ChosenPixelHeight(const QFont& chosen);
// The face to keep for the font a chooser answered: the face it was shown
// for when the user kept its installed face, so that a score's face does
// not change on OK alone.
std::string ChosenFace(const QFont& chosen, const std::string& shownFor);

}  // namespace nv
