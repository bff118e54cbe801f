#pragma once
// The property dialogs of single notation objects: arpeggio, barline, key
// signature, time signature, staff, trill and tuplet. Each holds the form
// the editor fills, shows it, and on OK leaves the chosen values in it.
#include "editor/measure_symbol_editing.h"
#include "editor/property_dialogs.h"
#include "platform/ui/dialog.h"

class IPropertiesOwner;
class QSlider;

class CArpeggioPropDlg : public CDialog {
 public:
  static constexpr int kTemplateId = 340;
  static constexpr int kSlider = 1156;
  // Settings keep the default play style; null offers none.
  explicit CArpeggioPropDlg(IPropertiesOwner* settings, QWidget* parent = nullptr);
  TArpeggioForm m_form;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCommand(int id) override;

 private:
  IPropertiesOwner* m_pSettings;
  QSlider* m_slider = nullptr;
};

class CBarlinePropertiesDlg : public CDialog {
 public:
  static constexpr int kTemplateId = 342;
  explicit CBarlinePropertiesDlg(QWidget* parent = nullptr) : CDialog(kTemplateId, parent) {}
  TBarlineForm m_form;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
};

class CKeySignaturePropertiesDlg : public CDialog {
 public:
  static constexpr int kTemplateId = 337;
  explicit CKeySignaturePropertiesDlg(QWidget* parent = nullptr) : CDialog(kTemplateId, parent) {}
  TKeySignatureForm m_form;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
};

class CTimeSignaturePropertiesDlg : public CDialog {
 public:
  static constexpr int kTemplateId = 339;
  static constexpr int kSignatureBox = 2036;
  explicit CTimeSignaturePropertiesDlg(QWidget* parent = nullptr) : CDialog(kTemplateId, parent) {}
  TTimeSignatureForm m_form;

 protected:
  bool OnInitDialog() override;
  // A text that names no signature keeps the old one, without a message.
  void OnOK() override;
};

class CStaffPropDlg : public CDialog {
 public:
  static constexpr int kTemplateId = 314;
  static constexpr int kVisibility = 1158, kHideStaff = 1179, kShowStaff = 1180;
  static constexpr int kLineSpacing = 1182, kSetMeasures = 2008, kMeasures = 1185;
  static constexpr int kApplyTo = 2053;
  // The preferences hold whether hiding a staff asks first; null never asks.
  explicit CStaffPropDlg(IPropertiesOwner* preferences, QWidget* parent = nullptr);
  TStaffPropertiesForm m_form;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  void UpdateEnabling();
  bool ConfirmHiding();

  IPropertiesOwner* m_pPreferences;
};

class CTrillPropDlg : public CDialog {
 public:
  static constexpr int kTemplateId = 277;
  static constexpr int kSlider = 1156, kLevel = 1185, kFirstExample = 2101;
  // Settings keep the default level; null offers none.
  explicit CTrillPropDlg(IPropertiesOwner* settings, QWidget* parent = nullptr);
  TTrillForm m_form;
  bool m_forFutureFiles = false;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCommand(int id) override;

 private:
  void ShowLevel(int32_t level);

  IPropertiesOwner* m_pSettings;
  QSlider* m_slider = nullptr;
};

class CTupletPropertiesDlg : public CDialog {
 public:
  static constexpr int kTemplateId = 353;
  explicit CTupletPropertiesDlg(QWidget* parent = nullptr) : CDialog(kTemplateId, parent) {}
  TTupletForm m_form;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
};
