/*
 * Shows the clipboard's paste options as buttons and writes each click straight back into them.
 * The buttons are set before the handlers are connected, and each handler reads the checked state
 * instead of being told which button was clicked. The asker wraps one modal run and reports
 * whether it ended with OK.
 */
#include "dialogs/ui/paste_dlg.h"

#include <QAbstractButton>

#include "platform/message_box.h"

bool CDialogPaste::OnInitDialog() {
  const TPasteOptions& options = m_clipboard.GetOptions();
  CheckDlgButton(kInsertBars, options.insert ? 1 : 0);
  // Two flags stand for three modes: insert takes precedence over replace, and with both false the
  // bars are merged.
  CheckDlgButton(kMergeBars, !options.insert && !options.replace ? 1 : 0);
  CheckDlgButton(kReplaceBars, !options.insert && options.replace ? 1 : 0);
  EnableBarlineChoice(options.insert);
  CheckDlgButton(options.beforeBarline ? kBeforeBarline : kAfterBarline, 1);
  // Starts checked without asking the clipboard, whose setting changes only when the box is
  // clicked.
  CheckDlgButton(kShowAgain, 1);
  for (int id : {kInsertBars, kMergeBars, kReplaceBars})
    if (auto* button = GetDlgItemAs<QAbstractButton>(id))
      connect(button, &QAbstractButton::clicked, this, [this] { OnModeChanged(); });
  for (int id : {kBeforeBarline, kAfterBarline})
    if (auto* button = GetDlgItemAs<QAbstractButton>(id))
      connect(button, &QAbstractButton::clicked, this, [this] { OnBarlineChanged(); });
  if (auto* box = GetDlgItemAs<QAbstractButton>(kShowAgain))
    connect(box, &QAbstractButton::clicked, this, [this] { OnShowAgainChanged(); });
  return true;
}

void CDialogPaste::EnableBarlineChoice(bool enable) {
  EnableDlgItem(kBeforeBarline, enable);
  EnableDlgItem(kAfterBarline, enable);
}

void CDialogPaste::OnModeChanged() {
  TPasteOptions& options = m_clipboard.GetOptions();
  if (IsDlgButtonChecked(kInsertBars)) {
    options.insert = true;
    options.replace = false;
  } else if (IsDlgButtonChecked(kMergeBars)) {
    options.insert = false;
    options.replace = false;
  } else if (IsDlgButtonChecked(kReplaceBars)) {
    options.insert = false;
    options.replace = true;
  }
  // The barline side only applies to inserted bars, so its buttons follow the mode.
  EnableBarlineChoice(options.insert);
}

void CDialogPaste::OnBarlineChanged() {
  if (IsDlgButtonChecked(kBeforeBarline))
    m_clipboard.GetOptions().beforeBarline = true;
  else if (IsDlgButtonChecked(kAfterBarline))
    m_clipboard.GetOptions().beforeBarline = false;
}

void CDialogPaste::OnShowAgainChanged() {
  m_clipboard.SetShowDialog(IsDlgButtonChecked(kShowAgain) != 0);
}

bool CPasteOptionsDialogAsker::AskPasteOptions(CScoreClipboard& clipboard) {
  CDialogPaste dialog(clipboard, m_parent);
  return dialog.DoModal() == IDOK;
}
