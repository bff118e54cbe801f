#pragma once
// The chord edit sheet: "Add Guitar Chords" (Label and Frets pages, chords
// appended to the library with "Add" until "Done") or "Change Guitar
// Chord" (Frets page only), over the rules of CGuchSheetForm; and the
// self-closing "Ready" box.
#include <QDialog>
#include <functional>
#include <vector>

#include "dialogs/guitar_chord_sheet_form.h"
#include "platform/ui/dialog.h"

class CGuchCtrl;
class CGuchEditSheet;
class QDialogButtonBox;
class QTabWidget;

// A page of the sheet: its diagram control (1088) and label preview (1152).
class CGuchTabDlg : public CDialog {
 public:
  static constexpr int kPreview = 1152;
  static constexpr int kDiagram = 1088;

  CGuchTabDlg(int templateId, CGuchSheetForm& form, CGuchEditSheet& sheet);
  // Builds the controls from the template; false without it.
  bool Open();
  virtual void SelectTool(int tool);
  // The preview and the diagram after the chord changed.
  virtual void Refresh();
  CGuchCtrl* GetDiagram() const { return m_diagram; }

 protected:
  virtual bool OpenPage() = 0;
  void resizeEvent(QResizeEvent* event) override;

  CGuchSheetForm& m_form;
  CGuchEditSheet& m_sheet;
  CGuchCtrl* m_diagram = nullptr;
  QSize m_diagramMargin;
};

class CGuchLabelDlg : public CGuchTabDlg {
 public:
  static constexpr int kTemplateId = 212;
  static constexpr int kLongTonality = 1044;
  // Bit 4 of the chord's dialog flags: the page shows the short tonality.
  static constexpr int32_t kShortTonalityFlag = 0x10;

  CGuchLabelDlg(CGuchSheetForm& form, CGuchEditSheet& sheet)
      : CGuchTabDlg(kTemplateId, form, sheet) {}

 protected:
  bool OpenPage() override;

 private:
  void OnLabelChanged();
  bool m_filling = false;
};

class CGuchFretsDlg : public CGuchTabDlg {
 public:
  static constexpr int kTemplateId = 211;
  static constexpr int kFrameSize = 1136;
  static constexpr int kPosition = 1137;
  static constexpr int kPicture = 1076;
  static constexpr int kStringMarker = 1024;
  static constexpr int kMuteMarker = 1025;
  static constexpr int kBarreMarker = 1026;
  static constexpr int kClearAll = 1027;
  static constexpr int kCopy = 1028;
  static constexpr int kPaste = 1029;

  CGuchFretsDlg(CGuchSheetForm& form, CGuchEditSheet& sheet)
      : CGuchTabDlg(kTemplateId, form, sheet) {}
  void SelectTool(int tool) override;
  void Refresh() override;

 protected:
  bool OpenPage() override;
  void OnCommand(int id) override;

 private:
  void ShowFrameLists();
};

class CGuchEditSheet : public QDialog {
 public:
  static constexpr int kAddCaption = 102;
  static constexpr int kChangeCaption = 103;

  // Add mode with the library, change mode without.
  CGuchEditSheet(const CGuitarChunkData& chord, IPropertiesOwner* options, CGuchLibrary* library,
                 QWidget* parent = nullptr);
  // The modal loop: true on OK (change mode); the add mode ends with Done.
  bool Run();

  CGuchSheetForm& GetForm() { return m_form; }
  QTabWidget* GetTabs() const { return m_tabs; }
  CGuchLabelDlg* GetLabelPage() const { return m_label; }
  CGuchFretsDlg* GetFretsPage() const { return m_frets; }
  QDialogButtonBox* GetButtons() const { return m_buttons; }
  // The edited chord changed: every page shows it; "Add" follows.
  void Changed();
  void SelectTool(int tool);
  // "Add": asks first when the label is in the library with another
  // diagram; then the Ready box.
  void Add();

 private:
  CGuchSheetForm m_form;
  QTabWidget* m_tabs = nullptr;
  CGuchLabelDlg* m_label = nullptr;
  CGuchFretsDlg* m_frets = nullptr;
  QDialogButtonBox* m_buttons = nullptr;
  std::vector<CGuchTabDlg*> m_pages;
};

// The sheet for the Guitar Chord dialog's Add... (library given) and
// Change... (library not given): true on OK; `chord` is the sheet's last
// chord in add mode and on OK; `added` counts the chords appended.
bool RunGuchEditSheet(bool addMode, CGuitarChunkData& chord, CGuchLibrary& library, int32_t& added,
                      IPropertiesOwner* options, QWidget* parent);

// The "Ready" box (214) for the given milliseconds (100 to 5000).
class CGuchPopupDlg : public CDialog {
 public:
  static constexpr int kTemplateId = 214;
  CGuchPopupDlg(int milliseconds, QWidget* parent = nullptr);

 protected:
  bool OnInitDialog() override;

 private:
  int m_milliseconds;
};
int ShowReadyPopup(int milliseconds, QWidget* parent = nullptr);
