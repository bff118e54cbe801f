// What the second stage settles after the rests are known: key signatures
// over a chord's accidentals, marks two chords claim, marks on other
// symbols, and marks between two staves.
#include <gtest/gtest.h>

#include "recognition/freesymbols/note_test_page.h"
#include "recognition/freesymbols/page_localizer.h"
#include "recognition/shapes/loc_stem.h"
#include "recognition/shapes/rest_classifier.h"
#include "recognition/staffsigns/loc_stem_store.h"

namespace nv {
namespace {

using Page = test::TNoteTestPage;

// A one-head chord whose box is [left, left + 24) x [top, top + 40).
CLocStem Chord(int left, int top) {
  CLocStem stem;
  stem.noteCount = 1;
  CLocNote& head = stem.notes[0];
  head.position = 132;
  head.filled = 1;
  head.keep = 1;
  // The stem stands in the three columns right of the head and shares rows top + 22 to top + 31
  // with it. Chord(420, 130) has its head in rows 152 to 170 and its stem in rows 130 to 161.
  head.headRect = CRect(left, top + 22, left + 21, top + 40);
  stem.stemRect = CRect(left + 21, top, left + 24, top + 31);
  stem.UpdateChordRect(true);
  return stem;
}

// Both chords lie below the mark, so nearness shows in the rows from the mark's bottom, 110, to
// the chord's top: 20 against 40 in the first case, 40 against 20 in the second and 30 each in the
// tie.
TEST(MarkSettling, AMarkTwoChordsShareStaysWithTheNearerOne) {
  struct Case {
    const char* what;
    int rightTop, leftTop;  // the chords' tops; the mark sits at rows 100..110
    bool rightKeeps, leftKeeps;
  };
  const Case cases[] = {
      {"the right chord nearer", 130, 150, true, false},
      {"the left chord nearer", 150, 130, false, true},
      {"equal: the right one keeps it", 140, 140, true, false},
  };
  for (const Case& c : cases) {
    Page page;
    // Encode resets the localiser, so it has to run before any chord goes into the store.
    CLocStemStore& store = page.Encode();
    // Columns 420 to 444 and 405 to 429 both overlap the mark's 408 to 432, so either chord can
    // claim it.
    CLocStem right = Chord(420, c.rightTop), left = Chord(405, c.leftTop);
    for (CLocStem* stem : {&right, &left}) {
      // Bit k of marks belongs to markRect[k], so 0x10 goes with entry 4.
      stem->marks = 0x10;
      stem->markRect[4] = CRect(408, 100, 432, 110);
    }
    // The right chord takes index 0 and the left one index 1; the checks below rely on this
    // right-to-left order.
    store.InsertAt(0, right);
    store.InsertAt(1, left);
    page.engine->PageLocalizer().CleanNoteFlags();
    EXPECT_EQ(store.GetAt(0).marks == 0x10, c.rightKeeps) << c.what;
    EXPECT_EQ(store.GetAt(1).marks == 0x10, c.leftKeeps) << c.what;
  }
}

TEST(MarkSettling, MarksOnAnEighthRestGoAndOthersStay) {
  Page page;
  CLocStemStore& store = page.Encode();
  CLocPageLocalizer& localizer = page.engine->PageLocalizer();
  localizer.Rests().AddRest(0, CRect(300, 200, 315, 230), recognition::kRestEighthCode);
  CLocStem stem = Chord(295, 240);
  stem.marks = 0x1 | 0x80 | 0x10;
  // Columns 300 to 312 and all 20 rows of this mark lie inside the rest's box.
  stem.markRect[0] = CRect(298, 205, 312, 225);  // an up-bow that is the rest
  stem.markRect[7] = CRect(298, 205, 312, 225);
  // Ends at row 190, ten rows above the rest's top.
  stem.markRect[4] = CRect(295, 180, 315, 190);  // an accent clear of it
  store.InsertAt(0, stem);
  localizer.CleanNoteFlags();
  EXPECT_EQ(store.GetAt(0).marks, 0x10);
}

TEST(MarkSettling, AKeySignatureGoesOnlyWhenTheChordExplainsIt) {
  struct Case {
    const char* what;
    int accidentalRight;  // the head's left edge is 420
    bool keyStays, accidentalStays;
  };
  const Case cases[] = {
      {"an accidental beside its head", 410, false, true},
      {"an accidental far left of its head", 390, true, false},
  };
  for (const Case& c : cases) {
    Page page;
    CLocStemStore& store = page.Encode();
    CLocPageLocalizer& localizer = page.engine->PageLocalizer();
    CLocStem stem = Chord(420, 300);
    stem.notes[0].accidental = 128;
    stem.notes[0].accidentalRect = CRect(c.accidentalRight - 10, 310, c.accidentalRight, 340);
    // Run again because the accidental was set after Chord had worked out the box.
    stem.UpdateChordRect(true);
    store.InsertAt(0, stem);
    TShortRect sharp;
    // Same columns as the accidental and five rows higher, so the two boxes overlap in both cases;
    // only the gap to the head differs, 10 pixels against 30.
    sharp.Set(c.accidentalRight - 10, 305, c.accidentalRight, 335);
    localizer.KeySignatures().AddKeySignature(0, false, 1, &sharp);
    localizer.DropKeySignaturesInChords();
    EXPECT_EQ(localizer.KeySignatures().GetCount() == 1, c.keyStays) << c.what;
    EXPECT_EQ(store.GetAt(0).notes[0].accidental == 128, c.accidentalStays) << c.what;
  }
}

TEST(MarkSettling, AnAccentBetweenTwoStavesGoesToTheNearerChord) {
  struct Case {
    const char* what;
    int upperTop, lowerTop;  // the mark's centre row is 500
    bool upperKeeps, lowerKeeps;
  };
  const Case cases[] = {
      {"nearer the chord above", 440, 540, true, false},
      {"nearer the chord below", 400, 510, false, true},
  };
  for (const Case& c : cases) {
    Page page;
    page.Encode();
    CLocPageLocalizer& localizer = page.engine->PageLocalizer();
    // Encode sets up stave 0 only, so the second stave gets a copy of its record moved 300 rows
    // down, and its own Params.
    TStaveRecord lower = page.stave;
    for (int s = 0; s < lower.sampleCount; ++s)
      for (int line = 0; line < 5; ++line) lower.samples[s].y[line] += 300;
    CLocStemStore& second = localizer.GetStave(1);
    second.Params().Init(&lower, &page.engine->PageBitmap(), 23, 26, false);
    CLocStem upper = Chord(420, c.upperTop), below = Chord(420, c.lowerTop);
    // Both chords claim the same box, the upper one as bit 5 and the lower one as bit 4. With tops
    // 440 and 540 the upper chord ends at row 480, 15 rows above the mark, while the lower one
    // starts 35 rows below it.
    upper.marks = 0x20;
    upper.markRect[5] = CRect(420, 495, 444, 505);
    below.marks = 0x10;
    below.markRect[4] = CRect(420, 495, 444, 505);
    localizer.GetStave(0).InsertAt(0, upper);
    second.InsertAt(0, below);
    localizer.ResolveMarksBetweenStaves();
    EXPECT_EQ(localizer.GetStave(0).GetAt(0).marks == 0x20, c.upperKeeps) << c.what;
    EXPECT_EQ(second.GetAt(0).marks == 0x10, c.lowerKeeps) << c.what;
  }
}

}  // namespace
}  // namespace nv
