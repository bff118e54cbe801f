#pragma once
// The system report shown after a recognition: how many systems were found
// on how many pages, and the largest and smallest systems. It ends with 1
// (open the score), 3 (open the image editor) or 4 (open the super system);
// Escape answers 2.
#include <string>

#include "app/notevander4_doc.h"
#include "platform/ui/dialog.h"

// The report's text: systems found on how many pages, then the largest and
// the smallest system, each line ended by "\r\n".
std::string BuildSystemReportText(const CNotevander4Doc::TRecogStatistics& report);

class CSummaryAfterRecogDlg : public CDialog {
 public:
  static constexpr uint32_t kTemplateId = 281;
  enum Result : int { kOpenScore = 1, kOpenImageEditor = 3, kOpenSuperSystem = 4 };

  explicit CSummaryAfterRecogDlg(const CNotevander4Doc::TRecogStatistics& report,
                                 QWidget* parent = nullptr);

  // The "Do not show System Reports anymore" box, as the dialog ended.
  bool IsDoNotShowAgainChecked() const { return m_doNotShowAgain; }

 protected:
  bool OnInitDialog() override;
  void OnCommand(int id) override;
  void EndDialog(int result) override;

 private:
  CNotevander4Doc::TRecogStatistics m_report;
  bool m_doNotShowAgain = false;
};
