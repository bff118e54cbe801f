#pragma once
// A text style with every field set to a distinct value, for the tests of
// the style table and of the style library file.
#include "model/text_style_mgr.h"

namespace nv::test {

inline tagETextStyle SampleTextStyle() {
  tagETextStyle s;
  s.SetName("Ab\xc3\xa9");  // "Abé": one byte per character on disk
  s.font.lfHeight = -16;
  s.font.lfWeight = 700;
  s.font.lfItalic = 1;
  s.font.lfCharSet = 1;
  s.font.lfOutPrecision = 2;
  s.font.lfClipPrecision = 3;
  s.font.lfQuality = 4;
  s.font.lfPitchAndFamily = 5;
  s.font.SetFaceName("Arial");
  s.color = 0x00FF0000;
  s.extra = -2;
  return s;
}

}  // namespace nv::test
