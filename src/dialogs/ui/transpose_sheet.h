#pragma once
// The Transpose sheet: the "Type" page (what changes, with a preview of the
// clef and key drawn in the music font) and the "Limits" page (which bars,
// staves and voice), over the forms of dialogs/transpose_settings.h. It is
// the window of the Transpose command (dialogs/transpose_command.h).
#include <QDialog>
#include <string>
#include <vector>

#include "dialogs/transpose_command.h"
#include "platform/ui/dialog.h"

class QScrollBar;
class QTabWidget;
class CTransposeRangePage;

// The clef and key preview; it paints from its page's form.
class CThumbKey : public QWidget {
 public:
  explicit CThumbKey(QWidget* parent = nullptr) : QWidget(parent) {}
  void SetForm(const CTransposeTypeForm* form) {
    m_form = form;
    update();
  }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const CTransposeTypeForm* m_form = nullptr;
};

class CTransposeTypePage : public CDialog {
 public:
  static constexpr int kTemplateId = 156;

  CTransposeTypePage(CTransposeTypeForm& form, CTransposeRangePage& limits,
                     QWidget* parent = nullptr);
  // Builds the controls and shows the form (opened by the command);
  // false without the template.
  bool Open();
  // The controls into the form (on OK).
  void ReadFromPage();

  CThumbKey* GetThumb() const { return m_thumb; }
  QScrollBar* GetScrollBar() const { return m_scroll; }
  void OnScrollAction(int code, int trackPosition);

 private:
  void WriteToPage();
  void OnTypeRadio(int32_t type);
  void UpdateControls();
  void UpdateKeyLabels();

  CTransposeTypeForm& m_form;
  CTransposeRangePage& m_limits;
  CThumbKey* m_thumb = nullptr;
  QScrollBar* m_scroll = nullptr;
  bool m_writing = false;
};

class CTransposeRangePage : public CDialog {
 public:
  static constexpr int kTemplateId = 155;

  CTransposeRangePage(CTransposeRangeForm& form, const std::vector<std::string>& staffNames,
                      QWidget* parent = nullptr);
  bool Open();
  // The "Part" choice, as the "Type" page sets and reads it.
  int GetPart() const { return m_form.GetPart(); }
  void SetPart(int part);
  // The change type decides whether a voice can be chosen.
  void SetChangeType(int32_t type);
  // For "Measure": the first bar within 1 to the number of bars and the
  // last within the first to the number of bars; otherwise says so and
  // puts the cursor in the edit (false).
  bool ValidateBars();
  void ReadFromPage();

 private:
  void UpdateControls();

  CTransposeRangeForm& m_form;
  std::vector<std::string> m_staffNames;
  bool m_writing = false;
};

class CTransposeSheet : public QDialog, public ITransposeSheet {
 public:
  explicit CTransposeSheet(QWidget* parent = nullptr) : QDialog(parent) {}

  bool Run(CTransposeTypeForm& type, CTransposeRangeForm& range,
           const std::vector<std::string>& staffNames) override;
  // While the sheet shows (tests and screenshots).
  CTransposeTypePage* GetTypePage() const { return m_type; }
  CTransposeRangePage* GetRangePage() const { return m_range; }
  QTabWidget* GetTabs() const { return m_tabs; }
  // OK closes the sheet once the bars are valid.
  void accept() override;

 private:
  CTransposeTypePage* m_type = nullptr;
  CTransposeRangePage* m_range = nullptr;
  QTabWidget* m_tabs = nullptr;
};
