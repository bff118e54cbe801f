#pragma once
// The font faces installed on the system, for lists that let the user choose
// a face by name.
#include <string>
#include <vector>

namespace nv {

// The family names of the installed fonts that cover Western (Windows-1252)
// text, in the font system's order. Empty when the program runs without a
// graphical application object (headless tools and tests).
std::vector<std::string> EnumFontFaceNames();

}  // namespace nv
