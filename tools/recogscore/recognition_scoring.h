#pragma once
// Measures a recognised score against the truth of its drawn pages: the
// staves of both are paired in reading order, and within each pair the
// symbols of each class, by a minimum-cost alignment, so that a missing
// staff, a missed barline or a false note costs only the symbols concerned.
// A symbol is right when it is paired: a note only with a note of the same
// staff position, within a staff space and a half of it along the staff;
// a clef, key or time signature only with one of the same value in the
// same measure. A tie is right when both its heads are (the same staff
// position, each within the note tolerance, or its end on a later line for
// both); a slur and a tuplet when the chords at both ends are; a hairpin
// of the same kind when it starts and ends in the same bars; an ending
// mark with one of the same mask and close at the same barline. Notes
// are counted twice: by staff position alone, and as "notevalue", right
// only when accidental, duration and dots agree too.
// A rest is right only with a rest of the same duration and dots. A
// beamed group is right when a group of as many stems spans the same heads
// (both ends within the same reach). An arpeggio is right when it stands
// before the same chord, on each staff with a chord it stands before.
// Symbols away from the notes (dynamics, pedal marks, jump signs, grace
// notes, multi-measure rests) pair with one of the same kind within four
// staff spaces: the score keeps their place in the bar, not on the page;
// so do musical words (of the same category and kind), chord names (the
// same name, a printed "sus4" taken as the record's "sus") and chord
// diagrams (the same dots and barre on as many strings). A
// syllable is right at the same chord, in the same verse, with the same
// text and what follows it (hyphen, extender or space). Texts count by
// characters: the texts of a staff pair in order along it, and each pair
// is worth its length less the edit distance between the two.
// An ossia staff is right when its staff pairs with a recognised ossia
// staff, wherever along the line either starts. The measures of a line's
// ossias make a staff of their own, read before the staff they stand over
// and placed at its bars: their notes and barlines count there.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "truth_file.h"

class CScore;

namespace nv::recogkit {

enum class TScoreClass {
  kStaff,
  kBarline,
  kNote,
  kRest,
  kClef,
  kKey,
  kTime,
  kNoteValue,
  kMark,
  kFermata,
  kBeam,
  kDynamic,
  kPedal,
  kGrace,
  kJump,
  kMultiRest,
  kTie,
  kSlur,
  kHairpin,
  kTuplet,
  kEnding,
  kArpeggio,
  kText,
  kWord,
  kLyric,
  kChordName,
  kFrame,
  kOssia
};
inline constexpr std::array<TScoreClass, 28> kScoreClasses{
    TScoreClass::kStaff,  TScoreClass::kBarline,   TScoreClass::kNote,    TScoreClass::kRest,
    TScoreClass::kClef,   TScoreClass::kKey,       TScoreClass::kTime,    TScoreClass::kNoteValue,
    TScoreClass::kMark,   TScoreClass::kFermata,   TScoreClass::kBeam,    TScoreClass::kDynamic,
    TScoreClass::kPedal,  TScoreClass::kGrace,     TScoreClass::kJump,    TScoreClass::kMultiRest,
    TScoreClass::kTie,    TScoreClass::kSlur,      TScoreClass::kHairpin, TScoreClass::kTuplet,
    TScoreClass::kEnding, TScoreClass::kArpeggio,  TScoreClass::kText,    TScoreClass::kWord,
    TScoreClass::kLyric,  TScoreClass::kChordName, TScoreClass::kFrame,   TScoreClass::kOssia};
const char* ScoreClassName(TScoreClass kind);
// A note's staff position, accidental code, duration code and dots as one
// value that orders by position first.
int32_t NoteValue(int32_t position, int32_t accidental, int32_t durationCode, int32_t dots);
// A rest's duration code and dots as one value.
int32_t RestValue(int32_t durationCode, int32_t dots);
// A mark's articulation byte and side (-1 above, 1 below; a bowing's -1
// or -2) as one value.
int32_t MarkValue(int32_t kind, int32_t side);
// A musical word's category (kWordTempo ...) and kind as one value.
int32_t WordValue(int32_t category, int32_t code);
// A syllable's verse and the character that follows it as one value.
int32_t LyricValue(int32_t verse, char separator);
// The edit distance of two texts: the fewest characters to insert, delete
// or change to make one of the other.
int EditDistance(const std::string& a, const std::string& b);
// An ending mark's mask of endings starting at its barline and whether it
// closes one, as one value.
int32_t EndingValue(int32_t mask, bool closes);
// The shape a clef kind is drawn with: the octave clefs read as the treble
// or bass clef they carry.
int32_t ClefShape(int32_t kind);

struct TScoreSymbol {
  TScoreClass kind = TScoreClass::kNote;
  int32_t x = 0;  // page pixels
  // A note's staff position; a clef's shape (1 treble, 2 bass, 3 to 5 the
  // C clefs, 10 percussion); a key's count | 0x100 for sharps or 0x200 for
  // flats; a time's numerator x 256 + denominator; a note value's
  // NoteValue; a rest's RestValue; a mark's MarkValue; a fermata's side;
  // a dynamic, pedal or jump its kind; a grace note its staff position;
  // a beamed group's number of stems; a tie's staff position; a hairpin's
  // kind (1 crescendo, 2 decrescendo); an ending's EndingValue; a word's
  // WordValue; a syllable's LyricValue; 0 for the others.
  int32_t value = 0;
  // A beamed group's right end (x is its left); where a tie, slur or
  // tuplet ends (x is where it starts), and a hairpin's right end;
  // `endElsewhere` when it runs on into another line.
  int32_t x2 = 0;
  bool endElsewhere = false;
  // A text's, syllable's or chord name's text, a diagram's FrameMarks.
  std::string text = {};
};

// One staff of one page: its lines' extent and its symbols.
struct TScoreStaff {
  int page = 0;  // from 1
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  std::vector<TScoreSymbol> symbols;
};

struct TClassFigures {
  int truth = 0;
  int found = 0;
  int right = 0;
  // 0 when there is nothing to divide by.
  double Precision() const { return found ? static_cast<double>(right) / found : 0; }
  double Recall() const { return truth ? static_cast<double>(right) / truth : 0; }
  double F1() const;
};

struct TScoreReport {
  std::array<TClassFigures, kScoreClasses.size()> figures;
  TClassFigures& operator[](TScoreClass kind) { return figures[static_cast<size_t>(kind)]; }
  const TClassFigures& operator[](TScoreClass kind) const {
    return figures[static_cast<size_t>(kind)];
  }
};

// The truth's staves in reading order (page, then staff number).
std::vector<TScoreStaff> TruthStaves(const std::vector<TTruthSymbol>& truth);
// The staves of a recognised score in reading order: every shown measure
// that recognition placed on a page, bar after bar, and every measure where
// an ossia is drawn; a bar that starts left of where the one before ended,
// or lower down, starts a new system line.
std::vector<TScoreStaff> ResultStaves(CScore& score);

// Pairs the staves, then the symbols of each pair.
TScoreReport ScoreStaves(const std::vector<TScoreStaff>& truth,
                         const std::vector<TScoreStaff>& result);

// The report as a table, a line per class.
std::string FormatReport(const TScoreReport& report);

}  // namespace nv::recogkit
