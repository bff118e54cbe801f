/*
 * Builds a score with directions, chord symbols, ottavas and hairpins, exports it to MusicXML and
 * compares XPath results from the written file with expected text. The fixture supplies the
 * building, exporting and checking; the test itself holds the table of queries. Most queries
 * address elements by position within a bar, so the order in which directions are written is
 * tested along with their content. Adding or reordering a symbol in the fixture's score can
 * therefore shift the indices used here.
 */
#include <gtest/gtest.h>

#include <string>

#include "interchange/musicxml/musicxml_fixtures.h"

namespace nv::test {
namespace {

using MusicXmlDirectionsTest = MusicXmlFixture;

// What the DTD refuses is left out: a metronome mark without a beat unit,
// a chord without a root, a frame without strings, font attributes of a
// style the table does not hold.
TEST_F(MusicXmlDirectionsTest, DirectionsAndHarmonyAreWrittenWhereTheirSymbolsStand) {
  // This has to stand in the test body itself: FAIL() returns from the enclosing function, so a
  // missing DTD ends the test before anything is exported.
  NV_REQUIRE_MUSICXML_DTD();
  BuildDirections();
  const auto file = Export();
  // Left without an index so that each query picks its own bar. XPath positions start at 1: m +
  // "[3]" is the third measure of a part.
  const std::string m = "/score-partwise/part/measure";
  // The directions of the first bar only. An index counts direction siblings and skips notes and
  // harmonies, while d without an index covers the whole bar: the metronome count of 1 shows that
  // no second mark was written anywhere in it.
  const std::string d = m + "[1]/direction";
  // Absence is tested with count(), because string() of a missing node is empty text, just like an
  // empty element. Text is expected as parsed, so "Vivace & forte" has a plain ampersand. The
  // hairpins overlap: number 1 runs from bar 3 to bar 5 and number 2 from bar 4 to bar 6, so each
  // stop must repeat the number of its own start.
  Check(file,
        {
            {"string(" + d + "[1]/@placement)", "below"},
            {"count(" + d + "[1]/direction-type/dynamics/mf)", "1"},
            {"string(" + d + "[1]/staff)", "1"},
            {"string(" + d + "[2]/direction-type/pedal/@type)", "start"},
            {"string(" + d + "[3]/direction-type/pedal/@type)", "stop"},
            {"string(" + d + "[4]/@placement)", "above"},
            {"string(" + d + "[4]/direction-type/rehearsal)", "3"},
            {"string(" + d + "[4]/direction-type/rehearsal/@enclosure)", "circle"},
            {"string(" + d + "[5]/direction-type/words)", "Allegro"},
            {"string(" + d + "[5]/direction-type/words/@font-weight)", "bold"},
            {"string(" + d + "[6]/direction-type/words)", "Vivace & forte"},
            {"string(" + d + "[7]/direction-type/metronome/beat-unit)", "quarter"},
            {"count(" + d + "[7]/direction-type/metronome/beat-unit-dot)", "1"},
            {"string(" + d + "[7]/direction-type/metronome/per-minute)", "60"},
            {"count(" + d + "/direction-type/metronome)", "1"},
            {"string(" + d + "[8]/direction-type/words)", "dolce"},
            {"string(" + d + "[9]/direction-type/words)", "first\nsecond"},
            {"string(" + d + "[9]/direction-type/words/@font-family)", "Arial"},
            {"string(" + d + "[9]/direction-type/words/@font-size)", "13"},
            {"string(" + d + "[9]/direction-type/words/@font-style)", "normal"},
            {"string(" + d + "[9]/direction-type/words/@font-weight)", "normal"},
            {"string(" + d + "[9]/direction-type/words/@color)", "#0000FF"},
            {"count(" + d + "[10]/direction-type/words/@*)", "0"},
            {"string(" + d + "[10]/direction-type/words)", "first\nsecond"},
            // F#m7/E with a six-string frame at position 5.
            {"count(" + m + "[1]/harmony)", "2"},
            {"string(" + m + "[1]/harmony[1]/root/root-step)", "F"},
            {"string(" + m + "[1]/harmony[1]/root/root-alter)", "1"},
            {"string(" + m + "[1]/harmony[1]/kind)", "minor-seventh"},
            {"string(" + m + "[1]/harmony[1]/bass/bass-step)", "E"},
            {"count(" + m + "[1]/harmony[1]/bass/bass-alter)", "0"},
            {"string(" + m + "[1]/harmony[1]/frame/first-fret)", "5"},
            {"string(" + m + "[1]/harmony[1]/frame/frame-note[1]/string)", "6"},
            {"string(" + m + "[1]/harmony[1]/frame/frame-note[1]/fret)", "6"},
            {"string(" + m + "[1]/harmony[1]/frame/frame-note[2]/fret)", "0"},
            {"count(" + m + "[1]/harmony[1]/staff)", "0"},
            // Dim 9 gives "major"; no diagram, no frame.
            {"string(" + m + "[1]/harmony[2]/kind)", "major"},
            {"string(" + m + "[1]/harmony[2]/root/root-alter)", "-1"},
            {"count(" + m + "[1]/harmony[2]/frame)", "0"},
            // The ottava up is written "down" and stopped in its bar.
            {"string(" + m + "[2]/direction[1]/direction-type/octave-shift/@type)", "down"},
            {"string(" + m + "[2]/direction[2]/direction-type/octave-shift/@type)", "stop"},
            {"string(" + m + "[2]/direction[1]/direction-type/octave-shift/@number)", "1"},
            // Hairpins keep their numbers across bars.
            {"string(" + m + "[3]/direction/direction-type/wedge/@type)", "crescendo"},
            {"string(" + m + "[3]/direction/direction-type/wedge/@number)", "1"},
            {"string(" + m + "[4]/direction/direction-type/wedge/@type)", "diminuendo"},
            {"string(" + m + "[4]/direction/direction-type/wedge/@number)", "2"},
            {"string(" + m + "[5]/direction/direction-type/wedge[@type=\"stop\"]/@number)", "1"},
            {"string(" + m + "[6]/direction/direction-type/wedge[@type=\"stop\"]/@number)", "2"},
            {"count(" + m + "[7]/direction/direction-type/wedge)", "6"},
            {"count(" + m + "[8]/direction/direction-type/wedge)", "6"},
        });
}

}  // namespace
}  // namespace nv::test
