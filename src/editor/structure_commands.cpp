// Commands of the score view that change the part's structure: lines of
// bars, staves, ossia regions, parts, empty pages and bracketing.
#include <algorithm>

#include "editor/palette_set.h"
#include "editor/property_dialogs.h"
#include "editor/score_edit_context.h"
#include "editor/score_edit_view.h"
#include "editor/stem_voice_commands.h"
#include "editor/system_staff_commands.h"
#include "history/operation_manager.h"
#include "model/bracket_table.h"
#include "model/measure.h"
#include "model/part.h"
#include "model/score.h"
#include "model/staff.h"
#include "notation/ossia_chunk.h"
#include "platform/string_ids.h"
#include "render/score_page_layout.h"
#include "render/staff_line_layout.h"
#include "render/system_line_layout.h"

// The form starts with the current page's line count and the current line's bar count, or 1 where
// there is none: on a page of 5 lines with a 4-bar line it proposes 5 and 4. The dialog runs
// before the step begins, so cancelling it leaves no step behind.
void CScoreEditContext::AddEmptyPages() {
  if (!m_pDialogs || !EnsurePositionCurrent() || !m_pPart) return;
  TAddEmptyPagesForm form;
  form.systems = m_pPage ? static_cast<int32_t>(m_pPage->GetLines().size()) : 1;
  form.measuresPerSystem = m_pLine ? m_pLine->GetBarCount() : 1;
  if (!m_pDialogs->RunAddEmptyPages(form)) return;
  m_manager.Begin(IDS_ADD_EMPTY_PAGES);
  m_pPart->AddEmptySystems(m_manager, form.systems, form.measuresPerSystem);
  m_manager.End();
  RefreshPosition();
}

void CScoreEditContext::InsertOssiaAt(const TScaledPoint& point, bool above) {
  // Page and hover come first because they set the staff line under the click, which the rest of
  // the method works from.
  SelectPageAt({point.scaled.x, point.scaled.y});
  TrackHover(point, true, 0);
  if (!EnsurePositionCurrent() || !m_pStaffLine || !m_pLine) return;
  CStaffLineLayout* staffLine = m_pStaffLine;
  const int32_t x = StaffLineX(point, staffLine);
  int32_t offset = 0;
  CMeasure* clicked = staffLine->FindMeasureAtOffset(x, offset, true);
  if (!clicked) return;
  // The bar index links the clicked measure to its counterpart on the new staff, which is looked
  // up by the same index after the insertion.
  const int barIndex = clicked->GetBarIndex();
  // Next to an ossia the new staff takes over that ossia's kind, whichever side was asked for;
  // next to an ordinary staff the kind is 1 above and 2 below.
  const int32_t kind = staffLine->IsOssia() ? staffLine->GetStaff()->GetKind() : (above ? 1 : 2);
  m_manager.Begin(above ? IDS_INSERT_OSSIA_ABOVE : IDS_INSERT_OSSIA_BELOW);
  CStaff* ossia = m_pLine->InsertStaff(m_manager, *staffLine, !above, kind, x);
  CMeasure* measure = ossia ? ossia->GetMeasure(barIndex) : nullptr;
  if (!measure) {
    // Reached when no staff was inserted or it has no measure at that index. The step is open by
    // now, so it must be cancelled before leaving.
    m_manager.Cancel();
    return;
  }
  // The same measure is both start and end, so the ossia covers just the clicked bar, from 0 to
  // kMeasureEnd.
  CreateOssiaWithUndo(m_manager, measure, 0, measure, kMeasureEnd);
  // Showing a hidden measure belongs to the same step, so one undo takes back staff, ossia and
  // visibility together.
  if (!measure->IsShown()) measure->ShowHide(m_manager, true);
  m_manager.End();
  RefreshPosition();
}

// Copies the current pointers without checking them, so callers run EnsurePositionCurrent first.
// The order must match the fields of TStructurePosition.
TStructurePosition CScoreEditContext::StructurePosition() const {
  return {m_pPart, m_pPage, m_pLine, m_pStaffLine};
}

// The structure commands lay the part out again themselves; the position
// follows the new layout.
void CScoreEditContext::InsertSystemBelow() {
  // The leading :: picks the free function; the plain name would find this method instead. The
  // position is refreshed when the command reports a change.
  if (EnsurePositionCurrent() && ::InsertSystemBelow(m_manager, StructurePosition()))
    RefreshPosition();
}

void CScoreEditContext::InsertSystemAbove() {
  if (EnsurePositionCurrent() && ::InsertSystemAbove(m_manager, StructurePosition()))
    RefreshPosition();
}

void CScoreEditContext::RemoveSystemLine() {
  if (EnsurePositionCurrent() && ::RemoveSystemLine(m_manager, StructurePosition()))
    RefreshPosition();
}

void CScoreEditContext::InsertStaffAbove() {
  // The last argument is the side: false inserts above the current staff, true below.
  if (EnsurePositionCurrent() && InsertStaffNextTo(m_manager, StructurePosition(), false))
    RefreshPosition();
}

void CScoreEditContext::InsertStaffBelow() {
  if (EnsurePositionCurrent() && InsertStaffNextTo(m_manager, StructurePosition(), true))
    RefreshPosition();
}

void CScoreEditContext::RemoveCurrentStaff() {
  if (EnsurePositionCurrent() && ::RemoveCurrentStaff(m_manager, StructurePosition()))
    RefreshPosition();
}

// Resolves the click as InsertOssiaAt does, then hands over the x within the staff line so that
// the command can find the ossia there.
void CScoreEditContext::RemoveOssiaAt(const TScaledPoint& point) {
  SelectPageAt({point.scaled.x, point.scaled.y});
  TrackHover(point, true, 0);
  if (!EnsurePositionCurrent() || !m_pStaffLine) return;
  const int32_t x = StaffLineX(point, m_pStaffLine);
  if (::RemoveOssiaAt(m_manager, StructurePosition(), x)) RefreshPosition();
}

void CScoreEditContext::RemovePart() {
  if (!EnsurePositionCurrent() || !m_pPart) return;
  // The result is the index of the part to show next; a negative one means nothing to navigate to,
  // and the position stays as it is.
  const int target = ::RemovePart(m_manager, m_score, *m_pPart);
  if (target < 0) return;
  // Layout must precede the page lookup, since removing a part can shift the pages of the others.
  // The indices are then set to the top of the target part, with a missing page clamped to 0.
  m_score.RelayoutParts(nullptr);
  m_pageIndex = std::max(0, FirstPageOfPart(target));
  m_lineIndex = 0;
  m_staffLineIndex = 0;
  FinishNavigation();
}

// The dialog edits a table built from the part, and the part changes when the dialog is confirmed.
// The position is refreshed either way.
void CScoreEditContext::EditBracketing() {
  if (!m_pDialogs || !EnsurePositionCurrent() || !m_pPart) return;
  TBracketTable table;
  table.BuildFromPart(*m_pPart);
  if (m_pDialogs->RunBracketing(table)) table.ApplyUndoable(m_manager);
  RefreshPosition();
}

bool CScoreEditContext::CanRemoveStaff() {
  return EnsurePositionCurrent() && ::CanRemoveStaff(m_pLine);
}

bool CScoreEditContext::IsCurrentStaffOssia() {
  return EnsurePositionCurrent() && IsOssiaStaffLine(m_pStaffLine);
}

namespace {
// The view's commands the editor handles.
constexpr uint32_t kPreviousPageCommand = 32807;
constexpr uint32_t kNextPageCommand = 32808;
constexpr uint32_t kGoToCommand = 32876;
constexpr uint32_t kAddEmptyPagesCommand = 906;
constexpr uint32_t kOssiaAboveCommand = 33213;
constexpr uint32_t kOssiaBelowCommand = 33214;
constexpr uint32_t kOssiaRemoveCommand = 33215;
constexpr uint32_t kSystemBelowCommand = 32830;
constexpr uint32_t kSystemAboveCommand = 32827;
constexpr uint32_t kSystemRemoveCommand = 32833;
constexpr uint32_t kStaffAboveCommand = 32917;
constexpr uint32_t kStaffBelowCommand = 32919;
constexpr uint32_t kStaffRemoveCommand = 32921;
constexpr uint32_t kPartRemoveCommand = 32831;
constexpr uint32_t kBracketingCommand = 32945;
constexpr uint32_t kApplyAutoBeamsCommand = 63546;
constexpr uint32_t kApplyAutoSpacingCommand = 63545;

// The selection commands tell the user through the editor's host.
class CHostMessages : public IEditMessageHost {
 public:
  // The host is borrowed and may be null, in which case messages are dropped. The adapter lives on
  // the stack for one command.
  explicit CHostMessages(IEditHost* host) : m_host(host) {}
  void ShowMessage(uint32_t stringId) override {
    if (m_host) m_host->ShowMessage(stringId);
  }

 private:
  IEditHost* m_host;
};
}  // namespace

void CScoreEditContext::ApplyAutoBeams() {
  // The result is ignored on purpose: the command works on the selected measures of the whole
  // score and needs no current position.
  EnsurePositionCurrent();
  CHostMessages messages(m_pHost);
  ApplyAutoBeamsCommand(m_manager, m_score, messages);
  // Resolved regardless of the answer, because the parts are laid out again even when no measure
  // was selected.
  ForceResolve();
}

void CScoreEditContext::ApplyAutoSpacing() {
  EnsurePositionCurrent();
  CHostMessages messages(m_pHost);
  ApplyAutoSpacingCommand(m_manager, m_score, messages);
  ForceResolve();
}

void CScoreEditContext::SetObjectVoice() {
  // Nothing happens during a preview or without a touched chunk; the item must also be selectable
  // under the current mode and tool.
  if (IsPreviewActive() || !EnsurePositionCurrent() || !m_pTouched || !m_pTouched->chunk) return;
  if (!layout::IsSelectable(*m_pTouched, GetModeWord() & nv::edit_mode::kModeMask, GetCurrentTool(),
                            0))
    return;
  // m_voice is passed as a number from 1, not as a slot. A refused change leaves the layout alone,
  // so nothing is resolved.
  if (::SetObjectVoice(m_manager, *m_pTouched->chunk, m_voice)) ForceResolve();
}

bool CScoreEditContext::TrackStemSide(int32_t deviceY) {
  if (!EnsurePositionCurrent() || !m_pStaffLine) return false;
  // The painter needs the staff before it can turn a device y into a pitch word, as the word is
  // relative to that staff.
  m_painter.SetCurrentStaff(m_pStaffLine);
  const uint32_t pitch = m_painter.YToPitchWord(deviceY, false, CSymbolPainter::kOnStaff);
  nv::CPaletteSet& palettes = Palettes();
  uint32_t mode = palettes.GetModeFlags();
  if (!::TrackStemSide(mode, pitch)) return false;
  // Hands back just the cursor bit, the one bit the free TrackStemSide can change in the local
  // copy.
  palettes.SetModeFlags(nv::edit_mode::kStemFlipCursor, mode & nv::edit_mode::kStemFlipCursor);
  return true;
}

// Bits 0x100 and 0x200 together encode the choice: 0x1234 masked with 0x300 leaves 0x200, so the
// page is chosen. With neither bit set the answer is -1, no preset choice.
int CScoreEditContext::GoToChoiceFromFlags(uint32_t appFlags) {
  switch (appFlags & 0x300) {
    case 0x100: return TGoToForm::kPart;
    case 0x200: return TGoToForm::kPage;
    case 0x300: return TGoToForm::kBar;
    default: return -1;
  }
}

// True means the command was recognised, not that it changed something. The selection commands
// differ: without a current part they answer false.
bool CScoreEditContext::OnCommand(uint32_t command, uint32_t appFlags, const TScaledPoint* anchor) {
  switch (command) {
    case kSystemBelowCommand: InsertSystemBelow(); return true;
    case kSystemAboveCommand: InsertSystemAbove(); return true;
    case kSystemRemoveCommand: RemoveSystemLine(); return true;
    case kStaffAboveCommand: InsertStaffAbove(); return true;
    case kStaffBelowCommand: InsertStaffBelow(); return true;
    case kStaffRemoveCommand:
      // Checked again here, so a command that arrives without a prior enable query still obeys the
      // same rule.
      if (CanRemoveStaff()) RemoveCurrentStaff();
      return true;
    case kPartRemoveCommand: RemovePart(); return true;
    case kBracketingCommand: EditBracketing(); return true;
    case kApplyAutoBeamsCommand: ApplyAutoBeams(); return true;
    case kApplyAutoSpacingCommand: ApplyAutoSpacing(); return true;
    case kOssiaRemoveCommand:
      // Without an anchor point there is no place to act on, yet the command still counts as
      // handled.
      if (anchor) RemoveOssiaAt(*anchor);
      return true;
    case kPreviousPageCommand:
    case kNextPageCommand:
      if (command == kNextPageCommand)
        NextPage();
      else
        PreviousPage();
      // Scrolling comes after the page change, as the scroll origin is that of the page now
      // current.
      if (EnsurePositionCurrent() && m_pView) m_pView->ScrollTo(GetPageScrollOrigin());
      return true;
    case kGoToCommand: ShowGoToDialog(GoToChoiceFromFlags(appFlags)); return true;
    case kAddEmptyPagesCommand: AddEmptyPages(); return true;
    case kOssiaAboveCommand:
    case kOssiaBelowCommand:
      if (anchor) InsertOssiaAt(*anchor, command == kOssiaAboveCommand);
      return true;
    default:
      // The selection commands act on the current part; the system, staff
      // and part commands join them once the view routes them here.
      if (IsStemCommand(static_cast<int32_t>(command)))
        return m_pPart && RunStemCommand(m_manager, *m_pPart, static_cast<int32_t>(command));
      return OnScoreCommand(command);
  }
}

// The return value tells whether the command is known, and enabled carries the state. Ids not
// listed here, the selection commands among them, go to OnUpdateScoreCommand.
bool CScoreEditContext::OnUpdateCommand(uint32_t command, bool& enabled) {
  switch (command) {
    case kPreviousPageCommand: enabled = EnsurePositionCurrent() && m_pageIndex > 0; return true;
    case kNextPageCommand: enabled = EnsurePositionCurrent() && !IsLastPage(); return true;
    case kGoToCommand:
    case kAddEmptyPagesCommand:
    case kBracketingCommand: enabled = HasDialogs() && GetPartCount() > 0; return true;
    case kSystemBelowCommand:
    case kSystemAboveCommand:
    case kSystemRemoveCommand:
    case kOssiaAboveCommand:
    case kOssiaBelowCommand: enabled = EnsurePositionCurrent() && m_pLine; return true;
    case kStaffAboveCommand:
    case kStaffBelowCommand:
      enabled = EnsurePositionCurrent() && m_pStaffLine && CanInsertStaff();
      return true;
    case kStaffRemoveCommand: enabled = CanRemoveStaff(); return true;
    case kOssiaRemoveCommand: enabled = IsCurrentStaffOssia(); return true;
    case kPartRemoveCommand: enabled = HasSeveralParts(); return true;
    case kApplyAutoBeamsCommand:
    // Enabled without looking at the selection; with no measures selected, the command itself
    // tells the user.
    case kApplyAutoSpacingCommand: enabled = GetPartCount() > 0; return true;
    default: return OnUpdateScoreCommand(command, enabled);
  }
}
