/*
 * Stores jump signs and passes jump signs, multi-measure rests and grace notes to the score
 * builder, with the stored rectangle turned into a pixel box and, for the last two, the stored
 * value unchanged.
 */
#include "recognition/freesymbols/loc_mgr_symbols.h"

#include <memory>

#include "recognition/control/score_builder.h"

namespace {

constexpr int32_t kSegnoJumpKind = 6;
constexpr int32_t kCodaJumpKind = 8;

}  // namespace

void CLocMgrJumps::AddJump(int32_t stave, const CRect& rect, char code) {
  auto item = std::make_unique<TLocJumpData>();
  item->stave = stave;
  item->rect = rect;
  item->code = code;
  Append(std::move(item));
}

void CLocMgrJumps::EmitItem(int i, CScoreBuilder& builder, int slot) {
  // The unchecked cast relies on the items being TLocJumpData, which is what AddJump creates.
  const auto* item = static_cast<const TLocJumpData*>(GetItem(i));
  if (item->code == 'S') builder.AddJump(slot, PixelBoxOf(item->rect), kSegnoJumpKind);
  if (item->code == 'C') builder.AddJump(slot, PixelBoxOf(item->rect), kCodaJumpKind);
}

void CLocMgrMultiMeasureRests::EmitItem(int i, CScoreBuilder& builder, int slot) {
  const auto* item = static_cast<const TLocMgrValue*>(GetItem(i));
  builder.SetMultiMeasureRest(slot, PixelBoxOf(item->rect), item->value);
}

void CLocMgrGraceNotes::EmitItem(int i, CScoreBuilder& builder, int slot) {
  const auto* item = static_cast<const TLocMgrValue*>(GetItem(i));
  builder.AddGraceNotes(slot, PixelBoxOf(item->rect), item->value);
}
