/*
 * Reads integer options through a score's document and decides from them which bar number, if any,
 * a barline shows, with 0 standing for none.
 */
#include "render/layout_options.h"

#include "model/measure.h"
#include "model/score.h"
#include "model/score_document.h"
#include "model/system.h"
#include "notation/barline_chunk.h"
#include "options/option_ids.h"
#include "options/properties_owner.h"

namespace layout {

namespace {

// Document option 8243.
enum BarNumbers { kNoBarNumbers = 0, kAtLineStarts = 1, kAtEveryBarline = 2 };

}  // namespace

int32_t GetDocumentOption(const CScore* score, int32_t id, int32_t fallback) {
  IScoreDocument* document = score ? score->GetDocument() : nullptr;
  if (!document) return fallback;
  const int32_t value = document->GetOptions().GetPrefInt(id);
  // A negative value counts as missing, so 0 stays a real choice.
  return value < 0 ? fallback : value;
}

int32_t BarNumberShownAt(const CMeasure& measure, bool lineStart) {
  const CBarlineChunk* barline = measure.GetBarline(true);
  const CScore* score = measure.GetScore();
  IScoreDocument* document = score ? score->GetDocument() : nullptr;
  if (!barline || !document) return 0;
  const IPropertiesOwner& options = document->GetOptions();
  const int32_t shown =
      GetDocumentOption(score, nv::opt::kMeasureNumberAppearance, kAtEveryBarline);
  // A missing option acts as "every barline" through the fallback above.
  if (shown == kNoBarNumbers || (!lineStart && shown != kAtEveryBarline)) return 0;
  if (barline->GetEndingMask() != 0) return 0;
  const CSystem* bar = measure.GetBar();
  // Concerns bar index 0 alone; a measure without a bar skips this test.
  if (bar && bar->GetIndex() == 0 && !options.GetPrefBool(nv::opt::kNumberFirstMeasure)) return 0;
  // Numbers below 1 also become 0, so a caller has one value to test for.
  return barline->GetNumber() > 0 ? barline->GetNumber() : 0;
}

}  // namespace layout
