/*
 * Exports one built score of notes and compares single values of the resulting MusicXML with
 * expected texts. The fixture base builds the score, writes the file and evaluates the rows, and
 * the test itself supplies the table. A row pairs an XPath expression with the text it must give,
 * so numbers are compared as strings. The rows address notes by position, which ties them closely
 * to the order in which BuildNotes() creates the notes.
 */
#include <gtest/gtest.h>

#include <string>

#include "interchange/musicxml/musicxml_fixtures.h"

namespace nv::test {
namespace {

using MusicXmlNotesTest = MusicXmlFixture;

// Measure and note positions count from 1. Chord members, grace notes and the notes of a second
// voice are note elements of their own, so a note added to the built score shifts the index of
// those after it in the same measure. In measure 1 the chord takes notes 1 to 3, and the bracketed
// sharp is therefore note 4.
TEST_F(MusicXmlNotesTest, NotesCarryTheirNotationsAndTime) {
  NV_REQUIRE_MUSICXML_DTD();
  BuildNotes();
  const auto file = Export();
  // The divisions are computed from the part directly as well as read from the file, so a wrong
  // value can be told from one wrongly written. They are the unit of the durations below: a
  // quarter is 12, a dotted eighth 12 x 3 / 4 = 9, an eighth of a triplet 6 x 2 / 3 = 4 and a
  // whole note 48.
  int32_t divisions = 0;
  ASSERT_TRUE(CMusicXmlWriter::ComputeDivisions(*score().GetParts().front(), &divisions));
  // Dotted eighths need 4, eighth triplets 6: 12 divisions per quarter.
  EXPECT_EQ(divisions, 12);
  // The path has no index on the part, so an expression such as measure[1] selects that measure in
  // whatever parts the file has. XPath's string() then takes the first match in document order,
  // while count() adds up the matches.
  const std::string m = "/score-partwise/part/measure";
  // In XPath string() of an element that does not exist is an empty text, so a row with a value
  // also proves that the element is there. Absence and repetition need count(): the chord's lyric
  // count of 2 stands for two verses on its first note, and the count of 0 for forward shows that
  // voice 2's halves, 24 each, fill the 48 divisions the backup went back. Slur, tie, tuplet and
  // wavy line may all carry number 1, because MusicXML numbers them separately by kind. The
  // sibling test on the grace chord checks element order, as the DTD wants grace before chord.
  Check(
      file,
      {
          {"string(" + m + "[1]/attributes/divisions)", "12"},
          // The chord: three notes, the second and third with "chord", lyrics on the first only.
          {"count(" + m + "[1]/note[position()<=3]/chord)", "2"},
          {"count(" + m + "[1]/note[position()<=3]/lyric)", "2"},
          {"count(" + m + "[1]/note[position()<=3]/notations/arpeggiate[@direction=\"down\"])",
           "3"},
          {"string(" + m + "[1]/note[1]/pitch/step)", "E"},
          {"string(" + m + "[1]/note[1]/pitch/octave)", "4"},
          {"string(" + m + "[1]/note[3]/pitch/step)", "B"},
          {"string(" + m + "[1]/note[1]/duration)", "12"},
          {"string(" + m + "[1]/note[1]/voice)", "1"},
          {"count(" + m + "[1]/note/staff)", "0"},
          // The bracketed sharp and its marks.
          {"string(" + m + "[1]/note[4]/accidental)", "sharp"},
          {"string(" + m + "[1]/note[4]/accidental/@parentheses)", "yes"},
          {"string(" + m + "[1]/note[4]/pitch/alter)", "1"},
          {"string(" + m + "[1]/note[4]/notations/articulations/accent/@placement)", "above"},
          {"string(" + m + "[1]/note[4]/notations/articulations/strong-accent/@placement)",
           "below"},
          {"string(" + m + "[1]/note[4]/notations/articulations/staccato/@placement)", "below"},
          {"string(" + m + "[1]/note[4]/notations/technical/up-bow/@placement)", "above"},
          {"string(" + m + "[1]/note[4]/notations/ornaments/turn/@placement)", "above"},
          {"string(" + m + "[1]/note[4]/notations/ornaments/accidental-mark[@placement=\"above\"])",
           "sharp"},
          {"string(" + m + "[1]/note[4]/notations/ornaments/accidental-mark[@placement=\"below\"])",
           "flat"},
          // Dotted eighth and sixteenth: beam 1 begin/end, a backward hook.
          {"string(" + m + "[1]/note[5]/duration)", "9"},
          {"count(" + m + "[1]/note[5]/dot)", "1"},
          {"string(" + m + "[1]/note[5]/beam[@number=\"1\"])", "begin"},
          {"string(" + m + "[1]/note[6]/beam[@number=\"1\"])", "end"},
          {"string(" + m + "[1]/note[6]/beam[@number=\"2\"])", "backward hook"},
          {"string(" + m + "[1]/note[6]/type)", "16th"},
          {"string(" + m + "[1]/note[7]/notations/fermata/@type)", "upright"},
          // Syllables hyphen, hyphen, blank, blank: begin, middle, end, single.
          {"string(" + m + "[1]/note[1]/lyric/syllabic)", "begin"},
          {"string(" + m + "[1]/note[4]/lyric/syllabic)", "middle"},
          {"string(" + m + "[1]/note[5]/lyric/syllabic)", "end"},
          {"string(" + m + "[1]/note[5]/lyric/text)", "lu<"},
          {"string(" + m + "[1]/note[7]/lyric/syllabic)", "single"},
          {"string(" + m + "[1]/note[7]/lyric/@number)", "1"},
          {"count(" + m + "[1]/note/lyric[@number=\"1\"]/extend)", "0"},
          // An extender ends its word with extend; a melisma note carries the
          // extend alone.
          {"string(" + m + "[1]/note[1]/lyric[@number=\"2\"]/syllabic)", "begin"},
          {"string(" + m + "[1]/note[4]/lyric[@number=\"2\"]/syllabic)", "end"},
          {"count(" + m + "[1]/note[4]/lyric[@number=\"2\"]/extend)", "1"},
          {"count(" + m + "[1]/note[5]/lyric[@number=\"2\"]/*)", "1"},
          {"count(" + m + "[1]/note[5]/lyric[@number=\"2\"]/extend)", "1"},
          {"string(" + m + "[1]/note[7]/lyric[@number=\"2\"]/syllabic)", "single"},
          {"string(" + m + "[1]/note[7]/lyric[@number=\"2\"]/text)", "we"},
          {"count(" + m + "[1]/note[7]/lyric[@number=\"2\"]/extend)", "1"},
          // The triplet: 12 x 2 / 3 = 8 each, numbered start and stop, a slur over it.
          {"string(" + m + "[2]/note[1]/duration)", "4"},
          {"string(" + m + "[2]/note[1]/time-modification/actual-notes)", "3"},
          {"string(" + m + "[2]/note[1]/time-modification/normal-notes)", "2"},
          {"string(" + m + "[2]/note[1]/notations/tuplet/@type)", "start"},
          {"string(" + m + "[2]/note[1]/notations/tuplet/@number)", "1"},
          {"count(" + m + "[2]/note[2]/notations/tuplet)", "0"},
          {"string(" + m + "[2]/note[3]/notations/tuplet/@type)", "stop"},
          {"string(" + m + "[2]/note[1]/notations/slur/@type)", "start"},
          {"string(" + m + "[2]/note[3]/notations/slur/@type)", "stop"},
          {"string(" + m + "[2]/note[3]/notations/slur/@number)", "1"},
          // The tie over the bar line.
          {"string(" + m + "[2]/note[5]/tie/@type)", "start"},
          {"string(" + m + "[2]/note[5]/notations/tied/@type)", "start"},
          {"string(" + m + "[2]/note[5]/notations/tied/@number)", "1"},
          {"string(" + m + "[3]/note[1]/tie/@type)", "stop"},
          {"string(" + m + "[3]/note[1]/notations/tied/@number)", "1"},
          // Two voices: voice 1's whole note, a backup of its length, voice 2's halves.
          {"string(" + m + "[3]/note[1]/voice)", "1"},
          {"string(" + m + "[3]/backup[1]/duration)", "48"},
          {"string(" + m + "[3]/note[2]/voice)", "2"},
          {"string(" + m + "[3]/note[3]/voice)", "2"},
          {"count(" + m + "[3]/forward)", "0"},
          // The grace chord: grace first, chord after it, no duration.
          {"count(" + m + "[4]/note[position()<=2]/grace[@slash=\"yes\"])", "2"},
          {"count(" + m + "[4]/note[2]/grace/following-sibling::*[1][self::chord])", "1"},
          {"count(" + m + "[4]/note[position()<=2]/duration)", "0"},
          // Trills: a mark alone over one note, a numbered wavy line over three.
          {"count(" + m + "[4]/note[3]/notations/ornaments/trill-mark)", "1"},
          {"string(" + m + "[4]/note[3]/notations/ornaments/accidental-mark)", "sharp"},
          {"count(" + m + "[4]/note[3]/notations/ornaments/wavy-line)", "0"},
          {"string(" + m + "[4]/note[4]/notations/ornaments/wavy-line/@type)", "start"},
          {"string(" + m + "[4]/note[5]/notations/ornaments/wavy-line/@type)", "continue"},
          {"string(" + m + "[4]/note[6]/notations/ornaments/wavy-line/@type)", "stop"},
          {"string(" + m + "[4]/note[6]/notations/ornaments/wavy-line/@number)", "1"},
          {"string(" + m + "[4]/note[3]/notations/glissando/@type)", "start"},
          {"string(" + m + "[4]/note[4]/notations/glissando/@type)", "stop"},
      });
}

}  // namespace
}  // namespace nv::test
