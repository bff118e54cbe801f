#pragma once
// What a drawn recognition page holds, symbol by symbol: the truth the
// recognition result is measured against. One symbol a line:
//   CLASS PAGE STAFF LEFT TOP RIGHT BOTTOM [KEY=VALUE ...]
// PAGE counts from 1; STAFF counts the page's staves from 1, top to bottom
// (0 for the page itself); the box is in page pixels after any rotation,
// right and bottom exclusive. Lines starting with '#' are comments. A value
// holds no space: a space, a percent sign or a line break in it is written
// %XX.
#include <cstdint>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "notation/guitar_chord_chunk.h"
#include "notation/stem_chunk.h"

namespace nv::recogkit {

struct TBox {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  bool IsEmpty() const { return right <= left || bottom <= top; }
  int32_t CentreX() const { return (left + right) / 2; }
  int32_t CentreY() const { return (top + bottom) / 2; }
  bool operator==(const TBox&) const = default;
};

struct TTruthSymbol {
  std::string kind;
  int page = 0;
  int staff = 0;
  TBox box;
  std::vector<std::pair<std::string, std::string>> values;

  // The value of the key as a whole number; `fallback` when it is missing
  // or not a number.
  int32_t Number(const std::string& key, int32_t fallback = 0) const;
  const std::string* Find(const std::string& key) const;
  void Set(const std::string& key, const std::string& value);
  void Set(const std::string& key, int32_t value) { Set(key, std::to_string(value)); }
  bool operator==(const TTruthSymbol&) const = default;
};

// The classes of symbols a page is drawn with.
inline constexpr const char* kPageClass = "page";
inline constexpr const char* kStaffClass = "staff";
inline constexpr const char* kBarlineClass = "barline";
inline constexpr const char* kNoteClass = "note";
inline constexpr const char* kRestClass = "rest";
inline constexpr const char* kStemClass = "stem";
inline constexpr const char* kDotsClass = "dots";
inline constexpr const char* kLedgerClass = "ledger";
inline constexpr const char* kAccidentalClass = "accidental";
inline constexpr const char* kClefClass = "clef";
inline constexpr const char* kKeyClass = "key";
inline constexpr const char* kTimeClass = "time";
inline constexpr const char* kMarkClass = "mark";
inline constexpr const char* kFermataClass = "fermata";
// Symbols away from the notes: a dynamic mark or pedal mark (KIND its
// code), a segno, coda or to-coda sign (KIND its jump kind), a grace note
// (POSITION its staff position) and a multi-measure rest (COUNT its bars).
inline constexpr const char* kDynamicClass = "dynamic";
inline constexpr const char* kPedalClass = "pedal";
inline constexpr const char* kJumpClass = "jump";
inline constexpr const char* kGraceClass = "grace";
inline constexpr const char* kMultiRestClass = "multirest";
// An ossia staff above a staff, once per line it is drawn on, over the
// extent of its lines there; its staff is the ossia's own.
inline constexpr const char* kOssiaClass = "ossia";
// A beamed group: its heads' box and "stems", the number of its stems.
inline constexpr const char* kBeamClass = "beam";
// The lines and curves around the notes. A tie or slur is listed once, on
// the staff of its start, with start= and end= the x of the heads (a tie)
// or chords (a slur) it joins, end=-1 when it runs on into the next line;
// a tie also gives its heads' position=. A hairpin gives its kind= (1
// crescendo, 2 decrescendo), one symbol per line it is drawn on; a tuplet
// the x of the first and last chord it covers as start= and end=; an
// ending mark its barline's x and mask= (the endings starting there, 0 for
// a mark that only closes one) and close=.
inline constexpr const char* kTieClass = "tie";
inline constexpr const char* kSlurClass = "slur";
inline constexpr const char* kHairpinClass = "hairpin";
inline constexpr const char* kTupletClass = "tuplet";
inline constexpr const char* kEndingClass = "ending";
// An arpeggio's wave, once for each staff whose chord it stands before
// (heads of the staff just right of the wave and within its rows),
// with ahead= how far that chord's first head stands right of the wave's
// right edge (to its middle).
inline constexpr const char* kArpeggioClass = "arpeggio";
// Texts and chord symbols. A "text" is a line of plain text (a title, a
// composer line, a text block's line) with its text=, on the staff it is
// nearest to; a "word" a musical word drawn as a word (a tempo word, a
// crescendo or accelerando word) with its category= (kWordTempo,
// kWordCrescendo, kWordAccelerando), code= (its kind) and text=; a "lyric"
// a syllable with its verse= (from 0), text= and sep= (what follows it:
// "-", "_" or " "), at x= of the chord it is sung to; a "chordname" a chord
// symbol's name= as the chord record spells it; a "frame" a chord diagram's
// strings= and marks= (FrameMarks).
inline constexpr const char* kTextClass = "text";
inline constexpr const char* kWordClass = "word";
inline constexpr const char* kLyricClass = "lyric";
inline constexpr const char* kChordNameClass = "chordname";
inline constexpr const char* kFrameClass = "frame";
inline constexpr int32_t kWordTempo = 1;
inline constexpr int32_t kWordCrescendo = 2;
inline constexpr int32_t kWordAccelerando = 3;
// The articulation bytes a "mark" symbol may carry as its kind: the ones
// recognition reads.
inline constexpr size_t kTruthMarkKinds[] = {
    TStemArticulations::kStaccato, TStemArticulations::kAccent, TStemArticulations::kSoftAccent,
    TStemArticulations::kTenuto, TStemArticulations::kBowing};

// A chord diagram's marks as a "frame" lists them: per string the fret of
// its dot (0 for none; open and muted strings are not compared), and for a
// barre's first string "b" and the barre's last string; joined by commas.
std::string FrameMarks(const CGuitarChunkData& chord);

void WriteTruth(std::ostream& out, const std::vector<TTruthSymbol>& symbols);
// The symbols of the text; nullopt with the line and reason in `error` when
// a line is malformed.
std::optional<std::vector<TTruthSymbol>> ReadTruth(std::istream& in, std::string* error);

}  // namespace nv::recogkit
