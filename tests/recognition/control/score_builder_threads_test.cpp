// Two workers build two page scores of one document at the same time, each
// with its own engine and builder, drawing ids from the document's one
// counter. Run under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "model/part.h"
#include "model/system_manager.h"
#include "recognition/control/score_builder_test_support.h"

namespace nv {
namespace {

TEST(ScoreBuilderThreads, TwoPageScoresAtOnceKeepTheirIdsApart) {
  test::CTestDocument document;
  CScore scores[2];
  TImagePtr page = test::DrawBuilderPage();
  std::thread workers[2];
  for (int w = 0; w < 2; ++w) {
    scores[w].SetDocument(&document);
    workers[w] = std::thread([&, w] {
      CRecogEngine engine;
      if (!test::PreparePage(engine, page.get())) return;
      TScoreBuilderOptions options;
      options.partLinking = w;  // each worker's own copy
      CScoreBuilder builder(&scores[w], options);
      builder.BeginPart();
      test::BuildDrawnPage(builder, *engine.StaveTable());
      builder.ClearPart();
      engine.FreePageBuffers();
    });
  }
  for (std::thread& worker : workers) worker.join();

  std::set<ObjectId> ids;
  size_t objects = 0;
  for (CScore& score : scores) {
    ASSERT_EQ(score.GetPartCount(), 1);
    EXPECT_EQ(score.GetParts()[0]->GetSystemManager()->GetSystemCount(), 6);
    ScoreObjectList list;
    score.GetParts()[0]->CollectObjects(list);
    for (const CScoreObject* object : list) ids.insert(object->GetId());
    objects += list.size();
  }
  EXPECT_GT(objects, 100u);
  EXPECT_EQ(ids.size(), objects);
}

}  // namespace
}  // namespace nv
