#pragma once
// A page score with its builder for the tests, and stave records the tests
// fill: three samples from x = 200 to 2300, five lines `gap` apart.
#include <memory>
#include <vector>

#include "model/part.h"
#include "model/score.h"
#include "recognition/control/score_builder.h"
#include "recognition/control/stave_table.h"
#include "support/test_document.h"

namespace nv::test {

inline TStaveRecord Stave(int32_t top, int32_t gap, bool joinedToNext) {
  TStaveRecord stave;
  stave.systemFlags = joinedToNext ? recognition::kJoinedToNext : 0;
  stave.lineGap = gap;
  stave.left = 200;
  stave.right = 2300;
  stave.lineInk = 6;
  stave.sampleCount = 3;
  for (int s = 0; s < 3; ++s) {
    stave.samples[s].x = 200 + s * 1050;
    for (int line = 0; line < recognition::kStaffLines; ++line) stave.samples[s].y[line] = top + line * gap;
  }
  return stave;
}

// A document, a page score of it and a builder with a part begun.
struct BuilderFixture {
  explicit BuilderFixture(int32_t partLinking = 1) {
    score->SetDocument(&document);
    TScoreBuilderOptions options;
    options.partLinking = partLinking;
    builder = std::make_unique<CScoreBuilder>(score.get(), options);
    builder->BeginPart();
  }
  // A Letter page at 300 dpi with these staves, systems built.
  void Build(const std::vector<TStaveRecord>& staves) {
    builder->BeginPage("page.tif", 1, TPageFormat{}, 300);
    table = std::make_unique<TStaveTable>();
    table->count = static_cast<int32_t>(staves.size());
    for (size_t i = 0; i < staves.size(); ++i) table->records[i] = staves[i];
    builder->BuildSystems(*table);
  }
  CPart& Part() const { return *builder->GetPart(); }

  CTestDocument document;
  std::unique_ptr<CScore> score = std::make_unique<CScore>();
  std::unique_ptr<CScoreBuilder> builder;
  std::unique_ptr<TStaveTable> table;
};

}  // namespace nv::test
