/*
 * Lets the user edit a name of at most 64 characters: longer text is cut, and OnOK stores the
 * edit's contents.
 */
#include "dialogs/ui/part_name_dlg.h"

#include <QLineEdit>

namespace {
constexpr int kPartNameEdit = 1152;
}

bool CPartNameDlg::OnInitDialog() {
  if (auto* edit = GetDlgItemAs<QLineEdit>(kPartNameEdit)) {
    edit->setMaxLength(kMaxNameLength);
    edit->setText(QString::fromStdString(m_name).left(kMaxNameLength));
    edit->selectAll();
  }
  return true;
}

void CPartNameDlg::OnOK() {
  m_name = GetDlgItemText(kPartNameEdit);
  CDialog::OnOK();
}
