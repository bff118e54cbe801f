/*
 * Carries the navigation buttons of dialogs bound to the current system. A button id becomes a
 * move, the move goes through the navigator to the score editor, and the dialog reloads from the
 * new position. CommitBeforeMove can stop this at the start; QueryApplyChanges is there to settle
 * edits still pending, by a remembered answer or by asking.
 */
#include "dialogs/per_system_session.h"

#include "editor/score_edit_context.h"
#include "options/option_ids.h"
#include "options/program_options.h"
#include "options/properties_owner.h"
#include "platform/checked_message_box.h"
#include "platform/message_box.h"

namespace {

constexpr uint32_t kSessionTitleId = 57344;
constexpr uint32_t kSessionQuestionId = 112;
constexpr uint32_t kSessionDontAskId = 30;
constexpr uint32_t kSessionApplyId = 24634;
constexpr uint32_t kSessionDiscardId = 24650;
constexpr uint32_t kSessionCancelId = 24603;

}  // namespace

bool SystemMoveOfButton(int buttonId, TSystemMove& move) {
  // The enum order must match the button ids: 1029 gives 0, kPreviousPart, and 1034 gives 5,
  // kNextPart. For 1028 the index is -1 and move stays untouched.
  const int index = buttonId - kFirstSystemMoveButton;
  if (index < 0 || index >= kSystemMoveCount) return false;
  move = static_cast<TSystemMove>(index);
  return true;
}

bool CEditContextNavigator::CanMove(TSystemMove move) {
  switch (move) {
    case TSystemMove::kPreviousPart: return m_editor.HasPreviousPart();
    case TSystemMove::kPreviousPage: return m_editor.CanGoPreviousPage();
    case TSystemMove::kPreviousSystem: return m_editor.CanGoPreviousSystem();
    case TSystemMove::kNextSystem: return m_editor.CanGoNextSystem();
    case TSystemMove::kNextPage: return m_editor.CanGoNextPage();
    case TSystemMove::kNextPart: return m_editor.HasNextPart();
  }
  return false;
}

void CEditContextNavigator::Move(TSystemMove move) {
  switch (move) {
    case TSystemMove::kPreviousPart: m_editor.GoPreviousPart(); break;
    case TSystemMove::kPreviousPage: m_editor.GoPreviousPage(); break;
    case TSystemMove::kPreviousSystem: m_editor.GoPreviousSystem(); break;
    case TSystemMove::kNextSystem: m_editor.GoNextSystem(); break;
    case TSystemMove::kNextPage: m_editor.GoNextPage(); break;
    case TSystemMove::kNextPart: m_editor.GoNextPart(); break;
  }
}

void CEditContextNavigator::ShowCurrentPosition() {
  m_editor.RedrawView();
}

IPropertiesOwner& CPerSystemSession::Settings() const {
  // Looked up at each call, so SetSettings takes effect at once. Without own settings the program
  // options must already exist.
  return m_pSettings ? *m_pSettings : *GetProgramOptions();
}

bool CPerSystemSession::QueryApplyChanges() {
  if (!m_pending) return true;
  IPropertiesOwner& settings = Settings();
  const int32_t remembered = settings.GetPrefInt(nv::opt::kPrevNextButtonAction);
  // Neither apply path resets the pending flag; an ApplyChanges override that wants it off has to
  // clear it.
  if (remembered == kAlwaysApply) {
    ApplyChanges();
    return true;
  }
  // A remembered "Discard": the reload after the move drops the edits.
  if (remembered != kAskEveryTime) return true;
  int dontAsk = 0;
  const int answer = CheckedMessageBoxButtonIds(
      kSessionTitleId, kSessionQuestionId, kSessionDontAskId, kSessionApplyId, kSessionDiscardId,
      kSessionCancelId, 0, &dontAsk, -1);
  // The Apply button answers as IDYES and Discard as IDNO. The choice is remembered only after it
  // was carried out.
  if (answer == IDYES) {
    ApplyChanges();
    if (dontAsk) settings.SetPrefInt(nv::opt::kPrevNextButtonAction, kAlwaysApply);
    return true;
  }
  if (answer == IDNO) {
    m_pending = false;
    if (dontAsk) settings.SetPrefInt(nv::opt::kPrevNextButtonAction, kAlwaysDiscard);
    return true;
  }
  // Any other answer keeps the edits pending and stops the move. A ticked "don't ask" box is not
  // stored here, so the question comes again.
  return false;
}

void CPerSystemSession::Navigate(TSystemMove move) {
  // Asked before the navigator is checked, so a commit can take place even if no move follows.
  if (!CommitBeforeMove()) return;
  if (!m_pNavigator) return;
  // The order matters: Refresh reads the navigator's position, so it has to come after the move.
  m_pNavigator->Move(move);
  m_pNavigator->ShowCurrentPosition();
  Refresh();
}

std::array<bool, kSystemMoveCount> CPerSystemSession::NavigationEnabling(bool enable) const {
  // Starts with all buttons off, which is also the answer without a navigator.
  std::array<bool, kSystemMoveCount> enabled{};
  if (!enable || !m_pNavigator) return enabled;
  for (int i = 0; i < kSystemMoveCount; ++i)
    enabled[static_cast<size_t>(i)] = m_pNavigator->CanMove(static_cast<TSystemMove>(i));
  return enabled;
}
