// Chords whose stem reaches from one stave into the next: both staves get
// the stem, and the note pass keeps one copy.
#include <gtest/gtest.h>

#include "recognition/freesymbols/note_test_page.h"
#include "recognition/shapes/loc_stem.h"

namespace nv {
namespace {

using Page = test::TNoteTestPage;

// The note page with a second stave 200 rows below the first (lines at
// 501..581), set up in slot 1.
struct TTwoStaves : Page {
  static constexpr int kLowerTop = 500;
  TStaveRecord lower;

  TTwoStaves() {
    test::DrawStaff(ink.get(), kLeft, kLowerTop, kRight, kGap);
    lower = stave;
    for (int s = 0; s < 3; ++s)
      for (int line = 0; line < 5; ++line) lower.samples[s].y[line] = kLowerTop + line * kGap + 1;
  }
  void EncodeBoth() {
    Encode();
    CLocPageLocalizer& localizer = engine->PageLocalizer();
    CLocStemStore& store = localizer.GetStave(1);
    const int h = 4 * kGap;
    store.Params().Init(&lower, &engine->PageBitmap(), (h + 2) / 4 + (h + 16) / 32,
                        (h + 2) / 4 + (h + 8) / 16, false);
    store.Params().AttachWorkBuffers(
        localizer.WorkBuffers(GetImageWidth(ink.get()), GetImageHeight(ink.get())));
  }
  CLocStemStore& Store(int n) { return engine->PageLocalizer().GetStave(n); }
};

// A down stem at x with filled heads right of it at the rows given.
CLocStem DownStem(int x, int top, int bottom, std::initializer_list<std::pair<int, int>> heads) {
  CLocStem stem;
  stem.direction = 1;
  for (const auto& [position, y] : heads) {
    CLocNote& note = stem.notes[static_cast<size_t>(stem.noteCount++)];
    note.position = position;
    note.filled = 1;
    note.headRect = CRect(x + 3, y - 9, x + 25, y + 9);
  }
  stem.stemRect = CRect(x, top, x + 3, bottom);
  stem.UpdateChordRect(true);
  return stem;
}

TEST(StaveLinks, AStemReachingIntoTheNextStaveEndsUpInOneOfThem) {
  TTwoStaves page;
  page.EncodeBoth();
  CLocPageLocalizer& localizer = page.engine->PageLocalizer();
  // A chord from the upper stave (head on its middle line) down to a head
  // on the lower stave's top line; and a stem that stays in its stave.
  page.Store(0).InsertAt(0, DownStem(600, 335, 545, {{132, 341}, {113, 501}}));
  page.Store(0).InsertAt(1, DownStem(400, 335, 420, {{132, 341}}));
  localizer.LinkStaves();
  ASSERT_EQ(page.Store(1).GetCount(), 1);
  EXPECT_EQ(page.Store(0).GetAt(0).taken, 1);
  EXPECT_EQ(page.Store(1).GetAt(0).taken, 1);
  EXPECT_EQ(page.Store(0).GetAt(1).taken, 0);
  // A copied stem is never copied again.
  localizer.LinkStaves();
  EXPECT_EQ(page.Store(1).GetCount(), 1);

  // The lower stave's copy holds the positions read there: its lower head
  // on its top line.
  CLocStem& copy = page.Store(1).GetAt(0);
  copy.notes[0].position = 152;
  copy.notes[1].position = 136;
  copy.OrderNoteheads();
  localizer.ResolveCrossStaveConflicts();
  // The chord reaches further into the upper stave: that copy stays, its
  // lowest head placed in the stave below with the position read there.
  ASSERT_EQ(page.Store(0).GetCount(), 2);
  EXPECT_EQ(page.Store(1).GetCount(), 0);
  CLocStem& kept = page.Store(0).GetAt(0);
  EXPECT_EQ(kept.taken, 0);
  EXPECT_EQ(kept.Ordered(0).placement, 0);
  EXPECT_EQ(kept.Ordered(0).position, 132);
  EXPECT_EQ(kept.Ordered(1).placement, 1);
  EXPECT_EQ(kept.Ordered(1).position, 136);
}

TEST(StaveLinks, AStemBothStavesScannedIsWeighedOnceAndNotCopiedAgain) {
  // A stave whose zones reach over the stave above (an ossia starting a
  // line is scanned by itself and by the stave below) holds that stave's
  // stem as its own: the chord between them is in both stores already.
  TTwoStaves page;
  page.EncodeBoth();
  CLocPageLocalizer& localizer = page.engine->PageLocalizer();
  const CLocStem between = DownStem(600, 400, 470, {{124, 462}});
  page.Store(0).InsertAt(0, between);
  page.Store(1).InsertAt(0, between);
  localizer.LinkStaves();
  ASSERT_EQ(page.Store(0).GetCount(), 1);
  ASSERT_EQ(page.Store(1).GetCount(), 1);
  EXPECT_EQ(page.Store(0).GetAt(0).taken, 1);
  EXPECT_EQ(page.Store(1).GetAt(0).taken, 1);
  // The two are weighed as copies: one chord is left.
  localizer.ResolveCrossStaveConflicts();
  EXPECT_EQ(page.Store(0).GetCount() + page.Store(1).GetCount(), 1);

  // A stem of the neighbour elsewhere is no copy: the chord goes in beside it.
  TTwoStaves other;
  other.EncodeBoth();
  other.Store(0).InsertAt(0, between);
  other.Store(1).InsertAt(0, DownStem(400, 400, 470, {{124, 462}}));
  other.engine->PageLocalizer().LinkStaves();
  EXPECT_EQ(other.Store(0).GetCount(), 2);
  EXPECT_EQ(other.Store(1).GetCount(), 2);
}

TEST(StaveLinks, AChordBetweenTheStavesGoesToTheNearerOrByItsLedgerLines) {
  // The upper stave's bottom line at 381, the lower one's top line at 501:
  // a quarter of the way is 30 rows.
  struct Case {
    const char* what;
    int yc;
    int lowerLedgers, upperLedgers;
    bool lowerStays;
  };
  const Case cases[] = {
      {"near the upper stave", 405, 0, 0, false},
      {"near the lower stave", 475, 0, 0, true},
      {"middle, no ledger lines, upper half", 440, 0, 0, false},
      {"middle, no ledger lines, lower half", 445, 0, 0, true},
      {"middle, only the lower copy saw ledger lines", 440, 2, 0, true},
      {"middle, only the upper copy saw ledger lines", 445, 0, 2, false},
  };
  for (const Case& c : cases) {
    CLocStem lowerCopy = DownStem(600, c.yc - 9, 560, {{136, c.yc}});
    CLocStem upperCopy = lowerCopy;
    lowerCopy.ledgerCount = c.lowerLedgers;
    upperCopy.ledgerCount = c.upperLedgers;
    lowerCopy.ledgerRect = upperCopy.ledgerRect = CRect(595, 421, 630, 462);
    EXPECT_EQ(CLocPageLocalizer::KeepsLowerCopy(lowerCopy, upperCopy, 381, 501, c.yc, 80),
              c.lowerStays)
        << c.what;
  }
}

}  // namespace
}  // namespace nv
