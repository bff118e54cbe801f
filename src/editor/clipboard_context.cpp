// The edit context's Edit-menu commands, clipboard pastes and object
// commands: each runs one command of editor/clipboard_commands.h on what the
// context points at, then lays the score out again and resolves.
#include <algorithm>

#include "editor/clipboard_commands.h"
#include "editor/palette_set.h"
#include "editor/score_edit_context.h"
#include "model/measure.h"
#include "model/part.h"
#include "model/score.h"
#include "notation/barline_chunk.h"
#include "notation/edit_mode_bits.h"
#include "notation/measure_chunk.h"
#include "render/display_list.h"
#include "render/staff_line_layout.h"
#include "render/text_style_measure.h"

namespace {
// The modes in which a click shows or hides an object (Hidden Symbols too).
constexpr uint32_t kVisibilityModeMask = 0x31BF58;
}  // namespace

// With a text box open the Edit commands act on its text, never on the
// score or the score clipboard.

void CScoreEditContext::CopySelection() {
  if (OnTextBoxCommand(kCopyCommand)) return;
  if (m_selection) {
    m_selection->CollectChunks(Palettes());
    if (m_pClipboard) CopySelectionToClipboard(m_score, *m_pClipboard);
    CopyAreaAsPicture(m_selection->GetBandRect());
  }
  EndSelectionTracking(true);
  RedrawView();
}

void CScoreEditContext::CutSelection() {
  if (OnTextBoxCommand(kCutCommand)) return;
  if (m_pClipboard && m_selection) CopySelectionToClipboard(m_score, *m_pClipboard);
  DeleteSelection();
}

void CScoreEditContext::DeleteSelection() {
  if (OnTextBoxCommand(kDeleteCommand)) return;
  DeleteSelectionCommand(m_manager, m_score);
  m_score.RelayoutParts(nullptr);
  ForceResolve();
  // The selection keeps only what is left on the new layout.
  RebuildSelection(true, true);
}

void CScoreEditContext::PasteAtTarget(CChunk* target, bool replace) {
  if (!m_pClipboard || !target || IsPreviewActive()) return;
  bool pasted = false;
  if (target->GetTag() == tags::kBarline) {
    pasted =
        PasteAtBarline(m_manager, *m_pClipboard, static_cast<CBarlineChunk&>(*target), replace);
  } else if (target->GetTag() == tags::kVerticalEvent) {
    auto& event = static_cast<CMeasureChunk&>(*target);
    if (CMeasure* measure = event.GetMeasure())
      pasted = PasteAtMeasurePosition(m_manager, *m_pClipboard, *measure, event.GetPosition(),
                                      replace, GetModeWord());
  }
  if (pasted) RelayoutAfterPaste();
}

void CScoreEditContext::PasteAtPoint(int32_t x, bool replace) {
  if (!m_pClipboard || IsPreviewActive() || !EnsurePositionCurrent() || !m_pStaffLine) return;
  int32_t offset = 0;
  CMeasure* measure = m_pStaffLine->FindMeasureAtX(x, offset, true);
  if (!measure) return;
  const MeasurePos position = std::clamp(layout::XToMeasurePos(*measure, offset), 0, kMeasureEnd);
  if (PasteAtMeasurePosition(m_manager, *m_pClipboard, *measure, position, replace, GetModeWord()))
    RelayoutAfterPaste();
}

// Pasted texts and syllables are measured first; the second pass lays out
// again what the first one moved (systems that took or gave bars).
void CScoreEditContext::RelayoutAfterPaste() {
  PrepareScoreLayout(m_score);
  for (int pass = 0; pass < 2; ++pass) {
    m_score.RelayoutParts(nullptr);
    ForceResolve();
  }
}

void CScoreEditContext::NudgeSelection(int32_t dx, int32_t dy) {
  EnsurePositionCurrent();
  if (!m_pPart) return;
  NudgeSelectionCommand(m_manager, *m_pPart, dx, dy);
  m_pPart->Relayout();
  ForceResolve();
}

void CScoreEditContext::ToggleObjectVisibility() {
  EnsurePositionCurrent();
  if (IsPreviewActive() || !m_pTouched || !m_pTouched->chunk) return;
  if (!layout::IsSelectable(*m_pTouched, GetModeWord() & kVisibilityModeMask, GetCurrentTool(), 0))
    return;
  if (ToggleChunkVisibility(m_manager, *m_pTouched->chunk)) ForceResolve();
}
