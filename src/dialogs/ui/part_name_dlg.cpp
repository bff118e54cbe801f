#include "dialogs/ui/part_name_dlg.h"

#include <QLineEdit>

namespace {
constexpr int kNameEdit = 1152;
}

bool CPartNameDlg::OnInitDialog() {
  if (auto* edit = GetDlgItemAs<QLineEdit>(kNameEdit)) {
    edit->setMaxLength(kMaxNameLength);
    edit->setText(QString::fromStdString(m_name).left(kMaxNameLength));
    edit->selectAll();
  }
  return true;
}

void CPartNameDlg::OnOK() {
  m_name = GetDlgItemText(kNameEdit);
  CDialog::OnOK();
}
