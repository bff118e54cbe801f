#pragma once
// Part Name (160): the name of a score part made of recognised pages.
#include <string>

#include "platform/ui/dialog.h"

class CPartNameDlg : public CDialog {
 public:
  static constexpr int kTemplateId = 160;
  static constexpr int kMaxNameLength = 64;

  explicit CPartNameDlg(QWidget* parent = nullptr) : CDialog(kTemplateId, parent) {}

  std::string m_name;  // read and written by the caller

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
};
