#pragma once
// Base of the dialogs that work on the score view's current system: the six
// navigation buttons (1029 to 1034) that move the view's editor to another
// system, page or part while the dialog stays open, the apply question
// before a move, and the cell hit-testing and in-place editors over the
// multi-column list.
#include <string>
#include <vector>

#include "dialogs/per_system_session.h"
#include "platform/ui/dialog.h"

class CScrollListBox;

class CEMFPrevNextDialog : public CDialog {
 public:
  explicit CEMFPrevNextDialog(uint32_t templateId, QWidget* parent = nullptr);
  // Not owned; set before the dialog runs.
  void SetNavigator(ISystemNavigator* navigator) { m_session.SetNavigator(navigator); }
  ISystemNavigator* GetNavigator() const { return m_session.GetNavigator(); }
  bool IsPending() const { return m_session.IsPending(); }

 protected:
  // Null settings: the program's options.
  void SetSettings(IPropertiesOwner* settings) { m_session.SetSettings(settings); }
  void SetPending(bool pending) { m_session.SetPending(pending); }
  bool OnInitDialog() override;
  void OnCommand(int id) override;

  virtual bool CommitBeforeMove() { return true; }
  virtual bool QueryApplyChanges() { return m_session.Ask(); }
  virtual void Refresh() {}
  virtual void ApplyChanges() {}
  virtual std::string GetRowText(int /*row*/) { return {}; }
  // A navigation button; the Re-link dialog replaces some.
  virtual void Navigate(TSystemMove move) { m_session.Navigate(move); }

  // The list over the template's placeholder: tab stops in dialog units,
  // the style flags, the face colour behind it and a column gap of 6.
  CScrollListBox* CreateList(int id, const std::vector<int>& tabStops, int styleFlags);
  void UpdateNavigationButtons(bool enable);
  void ShowCurrentPosition();
  // The column under the point (list coordinates) of the list's selected
  // row, and the editor's place over that cell in dialog coordinates.
  int HitTestCell(const CScrollListBox& list, QPoint point, QRect& editorRect) const;
  // The editor over the cell: shown, its text selected, focused; the list
  // disabled and its selection removed.
  void BeginCellEdit(CScrollListBox& list, int editorId, const QRect& rect);
  // The row rebuilt from GetRowText, the editor hidden, the row selected.
  void EndCellEdit(CScrollListBox& list, int editorId, int row);

 private:
  // The protocol and the navigation, calling back into the dialog.
  class CSession : public CPerSystemSession {
   public:
    explicit CSession(CEMFPrevNextDialog& dialog) : m_dialog(dialog) {}
    bool Ask() { return CPerSystemSession::QueryApplyChanges(); }
    bool CommitBeforeMove() override { return m_dialog.CommitBeforeMove(); }
    bool QueryApplyChanges() override { return m_dialog.QueryApplyChanges(); }
    void Refresh() override { m_dialog.Refresh(); }
    void ApplyChanges() override { m_dialog.ApplyChanges(); }

   private:
    CEMFPrevNextDialog& m_dialog;
  };
  CSession m_session;
};
