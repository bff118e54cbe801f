#pragma once
// Document options the layout reads, through the score's document.
#include <cstdint>

class CMeasure;
class CScore;

namespace layout {
// The document's integer option; the fallback without a document or when
// the option is missing.
int32_t GetDocumentOption(const CScore* score, int32_t id, int32_t fallback);

// The bar number shown at the barline that opens the measure's bar, 0 for
// none: by the document's choice of none, line starts only or every
// barline, never where an ending starts, at the part's first barline only
// when the first bar is numbered. A score without a document shows none.
int32_t BarNumberShownAt(const CMeasure& measure, bool lineStart);
}  // namespace layout
