// Noteheads recognised on pages drawn from laid-out scores at 300 dpi: the
// share of the score's heads found at their staff position, on clean pages
// and on pages with the specks and the turn of a scan.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <cstdio>

#include "recognition/freesymbols/note_pages.h"
#include "render/page_breaking.h"
#include "support/qt_app.h"
#include "support/score_fixture.h"

namespace nv {
namespace {

class NotePagesTest : public test::ScoreTest {
 public:
  NotePagesTest() {
    test::QtApp<QGuiApplication>();
    layout::InstallPageLayout();
  }
  ~NotePagesTest() override { nv::SetPartLayouter(nullptr); }
};

TEST_F(NotePagesTest, HeadsAreFoundAtTheirStaffPositions) {
  COperationManager direct(&doc, nullptr, &doc.GetIdCounter());
  test::BuildNotesScore(score(), direct, 2, 12);
  CPart& part = *score().GetParts().front();
  TImagePtr drawn = test::DrawScorePage(score(), 0, 0);
  ASSERT_NE(drawn, nullptr);
  struct Case {
    const char* what;
    double specks, degrees, recall;
  };
  const Case cases[] = {{"clean", 0, 0, 0.5}, {"specks", 0.002, 0, 0.5}, {"turned", 0, 0.8, 0.5}};
  for (const Case& c : cases) {
    TImagePtr page = c.degrees != 0 ? test::TurnPage(drawn.get(), c.degrees) : TImagePtr(nullptr);
    if (!page) {
      page.reset(AllocImage());
      CopyImage(page.get(), drawn.get());
    }
    if (c.specks > 0) test::AddSpecks(page.get(), c.specks, 11u);
    test::BuilderFixture fixture;
    CRecogEngine engine;
    ASSERT_TRUE(test::RecognisePage(page.get(), fixture, engine)) << c.what;
    const test::TRecall recall = test::CompareHeads(part, 0, *fixture.builder);
    std::printf("%s: truth %d found %d right %d recall %.3f precision %.3f\n", c.what, recall.truth, recall.found,
                recall.right, recall.Recall(), recall.Precision());
    EXPECT_GE(recall.Recall(), c.recall) << c.what;
  }
}

}  // namespace
}  // namespace nv
