// The stem store's limits: 256 records, 255 filled by adding, the last
// one kept for insertion, and nothing ever written past them.
#include <gtest/gtest.h>

#include <vector>

#include "recognition/freesymbols/note_test_page.h"
#include "recognition/staffsigns/loc_note_scanner.h"
#include "recognition/staffsigns/loc_stem_store.h"

namespace nv {
namespace {

using namespace recognition;

// The box is 3 columns wide and 80 rows tall, and its left edge alone varies, so the tests can
// tell records apart by `left`.
CLocStem StemAt(int left) {
  CLocStem s;
  s.stemRect = CRect(left, 10, left + 3, 90);
  return s;
}

// Walks the counted records in index order, so that comparing two results shows both the order of
// the store and whether a refused call moved anything.
std::vector<int> Lefts(CLocStemStore& store) {
  std::vector<int> lefts;
  for (int i = 0; i < store.GetCount(); ++i) lefts.push_back(store.GetAt(i).stemRect.left);
  return lefts;
}

TEST(LocStemStore, IndexesOutsideTheRecordsAreRefusedWithTheIndex) {
  auto store = std::make_unique<CLocStemStore>(nullptr);
  EXPECT_EQ(store->GetCount(), 0);
  // Reading is bounded by the capacity and not by the count: the store is empty here, yet indexes
  // 0 and 255 are accepted.
  EXPECT_NO_THROW(store->GetAt(0));
  EXPECT_NO_THROW(store->GetAt(255));
  // The two nearest indexes outside 0 to 255. The exception has to carry the index that was asked
  // for, negative ones included.
  for (int bad : {256, -1}) {
    try {
      store->GetAt(bad);
      ADD_FAILURE() << bad;
    } catch (const CLocExc_BadNumStem& e) {
      EXPECT_EQ(e.Index(), bad);
    }
  }
  store->InsertAt(0, StemAt(5));
  EXPECT_THROW(store->InsertAt(2, StemAt(6)), CLocExc_BadNumStem) << "beyond count";
  EXPECT_THROW(store->RemoveAt(1), CLocExc_BadNumStem) << "RemoveAt(count)";
  store->RemoveAt(0);
  EXPECT_EQ(store->GetCount(), 0);
  EXPECT_TRUE(store->GetAt(0).stemRect.IsRectEmpty()) << "the freed record is reset";
}

TEST(LocStemStore, AddingStopsAt255AndInsertionAtTheLastRecord) {
  auto store = std::make_unique<CLocStemStore>(nullptr);
  // The left edges fall from 1000 to 746, which is the descending order that sorted insertion
  // keeps.
  for (int i = 0; i < kStoreFillLimit; ++i)
    store->AddNew().stemRect = CRect(1000 - i, 0, 1003 - i, 50);
  EXPECT_THROW(store->AddNew(), CLocExc_NoEmptyStem);
  EXPECT_EQ(store->GetCount(), 255);

  // By its left edge this stem would go to the front. It is turned away without an exception, so
  // the caller learns of it from `taken` staying 0.
  CLocStem late = StemAt(2000);
  store->InsertSorted(late);
  EXPECT_EQ(store->GetCount(), 255) << "sorted insertion keeps the last record free";
  EXPECT_EQ(late.taken, 0);

  // An index equal to the count appends. Plain insertion may use the last record, which `AddNew`
  // and `InsertSorted` leave free.
  store->InsertAt(255, StemAt(1));
  EXPECT_EQ(store->GetCount(), 256);
  // A full store has nothing to shift into: refused, nothing written.
  const std::vector<int> before = Lefts(*store);
  // The first index, the last record and the count itself: with 256 records held, an index that
  // was valid before is refused too.
  for (int at : {0, 255, 256})
    EXPECT_THROW(store->InsertAt(at, StemAt(7)), CLocExc_BadNumStem) << at;
  EXPECT_EQ(Lefts(*store), before);
}

TEST(LocStemStore, SortedInsertionGoesBehindEqualLeftEdges) {
  auto store = std::make_unique<CLocStemStore>(nullptr);
  for (int left : {300, 200, 100}) store->AddNew() = StemAt(left);
  store->GetAt(1).noteCount = 1;  // tells the old 200 from the new one
  CLocStem added = StemAt(200);
  store->InsertSorted(added);
  EXPECT_EQ(Lefts(*store), (std::vector<int>{300, 200, 200, 100}));
  EXPECT_EQ(store->GetAt(1).noteCount, 1);
  // The mark is set on the stored record as well as on the caller's own stem, which the next line
  // checks.
  EXPECT_EQ(store->GetAt(2).taken, 1);
  EXPECT_EQ(added.taken, 1);
}

TEST(LocStemStore, CandidatesNeedTheStaveMeasuredAndABox) {
  test::TNoteTestPage page;
  page.Encode();
  CLocPageLocalizer& localizer = page.engine->PageLocalizer();
  CLocNoteScanner scanner(page.engine->RunImage(), &localizer);
  TShortRect box;
  box.Set(500, 250, 503, 340);
  scanner.AddBox(box);
  // Left and right are both 400, so the box has no width. The scanner still counts it; the import
  // is what drops it.
  box.Set(400, 250, 400, 340);  // empty
  scanner.AddBox(box);
  ASSERT_EQ(scanner.GetBoxCount(), 2);
  // This store has the localizer but no measured stave. The exception must come before a record is
  // added, so the count stays 0.
  auto bare = std::make_unique<CLocStemStore>(&localizer);
  EXPECT_THROW(bare->ImportCandidates(nullptr, scanner), CLocExc_BadStaveParams);
  EXPECT_EQ(bare->GetCount(), 0);
  CLocStemStore& store = localizer.GetStave(0);
  store.ImportCandidates(localizer.WorkBuffers(1200, 800), scanner);
  ASSERT_EQ(store.GetCount(), 1) << "the empty box is skipped";
  EXPECT_EQ(store.GetAt(0).stemRect, CRect(500, 250, 503, 340));
  EXPECT_EQ(store.GetAt(0).chordRect, store.GetAt(0).stemRect);
}

}  // namespace
}  // namespace nv
