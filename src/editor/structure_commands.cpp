// Commands of the score view that add to the part's structure: empty pages
// and ossia regions.
#include <algorithm>

#include "editor/property_dialogs.h"
#include "editor/score_edit_context.h"
#include "editor/score_edit_view.h"
#include "editor/stem_voice_commands.h"
#include "history/operation_manager.h"
#include "model/measure.h"
#include "model/part.h"
#include "model/score.h"
#include "model/staff.h"
#include "notation/ossia_chunk.h"
#include "platform/string_ids.h"
#include "render/score_page_layout.h"
#include "render/staff_line_layout.h"
#include "render/system_line_layout.h"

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
  SelectPageAt({point.scaled.x, point.scaled.y});
  TrackHover(point, true, 0);
  if (!EnsurePositionCurrent() || !m_pStaffLine || !m_pLine) return;
  CStaffLineLayout* staffLine = m_pStaffLine;
  const CRect staffRect = GetStaffLineRect(staffLine);
  const double zoom = std::max(0.01, GetZoom());
  const int32_t x = point.point.x - static_cast<int32_t>(staffRect.left * 100.0 / zoom);
  int32_t offset = 0;
  CMeasure* clicked = staffLine->FindMeasureAtOffset(x, offset, true);
  if (!clicked) return;
  const int barIndex = clicked->GetBarIndex();
  const int32_t kind = staffLine->IsOssia() ? staffLine->GetStaff()->GetKind() : (above ? 1 : 2);
  m_manager.Begin(above ? IDS_INSERT_OSSIA_ABOVE : IDS_INSERT_OSSIA_BELOW);
  CStaff* ossia = m_pLine->InsertStaff(m_manager, *staffLine, !above, kind, x);
  CMeasure* measure = ossia ? ossia->GetMeasure(barIndex) : nullptr;
  if (!measure) {
    m_manager.Cancel();
    return;
  }
  CreateOssiaWithUndo(m_manager, measure, 0, measure, kMeasureEnd);
  if (!measure->IsShown()) measure->ShowHide(m_manager, true);
  m_manager.End();
  RefreshPosition();
}

int CScoreEditContext::GoToChoiceFromFlags(uint32_t appFlags) {
  switch (appFlags & 0x300) {
    case 0x100: return TGoToForm::kPart;
    case 0x200: return TGoToForm::kPage;
    case 0x300: return TGoToForm::kBar;
    default: return -1;
  }
}

bool CScoreEditContext::OnCommand(uint32_t command, uint32_t appFlags, const TScaledPoint* anchor) {
  constexpr uint32_t kPreviousPage = 32807;
  constexpr uint32_t kNextPage = 32808;
  constexpr uint32_t kGoTo = 32876;
  constexpr uint32_t kAddEmptyPages = 906;
  constexpr uint32_t kOssiaAbove = 33213;
  constexpr uint32_t kOssiaBelow = 33214;
  switch (command) {
    case kPreviousPage:
    case kNextPage:
      if (command == kNextPage)
        NextPage();
      else
        PreviousPage();
      if (EnsurePositionCurrent() && m_pView) m_pView->ScrollTo(GetPageScrollOrigin());
      return true;
    case kGoTo: ShowGoToDialog(GoToChoiceFromFlags(appFlags)); return true;
    case kAddEmptyPages: AddEmptyPages(); return true;
    case kOssiaAbove:
    case kOssiaBelow:
      if (anchor) InsertOssiaAt(*anchor, command == kOssiaAbove);
      return true;
    default:
      // The selection commands act on the current part; the system, staff
      // and part commands join them once the view routes them here.
      if (IsStemCommand(static_cast<int32_t>(command)))
        return m_pPart && RunStemCommand(m_manager, *m_pPart, static_cast<int32_t>(command));
      return false;
  }
}
