#pragma once
// The Recognition Options dialog (20783): the options of a recognition run
// as check boxes and combo boxes, loaded from the program settings when it
// opens and stored back when it closes, by OK and by Cancel alike. Begin
// Recognition builds on it: its Options tab holds the same controls.
#include "platform/ui/dialog.h"
#include "recognition/control/recog_option_form.h"

class IPropertiesOwner;

class CRecogOpt : public CDialog {
 public:
  static constexpr int kTemplateId = 20783;

  explicit CRecogOpt(IPropertiesOwner& settings, QWidget* parent = nullptr)
      : CRecogOpt(kTemplateId, settings, parent) {}

  // false: the controls from the settings; true: the controls into them.
  void ExchangeOptions(bool store);
  // All option controls at once (the tabs of Begin Recognition); the
  // fretboard strings only while they are asked for.
  void ShowOptionControls(bool show);
  // Implied follows Triplets, the lyrics and chord-name boxes follow Text.
  void UpdateOptionDependencies();

 protected:
  CRecogOpt(uint32_t templateId, IPropertiesOwner& settings, QWidget* parent);
  IPropertiesOwner& Settings() { return m_settings; }

  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

 private:
  // The form from the controls the user may have changed.
  void ReadControls();

  IPropertiesOwner& m_settings;
  CRecogOptionForm m_form;
};
