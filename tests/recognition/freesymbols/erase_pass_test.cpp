// The localiser's erase pass on a small drawn page: what it erases, that
// the job's pixels stay as they came, and which page the run image reads
// before and after the arcs step.
#include <gtest/gtest.h>

#include <vector>

#include "recognition/control/recog_engine.h"
#include "recognition/control/stave_params.h"
#include "recognition/control/stave_table.h"
#include "recognition/freesymbols/page_localizer.h"
#include "recognition/shapes/bilevel_test_page.h"
#include "recognition/shapes/loc_stem.h"
#include "recognition/staffsigns/loc_stem_store.h"

namespace nv {
namespace {

using namespace recognition;

struct TErasePage : test::TEngineTestPage {
  static constexpr int kWidth = 240, kHeight = 120, kTop = 30, kGap = 12;
  TStaveTable table;

  TErasePage() : TEngineTestPage(kWidth, kHeight) {
    table.count = 1;
    // Lines 2 rows thick; the pieces add m = 1 row each way.
    table.records[0] = test::LevelStave(2, 0, kWidth - 1, kTop, kGap, 10);
    for (int line = 0; line < kStaffLines; ++line)
      Fill(0, kTop + kGap * line, kWidth, kTop + kGap * line + 2);
  }
  int ColumnInk(int x) const {
    const TRunLine column = engine.RunImage().GetColumnRecord(x);
    return column ? column.BlackCount() : -1;
  }
};

TEST(ErasePass, FoundSymbolsLeaveAWorkCopyAndTheJobsPixelsStay) {
  TErasePage page;
  // A bass clef block, a key accidental and a note with its stem.
  page.Fill(10, 28, 30, 70);
  page.Fill(40, 40, 48, 60);
  const int noteTop = TErasePage::kTop + 2 * TErasePage::kGap + 2,
            noteBottom = noteTop + 10;  // between lines 3 and 4
  page.Fill(100, noteTop, 114, noteBottom);
  page.Fill(112, noteTop - 35, 114, noteBottom);
  const std::vector<uint8_t> original = page.bits;
  ASSERT_TRUE(page.Encode());
  const int clefColumn = page.ColumnInk(20), noteColumn = page.ColumnInk(105);

  CLocPageLocalizer& localizer = page.engine.PageLocalizer();
  localizer.Clefs().AddItem(0, CRect(10, 28, 30, 70), 2);
  const TShortRect accidental{40, 40, 48, 60};
  localizer.KeySignatures().AddKeySignature(0, false, 1, &accidental);
  CLocStemStore& store = localizer.GetStave(0);
  store.Params().Init(&page.table.records[0], &page.engine.PageBitmap(), 12, 14, false);
  CLocStem& stem = store.AddNew();
  stem.stemRect = CRect(112, noteTop - 35, 114, noteBottom);
  stem.noteCount = 1;
  stem.notes[0].headRect = CRect(100, noteTop, 112, noteBottom);

  localizer.EraseFoundSymbols(page.bits.data(), page.table);
  EXPECT_EQ(page.bits, original) << "the job's pixels are never written";
  EXPECT_EQ(localizer.SavedBitmap(), original);
  // The run image reads the erased copy: in the clef's and the note's
  // columns only the five lines are left, drawn again from their measured
  // row m = 1 up and down.
  EXPECT_EQ(page.ColumnInk(20), 5 * 3);
  EXPECT_EQ(page.ColumnInk(44), 5 * 3);
  EXPECT_EQ(page.ColumnInk(105), 5 * 3);
  EXPECT_GT(clefColumn, 5 * 2 + 30);
  EXPECT_GT(noteColumn, 5 * 2 + 5);

  // The arcs step reads the page as it was, and the emission after it too.
  localizer.FindArcs();
  EXPECT_EQ(page.ColumnInk(20), clefColumn);
  EXPECT_EQ(page.ColumnInk(105), noteColumn);
  EXPECT_EQ(localizer.SavedBitmap(), original)
      << "the erased copy is kept apart from the saved one";
  EXPECT_NE(localizer.WorkBitmap(), original);

  localizer.Reset();
  EXPECT_TRUE(localizer.WorkBitmap().empty());
  EXPECT_TRUE(localizer.SavedBitmap().empty());
  EXPECT_EQ(page.bits, original);
}

}  // namespace
}  // namespace nv

namespace nv {
namespace {

// A dot that lies on an eighth or sixteenth rest just right of a chord is
// the rest's ball, not the chord's dot.
TEST(RestSettling, DotsOnFlagRestsLeaveTheChordBeforeThem) {
  struct Case {
    const char* what;
    int restCode;
    int headsRight;  // the chord's heads end here; the rest starts at 300
    bool dotKept;
  };
  const Case cases[] = {
      {"eighth rest just right", 5, 290, false},
      {"sixteenth rest just right", 6, 290, false},
      {"quarter rest", 4, 290, true},
      {"chord over the rest", 5, 305, true},
      {"chord beyond half a stave height", 5, 250, true},
  };
  for (const Case& c : cases) {
    CRecogEngine engine;
    CLocPageLocalizer& localizer = engine.PageLocalizer();
    TStaveRecord record;
    record.sampleCount = 2;
    record.lineGap = 20;
    for (int k = 0; k < 2; ++k) {
      record.samples[k].x = k * 1000;
      for (int line = 0; line < kStaffLines; ++line) record.samples[k].y[line] = 100 + 20 * line;
    }
    CLocStemStore& store = localizer.GetStave(0);
    store.Params().Init(&record, nullptr, 12, 14, false);
    CLocStem& stem = store.AddNew();
    stem.noteCount = 1;
    stem.headsRect = CRect(c.headsRight - 20, 120, c.headsRight, 135);
    CLocNote& note = stem.notes[0];
    note.headRect = stem.headsRect;
    note.dotCount = 1;
    note.dotRect = CRect(302, 122, 308, 128);
    stem.dots = 1;
    localizer.Rests().AddRest(0, CRect(300, 110, 320, 150), c.restCode);
    localizer.DropDotsOnRests();
    EXPECT_EQ(stem.notes[0].dotCount != 0, c.dotKept) << c.what;
  }
}

}  // namespace
}  // namespace nv
