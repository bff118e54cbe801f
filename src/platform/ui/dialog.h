#pragma once
// Base of the program's dialogs: a template of resources/dialogs (see
// platform/dialog_template.h) turned into Qt widgets. Dialog units become
// pixels through the dialog font, and every control keeps its numeric id, so
// dialogs reach their controls by id (GetDlgItem, the text, int and check
// helpers) and react to buttons by id (OnCommand, OnOK, OnCancel).
#include <QDialog>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/dialog_template.h"

class QButtonGroup;
class CSpinButtonCtrl;

// A column of a list view: its title, width in pixels, alignment.
struct TListViewColumn {
  std::string title;
  int width = 50;
  Qt::Alignment alignment = Qt::AlignLeft;
};

class CDialog : public QDialog {
 public:
  explicit CDialog(uint32_t templateId, QWidget* parent = nullptr);
  ~CDialog() override;

  // Builds the controls from the template (once; later calls answer the
  // first outcome). False when the template is missing or malformed: the
  // reason goes to stderr and the dialog stays empty.
  bool Create();
  // Create, OnInitDialog, then the modal loop; answers what EndDialog was
  // given, -1 when the dialog could not be created.
  virtual int DoModal();
  virtual void EndDialog(int result);

  QWidget* GetDlgItem(int id) const;
  template <class T>
  T* GetDlgItemAs(int id) const {
    return dynamic_cast<T*>(GetDlgItem(id));
  }
  void SetDlgItemText(int id, const std::string& text);
  std::string GetDlgItemText(int id) const;
  void SetDlgItemInt(int id, int value);
  // The control's text as a signed decimal number; 0 and *translated false
  // when it is not one.
  int GetDlgItemInt(int id, bool* translated = nullptr) const;
  // 0 unticked, 1 ticked, 2 undetermined.
  void CheckDlgButton(int id, int check);
  int IsDlgButtonChecked(int id) const;
  void EnableDlgItem(int id, bool enable);
  void ShowDlgItem(int id, bool show);
  // The spin control of the id, null when it is none.
  CSpinButtonCtrl* GetSpin(int id) const;
  // A control the template cannot describe (a slider, a tab bar), made by
  // the dialog, takes the place and the id of the template's placeholder
  // of that id, which is hidden.
  template <class T>
  T* ReplaceDlgItem(int id, T* control) {
    PlaceControl(id, control);
    return control;
  }
  // Gives a list view (a QTreeWidget without tree lines) its columns.
  void SetListViewColumns(int id, const std::vector<TListViewColumn>& columns);

  // Dialog units to pixels with this dialog's font.
  QRect MapDialogRect(const CRect& rect) const;
  QSize MapDialogSize(const CSize& size) const;
  // The font's average character width and its height, in pixels.
  QSize GetBaseUnits() const { return m_baseUnits; }
  uint32_t GetTemplateId() const { return m_templateId; }

 protected:
  // After the controls exist, before the dialog shows.
  virtual bool OnInitDialog() { return true; }
  virtual void OnOK();
  virtual void OnCancel();
  // A push button was pressed: 1 goes to OnOK, 2 to OnCancel.
  virtual void OnCommand(int id);
  // Makes a control made at run time reachable by its id.
  void RegisterControl(int id, QWidget* control);

  // Escape and the close box go to OnCancel, Enter without a default
  // button to OnOK.
  void reject() override { OnCancel(); }
  void accept() override { OnOK(); }

 private:
  void AddControl(const nv::TDialogControl& control, QButtonGroup*& radioGroup);
  void PlaceControl(int id, QWidget* control);

  uint32_t m_templateId;
  int m_created = 0;  // 0 not yet, 1 built, -1 failed
  QSize m_baseUnits{8, 16};
  std::map<int, QWidget*> m_controls;
  QWidget* m_lastControl =
      nullptr;  // a spin's buddy is the control before it  // the first control of each id
};

// The dialog font of a template: its face with common fallbacks, in points.
QFont DialogFont(const nv::TDialogTemplate& dialogTemplate);
// The base units of a font, as dialog units are defined: the average width
// of the 52 Latin letters, rounded, and the font's height.
QSize DialogBaseUnits(const QFont& font);
