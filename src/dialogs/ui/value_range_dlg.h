#pragma once
// The value-range dialog of hairpins, slurs, crescendos, tempo changes,
// dynamic and tempo marks: one or two sliders, "None", a name, and the
// buttons of the defaults, as the editor's form configures them.
#include "editor/property_dialogs.h"
#include "platform/ui/dialog.h"

class QSlider;

class CDynaChunkPropDlg : public CDialog {
 public:
  static constexpr int kTemplateId = 270;
  static constexpr int kStartSlider = 1156, kEndSlider = 1157;
  static constexpr int kStartValue = 1162, kEndValue = 1163;
  static constexpr int kNone = 1197, kBackToDefault = 1164, kResetDefaults = 1165;
  static constexpr int kApplyToAll = 1158, kFutureFiles = 1178, kName = 1185, kNameLabel = 2075;

  explicit CDynaChunkPropDlg(QWidget* parent = nullptr) : CDialog(kTemplateId, parent) {}
  TSliderPropertiesForm m_form;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCommand(int id) override;

 private:
  void OnSliderMoved(int id, int value);
  void ShowValues();
  void ReadChecks();

  QSlider* m_sliders[2] = {nullptr, nullptr};
};
