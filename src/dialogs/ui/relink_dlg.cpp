/*
 * Lists the model's staves as rows and lays ten check boxes over the rows in view, so a box stands
 * for whichever row it covers at the moment. A click writes the tick into the model and marks the
 * dialog pending. Relink then tries to apply the ticks, and its result decides whether the pending
 * mark is cleared. Reload brings model, list and boxes back into step and ends each navigation
 * that was not stopped.
 */
#include "dialogs/ui/relink_dlg.h"

#include <QAbstractButton>
#include <QComboBox>

#include "dialogs/ui/scroll_list_box.h"
#include "editor/score_edit_context.h"
#include "platform/message_box.h"

namespace {

constexpr int kRelinkListId = 1120;
constexpr int kRelinkFirstBox = 1040;
constexpr int kRelinkBoxes = 10;
constexpr int kRelinkScopeId = 1136;
constexpr int kRelinkMergeId = 1165;
constexpr int kRelinkApplyId = 1028;
const std::vector<int> kRelinkTabStops = {86, 140};

}  // namespace

CRelinkDlg::CRelinkDlg(CScoreEditContext& editor, QWidget* parent, IPropertiesOwner* settings)
    : CEMFPrevNextDialog(kTemplateId, parent), m_model(editor) {
  SetSettings(settings);
}

bool CRelinkDlg::OnInitDialog() {
  CEMFPrevNextDialog::OnInitDialog();
  m_list = CreateList(kRelinkListId, kRelinkTabStops, kListCutWithEllipsis);
  m_list->onScroll = [this] { AlignCheckBoxes(); };
  if (auto* box = GetDlgItemAs<QComboBox>(kRelinkScopeId)) {
    box->addItems({"System", "System +"});
    box->setCurrentIndex(0);
  }
  // The boxes listen to clicked, which Qt sends for user action but not for setChecked; so
  // AlignCheckBoxes can set ticks while scrolling without OnBox taking them for edits.
  for (int k = 0; k < kRelinkBoxes; ++k)
    if (auto* box = GetDlgItemAs<QAbstractButton>(kRelinkFirstBox + k))
      connect(box, &QAbstractButton::clicked, this, [this, k] { OnBox(k); });
  Reload();
  return true;
}

int32_t CRelinkDlg::Scope() const {
  const auto* box = GetDlgItemAs<QComboBox>(kRelinkScopeId);
  return box && box->currentIndex() == 1 ? kRelinkSystemOn : kRelinkSystem;
}

void CRelinkDlg::Reload() {
  m_model.Reload();
  SetPending(false);
  m_list->ResetContent();
  for (int i = 0; i < m_model.GetStaffCount(); ++i) m_list->AddString(m_model.RowText(i));
  AlignCheckBoxes();
}

// Box k serves row top + k: with row 3 at the top, box 0 shows row 3 and box 9 row 12. Boxes past
// the last staff or the lower edge are hidden.
void CRelinkDlg::AlignCheckBoxes() {
  const int top = m_list->GetTopIndex();
  for (int k = 0; k < kRelinkBoxes; ++k) {
    auto* box = GetDlgItemAs<QAbstractButton>(kRelinkFirstBox + k);
    if (!box) continue;
    const int row = top + k;
    const QRect rect = m_list->RowRect(row);
    if (top < 0 || row >= m_model.GetStaffCount() || !rect.isValid() ||
        rect.bottom() > m_list->viewport()->height()) {
      box->hide();
      continue;
    }
    const QPoint at = m_list->viewport()->mapTo(this, rect.topLeft());
    // Only the height follows the row; a 14-pixel box in a 20-pixel row sits 3 pixels down.
    box->move(box->x(), at.y() + (rect.height() - box->height()) / 2);
    box->setChecked(m_model.IsLinked(row));
    box->show();
  }
}

void CRelinkDlg::OnBox(int k) {
  const int top = m_list->GetTopIndex();
  SetPending(true);
  if (top < 0) return;
  m_model.SetLinked(top + k, IsDlgButtonChecked(kRelinkFirstBox + k) != 0);
  m_list->SetCurSel(top + k);
}

void CRelinkDlg::ApplyChanges() {
  if (m_model.Relink(Scope())) {
    SetPending(false);
  } else if (!m_model.GetMessage().empty()) {
    AfxMessageBox(m_model.GetMessage(), MB_OK);
  }
  ShowCurrentPosition();
}

// A refused relink keeps the dialog open with its ticks pending.
void CRelinkDlg::OnOK() {
  if (!m_model.Relink(Scope())) {
    if (!m_model.GetMessage().empty()) AfxMessageBox(m_model.GetMessage(), MB_OK);
    return;
  }
  SetPending(false);
  ShowCurrentPosition();
  EndDialog(IDOK);
}

void CRelinkDlg::OnCommand(int id) {
  if (id == kRelinkApplyId) {
    ApplyChanges();
    // A refused relink keeps the ticks as they are, still pending, so
    // that they can be corrected rather than ticked again.
    if (!IsPending()) Reload();
    return;
  }
  CEMFPrevNextDialog::OnCommand(id);
}

// A failed CommitBeforeMove leaves position and ticks alone. Past it, Reload runs even after a
// refused merge.
void CRelinkDlg::Navigate(TSystemMove move) {
  const bool systemMove = move == TSystemMove::kPreviousSystem || move == TSystemMove::kNextSystem;
  if (systemMove && IsDlgButtonChecked(kRelinkMergeId)) {
    if (!CommitBeforeMove()) return;
    if (!m_model.Merge(move == TSystemMove::kNextSystem) && !m_model.GetMessage().empty())
      AfxMessageBox(m_model.GetMessage(), MB_OK | MB_ICONERROR);
    ShowCurrentPosition();
  } else {
    if (!CommitBeforeMove()) return;
    CEMFPrevNextDialog::Navigate(move);
  }
  Reload();
}
