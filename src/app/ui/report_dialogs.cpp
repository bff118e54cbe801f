/*
 * Turns the statistics of a recognition into a few lines of text and shows them in a dialog with a
 * second box of advice. The text builder stands apart from the dialog, which keeps its own copy of
 * the statistics and fills both boxes when it opens. The check box is read as the dialog ends, so
 * the caller can ask for it after the dialog is gone.
 */
#include "app/ui/report_dialogs.h"

#include <QPlainTextEdit>

#include "platform/string_ids.h"
#include "platform/string_table.h"

namespace {
constexpr int kReportText = 1190;
constexpr int kAdviceText = 1191;
constexpr int kDoNotShowAgain = 1187;
}  // namespace

std::string BuildSystemReportText(const CNotevander4Doc::TRecogStatistics& r) {
  std::string text =
      nv::FormatPrintf(nv::LoadResString(IDS_REPORT_SYSTEMS_FOUND).c_str(), r.total1, r.total2);
  // The two wordings take different arguments: with a first companion of 1 the sentence gets the
  // second companion, otherwise it gets the first, a count above or below 1.
  if (r.maximumCompanion1 == 1)
    text += nv::FormatPrintf(nv::LoadResString(IDS_REPORT_LARGEST_ONE).c_str(), r.maximum,
                             r.maximumCompanion2);
  else
    text += nv::FormatPrintf(nv::LoadResString(IDS_REPORT_LARGEST_MANY).c_str(), r.maximum,
                             r.maximumCompanion1);
  if (r.minimumCompanion1 == 1)
    text += nv::FormatPrintf(nv::LoadResString(IDS_REPORT_SMALLEST_ONE).c_str(), r.minimum,
                             r.minimumCompanion2);
  else
    text += nv::FormatPrintf(nv::LoadResString(IDS_REPORT_SMALLEST_MANY).c_str(), r.minimum,
                             r.minimumCompanion1);
  return text;
}

CSummaryAfterRecogDlg::CSummaryAfterRecogDlg(const CNotevander4Doc::TRecogStatistics& report,
                                             QWidget* parent)
    : CDialog(kTemplateId, parent), m_report(report) {}

bool CSummaryAfterRecogDlg::OnInitDialog() {
  // The text keeps its "\r\n" line ends; the edit box wants plain ones.
  std::string text = BuildSystemReportText(m_report);
  // Each search resumes where the "\r" was erased, now the place of the "\n": "a\r\nb" becomes
  // "a\nb" and the search goes on from index 1.
  for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at))
    text.erase(at, 1);
  SetDlgItemText(kReportText, text);
  SetDlgItemText(kAdviceText, nv::LoadResString(IDS_REPORT_ADVICE));
  for (int id : {kReportText, kAdviceText})
    if (auto* edit = GetDlgItemAs<QPlainTextEdit>(id)) edit->setReadOnly(true);
  return true;
}

void CSummaryAfterRecogDlg::OnCommand(int id) {
  // These two ids are also the dialog's results, so they end it directly; other commands take the
  // base class's course.
  if (id == kOpenImageEditor || id == kOpenSuperSystem) {
    EndDialog(id);
    return;
  }
  CDialog::OnCommand(id);
}

void CSummaryAfterRecogDlg::EndDialog(int result) {
  // Read before the base class ends the dialog, while the box can still be asked.
  m_doNotShowAgain = IsDlgButtonChecked(kDoNotShowAgain) == 1;
  CDialog::EndDialog(result);
}
