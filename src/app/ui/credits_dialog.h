#pragma once
// The credits behind the About box's logo: six pages, walked with "Next";
// the button reads "OK" on the last page. Shift with a double click on the
// text copies its stored (scrambled) form to the clipboard.
#include "app/credits_pages.h"
#include "platform/ui/dialog.h"

class CAboutDevelopersDlg : public CDialog {
 public:
  static constexpr uint32_t kTemplateId = 199;
  explicit CAboutDevelopersDlg(QWidget* parent = nullptr);

  std::string GetPageText() const;

 protected:
  bool OnInitDialog() override;
  // "Next" is the default button.
  void OnOK() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowPage(int page);

  nv::CCreditsPager m_pager;
};
