#pragma once
// Document options the layout reads, through the score's document.
#include <cstdint>

class CScore;

namespace layout {
// The document's integer option; the fallback without a document or when
// the option is missing.
int32_t GetDocumentOption(const CScore* score, int32_t id, int32_t fallback);
}  // namespace layout
