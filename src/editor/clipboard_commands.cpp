/*
 * Carries out edits on the selection, the clipboard and clicked objects, with Begin and End of the
 * operation manager around the changes so that one undo takes them back. PasteAtBarline opens no
 * step itself, because the clipboard's whole-bar paste brings its own. Cut is the copy followed by
 * the delete command, and a position paste goes on to beam and space what it touched.
 */
#include "editor/clipboard_commands.h"

#include <algorithm>
#include <array>

#include "history/operation_manager.h"
#include "model/measure.h"
#include "model/measure_layout.h"
#include "model/part.h"
#include "model/score.h"
#include "model/score_clipboard.h"
#include "model/system.h"
#include "model/system_manager.h"
#include "notation/barline_chunk.h"
#include "notation/duration_chunk.h"
#include "notation/edit_mode_bits.h"
#include "notation/key_signature_chunk.h"
#include "notation/measure_chunk.h"
#include "notation/note_chunk.h"
#include "notation/stem_chunk.h"
#include "notation/time_signature_chunk.h"
#include "platform/string_ids.h"

namespace {

// The measure symbols and spanner segments a click shows or hides.
constexpr std::array<ChunkTag, 12> kToggledSymbolTags = {
    MakeTag("~acc"), MakeTag("~al8"), MakeTag("clef"), MakeTag("~cre"),
    MakeTag("dyns"), MakeTag("~dyn"), MakeTag("guch"), MakeTag("pedl"),
    MakeTag("~slu"), MakeTag("temp"), MakeTag("~tri"), MakeTag("~tup")};

}  // namespace

void DeleteSelectionCommand(COperationManager& manager, CScore& score) {
  manager.Begin(IDS_DELETE_SELECTION);
  score.DeleteSelection(manager);
  manager.End();
}

bool CopySelectionToClipboard(CScore& score, CScoreClipboard& clipboard) {
  // The count also refreshes the marks that IsCopyMarked reads below, so it has to come first.
  if (score.CountCopyMarkedParts() != 1) return false;
  for (const CPart* part : score.GetParts())
    if (part && part->IsCopyMarked()) {
      clipboard.CopySelection(*part, true, true);
      return true;
    }
  return false;
}

void CutSelectionCommand(COperationManager& manager, CScore& score, CScoreClipboard& clipboard) {
  CopySelectionToClipboard(score, clipboard);
  DeleteSelectionCommand(manager, score);
}

bool PasteAtBarline(COperationManager& manager, CScoreClipboard& clipboard,
                    const CBarlineChunk& barline, bool replace) {
  int index = -1;
  CSystemManager* bars = nullptr;
  if (CSystem* after = barline.GetBarAfter()) {
    index = after->GetIndex();
    bars = after->GetSystemManager();
  } else if (CSystem* before = barline.GetBarBefore()) {
    // The barline ends a bar and starts none, so the content goes behind that bar: for a bar with
    // index 7 the paste is at 8.
    index = before->GetIndex() + 1;
    bars = before->GetSystemManager();
  }
  if (!bars || index < 0) return false;
  return clipboard.Paste(*bars, index, manager, replace);
}

bool PasteAtMeasurePosition(COperationManager& manager, CScoreClipboard& clipboard,
                            CMeasure& measure, MeasurePos position, bool replace,
                            uint32_t modeWord) {
  // Checked before Begin, so an empty clipboard opens no step.
  if (!clipboard.HasContent()) return false;
  manager.Begin(IDS_PASTE);
  clipboard.PasteAt(measure, position, manager, replace);
  std::vector<CSystem*> bars;
  // Collects each bar once, as measures on different staves share it: a paste over two staves and
  // three bars has six target measures but only three bars to space.
  for (CMeasure* target : clipboard.GetAssociations().TargetMeasures()) {
    if (modeWord & nv::edit_mode::kAutoBeaming) TMeasureLayout::Refresh(*target, manager);
    if (CSystem* bar = target->GetBar();
        bar && std::find(bars.begin(), bars.end(), bar) == bars.end())
      bars.push_back(bar);
  }
  // Spacing waits until the targets are beamed, and runs inside the same step so that undo takes
  // it back with the paste.
  if (modeWord & nv::edit_mode::kAutoSpacing)
    for (CSystem* bar : bars) TMeasureLayout::RunStaffPass(*bar, manager);
  manager.End();
  return true;
}

void NudgeSelectionCommand(COperationManager& manager, CPart& part, int32_t dx, int32_t dy) {
  manager.Begin(IDS_EDIT_SHAPE_AND_POSITION);
  part.NudgeSelection(manager, dx, dy);
  manager.End();
}

namespace {

// The object whose hidden state the click flips, and its setter; false when
// the chunk is none that a click shows or hides.
bool FlipHidden(COperationManager& manager, CChunk& chunk) {
  const ChunkTag tag = chunk.GetTag();
  if (tag == tags::kStem || tag == tags::kRest) {
    auto& duration = static_cast<CDurationChunk&>(chunk);
    duration.HideWithUndo(manager, !duration.IsHidden());
    return true;
  }
  if (tag == tags::kNote) {
    // A click on a note head flips its stem's hidden state, not one of its own; a note without a
    // stem is refused.
    CStemChunk* stem = static_cast<CNoteChunk&>(chunk).GetStem();
    if (!stem) return false;
    stem->HideWithUndo(manager, !stem->IsHidden());
    return true;
  }
  if (tag == tags::kTimeSignature) {
    auto& signature = static_cast<CTimeSignatureChunk&>(chunk);
    signature.HideWithUndo(manager, !signature.IsHidden());
    return true;
  }
  if (tag == tags::kKeySignature) {
    auto& signature = static_cast<CKeySignatureChunk&>(chunk);
    signature.HideWithUndo(manager, !signature.IsHidden());
    return true;
  }
  // The cast makes sure of the class before HideWithUndo is called, and the tag list narrows the
  // choice further: a measure symbol whose tag is not listed is refused.
  auto* symbol = dynamic_cast<CMeasureChunk*>(&chunk);
  if (!symbol || std::find(kToggledSymbolTags.begin(), kToggledSymbolTags.end(), tag) ==
                     kToggledSymbolTags.end())
    return false;
  symbol->HideWithUndo(manager, !symbol->IsHidden());
  return true;
}

}  // namespace

bool ToggleChunkVisibility(COperationManager& manager, CChunk& chunk) {
  manager.Begin(IDS_CHANGE_CHUNK_VISIBILITY);
  // For a refused chunk nothing is recorded between Begin and End, which is how the command leaves
  // no step behind.
  const bool flipped = FlipHidden(manager, chunk);
  manager.End();
  return flipped;
}
