// Noteheads recognised on pages drawn from laid-out scores at 300 dpi: the
// share of the score's heads found at their staff position, on clean pages
// and on pages with the specks and the turn of a scan. The floors are what
// the recognition reached when they were set (the pages are the same every
// run).
#include "recognition/freesymbols/note_pages.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "render/layout_fixture.h"
#include "support/qt_app.h"

namespace nv {
namespace {

class NotePagesTest : public test::LayoutTest {
 public:
  NotePagesTest() { test::QtApp<QGuiApplication>(); }
};

TEST_F(NotePagesTest, HeadsAreFoundAtTheirStaffPositions) {
  COperationManager direct(&doc, nullptr, &doc.GetIdCounter());
  // A page of six systems of two staves.
  test::BuildNotesScore(score(), direct, 2, 40);
  CPart& part = *score().GetParts().front();
  TImagePtr drawn = test::DrawScorePage(score(), 0, 0);
  ASSERT_NE(drawn, nullptr);
  using Case = test::TScanCase;
  const Case cases[] = {
      {"clean", 0, 0, 0, 0.99},
      {"specks", 0.002, 0, 11, 0.99},
      {"specks", 0.004, 0, 12, 0.99},
      {"turned", 0, 0.5, 0, 0.9},
      {"turned", 0, -1, 0, 0.9},
      // The clef at the stave start now keeps the zones and the note scan
      // clear of it; turned 2 degrees, one head beside it goes with it.
      {"turned", 0, 2, 0, 0.895},
      {"turned with specks", 0.002, -1.5, 13, 0.9},
  };
  for (const Case& c : cases) {
    TImagePtr page = test::ScannedCopy(drawn.get(), c.degrees, c.specks, c.seed);
    test::BuilderFixture fixture;
    CRecogEngine engine;
    ASSERT_TRUE(test::RecognisePage(page.get(), fixture, engine)) << c.what;
    const test::TRecall recall = test::CompareHeads(part, 0, *fixture.builder);
    std::printf(
        "%s %.3f %.1f: truth %d found %d right %d (%d with duration and dots) recall %.3f "
        "precision %.3f\n",
        c.what, c.specks, c.degrees, recall.truth, recall.found, recall.right, recall.rightValue,
        recall.Recall(), recall.Precision());
    EXPECT_GE(recall.Recall(), c.recall) << c.what << " " << c.degrees;
    // A head found has its duration and dots; on a turned page a dot may
    // break apart now and then.
    if (c.degrees == 0)
      EXPECT_EQ(recall.rightValue, recall.right)
          << c.what << ": a head found has its duration and dots";
    else
      EXPECT_GE(recall.rightValue, recall.right * 0.98) << c.what << " " << c.degrees;
  }
}

// The symbol passes erase what they found from the page before the second
// stage; the page the job handed over must come back as it went in.
TEST_F(NotePagesTest, TheRecognisedPageImageIsLeftAsItCame) {
  COperationManager direct(&doc, nullptr, &doc.GetIdCounter());
  test::BuildNotesScore(score(), direct, 2, 8);
  TImagePtr drawn = test::DrawScorePage(score(), 0, 0);
  ASSERT_NE(drawn, nullptr);
  TImagePtr page(AllocImage());
  CopyImage(page.get(), drawn.get());
  Invert(page.get());
  TRecogPage record = test::PageRecordOf(page.get(), 0);
  const size_t bytes =
      static_cast<size_t>(GetImageDib(page.get())->bmiHeader.biHeight) *
      ((static_cast<size_t>(GetImageDib(page.get())->bmiHeader.biWidth) + 31) / 32 * 4);
  const std::vector<uint8_t> before(record.bits, record.bits + bytes);
  test::BuilderFixture fixture;
  CRecogEngine engine;
  engine.SetRecognitionOptions(TRecogOptions{});
  engine.SetBuilder(fixture.builder.get());
  test::CCountingProgress progress;
  ASSERT_TRUE(engine.RecognizePage(record, progress));
  EXPECT_GT(test::CompareHeads(*score().GetParts().front(), 0, *fixture.builder).right, 0);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), record.bits)) << "the page's pixels changed";
}

}  // namespace
}  // namespace nv
