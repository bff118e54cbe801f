// Noteheads without a stem found on the erased page: the free-symbol
// classifier's heads and the second stage's chords made of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "imaging/image_ops.h"
#include "recognition/control/stave_table.h"
#include "recognition/freesymbols/free_symbol_classifier.h"
#include "recognition/freesymbols/note_test_page.h"
#include "recognition/freesymbols/page_localizer.h"
#include "recognition/shapes/loc_stem.h"
#include "recognition/staffsigns/loc_stem_groups.h"
#include "recognition/staffsigns/loc_stem_store.h"

namespace nv {
namespace {

using namespace recognition;
using Page = test::TNoteTestPage;

// A whole note centred at (cx, cy) as engraved: an oval 1.5 line gaps wide
// whose hole leans back, its long axis falling to the right.
void WholeNote(Page& page, int cx, int cy) {
  test::FillEllipse(page.ink.get(), cx, cy, 15, 10);
  const double c = std::cos(0.6), s = std::sin(0.6);
  for (int dy = -10; dy <= 10; ++dy)
    for (int dx = -12; dx <= 12; ++dx) {
      const double u = (dx * c + dy * s) / 9.5, v = (-dx * s + dy * c) / 6.0;
      if (u * u + v * v <= 1) FillImageRect(page.ink.get(), cx + dx, cy + dy, 1, 1, 0);
    }
}

void LedgerLine(Page& page, int cx, int code) {
  const int y = Page::PositionY(code) - 1;
  page.Box(cx - 22, y, cx + 22, y + 3);
}

// A whole note at staff position `code`, a staff line through its hole
// when it stands on one.
void WholeNoteAt(Page& page, int cx, int code) {
  WholeNote(page, cx, Page::PositionY(code));
  if (code % 2 == 0 && code >= kBottomLineCode && code <= kTopLineCode) LedgerLine(page, cx, code);
}

TShortRect BoxAround(int cx, int cy, int halfWidth, int halfHeight) {
  TShortRect box;
  box.Set(cx - halfWidth, cy - halfHeight, cx + halfWidth + 1, cy + halfHeight + 1);
  return box;
}

struct TFreeHeadPage {
  Page page;
  TStaveTable table;
  TFreeHeadPage() { table.count = 1; }
  CLocStemStore& Encode() {
    CLocStemStore& store = page.Encode();
    table.records[0] = page.stave;
    return store;
  }
  CFreeSymbolClassifier Classifier() {
    return CFreeSymbolClassifier(page.engine->RunImage(), table, page.engine->PageLocalizer());
  }
};

TEST(FreeHeads, HollowHeadsAtTheirPlacesAndNothingElse) {
  struct Case {
    const char* what;
    int code;                  // where the head is drawn
    std::vector<int> ledgers;  // the ledger lines drawn, by code
    bool filled;               // a black head instead of a whole note
    int boxHeight;             // of the box offered, 0 for the head's own
    int found;                 // the code found, 0 for none
  };
  const Case cases[] = {
      {"in the second space", 131, {}, false, 0, 131},
      {"in the top space", 135, {}, false, 0, 135},
      {"above the top line", 137, {}, false, 0, 137},
      {"below the bottom line", 127, {}, false, 0, 127},
      {"on the middle line", 132, {}, false, 0, 132},
      {"on its ledger line above", 138, {138}, false, 0, 138},
      {"on its second ledger line below", 124, {126, 124}, false, 0, 124},
      // Code 140 stands on two ledger lines: with the lower one missing it
      // is no head.
      {"on a ledger line the one below it missing", 140, {140}, false, 0, 0},
      {"a filled head", 131, {}, true, 0, 0},
      {"a filled head on a line", 134, {}, true, 0, 0},
      // Less than 0.9 line gaps high: no slice to test.
      {"a box too low for a slice", 131, {}, false, 8, 0},
  };
  for (const Case& c : cases) {
    TFreeHeadPage fixture;
    const int cx = 300, cy = Page::PositionY(c.code);
    if (c.filled)
      fixture.page.FilledHead(cx, cy);
    else
      WholeNoteAt(fixture.page, cx, c.code);
    for (int code : c.ledgers) LedgerLine(fixture.page, cx, code);
    CLocStemStore& store = fixture.Encode();
    CFreeSymbolClassifier classifier = fixture.Classifier();
    const TShortRect box = BoxAround(cx, cy, 17, c.boxHeight > 0 ? c.boxHeight / 2 : 11);
    const bool found = classifier.Classify(box, 0, store.Params());
    EXPECT_EQ(found, c.found != 0) << c.what;
    if (found && c.found != 0) {
      ASSERT_EQ(classifier.GetCount(), 1) << c.what;
      EXPECT_EQ(classifier.GetPosition(0), c.found) << c.what;
      const CRect& head = classifier.GetHead(0);
      EXPECT_LE(std::abs((head.left + head.right) / 2 - cx), 2) << c.what;
    }
  }
}

TEST(FreeHeads, AChordOfWholeNotesAndTheEleventhHeadIsNotStored) {
  TFreeHeadPage fixture;
  // A chord of thirds in one box: three heads found slice by slice.
  for (int code : {129, 131, 133}) WholeNote(fixture.page, 300, Page::PositionY(code));
  CLocStemStore& store = fixture.Encode();
  CFreeSymbolClassifier classifier = fixture.Classifier();
  const int top = Page::PositionY(133) - 11, bottom = Page::PositionY(129) + 12;
  TShortRect box;
  box.Set(283, top, 318, bottom);
  ASSERT_TRUE(classifier.Classify(box, 0, store.Params()));
  ASSERT_EQ(classifier.GetCount(), 3);
  EXPECT_EQ(classifier.GetPosition(0), 133);
  EXPECT_EQ(classifier.GetPosition(1), 131);
  EXPECT_EQ(classifier.GetPosition(2), 129);

  // Eleven heads of eleven positions side by side: each checks out, the
  // eleventh is not kept.
  TFreeHeadPage wide;
  const auto x = [](int i) { return 100 + 80 * i; };
  for (int i = 0; i < 11; ++i) WholeNoteAt(wide.page, x(i), 127 + i);
  CLocStemStore& wideStore = wide.Encode();
  CFreeSymbolClassifier many = wide.Classifier();
  ASSERT_TRUE(many.Classify(BoxAround(x(0), Page::PositionY(127), 17, 11), 0, wideStore.Params()));
  ASSERT_EQ(many.GetCount(), 1);
  for (int i = 1; i < 11; ++i) {
    const int cy = Page::PositionY(127 + i);
    EXPECT_TRUE(many.CheckSlice(CRect(x(i) - 16, cy - 11, x(i) + 17, cy + 12))) << i;
    EXPECT_EQ(many.GetCount(), std::min(i + 1, 10)) << i;
  }
  EXPECT_EQ(many.GetPosition(9), 136);
}

TEST(FreeHeads, PositionCodesRoundToTheLineOrSpaceTheHeadHolds) {
  TFreeHeadPage fixture;
  fixture.Encode();
  CFreeSymbolClassifier classifier = fixture.Classifier();
  ASSERT_TRUE(classifier.LoadStave(0));
  EXPECT_FALSE(classifier.LoadStave(1));
  struct Case {
    int y;
    bool onLine;
    int code;
  };
  const Case cases[] = {
      {Page::PositionY(128), true, 128},
      {Page::PositionY(136), true, 136},
      {Page::PositionY(131), false, 131},
      {Page::PositionY(135), false, 135},
      {Page::PositionY(137), false, 137},
      {Page::PositionY(138), true, 138},
      {Page::PositionY(126), true, 126},
      {Page::PositionY(125), false, 125},
      // A head in a space a few rows off its middle keeps its space.
      {Page::PositionY(133) + 4, false, 133},
      {Page::PositionY(133) - 4, false, 133},
  };
  for (const Case& c : cases)
    EXPECT_EQ(classifier.StaffPositionCode(300, c.y, c.onLine), c.code) << c.y;
}

}  // namespace
}  // namespace nv

namespace nv {
namespace {

using namespace recognition;

TEST(StemGroups, AHeadSeenOnALineAndInTheSpaceBesideItIsKeptInTheSpace) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> heads;
    std::vector<int> kept;  // codes, highest first
  };
  const Case cases[] = {
      {"tops 2 rows apart", {{131, 200}, {132, 198}}, {131}},
      {"the line head first", {{132, 198}, {131, 200}}, {131}},
      {"the space above the line", {{133, 200}, {132, 201}}, {133}},
      // A quarter of the head's height apart or more: two heads.
      {"tops 3 rows apart", {{131, 200}, {132, 197}}, {132, 131}},
      {"a third", {{131, 200}, {133, 199}}, {133, 131}},
  };
  for (const Case& c : cases) {
    CLocStem stem;
    stem.Reset();
    for (const auto& [code, top] : c.heads)
      stem.AddNoteFromLostNote(code, CRect(300, top, 330, top + 12));
    EXPECT_GE(CLocStemGroups::MergeAdjacentNoteheads(stem), static_cast<int>(c.kept.size()))
        << c.what;
    std::vector<int> kept;
    for (int i = 0; i < stem.noteCount; ++i)
      kept.push_back(stem.notes[static_cast<size_t>(i)].position);
    std::sort(kept.rbegin(), kept.rend());
    EXPECT_EQ(kept, c.kept) << c.what;
  }
}

TEST(StemGroups, LostNotesJoinTheChordAtTheirPlaceOrMakeANewOne) {
  TFreeHeadPage fixture;
  WholeNote(fixture.page, 300, Page::PositionY(131));
  WholeNote(fixture.page, 330, Page::PositionY(135));
  WholeNote(fixture.page, 600, Page::PositionY(133));
  CLocStemStore& store = fixture.Encode();
  CLocPageLocalizer& localizer = fixture.page.engine->PageLocalizer();
  CLocStemGroups groups(localizer);
  ASSERT_EQ(groups.RowCount(), 1);
  CFreeSymbolClassifier classifier = fixture.Classifier();
  const auto offer = [&](int cx, int code) {
    EXPECT_TRUE(
        classifier.Classify(BoxAround(cx, Page::PositionY(code), 17, 11), 0, store.Params()))
        << cx;
    return groups.AddLostNote(0, classifier);
  };
  EXPECT_TRUE(offer(300, 131));
  EXPECT_TRUE(offer(330, 135));  // within twice a head's width: the same chord
  EXPECT_TRUE(offer(300, 131));  // a code the chord holds is not added again
  EXPECT_TRUE(offer(600, 133));
  ASSERT_EQ(groups.Row(0).size(), 2u);
  EXPECT_EQ(groups.Row(0)[0]->noteCount, 2);
  EXPECT_EQ(groups.Row(0)[1]->noteCount, 1);
  EXPECT_TRUE(groups.Row(0)[0]->fromLostNote);
  // An empty group is not taken.
  CFreeSymbolClassifier empty = fixture.Classifier();
  EXPECT_FALSE(groups.AddLostNote(0, empty));
}

TEST(StemGroups, LedgerLinesOfALostHeadAreLookedForOutsideTheStave) {
  struct Case {
    int code, drawn, found;
  };
  // Inside the stave nothing is looked for; above it the lines between the
  // head and the top line count.
  const Case cases[] = {{131, 0, 0}, {136, 0, 0}, {128, 0, 0}, {137, 0, 0},
                        {138, 1, 1}, {140, 2, 2}, {124, 2, 2}};
  for (const Case& c : cases) {
    TFreeHeadPage fixture;
    const int cx = 300;
    WholeNote(fixture.page, cx, Page::PositionY(c.code));
    for (int k = 1; k <= c.drawn; ++k)
      LedgerLine(fixture.page, cx, c.code > 136 ? 136 + 2 * k : 128 - 2 * k);
    fixture.Encode();
    CLocPageLocalizer& localizer = fixture.page.engine->PageLocalizer();
    CLocStemGroups groups(localizer);
    const int cy = Page::PositionY(c.code);
    EXPECT_EQ(groups.VerifyLedgerNote(c.code, CRect(cx - 15, cy - 10, cx + 16, cy + 11), 0),
              c.found)
        << c.code;
  }
}

TEST(StemGroups, ChordsGoIntoTheStoreInItsOrderWithTheirDotsAndAFullStoreLeavesThemOut) {
  TFreeHeadPage fixture;
  const int cy = Page::PositionY(131);
  WholeNote(fixture.page, 300, cy);
  // Three dots right of the chord; a fourth is not looked for.
  for (int k = 0; k < 4; ++k) fixture.page.Box(327 + 12 * k, cy - 6, 334 + 12 * k, cy + 1);
  WholeNote(fixture.page, 700, cy);
  CLocStemStore& store = fixture.Encode();
  CLocPageLocalizer& localizer = fixture.page.engine->PageLocalizer();
  // Stems of the first pass right of, between and left of the new chords.
  for (int left : {900, 500, 100})
    store.AddNew().AddNoteFromLostNote(129, CRect(left, 360, left + 27, 383));
  // The chord at 700 lies on a time signature: it stays out.
  localizer.TimeSignatures().AddItem(0, CRect(680, 300, 720, 380), 4);
  CLocStemGroups groups(localizer);
  CFreeSymbolClassifier classifier = fixture.Classifier();
  for (int cx : {300, 700}) {
    ASSERT_TRUE(classifier.Classify(BoxAround(cx, cy, 17, 11), 0, store.Params())) << cx;
    groups.AddLostNote(0, classifier);
  }
  ASSERT_TRUE(groups.Run());
  ASSERT_EQ(store.GetCount(), 4);
  std::vector<int> lefts;
  for (int i = 0; i < store.GetCount(); ++i) lefts.push_back(store.GetAt(i).stemRect.left);
  EXPECT_EQ(lefts, (std::vector<int>{900, 500, 287, 100}));
  const CLocStem& chord = store.GetAt(2);
  EXPECT_TRUE(chord.fromLostNote);
  EXPECT_EQ(chord.dots, 3);
  EXPECT_EQ(chord.notes[0].position, 131);

  // A store holding 256 stems takes no more; the stems it holds stay.
  while (store.GetCount() < kStoreFillLimit) store.AddNew().stemRect = CRect(50, 300, 53, 360);
  const CLocStem extra = chord;
  EXPECT_TRUE(groups.InsertIntoStore(0, extra));
  EXPECT_EQ(store.GetCount(), kStoreStems);
  EXPECT_FALSE(groups.InsertIntoStore(0, extra));
  EXPECT_EQ(store.GetCount(), kStoreStems);
}

TEST(StemGroups, APageWithoutStavesHasNoRows) {
  CRecogEngine engine;
  CLocPageLocalizer& localizer = engine.PageLocalizer();
  CLocStemGroups groups(localizer);
  EXPECT_EQ(groups.RowCount(), 0);
  EXPECT_FALSE(groups.Run());
  TStaveTable table;
  CFreeSymbolClassifier classifier(engine.RunImage(), table, localizer);
  EXPECT_FALSE(groups.AddLostNote(0, classifier));
}

}  // namespace
}  // namespace nv
