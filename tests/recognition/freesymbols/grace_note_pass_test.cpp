// The grace-note pass of the page localiser: a short stroke with a small
// head left of a chord is a grace note, unless a chord read on the stave
// already stands there; a key read from grace notes alone goes.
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
