// Dynamic marks as the program engraves them, drawn under the upper staff
// of a page of notes and recognised through the page driver: what the
// marks' matchers find of them now is the floor.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <algorithm>
#include <vector>

#include "history/symbol_operations.h"
#include "notation/measure_chunk.h"
#include "recognition/freesymbols/note_pages.h"
#include "render/page_breaking.h"
#include "support/qt_app.h"
#include "support/test_document.h"

namespace nv {
namespace {

TEST(DynamicsPages, EngravedMarksBetweenTheStaves) {
  test::QtApp<QGuiApplication>();
  layout::InstallPageLayout();
  // pp, p, mp, mf, f, ff, fp: one a bar on the upper staff.
  const std::vector<int> drawn{4, 5, 6, 7, 8, 9, 15};
  test::CTestDocument document;
  CScore score;
  score.SetDocument(&document);
  COperationManager direct(&document, nullptr, &document.GetIdCounter());
  test::BuildNotesScore(score, direct, 2, 8);
  CSystemManager& bars = *score.GetParts()[0]->GetSystemManager();
  for (size_t bar = 0; bar < drawn.size(); ++bar) {
    CMeasure* measure = bars.GetSystem(static_cast<int>(bar))->GetMeasure(0);
    const ObjectId id = direct.NewObjectId();
    direct.Apply(new COpSimpleMeasureChunkIns(measure, MakeTag("dyns"), drawn[bar], id, 0x1000));
    // About four line gaps under the staff, between it and the next.
    if (auto* mark = dynamic_cast<CMeasureSimplePosChunk*>(measure->FindChunkById(id)))
      mark->SetPositionWord(0x87ff700);
  }
  TImagePtr page = test::DrawScorePage(score, 0, 0);
  ASSERT_TRUE(page);
  test::BuilderFixture fixture;
  CRecogEngine engine;
  ASSERT_TRUE(test::RecognisePage(page.get(), fixture, engine));
  std::vector<int> found;
  CSystemManager& recognised = *fixture.Part().GetSystemManager();
  for (int bar = 0; bar < recognised.GetSystemCount(); ++bar)
    for (int staff = 0; staff < recognised.GetStaffCount(); ++staff)
      for (CMeasureChunk* chunk : recognised.GetSystem(bar)->GetMeasure(staff)->GetChunks())
        if (chunk->GetTag() == MakeTag("dyns")) found.push_back(chunk->GetSubtype());
  // The p's of pp, p and mp are read along their slanted stems, the f
  // stroke of mf along its own, fp with its p from the p's foot, and the f
  // is found once; nothing is read that was not drawn, and no more marks
  // than were drawn.
  for (int kind : {4, 5, 6, 7, 15})
    EXPECT_GE(std::count(found.begin(), found.end(), kind), 1) << kind;
  EXPECT_EQ(std::count(found.begin(), found.end(), 8), 1);
  EXPECT_LE(found.size(), drawn.size());
  for (int kind : found)
    EXPECT_NE(std::find(drawn.begin(), drawn.end(), kind), drawn.end()) << kind;
}

}  // namespace
}  // namespace nv
