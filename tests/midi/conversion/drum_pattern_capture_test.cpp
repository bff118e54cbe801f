// A drum style captured from what a MIDI model plays: the drum notes of a
// range of bars, in beats and thousandths of a beat of their bars.
#include "midi/conversion/drum_pattern_capture.h"

#include <gtest/gtest.h>

#include "midi/model/midi_test_document.h"

namespace {

class DrumCaptureTest : public ::testing::Test {
 public:
  DrumCaptureTest() {
    // Four 4/4 bars of 480 ticks in one part, three bars in a second.
    part = doc.AddPart(4);
    drums = doc.AddTrack(part);
    other = doc.AddTrack(doc.AddPart(3));
    kit = doc.Instrument(9);
    kit->SetDrum(true);
    CMidiInstrument* piano = doc.Instrument(0);
    doc.AddNote(drums, 0, 60, 35, kit);           // bar 1: before the range
    doc.AddNote(drums, 480, 60, 36, kit);         // bar 2, beat 1
    doc.AddNote(drums, 480, 120, 60, piano);      // not a drum
    doc.AddNote(drums, 900, 120, 38, kit);        // bar 2, beat 4 and a half
    doc.AddNote(drums, 960 + 420, 120, 42, kit);  // tied over into bar 4
    doc.AddNote(other, 960 + 240, 30, 49, kit);   // the other part, bar 3
  }

  nv::test::CMidiTestDocument doc;
  CMidiPart* part = nullptr;
  CMidiTrack* drums = nullptr;
  CMidiTrack* other = nullptr;
  CMidiInstrument* kit = nullptr;
};

using Pattern = std::vector<TDrumPatternNote>;

TEST_F(DrumCaptureTest, DrumNotesOfTheRangeBecomeBeatsAndThousandths) {
  struct Case {
    const char* name;
    CMidiTrack* track;
    int32_t begin, length;
    Pattern pattern;
    uint16_t bars;
  };
  const TDrumPatternNote kick{0, 0, 0, 36, 500, 64}, snare{0, 3, 500, 38, 1000, 64},
      hat{1, 3, 500, 42, 1000, 64}, cymbal{1, 2, 0, 49, 250, 64};
  const Case cases[] = {
      {"one track", drums, 2, 2, {kick, snare, hat}, 2},
      {"every track", nullptr, 2, 2, {kick, snare, cymbal, hat}, 2},
      {"longer than its notes", drums, 2, 3, {kick, snare, hat}, 3},
      {"the last bar runs to the part's end", drums, 4, 1, {}, 1},
      {"before the first bar", drums, 0, 1, {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TAutoDrumTrackEntry style = CaptureDrumPattern(doc.midi(), c.track, c.begin, c.length, 5);
    EXPECT_EQ(style.pattern, c.pattern);
    EXPECT_EQ(style.bars, c.bars);
    EXPECT_EQ(style.category, 5);
  }
  EXPECT_EQ(CaptureDrumPattern(doc.midi(), drums, 2, 1, 0).beats, 4);
}

TEST_F(DrumCaptureTest, TheRangeIsLimitedByTheSourcesMeasures) {
  EXPECT_EQ(DrumCaptureMeasureCount(doc.midi(), drums), 4);
  EXPECT_EQ(DrumCaptureMeasureCount(doc.midi(), other), 3);
  EXPECT_EQ(DrumCaptureMeasureCount(doc.midi(), nullptr), doc.midi().GetMeasureCount());
}

}  // namespace
