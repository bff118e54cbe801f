// Slurs on a page drawn from a laid-out score at 300 dpi: a slur over each
// bar of the upper staves, recognised through the page driver; what comes
// back as a slur or a tie on the same staff, bar by bar.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <cstdio>
#include <set>
#include <vector>

#include "model/measure.h"
#include "model/part_pages.h"
#include "model/staff.h"
#include "notation/slur_chunk.h"
#include "notation/vertical_event_chunk.h"
#include "recognition/freesymbols/note_pages.h"
#include "render/layout_fixture.h"
#include "support/qt_app.h"

namespace nv {
namespace {

class ArcPagesTest : public test::LayoutTest {
 public:
  ArcPagesTest() { test::QtApp<QGuiApplication>(); }
};

// The slurs and ties of the part's staves with index `staff` in their
// bars.
int CountArcs(CPart& part, int staff) {
  std::set<const CStaff*> staves;
  CSystemManager& m = *part.GetSystemManager();
  for (int bar = 0; bar < m.GetSystemCount(); ++bar)
    if (CMeasure* measure = m.GetSystem(bar)->GetMeasure(staff)) staves.insert(measure->GetStaff());
  int n = 0;
  for (const CStaff* s : staves)
    for (const CLongChunkData* spanner : s->GetSpanners())
      n += spanner->GetTag() == MakeTag("slu-") || spanner->GetTag() == MakeTag("tie-");
  return n;
}

TEST_F(ArcPagesTest, SlursOverBarsComeBack) {
  COperationManager direct(&doc, nullptr, &doc.GetIdCounter());
  test::BuildNotesScore(score(), direct, 2, 40);
  CPart& part = *score().GetParts().front();
  CSystemManager& m = *part.GetSystemManager();
  const auto& lines = GetPartPages(part)->GetPages().front()->GetLines();
  const int lastBar = lines.back()->GetLastBar()->GetIndex();
  // A slur over every other bar of the upper staff, first event to last.
  int drawn = 0;
  for (int bar = 0; bar <= lastBar; bar += 2) {
    CMeasure* measure = m.GetSystem(bar)->GetMeasure(0);
    std::vector<CVerticalEventChunk*> events;
    measure->CollectVerticalEvents(events);
    if (events.size() < 2) continue;
    drawn += CreateSlurWithUndo(direct, measure, events.front()->GetPosition(), measure,
                                events.back()->GetPosition()) != nullptr;
  }
  ASSERT_GE(drawn, 8);
  TImagePtr drawnPage = test::DrawScorePage(score(), 0, 0);
  ASSERT_NE(drawnPage, nullptr);
  using Case = test::TScanCase;
  const Case cases[] = {
      {"clean", 0, 0, 0, 1.0},
      {"turned with specks", 0.002, -1, 13, 0.55},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TImagePtr page = test::ScannedCopy(drawnPage.get(), c.degrees, c.specks, c.seed);
    test::BuilderFixture fixture;
    CRecogEngine engine;
    ASSERT_TRUE(test::RecognisePage(page.get(), fixture, engine));
    const int found = CountArcs(fixture.Part(), 0), stray = CountArcs(fixture.Part(), 1);
    std::printf("%s: slurs drawn %d, arcs on the upper staves %d, on the lower %d\n", c.what, drawn,
                found, stray);
    EXPECT_GE(found, c.recall * drawn);
    EXPECT_LE(found, drawn);
    EXPECT_EQ(stray, 0);
  }
}

}  // namespace
}  // namespace nv
