#include "render/layout_options.h"

#include "model/score.h"
#include "model/score_document.h"
#include "options/properties_owner.h"

namespace layout {

int32_t GetDocumentOption(const CScore* score, int32_t id, int32_t fallback) {
  IScoreDocument* document = score ? score->GetDocument() : nullptr;
  if (!document) return fallback;
  const int32_t value = document->GetOptions().GetPrefInt(id);
  return value < 0 ? fallback : value;
}

}  // namespace layout
