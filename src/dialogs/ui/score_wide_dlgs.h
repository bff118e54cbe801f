#pragma once
// The small dialogs of commands over the whole score or part: Add empty
// pages, Repeats (the endings of a barline), Format Score, Header, Go To
// and the unification of signatures. Each keeps its values in plain
// members that the caller fills before and reads after the dialog.
#include <cstdint>
#include <functional>
#include <string>

#include "editor/page_settings_commands.h"
#include "editor/property_dialogs.h"
#include "platform/gdi_types.h"
#include "platform/ui/dialog.h"

class CAddEmptyPagesDlg : public CDialog {
 public:
  static constexpr int kTemplateId = 345;
  static constexpr int kSystems = 1185, kMeasures = 1162;
  explicit CAddEmptyPagesDlg(QWidget* parent = nullptr) : CDialog(kTemplateId, parent) {}
  TAddEmptyPagesForm m_form{3, 3};

 protected:
  bool OnInitDialog() override;
  // Numbers outside the spin ranges are refused with the range message.
  void OnOK() override;
};

class CAltEndRepDlg : public CDialog {
 public:
  static constexpr int kTemplateId = 215;
  static constexpr int kFirstBox = 1040;
  explicit CAltEndRepDlg(QWidget* parent = nullptr) : CDialog(kTemplateId, parent) {}
  // Bit n - 1 for ending n; the bits above the eight boxes are kept.
  uint32_t m_mask = 0;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
};

class CFormatScoreDlg : public CDialog {
 public:
  static constexpr int kTemplateId = 346;
  static constexpr int kSetMeasures = 1158, kPunctuation = 1182, kIndents = 2008, kSpacing = 2009;
  static constexpr int kMeasures = 1185, kIndent = 1162, kOverStaff = 1163, kBelowStaff = 1164;
  static constexpr int kBetweenSystems = 1165;
  explicit CFormatScoreDlg(QWidget* parent = nullptr) : CDialog(kTemplateId, parent) {}
  TFormatScoreForm m_form;
  std::string m_unit = "mm";  // shown as "[unit]" beside the lengths

 protected:
  bool OnInitDialog() override;
  // Refuses, with the range message, a measure count outside 1 to 10 and
  // a negative length of a ticked box.
  void OnOK() override;

 private:
  void UpdateEnabling();
};

class CFirstPageDlg : public CDialog {
 public:
  static constexpr int kTemplateId = 170;
  static constexpr int kTitle = 1152, kComposer = 1153, kPartName = 1154;
  static constexpr int kPrintTitle = 1040, kPrintComposer = 1041, kPrintPartName = 1042;
  static constexpr int kTitleFont = 2012, kComposerFont = 2016;
  // A font chooser: the font and its colour (0x00BBGGRR) changed in place;
  // false when cancelled. Tests answer with scripts.
  using FontChooser = std::function<bool(QWidget* parent, LOGFONTA& font, uint32_t& colour)>;

  explicit CFirstPageDlg(QWidget* parent = nullptr);
  void SetFontChooser(FontChooser chooser) { m_chooseFont = std::move(chooser); }

  std::string m_title;
  std::string m_composer;
  std::string m_partName;
  bool m_printTitle = false;
  bool m_printComposer = false;
  bool m_printPartName = true;
  LOGFONTA m_titleFont{};
  LOGFONTA m_composerFont{};
  uint32_t m_titleColour = 0;
  uint32_t m_composerColour = 0;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCommand(int id) override;

 private:
  FontChooser m_chooseFont;
};

// The program's font chooser: the font dialog, then the colour.
bool ChooseFontWithColour(QWidget* parent, LOGFONTA& font, uint32_t& colour);

class CGotoDlg : public CDialog {
 public:
  static constexpr int kTemplateId = 158;
  static constexpr int kFirstKind = 1056, kNumber = 1152, kRange = 1089, kNumberLabel = 1088;
  static constexpr int kNewView = 1040;
  // The form as the editor fills it: the kind to open with, per kind the
  // current number and the upper bound, from the base.
  explicit CGotoDlg(const TGoToForm& form, QWidget* parent = nullptr);
  TGoToForm m_form;

  int GetShownKind() const { return m_kind; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void ChooseKind(int kind);
  void ShowKind();
  int TypedNumber() const;

  int m_kind = TGoToForm::kPage;
};

class CUnifyScoreDlg : public CDialog {
 public:
  static constexpr int kTemplateId = 157;
  static constexpr int kKeys = 1040, kTopmost = 1057, kFirstMeasure = 1056, kTimes = 1041;
  static constexpr int kClefs = 1042, kParse = 1158, kNotAfterRecognition = 1182;
  explicit CUnifyScoreDlg(QWidget* parent = nullptr) : CDialog(kTemplateId, parent) {}

  bool m_unifyKeys = true;
  int m_keyBasis = 0;  // 0 the topmost staff line, 1 the first measure
  bool m_unifyTimes = false;
  bool m_unifyClefs = false;
  bool m_parseForChanges = false;
  bool m_notAfterRecognition = false;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  void UpdateEnabling();
};
