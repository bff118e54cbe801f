/*
 * Supplies the tool palettes' contents and works out where the controls of a tool box go. The
 * palettes are built once, on first request, in a single object that owns both the flyouts and the
 * palette list. Buttons refer to their flyouts by address, so that object has to stay where it was
 * built. Callers get a read-only view of the list. The row layout is independent of these tables
 * and works from control sizes alone.
 */
#include "editor/palette_contents.h"

#include <algorithm>
#include <climits>

#include "notation/palette_tools.h"

namespace nv {
namespace {

// Both ends are included, and first greater than last gives an empty list. The flyouts built from
// it follow the numeric order of the tool ids, so a new id placed between two ends appears in the
// flyout as well.
std::vector<int> Range(int first, int last) {
  std::vector<int> ids;
  for (int id = first; id <= last; ++id) ids.push_back(id);
  return ids;
}

// Keeps the order of the parts and any duplicates. A single tool in braces, as in the rests
// flyout, is a list holding that one id.
std::vector<int> Join(std::initializer_list<std::vector<int>> parts) {
  std::vector<int> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The flyouts are members and the buttons hold pointers to them. A copy of this object would have
// buttons still pointing into the source, so use it only in place.
struct TAllPalettes {
  TPaletteFlyout notes{16378, 0, Range(kToolBreveNote, kToolHundredTwentyEighthNote)};
  TPaletteFlyout rests{
      16377, 0,
      Join({{kToolMultipleMeasureRest}, Range(kToolBreveRest, kToolHundredTwentyEighthRest)})};
  // The septuplet and custom group are named one by one after the range, so their ids need not
  // follow the sextuplet's.
  TPaletteFlyout tuplets{
      16376, 0,
      Join({Range(kToolDuplet, kToolSextuplet), {kToolSeptuplet, kToolCustomRhythmicGroup}})};
  TPaletteFlyout beams{16375, 0, {kToolRightBeam, kToolLeftBeam, kToolMiddleBeam}};
  TPaletteFlyout dots{16374, 0, {kToolDot, kToolDoubleDot}};
  TPaletteFlyout ties{16373, 0, {kToolTie, kToolMultipleTie}};
  TPaletteFlyout accidentals{16372, 0, Range(kToolSharp, kToolNatural)};
  TPaletteFlyout jumps{16379,
                       0,
                       {kToolDaCapoAlSegno, kToolDaCapoAlFine, kToolDalSegnoAlFine,
                        kToolDaCapoAlCoda, kToolDalSegnoAlCoda, kToolDaCapo, kToolDalSegno,
                        kToolSegno, kToolFine, kToolCoda, kToolToCoda}};
  // Listed by hand, so the flyout's order does not depend on how the clef ids are numbered.
  TPaletteFlyout clefs{16383,
                       0,
                       {kToolTrebleClef, kToolTrebleClefOttavaAlta, kToolTrebleClefOttavaBassa,
                        kToolBassClef, kToolBassClefOttavaAlta, kToolBassClefOttavaBassa,
                        kToolAltoClef, kToolTenorClef, kToolMezzosopranoClef, kToolPercussionClef}};
  TPaletteFlyout ottavas{16382, 0, {kToolOttavaAlto, kToolOttavaBasso}};
  TPaletteFlyout times{
      16381, 0, Join({Range(kToolCommonTime, kToolSixEightTime), {kToolCustomTimeSignature}})};
  // The only flyout here whose second value is not 0. The filler takes a place of its own between
  // the keys from C to C sharp major and those from F to C flat major; removing it moves each
  // later key up one place.
  TPaletteFlyout keys{16380, 8,
                      Join({Range(kToolKeyCMajor, kToolKeyCSharpMajor),
                            {kFillerCommand},
                            Range(kToolKeyFMajor, kToolKeyCFlatMajor)})};
  TPaletteFlyout mordents{16371, 0, {kToolMordent, kToolInvertedMordent}};
  // Two separate ranges, so ids lying between the last plain tremolo and the first two-note one
  // stay out of the flyout.
  TPaletteFlyout tremolos{16370, 0,
                          Join({Range(kToolTremolo1, kToolTremolo4),
                                Range(kToolTwoNoteTremolo1, kToolTwoNoteTremolo4)})};
  TPaletteFlyout tempoWords{16369, 0, Join({Range(kToolLento, kToolPrestissimo), {kToolATempo}})};
  TPaletteFlyout tempoChanges{16368, 0, {kToolAccelerando, kToolDecel, kToolRitenuto}};
  TPaletteFlyout dynamics{
      16367,
      0,
      {kToolFfff, kToolFff, kToolFortissimo, kToolForte, kToolMezzoforte, kToolFortepiano,
       kToolMezzopiano, kToolPiano, kToolPianissimo, kToolPpp, kToolPppp}};
  TPaletteFlyout rehearsal{16366, 0, Range(kToolRehearsalMark0, kToolRehearsalMark9)};

  // Filled in the constructor body, after the flyouts above have been initialised. Growth of this
  // vector moves the palettes but not the flyouts, so the buttons' pointers stay valid.
  std::vector<TPaletteContents> palettes;

  TAllPalettes() {
    const CSize square{23, 23}, tall{23, 36}, tempo{69, 21}, dynamic{47, 21};
    // Gives each button in one list the same size; a palette of mixed sizes needs a call for each
    // size. A null flyout marks a button that has none.
    const auto buttons = [](CSize size,
                            std::initializer_list<std::pair<int, const TPaletteFlyout*>> list) {
      std::vector<TPaletteButton> out;
      for (const auto& [tool, flyout] : list) out.push_back({tool, size, flyout});
      return out;
    };
    palettes.push_back({16384, 2,
                        buttons(square, {{kToolQuarterNote, &notes},
                                         {kToolCluster, nullptr},
                                         {kToolQuarterRest, &rests},
                                         {kToolTriplet, &tuplets},
                                         {kToolRightBeam, &beams},
                                         {kToolGraceNote, nullptr},
                                         {kToolDot, &dots},
                                         {kToolMultipleTie, &ties},
                                         {kToolSharp, &accidentals},
                                         {kToolParenthesis, nullptr}})});
    // A button's own tool need not come first in its flyout: segno stands eighth of the eleven
    // jump tools.
    palettes.push_back({16385, 2,
                        buttons(tall, {{kToolBarline, nullptr},
                                       {kToolDoubleBarline, nullptr},
                                       {kToolLeftRepeat, nullptr},
                                       {kToolRightRepeat, nullptr},
                                       {kToolDoubleRepeat, nullptr},
                                       {kToolEndingBarline, nullptr},
                                       {kToolStartOfAlternative, nullptr},
                                       {kToolEndOfAlternative, nullptr},
                                       {kToolRepeatLastMeasure, nullptr},
                                       {kToolSegno, &jumps}})});
    // Mixes two tall buttons with two square ones, tall first so that at two to a row each row has
    // one height. LayOutRows then puts the tall pair at (2, 2) and (25, 2), the square pair at (2,
    // 38) and (25, 38), and answers a size of 50 by 63.
    TPaletteContents clefPalette{
        16386, 2, buttons(tall, {{kToolTrebleClef, &clefs}, {kToolOttavaAlto, &ottavas}})};
    for (const TPaletteButton& b :
         buttons(square, {{kToolFourFourTime, &times}, {kToolKeyFMajor, &keys}}))
      clefPalette.buttons.push_back(b);
    palettes.push_back(clefPalette);
    // Sharp appears both here, without a flyout, and in palette 16384, where it opens the
    // accidentals. A tool id alone therefore does not identify one button.
    palettes.push_back({16387, 2,
                        buttons(square, {{kToolLegato, nullptr},
                                         {kToolExpression, nullptr},
                                         {kToolTurn, nullptr},
                                         {kToolFermata, nullptr},
                                         {kToolStaccato, nullptr},
                                         {kToolTenuto, nullptr},
                                         {kToolAccent, nullptr},
                                         {kToolSoftAccent, nullptr},
                                         {kToolTrill, nullptr},
                                         {kToolSharp, nullptr},
                                         {kToolFlat, nullptr},
                                         {kToolNatural, nullptr},
                                         {kToolMordent, &mordents},
                                         {kToolTremolo1, &tremolos},
                                         {kToolArpeggio, nullptr},
                                         {kToolGlissando, nullptr}})});
    // Placed one to a row by LayOutRows, these seven buttons of 47 by 21 take 51 by 151, margins
    // included.
    palettes.push_back({16388, 1,
                        buttons(dynamic, {{kToolCrescendoHairpin, nullptr},
                                          {kToolDecrescendoHairpin, nullptr},
                                          {kToolCrescendoWord, nullptr},
                                          {kToolDecrescendoWord, nullptr},
                                          {kToolForte, &dynamics},
                                          {kToolSforzato, nullptr},
                                          {kToolSforzando, nullptr}})});
    palettes.push_back({16389, 1,
                        buttons(tempo, {{kToolMetronomeMark, nullptr},
                                        {kToolAllegro, &tempoWords},
                                        {kToolAccelerando, &tempoChanges}})});
    // 32957 is the one button tool in these tables given as a bare number instead of a named
    // constant.
    palettes.push_back({16390, 2,
                        buttons(square, {{kToolText, nullptr},
                                         {kToolLyric, nullptr},
                                         {kToolGuitarChord, nullptr},
                                         {32957, nullptr},
                                         {kToolRehearsalMark0, &rehearsal},
                                         {kToolBreath, nullptr},
                                         {kToolPedalNotchedLine, nullptr},
                                         {kToolPedalPlainLine, nullptr},
                                         {kToolPedalMark, nullptr},
                                         {kToolPedalRelease, nullptr},
                                         {kToolDownBow, nullptr},
                                         {kToolUpBow, nullptr}})});
  }
};

}  // namespace

// The static is built on the first call and kept until the program ends, so the span and the
// flyout pointers inside it may be held meanwhile.
std::span<const TPaletteContents> PaletteContents() {
  static const TAllPalettes all;
  return all.palettes;
}

// Places come back in the order of the controls, one for each, so the caller can match them by
// index.
TToolBoxLayout LayOutRows(std::span<const CSize> controls, int perRow) {
  TToolBoxLayout layout;
  // Zero or less means no limit: the row count never reaches INT_MAX, and everything stays in one
  // row.
  if (perRow <= 0) perRow = INT_MAX;
  // The 2 is the margin at the left and top; the same amount is added at the right and bottom when
  // the size is set.
  int x = 2, y = 2, right = 0, bottom = 0, inRow = 0;
  for (const CSize& size : controls) {
    layout.places.push_back({x, y});
    right = std::max(right, x + size.cx);
    bottom = std::max(bottom, y + size.cy);
    x += size.cx;
    if (++inRow == perRow) {
      inRow = 0;
      x = 2;
      // The row's last control decides how far down the next row starts, so controls sharing a row
      // should have equal heights.
      y += size.cy;
    }
  }
  // Uses the furthest edges reached, so a full last row adds no empty row below it. With no
  // controls the size is 2 by 2 and there are no places.
  layout.size = {right + 2, bottom + 2};
  return layout;
}

}  // namespace nv
