#pragma once
// Paste options (308): how a bar paste of the score clipboard treats the
// target bars (merge, insert before or after the barline, replace) and
// whether the dialog comes again. Every choice is written into the
// clipboard's options at once, so Cancel only cancels the paste.
#include "model/score_clipboard.h"
#include "platform/ui/dialog.h"

class CDialogPaste : public CDialog {
 public:
  static constexpr int kTemplateId = 308;
  static constexpr int kBeforeBarline = 2042;
  static constexpr int kAfterBarline = 2043;
  static constexpr int kInsertBars = 2044;
  static constexpr int kMergeBars = 2045;
  static constexpr int kReplaceBars = 2099;
  static constexpr int kShowAgain = 2041;

  explicit CDialogPaste(CScoreClipboard& clipboard, QWidget* parent = nullptr)
      : CDialog(kTemplateId, parent), m_clipboard(clipboard) {}

  // The mode buttons' handler: the options follow the checked one.
  void OnModeChanged();
  void OnBarlineChanged();
  void OnShowAgainChanged();

 protected:
  bool OnInitDialog() override;

 private:
  void EnableBarlineChoice(bool enable);

  CScoreClipboard& m_clipboard;
};

// Runs the dialog modally over the parent window for each bar paste that
// asks.
class CPasteOptionsDialogAsker : public IPasteOptionsAsker {
 public:
  explicit CPasteOptionsDialogAsker(QWidget* parent = nullptr) : m_parent(parent) {}
  bool AskPasteOptions(CScoreClipboard& clipboard) override;

 private:
  QWidget* m_parent;
};
