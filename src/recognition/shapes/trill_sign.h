#pragma once
// The trill sign of a music font: an ornate t (its cross-stroke curled or
// swept into the next letter) and an r, drawn as one glyph. The text
// tables read neither letter of it, so the text stage looks for its shape
// before it hands the ink to the character reader.
#include <cstdint>

class CImage;

namespace nv::recognition {

// Whether the ink (set bits) of one piece, or of a t and an r side by side
// pasted into one image, is a trill sign: the t's upright rises alone over
// the left half; below it the two letters stand on one baseline, and the
// r's arm keeps to the top of the right end, under which there is no ink.
// Every measure is a share of the image's own size, so that any size of
// print and any slant of the letters is judged alike.
bool IsTrillSign(const CImage& ink);

}  // namespace nv::recognition
