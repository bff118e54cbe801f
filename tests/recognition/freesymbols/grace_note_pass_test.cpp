// The grace-note pass of the page localiser: a short stroke with a small
// head left of a chord is a grace note, unless a chord read on the stave
// already stands there; a chord read from a small note on a short stem
// just before a chord is that chord's grace note; a key read from grace
// notes alone goes.
#include <gtest/gtest.h>

#include <vector>

#include "recognition/freesymbols/loc_test_symbols.h"
#include "recognition/freesymbols/note_test_page.h"
#include "recognition/freesymbols/page_localizer.h"
#include "recognition/shapes/loc_stem.h"
#include "recognition/staffsigns/loc_stem_store.h"

namespace nv {
namespace {

using Page = test::TNoteTestPage;

using test::ChordWithStemUp;

// The chord at x = 600 with its head at row cy and, 30 pixels before it, a
// stroke two gaps long with a small head at its foot; every crop is taken
// for a grace note. The stave's store, the chord in it.
CLocStemStore& DrawChordWithGraceNote(Page& page, int cy) {
  page.FilledHead(600, cy);
  page.Stem(608, cy - 70, cy);
  page.Stem(575, cy - 40, cy);
  page.Box(563, cy - 5, 578, cy + 6);
  CLocStemStore& store = page.Encode();
  page.engine->PageLocalizer().SetGraceClassifier([](const CImage&, const CRect&) { return '1'; });
  store.InsertAt(0, ChordWithStemUp(600, cy));
  return store;
}

TEST(GraceNotePass, AStrokeLeftOfAChordIsAGraceNoteUnlessAChordStandsThere) {
  for (const bool neighbour : {false, true}) {
    Page page;
    const int cy = Page::PositionY(131);
    CLocStemStore& store = DrawChordWithGraceNote(page, cy);
    CLocPageLocalizer& localizer = page.engine->PageLocalizer();
    // A close neighbour read as a chord: its stem and head are what the
    // search finds before the chord.
    if (neighbour) {
      CLocStem before = ChordWithStemUp(567, cy);
      store.InsertAt(1, before);
    }
    localizer.FindGraceNotes();
    EXPECT_EQ(localizer.GraceNotes().GetCount(), neighbour ? 0 : 1) << neighbour;
  }
}

TEST(GraceNotePass, ASmallNoteOnAShortStemBeforeAChordIsItsGraceNote) {
  // Engravers that print a grace note as a small note with its own stem
  // and flag leave a chord for the note pass; sizes are judged against the
  // stave's usual heads (22 pixels) and stems (70 pixels). A stem from a
  // head on ledger lines is drawn on to the middle line (position 132), as
  // long as a usual one or longer.
  struct {
    const char* what;
    int cx, position, headHalfWidth, stemLength;
    bool up, beamed;
    bool grace;
  } cases[] = {
      {"small head, short stem, before a chord", 600, 131, 8, 45, true, false, true},
      {"a head of the usual width", 600, 131, 11, 45, true, false, false},
      {"a stem of the usual length", 600, 131, 8, 70, true, false, false},
      {"a beamed stem", 600, 131, 8, 45, true, true, false},
      {"no chord within a few head widths after it", 540, 131, 8, 45, true, false, false},
      {"below the stave, stem up to the middle line", 600, 122, 8, 100, true, false, true},
      {"a head of the usual width there", 600, 122, 11, 100, true, false, false},
      {"below the stave, usual stem pointing away", 600, 122, 8, 70, false, false, false},
  };
  for (const auto& c : cases) {
    Page page;
    const int cy = Page::PositionY(131);
    CLocStemStore& store = page.Encode();
    CLocPageLocalizer& localizer = page.engine->PageLocalizer();
    // Only the small chords are judged here, not the crops before chords.
    localizer.SetGraceClassifier([](const CImage&, const CRect&) { return '0'; });
    for (const int x : {250, 350, 450, 650, 750}) store.InsertAt(0, ChordWithStemUp(x, cy));
    const int y = Page::PositionY(c.position);
    CLocStem small = ChordWithStemUp(c.cx, y);
    small.notes[0].position = c.position;
    small.notes[0].headRect = CRect(c.cx - c.headHalfWidth, y - 8, c.cx + c.headHalfWidth, y + 8);
    if (c.up) {
      small.stemRect =
          CRect(c.cx + c.headHalfWidth - 3, y - c.stemLength, c.cx + c.headHalfWidth, y);
    } else {
      small.direction = 1;
      small.stemRect =
          CRect(c.cx - c.headHalfWidth, y, c.cx - c.headHalfWidth + 3, y + c.stemLength);
    }
    small.flagCount = 1;
    if (c.beamed) small.end[0].rightCount = 1;
    small.UpdateChordRect(true);
    store.InsertAt(0, small);
    localizer.FindGraceNotes();
    ASSERT_EQ(localizer.GraceNotes().GetCount(), c.grace ? 1 : 0) << c.what;
    EXPECT_EQ(store.GetCount(), c.grace ? 5 : 6) << c.what;
    if (c.grace)
      EXPECT_EQ(static_cast<const TLocMgrValue*>(localizer.GraceNotes().GetItem(0))->value,
                c.position)
          << c.what;
  }
}

TEST(GraceNotePass, AKeyReadFromAGraceNoteAloneGoes) {
  // The grace note's stroke and flag right after a clef pass as a flat:
  // a key whose every accidental lies on a grace note of its stave goes,
  // any other key stays.
  const int cy = Page::PositionY(131);
  const TShortRect onGrace{572, static_cast<int16_t>(cy - 40), 582, static_cast<int16_t>(cy - 4)};
  const TShortRect beside{520, static_cast<int16_t>(cy - 40), 530, static_cast<int16_t>(cy - 4)};
  struct {
    const char* what;
    int stave;
    std::vector<TShortRect> accidentals;
    bool stays;
  } cases[] = {
      {"one flat on the grace note", 0, {onGrace}, false},
      {"a second flat beside it", 0, {beside, onGrace}, true},
      {"one flat elsewhere", 0, {beside}, true},
      {"the same place on another stave", 1, {onGrace}, true},
  };
  for (const auto& c : cases) {
    Page page;
    DrawChordWithGraceNote(page, cy);
    CLocPageLocalizer& localizer = page.engine->PageLocalizer();
    localizer.KeySignatures().AddKeySignature(
        c.stave, true, static_cast<int32_t>(c.accidentals.size()), c.accidentals.data());
    localizer.FindGraceNotes();
    ASSERT_EQ(localizer.GraceNotes().GetCount(), 1) << c.what;
    EXPECT_EQ(localizer.KeySignatures().GetCount(), c.stays ? 1 : 0) << c.what;
  }
}

}  // namespace
}  // namespace nv
