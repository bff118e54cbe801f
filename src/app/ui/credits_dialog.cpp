/*
 * Shows the credits one page at a time in a read-only text box. A CCreditsPager decides which page
 * comes next and when the dialog ends, and OnOK carries out each of its steps, so the default
 * button walks through the pages. Line ends are a plain \n in the box but \r\n in the stored text,
 * and ShowPage and eventFilter convert between the two.
 */
#include "app/ui/credits_dialog.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>

#include "app/ui/program_pictures.h"
#include "platform/string_table.h"

namespace {
constexpr int kCreditsIcon = 1151;
constexpr int kCreditsText = 1152;
constexpr int kCreditsNext = 1;
constexpr int kCreditsIconSide = 32;
}  // namespace

CAboutDevelopersDlg::CAboutDevelopersDlg(QWidget* parent) : CDialog(kTemplateId, parent) {}

bool CAboutDevelopersDlg::OnInitDialog() {
  if (auto* icon = GetDlgItemAs<QLabel>(kCreditsIcon))
    icon->setPixmap(ProgramLogo(kCreditsIconSide));
  if (auto* text = GetDlgItemAs<QPlainTextEdit>(kCreditsText)) {
    text->setReadOnly(true);
    QPalette white = text->palette();
    white.setColor(QPalette::Base, Qt::white);
    text->setPalette(white);
    // The double click has to be caught on the viewport, because a scroll area gets its mouse
    // events there and not on the edit itself.
    text->viewport()->installEventFilter(this);
  }
  ShowPage(m_pager.Open());
  return true;
}

void CAboutDevelopersDlg::ShowPage(int page) {
  std::string text = nv::LoadCreditsPage(page);
  // Erasing the \r leaves the \n at the same position, so the search can go on from there.
  for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at))
    text.erase(at, 1);
  SetDlgItemText(kCreditsText, text);
}

std::string CAboutDevelopersDlg::GetPageText() const {
  return GetDlgItemText(kCreditsText);
}

void CAboutDevelopersDlg::OnOK() {
  const nv::CCreditsPager::TStep step = m_pager.Next();
  if (step.close) {
    EndDialog(IDOK);
    return;
  }
  ShowPage(step.page);
  // A caption or button id of 0 leaves the present text as it is.
  if (step.caption) setWindowTitle(QString::fromStdString(nv::LoadResString(step.caption)));
  if (step.button)
    if (auto* next = GetDlgItemAs<QPushButton>(kCreditsNext))
      next->setText(QString::fromStdString(nv::LoadResString(step.button)));
}

// Shift and a double click: the page's stored form goes to the clipboard,
// ready for the string table.
bool CAboutDevelopersDlg::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonDblClick &&
      (static_cast<QMouseEvent*>(event)->modifiers() & Qt::ShiftModifier)) {
    std::string text = GetPageText();
    std::string withReturns;
    for (char c : text) {
      if (c == '\n') withReturns += '\r';
      withReturns += c;
    }
    const QString stored = QString::fromStdString(nv::StoredCreditsForm(withReturns));
    SetDlgItemText(kCreditsText, stored.toStdString());
    if (auto* edit = GetDlgItemAs<QPlainTextEdit>(kCreditsText)) edit->selectAll();
    QApplication::clipboard()->setText(stored);
    return true;
  }
  return CDialog::eventFilter(watched, event);
}
